// The AE-x stream encryptor: layout lengths, buffer passes, randomness of the
// salt, decryption and its refusals.
#include "ArchiveTestUtil.h"

#include "archive/AesCrypt.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <vector>

namespace {

struct TEncrypted {
    bool Ok = false;
    QByteArray Bytes;
};

TEncrypted Encrypt(TEncryption& Enc, const QByteArray& Plain) {
    QBuffer source;
    source.setData(Plain);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    TEncrypted r;
    r.Ok = Enc.EncryptStream(source, dest);
    r.Bytes = dest.data();
    return r;
}

bool Decrypt(const QByteArray& Password, uint8_t Mode, const QByteArray& Layout, QByteArray* Plain,
             int64_t SLength = -1) {
    TEncryption dec(Password, 1000, Mode);
    QBuffer source;
    source.setData(Layout);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    const bool ok = dec.DecryptStream(source, Plain ? &dest : nullptr, SLength < 0 ? Layout.size() : SLength);
    if (Plain)
        *Plain = dest.data();
    return ok;
}

TEST(Encryption, HeaderAndTrailerSizesPerMode) {
    const int header[] = {10, 14, 18};
    for (uint8_t mode = 1; mode <= 3; ++mode) {
        TEncryption enc("pw", 64, mode);
        EXPECT_EQ(enc.GetHeaderSize(), header[mode - 1]);
        EXPECT_EQ(enc.GetTrailerSize(), 10);
        EXPECT_EQ(enc.GetKeyModeInt(), mode);
        const auto r = Encrypt(enc, "twelve bytes");
        ASSERT_TRUE(r.Ok);
        EXPECT_EQ(r.Bytes.size(), header[mode - 1] + 12 + 10);
        QByteArray back;
        EXPECT_TRUE(Decrypt("pw", mode, r.Bytes, &back));
        EXPECT_EQ(back, "twelve bytes");
    }
}

// For an empty source the code is HMAC-SHA1 over nothing, keyed with key
// material bytes 32..63; checked with Python's hashlib and hmac.
TEST(Encryption, EmptySourceGivesSaltVerifierAndTheCodeOverNothing) {
    TEncryption enc("secret", 262144, 3);
    const auto r = Encrypt(enc, QByteArray());
    ASSERT_TRUE(r.Ok);
    ASSERT_EQ(r.Bytes.size(), 28);
    const std::string expected = ArchiveTest::RunPython(
        "import hashlib,hmac,sys\n"
        "salt=bytes.fromhex(sys.argv[1])\n"
        "m=hashlib.pbkdf2_hmac('sha1',b'secret',salt,1000,66)\n"
        "print((m[64:66]+hmac.new(m[32:64],b'','sha1').digest()[:10]).hex())\n",
        {QString::fromLatin1(r.Bytes.left(16).toHex())});
    EXPECT_EQ(r.Bytes.mid(16).toHex().toStdString(), expected);
}

TEST(Encryption, SourceOfExactlyTheBufferSizeTakesTwoPasses) {
    TEncryption enc("pw", 64, 3);
    std::vector<int64_t> totals;
    enc.OnProgress = [&](TEncryption* Sender, TFileAction Action, int64_t Count) {
        EXPECT_EQ(Sender, &enc);
        EXPECT_EQ(Action, TFileAction::acEncrypt);
        totals.push_back(Count);
    };
    const QByteArray plain(64, 'q');
    const auto r = Encrypt(enc, plain);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(totals, (std::vector<int64_t>{64, 64}));
    EXPECT_EQ(r.Bytes.size(), 18 + 64 + 10);
    QByteArray back;
    EXPECT_TRUE(Decrypt("pw", 3, r.Bytes, &back));
    EXPECT_EQ(back, plain);
}

TEST(Encryption, SameDataTwiceGivesDifferentOutputs) {
    TEncryption enc("pw", 262144, 3);
    const QByteArray plain(1000, 'd');
    const auto a = Encrypt(enc, plain);
    const auto b = Encrypt(enc, plain);
    TEncryption other("pw", 262144, 3);
    const auto c = Encrypt(other, plain);
    ASSERT_TRUE(a.Ok && b.Ok && c.Ok);
    EXPECT_NE(a.Bytes.left(16), b.Bytes.left(16));
    EXPECT_NE(a.Bytes.left(16), c.Bytes.left(16));
    EXPECT_NE(a.Bytes.mid(18, 1000), b.Bytes.mid(18, 1000));
}

int FixedEntropy(unsigned char* Buffer, unsigned Length) {
    for (unsigned k = 0; k < Length; ++k)
        Buffer[k] = uint8_t(k * 31 + 1);
    return int(Length);
}

TEST(Encryption, InjectedEntropyMakesTheOutputReproducible) {
    const QByteArray plain = "reproducible content";
    TEncryption a("pw", 4096, 3, FixedEntropy);
    TEncryption b("pw", 4096, 3, FixedEntropy);
    const auto ra = Encrypt(a, plain);
    const auto rb = Encrypt(b, plain);
    ASSERT_TRUE(ra.Ok && rb.Ok);
    EXPECT_EQ(ra.Bytes, rb.Bytes);
}

TEST(Encryption, DecryptionRefusesAnyChangeAWrongPasswordAndShortInput) {
    TEncryption enc("right", 262144, 3);
    const QByteArray plain(5000, 'p');
    const auto r = Encrypt(enc, plain);
    ASSERT_TRUE(r.Ok);

    QByteArray back;
    ASSERT_TRUE(Decrypt("right", 3, r.Bytes, &back));
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(Decrypt("right", 3, r.Bytes, nullptr));

    // One byte changed in the salt, the verifier, the data and the code.
    for (qsizetype at : {qsizetype(0), qsizetype(16), qsizetype(17), qsizetype(18), qsizetype(2500),
                         r.Bytes.size() - 10, r.Bytes.size() - 1}) {
        QByteArray bad = r.Bytes;
        bad[at] = char(bad[at] ^ 0x01);
        EXPECT_FALSE(Decrypt("right", 3, bad, nullptr)) << "byte " << at;
    }
    EXPECT_FALSE(Decrypt("wrong", 3, r.Bytes, nullptr));
    // Lengths that do not hold header and trailer, or a source that ends early.
    for (int64_t length : {int64_t(0), int64_t(27), int64_t(r.Bytes.size() + 1), int64_t(r.Bytes.size() + 100000)})
        EXPECT_FALSE(Decrypt("right", 3, r.Bytes, &back, length)) << "length " << length;
    EXPECT_FALSE(Decrypt("right", 3, r.Bytes.left(r.Bytes.size() - 3), nullptr));
}

TEST(Encryption, RefusalsWriteNothing) {
    struct TCase {
        const char* Name;
        QByteArray Password;
        uint8_t Mode;
    };
    const TCase cases[] = {
        {"password of 129 bytes", QByteArray(129, 'x'), 3},
        {"mode 0", "pw", 0},
        {"mode 4", "pw", 4},
    };
    for (const auto& c : cases) {
        TEncryption enc(c.Password, 1024, c.Mode);
        const auto r = Encrypt(enc, "data");
        EXPECT_FALSE(r.Ok) << c.Name;
        EXPECT_TRUE(r.Bytes.isEmpty()) << c.Name;
    }
    TEncryption ok(QByteArray(128, 'x'), 1024, 3);
    EXPECT_TRUE(Encrypt(ok, "data").Ok) << "128 bytes are the limit, not beyond it";

    // A destination that cannot be written is a false result, not an exception.
    TEncryption enc("pw", 1024, 3);
    QBuffer source;
    source.setData("data");
    source.open(QIODevice::ReadOnly);
    QBuffer closed;
    EXPECT_FALSE(enc.EncryptStream(source, closed));
}

} // namespace
