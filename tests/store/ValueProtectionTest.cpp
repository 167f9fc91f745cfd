/*
 * Exercises how ValueProtection seals values under a key file, and where that key file lives. Each
 * test starts with a key folder inside a temporary folder, and replaces the ValueProtection object
 * whenever it needs one that has cached no key, as in a new process. The first tests compare the
 * stored form with a Python implementation and feed in altered values; the next ones spoil the key
 * file's mode or length. The last two rebuild a user's folders through environment variables and
 * follow an old key from the settings folder to the data folder, at the end with eight processes
 * at once.
 */
#include "store/ValueProtection.h"

#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProtectTest : public ::testing::Test {
protected:
    // The folder named here does not exist yet; the first protect makes it together with the key.
    // Naming it keeps the simple tests away from the real default key of whoever runs them.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        useKeys(m_dir.filePath(QStringLiteral("key")));
    }

    // The reference holds until the next useKeys, which destroys the object behind it. Call keys()
    // again after each switch instead of keeping the result.
    ValueProtection& keys() { return *m_keys; }
    // The key in Folder (empty: the default folder) read afresh, as a new
    // process reads it.
    void useKeys(const QString& folder) {
        if (folder.isEmpty())
            m_keys.emplace();
        else
            m_keys.emplace(folder);
    }

    // Python's hmac and hashlib as the control implementation of the
    // stored form: "decrypt" opens Argument, "encrypt" protects it with a
    // fixed nonce. Prints the result, or "BAD" when the tag does not verify.
    static QString python(const QString& keyFile, const char* mode, const QByteArray& argument) {
        // The stored form is "qxp1:" and then base64 of a 16-byte nonce, the cipher text and a
        // 32-byte tag. Two keys are derived from the key file, one to encrypt and one to
        // authenticate. Block i of the key stream is the HMAC of the nonce and i as four
        // big-endian bytes. The value "pw" gives 16 + 2 + 32 = 50 raw bytes, so 68 base64
        // characters and 73 with the prefix. The tag covers the prefix too.
        static const char* script = R"(
import base64, hashlib, hmac, sys
key = open(sys.argv[1], 'rb').read()
H = lambda k, m: hmac.new(k, m, hashlib.sha256).digest()
kenc = H(key, b'Quarvex protection encryption')
kmac = H(key, b'Quarvex protection authentication')
def xor(nonce, data):
    out = bytearray()
    for i in range(0, len(data), 32):
        ks = H(kenc, nonce + (i // 32).to_bytes(4, 'big'))
        out += bytes(a ^ b for a, b in zip(data[i:i + 32], ks))
    return bytes(out)
if sys.argv[2] == 'decrypt':
    raw = base64.b64decode(sys.argv[3][5:])
    nonce, cipher, tag = raw[:16], raw[16:-32], raw[-32:]
    ok = hmac.compare_digest(tag, H(kmac, b'qxp1:' + nonce + cipher))
    print(xor(nonce, cipher).decode('utf-8') if ok else 'BAD', end='')
else:
    nonce = bytes(range(16))
    cipher = xor(nonce, sys.argv[3].encode('utf-8'))
    tag = H(kmac, b'qxp1:' + nonce + cipher)
    print('qxp1:' + base64.b64encode(nonce + cipher + tag).decode(), end='')
)";
        QProcess p;
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromLatin1(script), keyFile,
                 QString::fromLatin1(mode), QString::fromUtf8(argument)});
        // A failure comes back as text, which matches no expected value, so the caller's
        // comparison fails and shows Python's own error.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("python3 failed: ") + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir m_dir;
    // Optional, so that emplace can drop the old object with its cached key and build another in
    // place. It is empty until SetUp has run.
    std::optional<ValueProtection> m_keys;
};

TEST_F(ProtectTest, RoundTripsAndAgreesWithAnIndependentImplementation) {
    // The lengths sit around the 32-byte block of the key stream: 0, 2, exactly 32, and 61 bytes,
    // since each of the two umlauts takes two bytes in UTF-8. The last one needs a second block of
    // 29 bytes and so tests the counter.
    const QByteArray inputs[] = {
        QByteArray(), QByteArray("pw"), QByteArray(32, 'k'),
        QByteArray("Pässwort mit Ümlauten and more than 32 bytes to span blocks")};
    for (const QByteArray& plain : inputs) {
        const QByteArray stored = keys().protect(plain);
        EXPECT_TRUE(stored.startsWith("qxp1:"));
        EXPECT_FALSE(stored.contains('\n'));
        EXPECT_TRUE(ValueProtection::isProtected(stored));
        QByteArray back;
        ASSERT_TRUE(keys().unprotect(stored, back));
        EXPECT_EQ(back, plain);
        EXPECT_NE(keys().protect(plain), stored); // a fresh nonce every time
        if (!plain.isEmpty()) {
            // Both directions are needed: Python opening our value proves what protect writes, and
            // our opening of Python's value proves that unprotect reads the nonce from the value
            // itself.
            EXPECT_EQ(python(keys().keyFile(), "decrypt", stored), QString::fromUtf8(plain));
            const QString theirs = python(keys().keyFile(), "encrypt", plain);
            ASSERT_TRUE(keys().unprotect(theirs.toLatin1(), back)) << theirs.toStdString();
            EXPECT_EQ(back, plain);
        }
    }
}

TEST_F(ProtectTest, EveryAlteredByteIsRejected) {
    const QByteArray stored = keys().protect("secret");
    const QByteArray raw = QByteArray::fromBase64(stored.mid(5));
    // The six bytes of "secret" make 54 raw bytes: nonce 0 to 15, cipher text 16 to 21, tag 22 to
    // 53. One bit is flipped in each byte in turn, so no part of the value may go unchecked.
    // Encoding it again keeps the base64 valid, which leaves the changed byte as the sole reason
    // to refuse.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray bad = raw;
        bad[i] = char(bad[i] ^ 0x01);
        QByteArray out;
        EXPECT_FALSE(keys().unprotect("qxp1:" + bad.toBase64(), out)) << "byte " << i;
    }
    QByteArray out;
    // Malformed values return false and do not throw: one cut to 53 of its 54 bytes, one without
    // the prefix, and one whose body is not base64. Plain text is therefore not handed back as if
    // it had been opened.
    EXPECT_FALSE(keys().unprotect("qxp1:" + raw.left(raw.size() - 1).toBase64(), out));
    EXPECT_FALSE(keys().unprotect("secret", out));
    EXPECT_FALSE(keys().unprotect("qxp1:!!!!", out));
}

TEST_F(ProtectTest, AnotherUsersKeyCannotOpenIt) {
    const QByteArray stored = keys().protect("secret");
    // The value is tried twice, first where no key exists and then against a different key.
    // Reading must not create a key, since a new one could not open the value anyway.
    useKeys(m_dir.filePath(QStringLiteral("other")));
    QByteArray out;
    EXPECT_FALSE(keys().unprotect(stored, out)); // no key there at all: none is made
    EXPECT_FALSE(QFile::exists(keys().keyFile()));
    keys().protect("x"); // makes the other key
    EXPECT_FALSE(keys().unprotect(stored, out));
}

TEST_F(ProtectTest, KeyFileIsPrivateAndAReadableOneIsRefused) {
    const QByteArray stored = keys().protect("x");
    const QByteArray path = QFile::encodeName(keys().keyFile());
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // The mask leaves the permission bits; st_mode also holds the file type.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // Each mode lets in somebody besides the owner: 0640 the group for reading, 0604 all others
    // for reading, 0660 the group for reading and writing. Without a new object the key cached by
    // the first protect could hide the changed mode.
    for (const mode_t mode : {0640, 0604, 0660}) {
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        useKeys(m_dir.filePath(QStringLiteral("key"))); // drop the cache
        try {
            keys().protect("x");
            ADD_FAILURE() << "a key file of mode " << std::oct << mode << " was accepted";
        } catch (const Platform::EPlatformError& e) {
            EXPECT_NE(std::string(e.what()).find("not private"), std::string::npos) << e.what();
        }
        QByteArray out;
        // An unusable key file throws, while false is kept for a value that does not open under a
        // usable key. Callers can tell the two apart.
        EXPECT_THROW(keys().unprotect(stored, out), Platform::EPlatformError);
    }
}

TEST_F(ProtectTest, DamagedKeyFileIsReported) {
    keys().protect("x");
    // Writing into the existing file keeps its mode of 0600, so the length, 5 bytes where 32 are
    // expected, is the one thing wrong with it.
    ASSERT_TRUE(qxtest::writeBytes(keys().keyFile(), "short"));
    useKeys(m_dir.filePath(QStringLiteral("key")));
    EXPECT_THROW(keys().protect("x"), Platform::EPlatformError);
}

// The default key's place, and the one move of a key from where earlier
// versions kept it (the settings folder) to the data folder.
enum class OldKey { None, Private, Readable, Damaged };

// One situation of the folders before the first use, and what must come of it. Of the old key's
// states, Private is the file as protect makes it, Readable has its mode changed to 0644, and
// Damaged has its content replaced by 5 bytes.
struct KeyPlaceCase {
    const char* name;
    const char* dataHome;   // XDG_DATA_HOME, "@" for the case's root; nullptr: unset
    const char* configHome; // XDG_CONFIG_HOME, the same; HOME is always "@/home"
    OldKey old;             // a key at OldPath, made by an earlier run
    const char* oldPath;    // under the root
    bool newExists;         // a key of its own at KeyFile already
    bool setFolder;         // setKeyFolder("@/set") rather than the default
    bool readFirst;         // the first use is Unprotect, else Protect
    const char* keyFile;    // the key in use, under the root
    const char* error;      // what the first use raises; nullptr: nothing
};

// Rows without an error fall into three groups: no old key, an old key that moves, and an old key
// that stays because a new one exists or a folder was set. A relative XDG_DATA_HOME counts as
// unset, so that row expects the key under home/.local/share.
const KeyPlaceCase keyPlaceCases[] = {
    {"FreshUser", "@/data", "@/config", OldKey::None, "", false, false, false,
     "data/Quarvex/protection.key", nullptr},
    {"RelativeDataHomeIsIgnored", "relative/data", "@/config", OldKey::None, "", false, false,
     false, "home/.local/share/Quarvex/protection.key", nullptr},
    {"OldKeyMovesOnFirstRead", "@/data", "@/config", OldKey::Private,
     "config/Quarvex/protection.key", false, false, true, "data/Quarvex/protection.key", nullptr},
    {"OldKeyMovesOnFirstProtect", "@/data", "@/config", OldKey::Private,
     "config/Quarvex/protection.key", false, false, false, "data/Quarvex/protection.key", nullptr},
    {"OldKeyUnderHomeMovesUnderHome", nullptr, nullptr, OldKey::Private,
     "home/.config/Quarvex/protection.key", false, false, true,
     "home/.local/share/Quarvex/protection.key", nullptr},
    {"ReadableOldKeyStays", "@/data", "@/config", OldKey::Readable, "config/Quarvex/protection.key",
     false, false, true, "data/Quarvex/protection.key", "is not private"},
    {"DamagedOldKeyStays", "@/data", "@/config", OldKey::Damaged, "config/Quarvex/protection.key",
     false, false, false, "data/Quarvex/protection.key", "is damaged"},
    {"KeyAtTheNewPlaceWins", "@/data", "@/config", OldKey::Private, "config/Quarvex/protection.key",
     true, false, true, "data/Quarvex/protection.key", nullptr},
    {"SetFolderTakesNoOldKey", "@/data", "@/config", OldKey::Private,
     "config/Quarvex/protection.key", false, true, false, "set/protection.key", nullptr},
};

// Gives the permission bits, or 0 when there is nothing at the path. lstat does not follow a
// symbolic link, so a link put in place of the key would show its own mode, not that of its
// target.
mode_t fileMode(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Switches the working folder for the life of the object. Declare it after the QTemporaryDir it
// enters: destruction runs backwards, so the process has left the folder before it is removed.
class CurrentFolder {
public:
    explicit CurrentFolder(const QString& folder) : m_old(QDir::currentPath()) {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(m_old); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString m_old;
};

TEST_F(ProtectTest, DefaultKeyLivesInTheDataFolderAndAnOldOneMovesThereOnce) {
    for (const KeyPlaceCase& c : keyPlaceCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const auto at = [&](const char* relative) {
            return root.path() + u'/' + QString::fromLatin1(relative);
        };
        // "@/data" becomes the root's path followed by /data, while "relative/data" holds no "@"
        // and passes through unchanged.
        const auto env = [&](const char* value) {
            return QString::fromLatin1(value).replace(u'@', root.path());
        };
        qxtest::ScopedEnv home("HOME", at("home"));
        qxtest::ScopedEnv data("XDG_DATA_HOME", c.dataHome ? env(c.dataHome) : QString());
        qxtest::ScopedEnv config("XDG_CONFIG_HOME", c.configHome ? env(c.configHome) : QString());
        // ScopedEnv can just set a variable, and a null QString sets it to empty. Removing it here
        // makes it truly absent, and the destructor still restores the earlier value.
        if (!c.dataHome)
            ::unsetenv("XDG_DATA_HOME");
        if (!c.configHome)
            ::unsetenv("XDG_CONFIG_HOME");
        // In the root, so that a relative variable taken at its word shows.
        const CurrentFolder cwd(root.path());

        // The earlier run's key, made where it kept it, and a value stored with it.
        const QString oldPath = at(c.oldPath);
        QByteArray stored, oldBytes;
        if (c.old != OldKey::None) {
            // Naming the old folder outright makes the key there, as an earlier run would have
            // left it. The value has to be stored before the file is spoiled, because protect
            // refuses a readable or damaged key.
            useKeys(QFileInfo(oldPath).path());
            stored = keys().protect("secret");
            if (c.old == OldKey::Readable) {
                ASSERT_EQ(::chmod(QFile::encodeName(oldPath).constData(), 0644), 0);
            }
            if (c.old == OldKey::Damaged) {
                ASSERT_TRUE(qxtest::writeBytes(oldPath, "short"));
            }
            oldBytes = Platform::readWholeFile(oldPath);
        }
        const mode_t oldMode = fileMode(oldPath);
        const QString keyFile = at(c.keyFile);
        QByteArray newBytes;
        if (c.newExists) {
            // Also made through a named folder, so that the old key is not moved here and the two
            // keys differ.
            useKeys(QFileInfo(keyFile).path());
            keys().protect("x");
            newBytes = Platform::readWholeFile(keyFile);
        }
        // Dropping the cached key each time, as a new process starts.
        const auto fresh = [&] { useKeys(c.setFolder ? at("set") : QString()); };
        fresh();
        EXPECT_EQ(keys().keyFile(), keyFile);

        QByteArray out;
        if (c.error) {
            // Both operations must fail, each with a new object, and in either order. With
            // readFirst true this runs Unprotect and then Protect, so the first failure may not
            // leave anything behind that lets the second succeed.
            for (const bool read : {c.readFirst, !c.readFirst}) {
                try {
                    // The casts to void give both branches one type; unprotect returns a bool and
                    // protect a byte array.
                    read ? void(keys().unprotect(stored, out)) : void(keys().protect("y"));
                    ADD_FAILURE() << (read ? "Unprotect" : "Protect") << " raised nothing";
                } catch (const Platform::EPlatformError& e) {
                    const std::string what = e.what();
                    EXPECT_NE(what.find(c.error), std::string::npos) << what;
                    // The message must quote the old path, since that is the file the user has to
                    // look at, not the new place.
                    EXPECT_NE(what.find('"' + oldPath.toStdString() + '"'), std::string::npos)
                        << what;
                }
                fresh();
            }
            EXPECT_EQ(Platform::readWholeFile(oldPath), oldBytes);
            EXPECT_EQ(fileMode(oldPath), oldMode);
            // A new key made here would win on the next run, and values stored under the old key
            // would no longer open.
            EXPECT_FALSE(QFileInfo::exists(keyFile));
            continue;
        }

        // The stored value opens if the old key was taken over. In KeyAtTheNewPlaceWins another
        // key is in use, so the same call must return false.
        if (c.readFirst)
            EXPECT_EQ(keys().unprotect(stored, out), !c.newExists);
        else
            keys().protect("y");
        ASSERT_TRUE(QFileInfo::exists(keyFile));
        EXPECT_EQ(fileMode(keyFile), 0600u);
        const QByteArray key = Platform::readWholeFile(keyFile);
        EXPECT_EQ(key.size(), 32);
        // True for the three rows whose names begin with OldKey. There the bytes must arrive
        // unchanged and the old file must be gone; a copy left behind would be a second key file
        // to look after.
        const bool moved = c.old == OldKey::Private && !c.newExists && !c.setFolder;
        if (moved) {
            EXPECT_EQ(key, oldBytes);
            EXPECT_FALSE(QFileInfo::exists(oldPath));
        } else if (c.old != OldKey::None) {
            EXPECT_NE(key, oldBytes);
            EXPECT_EQ(Platform::readWholeFile(oldPath), oldBytes); // left alone
            EXPECT_EQ(fileMode(oldPath), 0600u);
        } else {
            // A fresh user's key is made in no settings folder.
            EXPECT_FALSE(QFileInfo::exists(at("config")));
            EXPECT_FALSE(QFileInfo::exists(at("home/.config")));
        }
        if (c.newExists) {
            EXPECT_EQ(key, newBytes);
        }
        if (c.setFolder) {
            EXPECT_FALSE(QFileInfo::exists(at("data")));
        }
        EXPECT_FALSE(QFileInfo::exists(at("relative")));

        // A later run finds the same key in the same place.
        fresh();
        const QByteArray again = keys().protect("z");
        EXPECT_TRUE(keys().unprotect(again, out));
        EXPECT_EQ(Platform::readWholeFile(keyFile), key);
        if (!stored.isEmpty()) {
            // Whether the old value opens must not change between runs: it does after a move and
            // does not under another key.
            EXPECT_EQ(keys().unprotect(stored, out), moved);
            if (moved) {
                EXPECT_EQ(out, "secret");
            }
        }
    }
}

// Processes that first use the old key at the same moment all open with it:
// one moves it; the others find it moved, or lose the race to link their
// copy and take the one that won.
TEST_F(ProtectTest, ProcessesMovingTheOldKeyAtOnceAllOpenWithIt) {
    // Who wins depends on scheduling, and in a single round the children might happen to run one
    // after another. Each round starts from a new root with the old key back in place.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString oldFile = root.filePath(QStringLiteral("config/Quarvex/protection.key"));
        const QString newFolder = root.filePath(QStringLiteral("data/Quarvex"));
        qxtest::ScopedEnv home("HOME", root.filePath(QStringLiteral("home")));
        qxtest::ScopedEnv config("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")));
        qxtest::ScopedEnv data("XDG_DATA_HOME", root.filePath(QStringLiteral("data")));
        useKeys(QFileInfo(oldFile).path());
        const QByteArray stored = keys().protect("secret");
        const QByteArray oldBytes = Platform::readWholeFile(oldFile);
        // Selects the default folder but does not use it. A protect or unprotect in the parent
        // would move the key before the fork and leave the children nothing to race for.
        useKeys(QString());

        // The children wait on a pipe that the parent closes once all are forked.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < 8; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // A pipe reports its end when no writer is left, so each child first closes the write
            // end it inherited. It leaves through _exit, which skips destructors; that of root
            // would delete the folder under the other processes.
            if (child == 0) {
                ::close(gate[1]);
                char c;
                // The read returns 0 once the gate opens, which ends the loop; it is repeated just
                // when a signal interrupted it.
                while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
                }
                QByteArray out;
                // Stays 3 if unprotect throws, because the assignment below is then not reached.
                int code = 3;
                try {
                    code = !keys().unprotect(stored, out) ? 1 : out == "secret" ? 0 : 2;
                } catch (const Platform::EPlatformError& e) {
                    std::fprintf(stderr, "%s\n", e.what());
                }
                ::_exit(code);
            }
            children.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        // All children are waited for before the folders are examined, as a running one could
        // still hold a temporary copy. WIFEXITED is false for a child killed by a signal, whose
        // exit status would mean nothing.
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not opened, 2: wrong value, 3: raised";
        }
        EXPECT_FALSE(QFileInfo::exists(oldFile));
        EXPECT_EQ(Platform::readWholeFile(newFolder + "/protection.key"), oldBytes);
        EXPECT_EQ(fileMode(newFolder + "/protection.key"), 0600u);
        // Hidden entries are listed too, so a copy left by a process that lost the race would show
        // up.
        EXPECT_EQ(QDir(newFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("protection.key")});
    }
}

} // namespace
