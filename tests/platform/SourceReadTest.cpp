// Reading what a user points at, which may be anything: m_ifOs and devices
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
std::string errorOf(const std::function<void()>& Body) {
    try {
        Body();
    } catch (const Platform::EPlatformError& e) {
        return e.what();
    }
    return "no error";
}

std::string cannot(const char* Verb, const QString& Path, const char* Reason) {
    return std::string("Cannot ") + Verb + " \"" + Path.toStdString() + "\": " + Reason;
}

std::string notRegular(const QString& Path) {
    return "\"" + Path.toStdString() + "\" is not a regular file";
}

QByteArray native(const QString& Path) {
    return QFile::encodeName(Path);
}

// A bound AF_UNIX socket at Path, for as long as the object lives.
class SocketFile {
public:
    explicit SocketFile(const QString& Path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = native(Path);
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
    bool Bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

class SourceReadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString P(const char* Rel) const { return m_dir.filePath(QString::fromUtf8(Rel)); }
    QTemporaryDir m_dir;
};

// Each reader of a file named by the user or found by the scan, on things
// that are not regular files. A FIFO with no writer would hold a plain
// open() for ever; /dev/zero would be read until memory ran out.
TEST_F(SourceReadTest, EveryReaderRefusesWhatIsNotARegularFileWithoutBlocking) {
    ASSERT_EQ(::mkfifo(native(P("fifo")).constData(), 0644), 0) << std::strerror(errno);
    ASSERT_EQ(::symlink("/dev/zero", native(P("zero")).constData()), 0);
    ASSERT_EQ(::symlink(native(P("fifo")).constData(), native(P("to-fifo")).constData()), 0);
    ASSERT_TRUE(QDir().mkpath(P("folder")));

    const std::vector<std::pair<const char*, std::function<void(const QString&)>>> readers = {
        {"ReadRegularFile", [](const QString& F) { (void)Platform::ReadRegularFile(F, 1 << 20); }},
        {"ReadWholeFileStable",
         [](const QString& F) {
             Platform::FileStamp stamp;
             (void)Platform::ReadWholeFileStable(F, stamp);
         }},
        {"ReadWholeFileStamped",
         [](const QString& F) {
             (void)Platform::ReadWholeFileStamped(F, Platform::GetFileStamp(F));
         }},
        {"ReadOnlyFile", [](const QString& F) { const Platform::ReadOnlyFile file(F); }},
    };
    for (const QString& path : {P("fifo"), P("to-fifo"), P("zero"), QStringLiteral("/dev/zero"),
                                QStringLiteral("/dev/null"), P("folder")})
        for (const auto& [name, read] : readers)
            EXPECT_EQ(errorOf([&, &read = read] { read(path); }), notRegular(path)) << name;

    // A socket cannot even be opened: the system's reason, with the name.
    const SocketFile socket(P("socket"));
    ASSERT_TRUE(socket.Bound());
    for (const auto& [name, read] : readers)
        EXPECT_EQ(errorOf([&, &read = read] { read(P("socket")); }),
                  cannot("read", P("socket"), "No such device or address"))
            << name;
}

TEST_F(SourceReadTest, ReadRegularFileReadsNoMoreThanItsLimit) {
    struct Case {
        const char* Name;
        QByteArray Content;
        qint64 MaxBytes;
        bool Fits;
    };
    const Case cases[] = {
        {"empty", "", 0, true},          {"exact", "1234", 4, true},
        {"one-over", "12345", 4, false}, {"far-over", QByteArray(1 << 20, 'x'), 100, false},
        {"under", "12", 4, true},
    };
    for (const Case& c : cases) {
        const QString path = P(c.Name);
        ASSERT_TRUE(qxtest::WriteBytes(path, c.Content));
        if (c.Fits)
            EXPECT_EQ(Platform::ReadRegularFile(path, c.MaxBytes), c.Content) << c.Name;
        else
            EXPECT_EQ(errorOf([&] { (void)Platform::ReadRegularFile(path, c.MaxBytes); }),
                      "\"" + path.toStdString() + "\" is larger than " +
                          std::to_string(c.MaxBytes) + " bytes")
                << c.Name;
    }
    // A file whose size the system does not tell (0 here, a kilobyte read):
    // the read stops one byte past the limit.
    const QString status = QStringLiteral("/proc/self/status");
    EXPECT_EQ(errorOf([&] { (void)Platform::ReadRegularFile(status, 16); }),
              "\"/proc/self/status\" is larger than 16 bytes");
    EXPECT_TRUE(Platform::ReadRegularFile(status, 1 << 20).startsWith("Name:"));

    EXPECT_EQ(errorOf([&] { (void)Platform::ReadRegularFile(P("missing"), 10); }),
              cannot("read", P("missing"), "No such file or directory"));
}

TEST_F(SourceReadTest, ReadErrorsNameTheFile) {
    ASSERT_TRUE(QDir().mkpath(P("folder")));
    EXPECT_EQ(errorOf([&] { (void)Platform::ReadWholeFile(P("folder")); }),
              cannot("read", P("folder"), "Is a directory"));
    EXPECT_EQ(errorOf([&] { (void)Platform::ReadWholeFile(P("missing")); }),
              cannot("read", P("missing"), "No such file or directory"));
    EXPECT_EQ(errorOf([&] { const Platform::ReadOnlyFile file(P("missing")); }),
              cannot("read", P("missing"), "No such file or directory"));
    Platform::FileStamp stamp;
    EXPECT_EQ(errorOf([&] { (void)Platform::ReadWholeFileStable(P("missing"), stamp); }),
              cannot("read", P("missing"), "No such file or directory"));
    EXPECT_EQ(stamp.Size, -1);

    // The stable readers still read regular files whole, and tell a file that
    // is not as its stamp says.
    const QByteArray content = qxtest::RandomBytes(200000, 8);
    ASSERT_TRUE(qxtest::WriteBytes(P("f"), content));
    EXPECT_EQ(Platform::ReadWholeFileStable(P("f"), stamp), content);
    EXPECT_EQ(stamp.Size, content.size());
    EXPECT_EQ(Platform::ReadWholeFileStamped(P("f"), stamp), content);
    const Platform::ReadOnlyFile file(P("f"));
    QByteArray part(1000, '\0');
    EXPECT_EQ(file.ReadAt(199500, part.data(), 1000), 500u);
    EXPECT_EQ(part.left(500), content.right(500));
    Platform::FileStamp shorter = stamp;
    shorter.Size -= 1;
    EXPECT_EQ(errorOf([&] { (void)Platform::ReadWholeFileStamped(P("f"), shorter); }),
              "The file \"" + P("f").toStdString() + "\" changed while it was read.");
}

// The scan offers regular files (links to them included) and, when asked,
// folders: never a FIFO, a socket or a device, which a reader could block
// on, nor a dangling link or a loop of links.
TEST_F(SourceReadTest, FindFilesOffersOnlyRegularFilesAndFolders) {
    ASSERT_TRUE(qxtest::WriteBytes(P("a.txt"), "a"));
    ASSERT_TRUE(QDir().mkpath(P("sub")));
    ASSERT_EQ(::mkfifo(native(P("fifo")).constData(), 0644), 0);
    const SocketFile socket(P("socket"));
    ASSERT_TRUE(socket.Bound());
    const std::pair<const char*, QString> links[] = {
        {"link-file", P("a.txt")},  {"link-sub", P("sub")},       {"link-fifo", P("fifo")},
        {"link-null", "/dev/null"}, {"dangling", P("gone")},      {"loop-a", P("loop-b")},
        {"loop-b", P("loop-a")},    {"link-socket", P("socket")},
    };
    for (const auto& [name, target] : links)
        ASSERT_EQ(::symlink(native(target).constData(), native(P(name)).constData()), 0) << name;

    const auto names = [](const std::vector<Platform::DirEntry>& Entries) {
        std::set<std::string> out;
        for (const auto& e : Entries)
            out.insert(e.Name.toStdString() + (e.IsFolder ? "/" : ""));
        return out;
    };
    EXPECT_EQ(names(Platform::FindFiles(m_dir.path(), "*", Platform::SearchFilter::FilesOnly)),
              (std::set<std::string>{"a.txt", "link-file"}));
    EXPECT_EQ(names(Platform::FindFiles(m_dir.path(), "*", Platform::SearchFilter::AllEntries)),
              (std::set<std::string>{"a.txt", "link-file", "sub/", "link-sub/"}));
    EXPECT_EQ(names(Platform::FindFiles(m_dir.path() + u'/', "link-*",
                                        Platform::SearchFilter::AllEntries)),
              (std::set<std::string>{"link-file", "link-sub/"}));
    // What is not a folder yields nothing, as a missing folder does.
    EXPECT_TRUE(Platform::FindFiles(P("a.txt"), "*", Platform::SearchFilter::AllEntries).empty());
    EXPECT_TRUE(Platform::FindFiles(P("gone"), "*", Platform::SearchFilter::AllEntries).empty());
}

// Runs Body as the unprivileged user nobody (65534) in a child process and
// gives back its lines; nothing, with Why, when the machine cannot drop
// privileges. Root reads everything, so that is the only way to meet a
// folder or file that cannot be read. The child runs no test assertions.
std::optional<std::vector<std::string>>
asNobody(const std::function<std::vector<std::string>()>& Body, std::string& Why) {
    if (::geteuid() != 0)
        return Body();
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        Why = std::string("no pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        Why = std::string("no fork: ") + std::strerror(errno);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(channel[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            out = std::string("\x01") + std::strerror(errno);
        } else {
            for (const std::string& line : Body())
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
        Why = "the unprivileged child did not end normally";
        return std::vector<std::string>{Why};
    }
    if (!all.empty() && all[0] == '\x01') {
        Why = "cannot become an unprivileged user: " + all.substr(1);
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
    ASSERT_TRUE(QDir().mkpath(P("private")));
    ASSERT_TRUE(qxtest::WriteBytes(P("private/x.txt"), "x"));
    ASSERT_EQ(::chmod(native(P("private")).constData(), 0), 0);
    ASSERT_TRUE(QDir().mkpath(P("open")));
    ASSERT_TRUE(qxtest::WriteBytes(P("open/fine.txt"), "fine"));
    ASSERT_EQ(::symlink(native(P("private/x.txt")).constData(), native(P("open/into")).constData()),
              0);
    ASSERT_TRUE(qxtest::WriteBytes(P("secret.txt"), "secret"));
    ASSERT_EQ(::chmod(native(P("secret.txt")).constData(), 0), 0);

    const QString privateFolder = P("private"), open = P("open"), secret = P("secret.txt");
    std::string why;
    const auto lines = asNobody(
        [&]() -> std::vector<std::string> {
            using Platform::SearchFilter;
            const auto count = [](const std::vector<Platform::DirEntry>& E) {
                return std::to_string(E.size()) + " entries";
            };
            std::vector<std::string> out;
            out.push_back(errorOf(
                [&] { (void)Platform::FindFiles(privateFolder, "*", SearchFilter::FilesOnly); }));
            // As a walk gives it, with the separator at the end.
            out.push_back(errorOf([&] {
                (void)Platform::FindFiles(privateFolder + u'/', "*", SearchFilter::AllEntries);
            }));
            out.push_back(
                errorOf([&] { (void)Platform::FindFiles(open, "*", SearchFilter::FilesOnly); }));
            out.push_back(count(Platform::FindFiles(open, "f*", SearchFilter::FilesOnly)));
            out.push_back(count(Platform::FindFiles(P("missing"), "*", SearchFilter::AllEntries)));
            out.push_back(errorOf([&] { (void)Platform::ReadWholeFile(secret); }));
            out.push_back(errorOf([&] { (void)Platform::ReadRegularFile(secret, 100); }));
            out.push_back(errorOf([&] { const Platform::ReadOnlyFile file(secret); }));
            Platform::FileStamp stamp;
            out.push_back(errorOf([&] { (void)Platform::ReadWholeFileStable(secret, stamp); }));
            return out;
        },
        why);
    ::chmod(native(P("private")).constData(), 0755);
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
