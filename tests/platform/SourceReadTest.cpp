// Reading what a user points at, which may be anything: FIFOs and devices
// are refused without blocking, sizes are bounded, the scan offers regular
// files only, and what cannot be read (a folder, a file) raises an error
// that names it, never passing over it in silence.

#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The error text of Body, or "no error".
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Platform::EPlatformError& e) {
        return e.what();
    }
    return "no error";
}

std::string cannot(const char* verb, const QString& path, const char* reason) {
    return std::string("Cannot ") + verb + " \"" + path.toStdString() + "\": " + reason;
}

std::string notRegular(const QString& path) {
    return "\"" + path.toStdString() + "\" is not a regular file";
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// A bound AF_UNIX socket at Path, for as long as the object lives.
class SocketFile {
public:
    explicit SocketFile(const QString& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = native(path);
        if (m_fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~SocketFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketFile(const SocketFile&) = delete;
    SocketFile& operator=(const SocketFile&) = delete;
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

class SourceReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString p(const char* rel) const { return m_dir.filePath(QString::fromUtf8(rel)); }
    QTemporaryDir m_dir;
};

// Each reader of a file named by the user or found by the scan, on things
// that are not regular files. A FIFO with no writer would hold a plain
// open() for ever; /dev/zero would be read until memory ran out.
TEST_F(SourceReadTest, EveryReaderRefusesWhatIsNotARegularFileWithoutBlocking) {
    ASSERT_EQ(::mkfifo(native(p("fifo")).constData(), 0644), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink("/dev/zero", native(p("zero")).constData()), 0);
    ASSERT_EQ(::symlink(native(p("fifo")).constData(), native(p("to-fifo")).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(p("folder")));

    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> readers = {
        {"ReadRegularFile", [](const QString& f) { (void)Platform::readRegularFile(f, 1 << 20); }},
        {"ReadWholeFileStamped",
         [](const QString& f) {
             (void)Platform::readWholeFileStamped(f, Platform::getFileStamp(f));
         }},
        {"ReadOnlyFile", [](const QString& f) { const Platform::ReadOnlyFile file(f); }},
    };
    for (const QString& path : {p("fifo"), p("to-fifo"), p("zero"), QStringLiteral("/dev/zero"),
                                QStringLiteral("/dev/null"), p("folder")})
        for (const auto& [name, read] : readers)
            EXPECT_EQ(errorOf([&, &read = read] { read(path); }), notRegular(path)) << name;

    // A socket cannot even be opened: the system's reason, with the name.
    const SocketFile socket(p("socket"));
    ASSERT_TRUE(socket.bound());
    for (const auto& [name, read] : readers)
        EXPECT_EQ(errorOf([&, &read = read] { read(p("socket")); }),
                  cannot("read", p("socket"), "No such device or address"))
            << name;
}

TEST_F(SourceReadTest, ReadRegularFileReadsNoMoreThanItsLimit) {
    struct Case {
        const char* name;
        QByteArray content;
        qint64 maxBytes;
        bool fits;
    };
    const Case cases[] = {
        {"empty", "", 0, true},          {"exact", "1234", 4, true},
        {"one-over", "12345", 4, false}, {"far-over", QByteArray(1 << 20, 'x'), 100, false},
        {"under", "12", 4, true},
    };
    for (const Case& c : cases) {
        const QString path = p(c.name);
        ASSERT_TRUE(qxtest::writeBytes(path, c.content));
        if (c.fits)
            EXPECT_EQ(Platform::readRegularFile(path, c.maxBytes), c.content) << c.name;
        else
            EXPECT_EQ(errorOf([&] { (void)Platform::readRegularFile(path, c.maxBytes); }),
                      "\"" + path.toStdString() + "\" is larger than " +
                          std::to_string(c.maxBytes) + " bytes")
                << c.name;
    }
    // A file whose size the system does not tell (0 here, a kilobyte read):
    // the read stops one byte past the limit.
    const QString status = QStringLiteral("/proc/self/status");
    EXPECT_EQ(errorOf([&] { (void)Platform::readRegularFile(status, 16); }),
              "\"/proc/self/status\" is larger than 16 bytes");
    EXPECT_TRUE(Platform::readRegularFile(status, 1 << 20).startsWith("Name:"));

    EXPECT_EQ(errorOf([&] { (void)Platform::readRegularFile(p("missing"), 10); }),
              cannot("read", p("missing"), "No such file or directory"));
}

TEST_F(SourceReadTest, ReadErrorsNameTheFile) {
    ASSERT_TRUE(QDir().mkpath(p("folder")));
    EXPECT_EQ(errorOf([&] { (void)Platform::readWholeFile(p("folder")); }),
              cannot("read", p("folder"), "Is a directory"));
    EXPECT_EQ(errorOf([&] { (void)Platform::readWholeFile(p("missing")); }),
              cannot("read", p("missing"), "No such file or directory"));
    EXPECT_EQ(errorOf([&] { const Platform::ReadOnlyFile file(p("missing")); }),
              cannot("read", p("missing"), "No such file or directory"));
    Platform::FileStamp stamp = Platform::getFileStamp(p("missing"));
    EXPECT_EQ(stamp.size, -1);
    EXPECT_EQ(errorOf([&] { (void)Platform::readWholeFileStamped(p("missing"), stamp); }),
              cannot("read", p("missing"), "No such file or directory"));

    // The stable readers still read regular files whole, and tell a file that
    // is not as its stamp says.
    const QByteArray content = qxtest::randomBytes(200000, 8);
    ASSERT_TRUE(qxtest::writeBytes(p("f"), content));
    stamp = Platform::getFileStamp(p("f"));
    EXPECT_EQ(stamp.size, content.size());
    EXPECT_EQ(Platform::readWholeFileStamped(p("f"), stamp), content);
    const Platform::ReadOnlyFile file(p("f"));
    QByteArray part(1000, '\0');
    EXPECT_EQ(file.readAt(199500, part.data(), 1000), 500u);
    EXPECT_EQ(part.left(500), content.right(500));
    Platform::FileStamp shorter = stamp;
    shorter.size -= 1;
    EXPECT_EQ(errorOf([&] { (void)Platform::readWholeFileStamped(p("f"), shorter); }),
              "The file \"" + p("f").toStdString() + "\" changed while it was read.");
}

// The scan offers regular files (links to them included) and, when asked,
// folders: never a FIFO, a socket or a device, which a reader could block
// on, nor a dangling link or a loop of links.
TEST_F(SourceReadTest, FindFilesOffersOnlyRegularFilesAndFolders) {
    ASSERT_TRUE(qxtest::writeBytes(p("a.txt"), "a"));
    ASSERT_TRUE(QDir().mkpath(p("sub")));
    ASSERT_EQ(::mkfifo(native(p("fifo")).constData(), 0644), 0);
    const SocketFile socket(p("socket"));
    ASSERT_TRUE(socket.bound());
    const std::pair<const char*, QString> links[] = {
        {"link-file", p("a.txt")},  {"link-sub", p("sub")},       {"link-fifo", p("fifo")},
        {"link-null", "/dev/null"}, {"dangling", p("gone")},      {"loop-a", p("loop-b")},
        {"loop-b", p("loop-a")},    {"link-socket", p("socket")},
    };
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(native(target).constData(), native(p(name)).constData()), 0) << name;

    const auto names = [](const std::vector<Platform::DirEntry>& entries) {
        std::set<std::string> out;
        for (const auto& e : entries)
            out.insert(e.name.toStdString() + (e.isFolder ? "/" : ""));
        return out;
    };
    EXPECT_EQ(names(Platform::findFiles(m_dir.path(), "*", Platform::SearchFilter::FilesOnly)),
              (std::set<std::string>{"a.txt", "link-file"}));
    EXPECT_EQ(names(Platform::findFiles(m_dir.path(), "*", Platform::SearchFilter::AllEntries)),
              (std::set<std::string>{"a.txt", "link-file", "sub/", "link-sub/"}));
    EXPECT_EQ(names(Platform::findFiles(m_dir.path() + u'/', "link-*",
                                        Platform::SearchFilter::AllEntries)),
              (std::set<std::string>{"link-file", "link-sub/"}));
    // What is not a folder yields nothing, as a missing folder does.
    EXPECT_TRUE(Platform::findFiles(p("a.txt"), "*", Platform::SearchFilter::AllEntries).empty());
    EXPECT_TRUE(Platform::findFiles(p("gone"), "*", Platform::SearchFilter::AllEntries).empty());
}

// Runs Body as the unprivileged user nobody (65534) in a child process and
// gives back its lines; nothing, with Why, when the machine cannot drop
// privileges. Root reads everything, so that is the only way to meet a
// folder or file that cannot be read. The child runs no test assertions.
std::optional<std::vector<std::string>>
asNobody(const std::function<std::vector<std::string>()>& body, std::string& why) {
    if (::geteuid() != 0)
        return body();
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        why = std::string("no pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        why = std::string("no fork: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            out = std::string("\x01") + std::strerror(errno);
        } else {
            for (const std::string& line : body())
                out += line + '\n';
        }
        for (std::size_t done = 0; done < out.size();) {
            const ssize_t n = ::write(channel[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        all.append(buffer, std::size_t(n));
    }
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        why = "the unprivileged child did not end normally";
        return std::vector<std::string>{why};
    }
    if (!all.empty() && all[0] == '\x01') {
        why = "cannot become an unprivileged user: " + all.substr(1);
        return std::nullopt;
    }
    std::vector<std::string> lines;
    for (std::size_t from = 0, to; (to = all.find('\n', from)) != std::string::npos; from = to + 1)
        lines.push_back(all.substr(from, to - from));
    return lines;
}

// An unreadable sub-folder was once left out of an archive without a word;
// now the scan raises, naming it. The same for files that cannot be read.
TEST_F(SourceReadTest, WhatAnUnprivilegedUserCannotReadRaisesNamingIt) {
    // nobody must reach into the temporary folder (made 0700).
    ASSERT_EQ(::chmod(native(m_dir.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(p("private")));
    ASSERT_TRUE(qxtest::writeBytes(p("private/x.txt"), "x"));
    ASSERT_EQ(::chmod(native(p("private")).constData(), 0), 0);
    ASSERT_TRUE(QDir().mkpath(p("open")));
    ASSERT_TRUE(qxtest::writeBytes(p("open/fine.txt"), "fine"));
    ASSERT_EQ(::symlink(native(p("private/x.txt")).constData(), native(p("open/into")).constData()),
              0);
    ASSERT_TRUE(qxtest::writeBytes(p("secret.txt"), "secret"));
    ASSERT_EQ(::chmod(native(p("secret.txt")).constData(), 0), 0);

    const QString privateFolder = p("private"), open = p("open"), secret = p("secret.txt");
    std::string why;
    const auto lines = asNobody(
        [&]() -> std::vector<std::string> {
            using Platform::SearchFilter;
            const auto count = [](const std::vector<Platform::DirEntry>& e) {
                return std::to_string(e.size()) + " entries";
            };
            std::vector<std::string> out;
            out.push_back(errorOf(
                [&] { (void)Platform::findFiles(privateFolder, "*", SearchFilter::FilesOnly); }));
            // As a walk gives it, with the separator at the end.
            out.push_back(errorOf([&] {
                (void)Platform::findFiles(privateFolder + u'/', "*", SearchFilter::AllEntries);
            }));
            out.push_back(
                errorOf([&] { (void)Platform::findFiles(open, "*", SearchFilter::FilesOnly); }));
            out.push_back(count(Platform::findFiles(open, "f*", SearchFilter::FilesOnly)));
            out.push_back(count(Platform::findFiles(p("missing"), "*", SearchFilter::AllEntries)));
            out.push_back(errorOf([&] { (void)Platform::readWholeFile(secret); }));
            out.push_back(errorOf([&] { (void)Platform::readRegularFile(secret, 100); }));
            out.push_back(errorOf([&] { const Platform::ReadOnlyFile file(secret); }));
            out.push_back(errorOf([&] {
                (void)Platform::readWholeFileStamped(secret, Platform::getFileStamp(secret));
            }));
            return out;
        },
        why);
    ::chmod(native(p("private")).constData(), 0755);
    if (!lines)
        GTEST_SKIP() << why;
    EXPECT_EQ(*lines, (std::vector<std::string>{
                          cannot("read folder", privateFolder, "Permission denied"),
                          cannot("read folder", privateFolder, "Permission denied"),
                          cannot("read", open + QStringLiteral("/into"), "Permission denied"),
                          "1 entries",
                          "0 entries",
                          cannot("read", secret, "Permission denied"),
                          cannot("read", secret, "Permission denied"),
                          cannot("read", secret, "Permission denied"),
                          cannot("read", secret, "Permission denied"),
                      }));
}

} // namespace
