// The AE-x stream encryptor: layout lengths, buffer passes, randomness of the
// salt, decryption and its refusals. Encryption goes through the header, the
// data and the trailer in turn.
#include "ArchiveTestUtil.h"

#include "archive/AesCrypt.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <utility>
#include <vector>

namespace {

// What one run through encrypt() gives: whether each step succeeded, and what reached the
// destination up to the end or the first failure. The refusal test needs the bytes of a failed run
// too, to see that there are none.
struct Encrypted {
    bool ok = false;
    QByteArray bytes;
};

// Runs the three steps in the order of the layout: salt and verifier, data, code. A refused header
// ends the run before the data. The same object may be passed again, and each run then begins with
// a new header.
Encrypted encrypt(Encryption& enc, const QByteArray& plain) {
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    Encrypted r;
    r.ok = enc.writeHeader(dest);
    if (r.ok) {
        // encryptBlock works in place, so it gets a copy; data() detaches it and the caller's text
        // stays as it was.
        QByteArray data = plain;
        enc.encryptBlock(reinterpret_cast<unsigned char*>(data.data()), uint32_t(data.size()));
        r.ok = dest.write(data) == data.size() && enc.writeTrailer(dest);
    }
    r.bytes = dest.data();
    return r;
}

// Opens a layout with a buffer of 1000 bytes, so 5000 bytes of data do not fit in one pass. A null
// Plain checks the layout without a destination. A negative SLength means the whole layout;
// another value lets a test claim a length the source does not have.
bool decrypt(const QByteArray& password, uint8_t mode, const QByteArray& layout, QByteArray* plain,
             int64_t sLength = -1) {
    Encryption dec(password, 1000, mode);
    QBuffer source;
    source.setData(layout);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    const bool ok =
        dec.decryptStream(source, plain ? &dest : nullptr, sLength < 0 ? layout.size() : sLength);
    if (plain)
        *plain = dest.data();
    return ok;
}

TEST(Encryption, HeaderAndTrailerSizesPerMode) {
    // Salt plus a two-byte verifier: 8 + 2, 12 + 2 and 16 + 2 bytes for modes 1 to 3.
    const int header[] = {10, 14, 18};
    for (uint8_t mode = 1; mode <= 3; ++mode) {
        Encryption enc("pw", 64, mode);
        EXPECT_EQ(enc.getHeaderSize(), header[mode - 1]);
        EXPECT_EQ(enc.getTrailerSize(), 10);
        const auto r = encrypt(enc, "twelve bytes");
        ASSERT_TRUE(r.ok);
        // The data is not padded: in mode 1 the twelve bytes give 10 + 12 + 10 = 32.
        EXPECT_EQ(r.bytes.size(), header[mode - 1] + 12 + 10);
        QByteArray back;
        EXPECT_TRUE(decrypt("pw", mode, r.bytes, &back));
        EXPECT_EQ(back, "twelve bytes");
        // The layout is of this mode only: another mode's key cannot open it.
        const uint8_t other = uint8_t(mode % 3 + 1);
        // Mode 1 is tried as 2, 2 as 3 and 3 as 1. The other mode takes a salt of another length,
        // so it derives other keys from the same password.
        EXPECT_FALSE(decrypt("pw", other, r.bytes, nullptr)) << int(mode) << " as " << int(other);
    }
}

// For an empty source the code is HMAC-SHA1 over nothing, keyed with key
// material bytes 32..63; checked with Python's hashlib and hmac.
TEST(Encryption, EmptySourceGivesSaltVerifierAndTheCodeOverNothing) {
    Encryption enc("secret", 262144, 3);
    const auto r = encrypt(enc, QByteArray());
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bytes.size(), 28);
    // The salt is random, so Python gets the one just written. Of the 66 derived bytes, the first
    // 32 are the AES key, the next 32 the HMAC key and the last two the verifier.
    const std::string expected = ArchiveTest::runPython(
        "import hashlib,hmac,sys\n"
        "salt=bytes.fromhex(sys.argv[1])\n"
        "m=hashlib.pbkdf2_hmac('sha1',b'secret',salt,1000,66)\n"
        "print((m[64:66]+hmac.new(m[32:64],b'','sha1').digest()[:10]).hex())\n",
        {QString::fromLatin1(r.bytes.left(16).toHex())});
    EXPECT_EQ(r.bytes.mid(16).toHex().toStdString(), expected);
}

TEST(Encryption, DataOfExactlyTheBufferSizeDecryptsInOnePass) {
    // The buffer size equals the data size, the edge at which a loop could make one pass too many.
    Encryption enc("pw", 64, 3);
    const QByteArray plain(64, 'q');
    const auto r = encrypt(enc, plain);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.bytes.size(), 18 + 64 + 10);

    Encryption dec("pw", 64, 3);
    std::vector<std::pair<FileAction, int64_t>> reports;
    dec.onProgress = [&](Encryption* sender, FileAction action, int64_t count) {
        EXPECT_EQ(sender, &dec);
        reports.emplace_back(action, count);
    };
    QBuffer source;
    source.setData(r.bytes);
    source.open(QIODevice::ReadOnly);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_TRUE(dec.decryptStream(source, &dest, r.bytes.size()));
    EXPECT_EQ(dest.data(), plain);
    // The total comes first as a negative count, here -(18 + 64 + 10) = -92, then the bytes of
    // each pass. A second pass, even an empty one that reports, would add an entry and fail the
    // comparison.
    EXPECT_EQ(reports, (std::vector<std::pair<FileAction, int64_t>>{
                           {FileAction::Copy, -r.bytes.size()}, {FileAction::Decrypt, 64}}));
}

TEST(Encryption, SameDataTwiceGivesDifferentOutputs) {
    Encryption enc("pw", 262144, 3);
    const QByteArray plain(1000, 'd');
    const auto a = encrypt(enc, plain);
    const auto b = encrypt(enc, plain);
    Encryption other("pw", 262144, 3);
    const auto c = encrypt(other, plain);
    ASSERT_TRUE(a.ok && b.ok && c.ok);
    EXPECT_NE(a.bytes.left(16), b.bytes.left(16));
    EXPECT_NE(a.bytes.left(16), c.bytes.left(16));
    // The comparison starts at 18, behind the verifier: two bytes may be equal by chance even when
    // the salts differ.
    EXPECT_NE(a.bytes.mid(18, 1000), b.bytes.mid(18, 1000));
}

// Fills the buffer with the same bytes on each call (1, 32, 63 and so on, modulo 256) and returns
// the full length, as a source that delivered all that was asked for.
int fixedEntropy(unsigned char* buffer, unsigned length) {
    for (unsigned k = 0; k < length; ++k)
        buffer[k] = uint8_t(k * 31 + 1);
    return int(length);
}

TEST(Encryption, InjectedEntropyMakesTheOutputReproducible) {
    const QByteArray plain = "reproducible content";
    Encryption a("pw", 4096, 3, fixedEntropy);
    Encryption b("pw", 4096, 3, fixedEntropy);
    const auto ra = encrypt(a, plain);
    const auto rb = encrypt(b, plain);
    ASSERT_TRUE(ra.ok && rb.ok);
    EXPECT_EQ(ra.bytes, rb.bytes);
}

TEST(Encryption, DecryptionRefusesAnyChangeAWrongPasswordAndShortInput) {
    Encryption enc("right", 262144, 3);
    const QByteArray plain(5000, 'p');
    const auto r = encrypt(enc, plain);
    ASSERT_TRUE(r.ok);

    QByteArray back;
    // The untouched layout has to open first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(decrypt("right", 3, r.bytes, &back));
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(decrypt("right", 3, r.bytes, nullptr));

    // One byte changed in the salt, the verifier, the data and the code.
    for (qsizetype at : {qsizetype(0), qsizetype(16), qsizetype(17), qsizetype(18), qsizetype(2500),
                         r.bytes.size() - 10, r.bytes.size() - 1}) {
        // With 5000 bytes of data the layout has 5028: salt at 0, verifier at 16 and 17, data from
        // 18, code from 5018 to 5027. Each round flips the lowest bit of one byte in a fresh copy.
        QByteArray bad = r.bytes;
        bad[at] = char(bad[at] ^ 0x01);
        EXPECT_FALSE(decrypt("right", 3, bad, nullptr)) << "byte " << at;
    }
    EXPECT_FALSE(decrypt("wrong", 3, r.bytes, nullptr));
    // Lengths that do not hold header and trailer, or a source that ends early.
    for (int64_t length :
         {int64_t(0), int64_t(27), int64_t(r.bytes.size() + 1), int64_t(r.bytes.size() + 100000)})
        EXPECT_FALSE(decrypt("right", 3, r.bytes, &back, length)) << "length " << length;
    // The length passed here is that of the shortened source, so it is consistent. The last ten
    // bytes now begin with three bytes of data and cannot match the code.
    EXPECT_FALSE(decrypt("right", 3, r.bytes.left(r.bytes.size() - 3), nullptr));
}

TEST(Encryption, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        QByteArray password;
        uint8_t mode;
    };
    const Case cases[] = {
        {"password of 129 bytes", QByteArray(129, 'x'), 3},
        {"mode 0", "pw", 0},
        {"mode 4", "pw", 4},
    };
    for (const auto& c : cases) {
        Encryption enc(c.password, 1024, c.mode);
        const auto r = encrypt(enc, "data");
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.bytes.isEmpty()) << c.name;
    }
    Encryption ok(QByteArray(128, 'x'), 1024, 3);
    EXPECT_TRUE(encrypt(ok, "data").ok) << "128 bytes are the limit, not beyond it";

    // A destination that cannot be written is a false result, not an exception.
    Encryption enc("pw", 1024, 3);
    // This buffer is never opened, so writes to it fail.
    QBuffer closed;
    EXPECT_FALSE(enc.writeHeader(closed));
    EXPECT_FALSE(enc.writeTrailer(closed));
}

} // namespace
