// AES-256 entries in the WinZip AE-2 form.
#include "ArchiveTestUtil.h"

#include "QxTestSupport.h"
#include "archive/AesZipArchive.h"
#include "archive/ZipDeflate.h"

#include <gtest/gtest.h>

namespace {

// Gives the same bytes on each call (0x5A, 0x5B, 0x58 and so on), so the salt, and with it the
// keys, repeat from one build to the next.
int fixedEntropy(unsigned char* buffer, unsigned length) {
    for (unsigned k = 0; k < length; ++k)
        buffer[k] = uint8_t(k ^ 0x5A);
    return int(length);
}

TEST(ZipFileEx, EncryptedEntryGrowsBy28AndAnnouncesAe2InBothRecords) {
    AesZipArchive zip;
    zip.addFile("empty.txt", 0x20);
    zip.setUncompressed(0, QByteArray());
    zip.setDosDateTime(0, 0x58A16C21);
    qxtest::addEntry(zip, "\xc3\xa9.txt", "content");
    // Taken before the encryption, which replaces the size with the one including salt, verifier
    // and code.
    const uint32_t before = zip.files[1].commonFileHeader.compressedSize;

    ASSERT_TRUE(zip.encryptFile(0, "pw"));
    ASSERT_TRUE(zip.encryptFile(1, "pw"));

    const auto& h = zip.files[0].commonFileHeader;
    // Empty content still deflates to two bytes, and 2 + 16 + 2 + 10 = 30. The unary plus hands
    // the macro a promoted copy instead of a reference to the field.
    EXPECT_EQ(+h.compressedSize, 30u);
    EXPECT_EQ(+h.uncompressedSize, 0u);
    EXPECT_EQ(+zip.files[1].commonFileHeader.compressedSize, before + 28);
    for (int i = 0; i < 2; ++i) {
        const auto& l = zip.files[std::size_t(i)];
        const auto& c = zip.centralDirectory[std::size_t(i)];
        EXPECT_EQ(l.commonFileHeader, c.commonFileHeader);
        EXPECT_EQ(l.extrafield, c.extrafield);
        // Method 99 only says that the entry is AES encrypted; the real method, 8, is at the end
        // of the extra block. AE-2 leaves the CRC at zero and relies on the authentication code.
        // The extra field's 11 bytes are a four-byte block header and seven bytes of data.
        EXPECT_EQ(+l.commonFileHeader.compressionMethod, 99);
        EXPECT_EQ(+l.commonFileHeader.crc32, 0u);
        EXPECT_EQ(+l.commonFileHeader.versionNeededToExtract, 20);
        EXPECT_EQ(+l.commonFileHeader.extraFieldLength, 11);
        EXPECT_EQ(+l.commonFileHeader.compressedSize, uint32_t(l.compressedData.size()));
        // WinZip AE-x notes: ID 0x9901, size 7, version 2, "AE", strength 3, method 8.
        EXPECT_EQ(l.extrafield.toHex(), "0199070002004145030800");
    }
    // Bit 0 marks an encrypted entry. The second entry has the UTF-8 flag as well because of its
    // non-ASCII name, and encryption must not clear it.
    EXPECT_EQ(+zip.files[0].commonFileHeader.generalPurposeBitFlag, 1);
    EXPECT_EQ(+zip.files[1].commonFileHeader.generalPurposeBitFlag, 1 | ZipArchive::kFlagUtf8);
    EXPECT_EQ(+h.lastModFileTimeDate, 0x58A16C21u);
    // The upper 16 bits hold the Unix mode of a regular file with permissions 644, the lower ones
    // the attribute given to addFile.
    EXPECT_EQ(zip.centralDirectory[0].externalFileAttributes, 0100644u << 16 | 0x20u);
    EXPECT_EQ(zip.getName(1), "\xc3\xa9.txt");
}

TEST(ZipFileEx, TimeBlocksStayBesideTheAesBlockWhicheverComesFirst) {
    const EntryTimes times{1'700'000'000'123'456'789, 1'700'000'000'000'000'000, 0};
    AesZipArchive zip;
    // Times first, then the encryption of an entry already in the archive.
    qxtest::addEntry(zip, "times-first.txt", "one");
    zip.setTimes(0, times);
    // The time blocks as they are before any encryption. They serve as the reference for both
    // entries, which get the same times.
    const QByteArray localTimes = zip.files[0].extrafield;
    const QByteArray centralTimes = zip.centralDirectory[0].extrafield;
    ASSERT_TRUE(zip.encryptFile(0, "pw"));
    // Encrypted as the build prepares it, then given its times.
    zip.addFile("prepared.txt", 0);
    // prepareEncrypted needs no archive: it compresses and encrypts into Prepared, which
    // setPrepared then takes over. The times come last here, so setTimes must add to the extra
    // field rather than replace it.
    PreparedEntry prepared;
    ASSERT_TRUE(AesZipArchive::prepareEncrypted("two", "pw", prepared));
    zip.setPrepared(1, std::move(prepared));
    zip.setTimes(1, times);

    for (int i = 0; i < 2; ++i) {
        const LocalFile& l = zip.files[std::size_t(i)];
        EXPECT_EQ(ZipArchive::extraBlock(l.extrafield, ZipArchive::kAesExtraId),
                  AesZipArchive::aesExtraField);
        // Taking the AES block out before comparing leaves the order of the blocks open; only the
        // content of the time blocks has to agree.
        EXPECT_EQ(ZipArchive::withoutExtraBlock(l.extrafield, ZipArchive::kAesExtraId), localTimes);
        // The AES block is in both records, each time block in one.
        const FileHeader& c = zip.centralDirectory[std::size_t(i)];
        EXPECT_EQ(ZipArchive::extraBlock(c.extrafield, ZipArchive::kAesExtraId),
                  AesZipArchive::aesExtraField);
        EXPECT_EQ(ZipArchive::withoutExtraBlock(c.extrafield, ZipArchive::kAesExtraId),
                  centralTimes);
        EXPECT_EQ(+l.commonFileHeader.extraFieldLength, l.extrafield.size());
        EXPECT_EQ(+c.commonFileHeader.extraFieldLength, c.extrafield.size());
        EXPECT_NO_THROW(zip.verifyEntry(i, "pw"));
    }
    AesZipArchive back;
    const QByteArray bytes = zip.saveToBytes();
    back.loadFromBytes(bytes);
    EXPECT_EQ(back.saveToBytes(), bytes);
    EXPECT_EQ(back.files[1].extrafield, zip.files[1].extrafield);
    EXPECT_EQ(back.centralDirectory[1].extrafield, zip.centralDirectory[1].extrafield);
}

TEST(ZipFileEx, EqualContentGetsItsOwnSaltAndDecryptsBack) {
    const QByteArray content(20000, 'e');
    AesZipArchive zip;
    for (int k = 0; k < 2; ++k) {
        zip.addFile("same" + QByteArray::number(k), 0);
        zip.setUncompressed(k, content);
    }
    // Kept before encryptFile replaces the data. The second entry has equal content, so this is
    // also what its decryption must give.
    const QByteArray deflated = zip.files[0].compressedData;
    ASSERT_TRUE(zip.encryptFile(0, "pass word"));
    ASSERT_TRUE(zip.encryptFile(1, "pass word"));
    EXPECT_NE(zip.files[0].compressedData.left(16), zip.files[1].compressedData.left(16));
    EXPECT_NE(zip.files[0].compressedData, zip.files[1].compressedData);

    // Real randomness, decrypted by the primitives (salt, verifier, data,
    // code) and inflated, and accepted by the archive's own check.
    const QByteArray& stored = zip.files[1].compressedData;
    FcryptContext ctx{};
    unsigned char verifier[2];
    const QByteArray password = "pass word";
    // Derives the keys from the password and the salt at the start of the stored data, and returns
    // the verifier to compare with the two bytes behind the salt.
    ASSERT_EQ(fcryptInit(3, reinterpret_cast<const unsigned char*>(password.constData()),
                         unsigned(password.size()),
                         reinterpret_cast<const unsigned char*>(stored.constData()), verifier,
                         &ctx),
              kFcryptOk);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(verifier), 2), stored.mid(16, 2));
    // What lies between the 18 bytes of salt and verifier and the 10 bytes of code. The copy is
    // needed because the decryption works in place.
    QByteArray plain = stored.mid(18, stored.size() - 18 - 10);
    fcryptDecrypt(reinterpret_cast<unsigned char*>(plain.data()), std::size_t(plain.size()), &ctx);
    unsigned char code[10];
    // The code covers all the encrypted data, so it is complete only after the whole of it has
    // gone through fcryptDecrypt with this context.
    fcryptFinish(code, &ctx);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(code), 10), stored.right(10));
    EXPECT_EQ(plain, deflated);
    EXPECT_EQ(ZipDeflate::decompress(plain, uint64_t(content.size())), content);
    EXPECT_NO_THROW(zip.verifyEntry(1, password));
}

// With the entropy injected the entry is reproducible; its stored data is
// checked against Python (hashlib PBKDF2, AES-ECB (cryptography or openssl) of the
// little-endian counter blocks, hmac, zlib raw inflate), given our salt.
TEST(ZipFileEx, ReproducibleEntryDecryptsWithAnIndependentImplementation) {
    const QByteArray content =
        QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(400);
    // Each call starts with a new archive. The entry's date is set explicitly, so with the fixed
    // salt two builds have to agree in every byte.
    auto build = [&] {
        AesZipArchive zip;
        qxtest::addEntry(zip, "fox.txt", content);
        zip.setDosDateTime(0, 0x58A16C21);
        EXPECT_TRUE(zip.encryptFile(0, "p\xc3\xa4ss", fixedEntropy));
        return zip.saveToBytes();
    };
    const QByteArray first = build();
    EXPECT_EQ(build(), first);

    AesZipArchive zip;
    zip.loadFromBytes(first);
    const QByteArray stored = zip.files[0].compressedData;
    // The counter begins at 1 and fills the low eight bytes of each block. For 20 bytes of data
    // the range gives blocks 1 and 2; for 32 it gives one too many, which zip() drops. A failed
    // assert prints no content, so the comparison below fails as well.
    const std::string inflated = qxtest::archive::runPython(
        std::string(qxtest::archive::kPyAesEcb) +
            "import hashlib,hmac,sys,zlib\n"
            "d=bytes.fromhex(sys.argv[1]); pwd=bytes.fromhex(sys.argv[2])\n"
            "salt,ver,ct,code=d[:16],d[16:18],d[18:-10],d[-10:]\n"
            "m=hashlib.pbkdf2_hmac('sha1',pwd,salt,1000,66)\n"
            "assert m[64:66]==ver, 'verifier'\n"
            "assert hmac.new(m[32:64],ct,'sha1').digest()[:10]==code, 'code'\n"
            "ks=aes_ecb(m[:32],b''.join(i.to_bytes(8,'little')+bytes(8) for i in "
            "range(1,len(ct)//16+2)))\n"
            "print(zlib.decompress(bytes(a^b for a,b in zip(ct,ks)),-15).hex())\n",
        {QString::fromLatin1(stored.toHex()),
         QString::fromLatin1(QByteArray("p\xc3\xa4ss").toHex())});
    EXPECT_EQ(inflated, content.toHex().toStdString());
}

TEST(ZipFileEx, RefusedCallsLeaveTheEntryAsItWas) {
    AesZipArchive zip;
    qxtest::addEntry(zip, "a.txt", "abc");
    qxtest::addEntry(zip, "stored.txt", "abc");
    // Both records are changed by hand to look like a stored entry; the data itself stays
    // deflated, as the refusal depends on the method alone.
    zip.files[1].commonFileHeader.compressionMethod = 0;
    zip.centralDirectory[1].commonFileHeader.compressionMethod = 0;
    qxtest::addEntry(zip, "done.txt", "abc");
    ASSERT_TRUE(zip.encryptFile(2, "pw"));

    struct Case {
        const char* name;
        int index;
        QByteArray password;
    };
    const Case cases[] = {
        {"password of 129 bytes", 0, QByteArray(129, 'x')},
        {"empty password", 0, QByteArray()},
        {"index -1", -1, "pw"},
        {"index past the end", 3, "pw"},
        {"stored entry", 1, "pw"},
        {"already encrypted", 2, "pw"},
    };
    // Taken once entry 2 is encrypted, and compared after all the cases, so a change by any
    // refused call, to whichever entry, would show.
    const QByteArray before = zip.saveToBytes();
    for (const auto& c : cases)
        EXPECT_FALSE(zip.encryptFile(c.index, c.password)) << c.name;
    EXPECT_EQ(zip.saveToBytes(), before);
    // Entry 0 can still be encrypted after the refusals, and 128 bytes is the longest password
    // accepted.
    EXPECT_TRUE(zip.encryptFile(0, QByteArray(128, 'x')));
}

TEST(ZipFileEx, RefillingAnEncryptedEntryMakesItPlainWithoutTheAesBlock) {
    AesZipArchive zip;
    qxtest::addEntry(zip, "r.txt", "first");
    // ID and length are little-endian: 0x000A and 4, then four bytes of data. The size is passed
    // because the literal contains zero bytes, at which the constructor would otherwise stop.
    const QByteArray other =
        QByteArray("\x0a\x00\x04\x00", 4) + "abcd"; // an unrelated block is kept
    ASSERT_TRUE(zip.encryptFile(0, "pw"));
    // Only the local record gets the extra block here. The central one has to receive it from
    // setUncompressed, which the checks on both records below rely on.
    zip.files[0].extrafield = other + AesZipArchive::aesExtraField;
    zip.setUncompressed(0, "second");
    EXPECT_EQ(zip.files[0].extrafield, other);
    EXPECT_EQ(zip.centralDirectory[0].extrafield, other);
    EXPECT_EQ(+zip.files[0].commonFileHeader.compressionMethod, 8);
    EXPECT_EQ(+zip.files[0].commonFileHeader.generalPurposeBitFlag, 0);
    // The four-byte block header and "abcd"; the 11 bytes of the AES block are gone from the
    // length too.
    EXPECT_EQ(+zip.centralDirectory[0].commonFileHeader.extraFieldLength, 8);
    EXPECT_EQ(zip.getUncompressed(0), "second");
}

TEST(ZipFileEx, EncryptedEntriesSurviveSaveAndLoadByteForByte) {
    AesZipArchive zip;
    qxtest::addEntry(zip, "x/y.txt", "secret");
    ASSERT_TRUE(zip.encryptFile(0, "pw"));
    const QByteArray bytes = zip.saveToBytes();
    AesZipArchive back;
    // Loading gets no password: the encrypted data is carried over as it is, and saving must not
    // compress or encrypt it again.
    back.loadFromBytes(bytes);
    EXPECT_EQ(back.saveToBytes(), bytes);
    EXPECT_EQ(back.files[0].compressedData, zip.files[0].compressedData);
}

} // namespace
