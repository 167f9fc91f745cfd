/*
 * Checks that protected text opens again, matches a second implementation in Python, and is
 * refused when the text, the key or the key file is not as it should be. The stored form is
 * "qxp1:" followed by the base64 of a 16-byte nonce, the cipher text and a 32-byte tag. The key
 * folder is a setting of the whole process: the fixture points it into a temporary folder before
 * each test, the first Protect makes the key file there, and setting the folder again forces the
 * file to be read anew.
 */
#include "platform/Platform.h"

#include "QxTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class ProtectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        Platform::SetProtectionKeyFolder(FDir.filePath(QStringLiteral("key")));
    }
    void TearDown() override { Platform::SetProtectionKeyFolder(QString()); }

    // Python's hmac and hashlib as the control implementation of the
    // stored form: "decrypt" opens Argument, "encrypt" protects it with a
    // fixed nonce. Prints the result, or "BAD" when the tag does not verify.
    static QString Python(const QString& KeyFile, const char* Mode, const QByteArray& Argument) {
        // Two keys are derived from the file's key, one to encrypt and one for the tag. Data is
        // XORed in blocks of 32 bytes with the HMAC of the nonce and a 4-byte big-endian block
        // number, so 40 bytes use block 0 whole and 8 bytes of block 1. The tag covers the prefix,
        // nonce and cipher text. A change to the stored form must be made here as well.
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
        // Arguments are passed as a list with no shell between, so they need no quoting. After
        // "-c", the key file is sys.argv[1].
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromLatin1(script), KeyFile,
                 QString::fromLatin1(Mode), QString::fromUtf8(Argument)});
        // The failure text is returned as the result, so it shows up in the caller's failed
        // comparison.
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return QStringLiteral("python3 failed: ") + QString::fromUtf8(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir FDir;
};

TEST_F(ProtectTest, RoundTripsAndAgreesWithAnIndependentImplementation) {
    // The lengths cover no block, part of one, exactly one of 32 bytes, and more than one.
    const QByteArray inputs[] = {
        QByteArray(), QByteArray("pw"), QByteArray(32, 'k'),
        QByteArray("Pässwort mit Ümlauten and more than 32 bytes to span blocks")};
    for (const QByteArray& plain : inputs) {
        const QByteArray stored = Platform::Protect(plain);
        EXPECT_TRUE(stored.startsWith("qxp1:"));
        EXPECT_FALSE(stored.contains('\n'));
        EXPECT_TRUE(Platform::IsProtected(stored));
        QByteArray back;
        ASSERT_TRUE(Platform::Unprotect(stored, back));
        EXPECT_EQ(back, plain);
        EXPECT_NE(Platform::Protect(plain), stored); // a fresh nonce every time
        if (!plain.isEmpty()) {
            EXPECT_EQ(Python(Platform::ProtectionKeyFile(), "decrypt", stored),
                      QString::fromUtf8(plain));
            // The script's nonce is fixed as bytes 0 to 15. Unprotect takes the nonce from the
            // stored text, so it can open this too.
            const QString theirs = Python(Platform::ProtectionKeyFile(), "encrypt", plain);
            ASSERT_TRUE(Platform::Unprotect(theirs.toLatin1(), back)) << theirs.toStdString();
            EXPECT_EQ(back, plain);
        }
    }
}

TEST_F(ProtectTest, EveryAlteredByteIsRejected) {
    const QByteArray stored = Platform::Protect("secret");
    const QByteArray raw = QByteArray::fromBase64(stored.mid(5));
    // "secret" gives 16 + 6 + 32 = 54 bytes, so the loop flips a bit in the nonce, the cipher text
    // and the tag in turn.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        QByteArray bad = raw;
        bad[i] = char(bad[i] ^ 0x01);
        QByteArray out;
        EXPECT_FALSE(Platform::Unprotect("qxp1:" + bad.toBase64(), out)) << "byte " << i;
    }
    QByteArray out;
    EXPECT_FALSE(Platform::Unprotect("qxp1:" + raw.left(raw.size() - 1).toBase64(), out));
    EXPECT_FALSE(Platform::Unprotect("secret", out));
    EXPECT_FALSE(Platform::Unprotect("qxp1:!!!!", out));
}

TEST_F(ProtectTest, AnotherUsersKeyCannotOpenIt) {
    const QByteArray stored = Platform::Protect("secret");
    Platform::SetProtectionKeyFolder(FDir.filePath(QStringLiteral("other")));
    QByteArray out;
    EXPECT_FALSE(Platform::Unprotect(stored, out)); // no key there at all: none is made
    // Opening must not create a key; only Protect does that.
    EXPECT_FALSE(QFile::exists(Platform::ProtectionKeyFile()));
    Platform::Protect("x"); // makes the other key
    // Now a key exists but it is the wrong one, which gives false and no exception.
    EXPECT_FALSE(Platform::Unprotect(stored, out));
}

TEST_F(ProtectTest, KeyFileIsPrivateAndAReadableOneIsRefused) {
    const QByteArray stored = Platform::Protect("x");
    const QByteArray path = QFile::encodeName(Platform::ProtectionKeyFile());
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // Each mode keeps the owner's rights and adds some for the group or for others; any such bit
    // must be enough for a refusal.
    for (const mode_t mode : {0640, 0604, 0660}) {
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        Platform::SetProtectionKeyFolder(FDir.filePath(QStringLiteral("key"))); // drop the cache
        try {
            Platform::Protect("x");
            ADD_FAILURE() << "a key file of mode " << std::oct << mode << " was accepted";
        } catch (const Platform::EPlatformError& e) {
            EXPECT_NE(std::string(e.what()).find("not private"), std::string::npos) << e.what();
        }
        QByteArray out;
        // A bad key file throws instead of giving false, so it cannot be mistaken for altered
        // text.
        EXPECT_THROW(Platform::Unprotect(stored, out), Platform::EPlatformError);
    }
}

TEST_F(ProtectTest, DamagedKeyFileIsReported) {
    Platform::Protect("x");
    ASSERT_TRUE(qxtest::WriteBytes(Platform::ProtectionKeyFile(), "short"));
    // Without this the key held in memory would still be used and the 5-byte file, in place of 32
    // bytes, would go unnoticed.
    Platform::SetProtectionKeyFolder(FDir.filePath(QStringLiteral("key")));
    EXPECT_THROW(Platform::Protect("x"), Platform::EPlatformError);
}

} // namespace
