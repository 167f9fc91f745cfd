#pragma once
// The archive class the build engine works with: a TZipFile whose entries can
// be turned into AES-256 entries of the WinZip AE-2 form (method 99, the 0x9901
// extra field naming deflate, CRC 0; the 10-byte authentication code protects
// the data instead, see the AE-x notes on CRC handling for AE-2).

#include "archive/AesLib.h"
#include "archive/SciZipFile.h"

class TZipFileEx : public TZipFile {
public:
    // The 11-byte AES extra field: ID 0x9901, size 7, vendor version 2 (AE-2),
    // vendor "AE", strength 3 (AES-256), actual method 8 (deflate).
    static const QByteArray AesExtraField;

    // Encrypts entry i with APassword (UTF-8 bytes, at most 128). Returns
    // false, leaving the entry as it was, when i is not an entry, the entry is
    // not plain deflate data (stored, already encrypted), the password is
    // empty or longer than 128 bytes, or the encryptor fails. Entropy feeds
    // the salt generator (tests pass a fixed source).
    bool EncryptFile(int i, const QByteArray& APassword, TEntropyFunc Entropy = SystemEntropy);

    // PrepareContent followed by the encryption of EncryptFile, on any thread,
    // the data encrypted in place. The salts come from a generator of the
    // calling thread fed by SystemEntropy. False, with Out left unencrypted,
    // when EncryptFile would refuse (empty or too long password, a generator
    // without entropy) or the content is 4 GiB or more.
    static bool PrepareEncrypted(const QByteArray& Value, const QByteArray& APassword,
                                 TPreparedEntry& Out);
    // The same for Size bytes of content taken from Read in segments, deflated
    // on every core (the build's form for large files).
    static bool PrepareEncryptedSegments(uint64_t Size, const ZipDeflate::SegmentReader& Read,
                                         const QByteArray& APassword, TPreparedEntry& Out);

    // TZipFile::SetPrepared that also takes an encrypted form: the entry then
    // ends as EncryptFile leaves it.
    void SetPrepared(int i, TPreparedEntry Prepared);
};
