// The two forms of AES and SHA-1, the processor's (AES-NI, SHA extensions)
// and the portable one (tables, plain C), one context of each form side by
// side in one process, each held to the same published
// vectors (FIPS-197 appendix C, FIPS 180-4 examples, RFC 6070) and to
// independent controls (Python's hashlib and hmac, AES-ECB by Python's
// cryptography package or openssl). On a processor without the instructions
// the hardware form is skipped, and the dispatch must still give the
// portable answers.
#include "ArchiveTestUtil.h"

#include "archive/WinZipAesCrypto.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

using qxtest::archive::hex;
using qxtest::archive::unhex;

class CryptoForm : public ::testing::TestWithParam<CryptoPath> {
protected:
    void SetUp() override {
        if (GetParam() == CryptoPath::Hardware &&
            !(aesHardwareAvailable() && sha1HardwareAvailable()))
            GTEST_SKIP() << "this processor lacks AES-NI or the SHA extensions";
    }
    static CryptoPath path() { return GetParam(); }
};

const unsigned char* u(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

TEST_P(CryptoForm, AesGivesTheFips197CipherTexts) {
    struct {
        const char* key;
        const char* cipher;
    } const vectors[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const QByteArray plain = unhex("00112233445566778899aabbccddeeff");
    for (const auto& v : vectors) {
        const QByteArray key = unhex(v.key);
        AesEncryptCtx ctx{};
        ASSERT_EQ(aesSetEncryptKey(u(key), unsigned(key.size()), &ctx, path()), 0);
        EXPECT_EQ(ctx.hardware != 0, path() == CryptoPath::Hardware);
        unsigned char out[16];
        aesEncryptBlock(u(plain), out, &ctx);
        EXPECT_EQ(hex(out, 16), v.cipher) << v.key;
    }
}

TEST_P(CryptoForm, Sha1GivesTheFips180DigestsWholeAndInPieces) {
    struct {
        std::string message;
        const char* digest;
    } const vectors[] = {
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrst"
         "nopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& v : vectors) {
        const auto* data = reinterpret_cast<const unsigned char*>(v.message.data());
        // Whole (many blocks straight from the input), then in pieces that
        // leave partial blocks behind between calls.
        for (std::size_t piece :
             {v.message.size() + 1, std::size_t(1), std::size_t(63), std::size_t(130)}) {
            Sha1Ctx ctx;
            sha1Begin(&ctx, path());
            for (std::size_t done = 0; done < v.message.size(); done += piece)
                sha1Hash(data + done, std::min(piece, v.message.size() - done), &ctx);
            unsigned char digest[20];
            sha1End(digest, &ctx);
            EXPECT_EQ(hex(digest, 20), v.digest)
                << v.message.substr(0, 16) << " in pieces of " << piece;
            if (v.message.size() > 100000)
                break; // the million-byte message once is enough
        }
    }
}

TEST_P(CryptoForm, Pbkdf2GivesTheRfc6070KeysAndHashlibsForEveryBlockCount) {
    struct {
        QByteArray password;
        QByteArray salt;
        unsigned iterations;
        const char* key;
    } const rfc[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& v : rfc) {
        const std::size_t length = std::strlen(v.key) / 2;
        unsigned char key[64];
        deriveKey(u(v.password), std::size_t(v.password.size()), u(v.salt),
                  std::size_t(v.salt.size()), v.iterations, key, length, path());
        EXPECT_EQ(hex(key, length), v.key) << v.password.toStdString() << " " << v.iterations;
    }

    // One to six output blocks: the blocks are computed up to four side by
    // side, so lengths of 1, 4, 5 and 6 blocks and a long password (hashed
    // first, RFC 2104) cover every grouping.
    const QByteArray longPassword(100, 'p');
    const QByteArray salt = unhex("0102030405060708090a0b0c0d0e0f10");
    const std::string expected = qxtest::archive::runPython(
        "import hashlib,sys\n"
        "for pwd in (b'correct horse', bytes.fromhex(sys.argv[1])):\n"
        "    print(hashlib.pbkdf2_hmac('sha1', pwd, bytes.fromhex(sys.argv[2]), 1000, "
        "120).hex())\n",
        {QString::fromLatin1(longPassword.toHex()), QString::fromLatin1(salt.toHex())});
    ASSERT_EQ(expected.size(), 2 * 240u + 1);
    const QByteArray passwords[] = {"correct horse", longPassword};
    for (int p = 0; p < 2; ++p) {
        const std::string full = expected.substr(std::size_t(p) * 241, 240);
        for (std::size_t length : {20u, 66u, 80u, 100u, 120u}) {
            unsigned char key[120];
            deriveKey(u(passwords[p]), std::size_t(passwords[p].size()), u(salt), 16, 1000, key,
                      length, path());
            EXPECT_EQ(hex(key, length), full.substr(0, 2 * length))
                << "password " << p << ", " << length << " bytes";
        }
    }
}

// Many salts under one password at once, as the keys of several entries are
// derived together: 1 salt (four chains), 3 (twelve: one group of sixteen
// lanes, four of them idle) and 17 (68 chains: five groups, the last with
// four), each key the one Python's hashlib derives for its salt alone.
TEST_P(CryptoForm, KeysDerivedTogetherEqualEachSaltsOwn) {
    const QByteArray password = "bench-Pa55word";
    std::vector<QByteArray> salts;
    QStringList saltArguments{QString::fromLatin1(password.toHex())};
    for (int s = 0; s < 17; ++s) {
        QByteArray salt(16, '\0');
        for (int k = 0; k < 16; ++k)
            salt[k] = char(s * 31 + k * 7);
        salts.push_back(salt);
        saltArguments << QString::fromLatin1(salt.toHex());
    }
    const std::string expected = qxtest::archive::runPython(
        "import hashlib,sys\n"
        "for salt in sys.argv[2:]:\n"
        "    print(hashlib.pbkdf2_hmac('sha1', bytes.fromhex(sys.argv[1]), bytes.fromhex(salt), "
        "1000, 66).hex())\n",
        saltArguments);
    ASSERT_EQ(expected.size(), 17 * (2 * 66u + 1) - 1); // lines between keys
    for (std::size_t count : {1u, 3u, 17u}) {
        std::vector<const unsigned char*> saltPointers;
        std::vector<std::array<unsigned char, 66>> keys(count);
        std::vector<unsigned char*> keyPointers;
        for (std::size_t s = 0; s < count; ++s) {
            saltPointers.push_back(u(salts[s]));
            keyPointers.push_back(keys[s].data());
        }
        deriveKeys(u(password), std::size_t(password.size()), saltPointers.data(), 16, count, 1000,
                   keyPointers.data(), 66, path());
        for (std::size_t s = 0; s < count; ++s)
            EXPECT_EQ(hex(keys[s].data(), 66), expected.substr(s * 133, 132))
                << count << " salts together, salt " << s;
    }
}

// The counter mode of WinZip AE-x (little-endian counter from 1 in bytes
// 0..7) and its HMAC-SHA1 code, in one call (whole blocks eight at a time on
// AES-NI) and in pieces that split blocks, against AES-ECB of the counter
// blocks and Python's hmac; then decrypted back whole.
TEST_P(CryptoForm, CounterModeAndCodeMatchTheIndependentControl) {
    struct Case {
        int mode;
        QByteArray password;
        QByteArray salt;
        qsizetype size;
        std::size_t pieces[2];
    };
    const Case cases[] = {
        // AES-128, crossing the wrap of counter byte 0 (block 256).
        {1, "pass", unhex("a0a1a2a3a4a5a6a7"), 4200, {1, 17}},
        // AES-256, carrying into counter byte 1 and ending mid-block.
        {3,
         "pass word",
         unhex("a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"),
         256 * 16 + 8 * 16 + 7,
         {5, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        QByteArray data(c.size, '\0');
        for (qsizetype k = 0; k < data.size(); ++k)
            data[k] = char(k * 13 + 5);
        const std::string expected =
            qxtest::archive::pythonAeStream(c.password, c.salt, data, c.mode);
        ASSERT_EQ(expected.size(), std::size_t(data.size() * 2 + 24));

        for (std::size_t piece : {std::size_t(data.size()), c.pieces[0], c.pieces[1]}) {
            FcryptContext ctx{};
            unsigned char verifier[2];
            ASSERT_EQ(fcryptInit(c.mode, u(c.password), unsigned(c.password.size()), u(c.salt),
                                 verifier, &ctx, path()),
                      kFcryptOk);
            QByteArray buf = data;
            auto* p = reinterpret_cast<unsigned char*>(buf.data());
            for (std::size_t k = 0; k < std::size_t(buf.size()); k += piece)
                fcryptEncrypt(p + k, std::min(piece, std::size_t(buf.size()) - k), &ctx);
            unsigned char mac[10];
            EXPECT_EQ(fcryptFinish(mac, &ctx), 10);
            EXPECT_EQ(hex(p, std::size_t(buf.size())) + hex(mac, 10) + hex(verifier, 2), expected)
                << "pieces of " << piece;

            FcryptContext back{};
            ASSERT_EQ(fcryptInit(c.mode, u(c.password), unsigned(c.password.size()), u(c.salt),
                                 verifier, &back, path()),
                      kFcryptOk);
            fcryptDecrypt(p, std::size_t(buf.size()), &back);
            unsigned char backMac[10];
            fcryptFinish(backMac, &back);
            EXPECT_EQ(buf, data);
            EXPECT_EQ(hex(backMac, 10), hex(mac, 10));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, CryptoForm,
                         ::testing::Values(CryptoPath::Portable, CryptoPath::Hardware),
                         [](const auto& Info) {
                             return Info.param == CryptoPath::Portable ? "Portable" : "Hardware";
                         });

} // namespace
