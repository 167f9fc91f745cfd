// AES-256 entries in the WinZip AE-2 form.
#include "ArchiveTestUtil.h"

#include "archive/AesCrypt.h"
#include "archive/AesZipArchive.h"
#include "archive/ZipDeflate.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

int FixedEntropy(unsigned char* Buffer, unsigned Length) {
    for (unsigned k = 0; k < Length; ++k)
        Buffer[k] = uint8_t(k ^ 0x5A);
    return int(Length);
}

TEST(ZipFileEx, EncryptedEntryGrowsBy28AndAnnouncesAe2InBothRecords) {
    TZipFileEx zip;
    zip.AddFile("empty.txt", 0x20);
    zip.SetUncompressed(0, QByteArray());
    zip.SetDosDateTime(0, 0x58A16C21);
    zip.AddFile("\xc3\xa9.txt", 0);
    zip.SetUncompressed(1, "content");
    const uint32_t before = zip.Files[1].CommonFileHeader.CompressedSize;

    ASSERT_TRUE(zip.EncryptFile(0, "pw"));
    ASSERT_TRUE(zip.EncryptFile(1, "pw"));

    const auto& h = zip.Files[0].CommonFileHeader;
    EXPECT_EQ(+h.CompressedSize, 30u);
    EXPECT_EQ(+h.UncompressedSize, 0u);
    EXPECT_EQ(+zip.Files[1].CommonFileHeader.CompressedSize, before + 28);
    for (int i = 0; i < 2; ++i) {
        const auto& l = zip.Files[std::size_t(i)];
        const auto& c = zip.CentralDirectory[std::size_t(i)];
        EXPECT_EQ(l.CommonFileHeader, c.CommonFileHeader);
        EXPECT_EQ(l.extrafield, c.extrafield);
        EXPECT_EQ(+l.CommonFileHeader.CompressionMethod, 99);
        EXPECT_EQ(+l.CommonFileHeader.Crc32, 0u);
        EXPECT_EQ(+l.CommonFileHeader.VersionNeededToExtract, 20);
        EXPECT_EQ(+l.CommonFileHeader.ExtraFieldLength, 11);
        EXPECT_EQ(+l.CommonFileHeader.CompressedSize, uint32_t(l.CompressedData.size()));
        // WinZip AE-x notes: ID 0x9901, size 7, version 2, "AE", strength 3, method 8.
        EXPECT_EQ(l.extrafield.toHex(), "0199070002004145030800");
    }
    EXPECT_EQ(+zip.Files[0].CommonFileHeader.GeneralPurposeBitFlag, 1);
    EXPECT_EQ(+zip.Files[1].CommonFileHeader.GeneralPurposeBitFlag, 1 | TZipFile::FlagUtf8);
    EXPECT_EQ(+h.LastModFileTimeDate, 0x58A16C21u);
    EXPECT_EQ(zip.CentralDirectory[0].ExternalFileAttributes, 0x20u);
    EXPECT_EQ(zip.GetName(1), "\xc3\xa9.txt");
}

TEST(ZipFileEx, EqualContentGetsItsOwnSaltAndDecryptsBack) {
    const QByteArray content(20000, 'e');
    TZipFileEx zip;
    for (int k = 0; k < 2; ++k) {
        zip.AddFile("same" + QByteArray::number(k), 0);
        zip.SetUncompressed(k, content);
    }
    const QByteArray deflated = zip.Files[0].CompressedData;
    ASSERT_TRUE(zip.EncryptFile(0, "pass word"));
    ASSERT_TRUE(zip.EncryptFile(1, "pass word"));
    EXPECT_NE(zip.Files[0].CompressedData.left(16), zip.Files[1].CompressedData.left(16));
    EXPECT_NE(zip.Files[0].CompressedData, zip.Files[1].CompressedData);

    // Real randomness, decrypted by the decrypting half and inflated.
    TEncryption dec("pass word", 262144, 3);
    QBuffer source;
    source.setData(zip.Files[1].CompressedData);
    source.open(QIODevice::ReadOnly);
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    ASSERT_TRUE(dec.DecryptStream(source, &plain, source.size()));
    EXPECT_EQ(plain.data(), deflated);
    EXPECT_EQ(ZipDeflate::Decompress(plain.data(), uint64_t(content.size())), content);
}

// With the entropy injected the entry is reproducible; its stored data is
// checked against Python (hashlib PBKDF2, AES-ECB (cryptography or openssl) of the
// little-endian counter blocks, hmac, zlib raw inflate), given our salt.
TEST(ZipFileEx, ReproducibleEntryDecryptsWithAnIndependentImplementation) {
    const QByteArray content = QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(400);
    auto build = [&] {
        TZipFileEx zip;
        zip.AddFile("fox.txt", 0);
        zip.SetUncompressed(0, content);
        zip.SetDosDateTime(0, 0x58A16C21);
        EXPECT_TRUE(zip.EncryptFile(0, "p\xc3\xa4ss", FixedEntropy));
        return zip.SaveToBytes();
    };
    const QByteArray first = build();
    EXPECT_EQ(build(), first);

    TZipFileEx zip;
    zip.LoadFromBytes(first);
    const QByteArray stored = zip.Files[0].CompressedData;
    const std::string inflated = ArchiveTest::RunPython(
        std::string(ArchiveTest::PyAesEcb) +
        "import hashlib,hmac,sys,zlib\n"
        "d=bytes.fromhex(sys.argv[1]); pwd=bytes.fromhex(sys.argv[2])\n"
        "salt,ver,ct,code=d[:16],d[16:18],d[18:-10],d[-10:]\n"
        "m=hashlib.pbkdf2_hmac('sha1',pwd,salt,1000,66)\n"
        "assert m[64:66]==ver, 'verifier'\n"
        "assert hmac.new(m[32:64],ct,'sha1').digest()[:10]==code, 'code'\n"
        "ks=aes_ecb(m[:32],b''.join(i.to_bytes(8,'little')+bytes(8) for i in range(1,len(ct)//16+2)))\n"
        "print(zlib.decompress(bytes(a^b for a,b in zip(ct,ks)),-15).hex())\n",
        {QString::fromLatin1(stored.toHex()), QString::fromLatin1(QByteArray("p\xc3\xa4ss").toHex())});
    EXPECT_EQ(inflated, content.toHex().toStdString());
}

TEST(ZipFileEx, RefusedCallsLeaveTheEntryAsItWas) {
    TZipFileEx zip;
    zip.AddFile("a.txt", 0);
    zip.SetUncompressed(0, "abc");
    zip.AddFile("stored.txt", 0);
    zip.SetUncompressed(1, "abc");
    zip.Files[1].CommonFileHeader.CompressionMethod = 0;
    zip.CentralDirectory[1].CommonFileHeader.CompressionMethod = 0;
    zip.AddFile("done.txt", 0);
    zip.SetUncompressed(2, "abc");
    ASSERT_TRUE(zip.EncryptFile(2, "pw"));

    struct TCase {
        const char* Name;
        int Index;
        QByteArray Password;
    };
    const TCase cases[] = {
        {"password of 129 bytes", 0, QByteArray(129, 'x')},
        {"empty password", 0, QByteArray()},
        {"index -1", -1, "pw"},
        {"index past the end", 3, "pw"},
        {"stored entry", 1, "pw"},
        {"already encrypted", 2, "pw"},
    };
    const QByteArray before = zip.SaveToBytes();
    for (const auto& c : cases)
        EXPECT_FALSE(zip.EncryptFile(c.Index, c.Password)) << c.Name;
    EXPECT_EQ(zip.SaveToBytes(), before);
    EXPECT_TRUE(zip.EncryptFile(0, QByteArray(128, 'x')));
}

TEST(ZipFileEx, RefillingAnEncryptedEntryMakesItPlainWithoutTheAesBlock) {
    TZipFileEx zip;
    zip.AddFile("r.txt", 0);
    zip.SetUncompressed(0, "first");
    const QByteArray other = QByteArray("\x0a\x00\x04\x00", 4) + "abcd";  // an unrelated block is kept
    ASSERT_TRUE(zip.EncryptFile(0, "pw"));
    zip.Files[0].extrafield = other + TZipFileEx::AesExtraField;
    zip.SetUncompressed(0, "second");
    EXPECT_EQ(zip.Files[0].extrafield, other);
    EXPECT_EQ(zip.CentralDirectory[0].extrafield, other);
    EXPECT_EQ(+zip.Files[0].CommonFileHeader.CompressionMethod, 8);
    EXPECT_EQ(+zip.Files[0].CommonFileHeader.GeneralPurposeBitFlag, 0);
    EXPECT_EQ(+zip.CentralDirectory[0].CommonFileHeader.ExtraFieldLength, 8);
    EXPECT_EQ(zip.GetUncompressed(0), "second");
}

TEST(ZipFileEx, EncryptedEntriesSurviveSaveAndLoadByteForByte) {
    TZipFileEx zip;
    zip.AddFile("x/y.txt", 0);
    zip.SetUncompressed(0, "secret");
    ASSERT_TRUE(zip.EncryptFile(0, "pw"));
    const QByteArray bytes = zip.SaveToBytes();
    TZipFileEx back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.SaveToBytes(), bytes);
    EXPECT_EQ(back.Files[0].CompressedData, zip.Files[0].CompressedData);
}

} // namespace
