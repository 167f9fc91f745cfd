#pragma once
// The archive class the build engine works with: a ZipArchive whose entries can
// be turned into AES-256 entries of the WinZip AE-2 form (method 99, the 0x9901
// extra field naming deflate, CRC 0; the 10-byte authentication code protects
// the data instead, see the AE-x notes on CRC handling for AE-2).

#include "archive/WinZipAesCrypto.h"
#include "archive/ZipArchive.h"

#include <vector>

class AesZipArchive : public ZipArchive {
public:
    // The 11-byte AES extra field: ID 0x9901, size 7, vendor version 2 (AE-2),
    // vendor "AE", strength 3 (AES-256), actual method 8 (deflate).
    static const QByteArray aesExtraField;

    // Encrypts entry i with APassword (UTF-8 bytes, at most 128). Returns
    // false, leaving the entry as it was, when i is not an entry, the entry is
    // not plain deflate data (stored, already encrypted), the password is
    // empty or longer than 128 bytes, or the encryptor fails. Entropy feeds
    // the salt generator (tests pass a fixed source).
    bool encryptFile(int i, const QByteArray& password, EntropyFunc entropy = systemEntropy);

    // PrepareContent followed by the encryption of EncryptFile, on any thread,
    // the data encrypted in place. The salts come from a generator of the
    // calling thread fed by SystemEntropy. False, with Out left unencrypted,
    // when EncryptFile would refuse (empty or too long password, a generator
    // without entropy).
    static bool prepareEncrypted(const QByteArray& value, const QByteArray& password,
                                 PreparedEntry& out);
    // False for a password EncryptFile would refuse (empty, over 128 bytes).
    static bool canEncrypt(const QByteArray& password);

    // An entry's stored form made piece by piece and handed on as it is
    // made, so that memory holds one part of it (StreamPart bytes of
    // content), whatever its size: Size bytes of content taken from Read,
    // deflated on every core and, with a Password (which CanEncrypt must
    // accept), encrypted as AE-2. Raises as the deflate does, and
    // EZipFileError when the encryption cannot be set up.
    using PieceSink = std::function<void(QByteArrayView piece)>;
    struct StreamedData {
        uint32_t crc32 = 0; // of the content
        uint64_t storedSize = 0;
    };
    static constexpr uint64_t kStreamPart = uint64_t(64) << 20;
    static StreamedData streamSegments(uint64_t size, const ZipDeflate::SegmentReader& read,
                                       const QByteArray& password, const PieceSink& sink);
    // Entry i as it stands before its streamed data: the headers of
    // UncompressedSize bytes of content, deflated or (Encrypted) AE-2, CRC
    // and stored size still 0. FinishWritten then gives them; the data
    // itself is not held (ReleasedSize).
    void beginWritten(int i, uint64_t uncompressedSize, bool encrypted);
    void finishWritten(int i, uint32_t crc, uint64_t storedSize);

    // ZipArchive::setPrepared that also takes an encrypted form: the entry then
    // ends as EncryptFile leaves it.
    void setPrepared(int i, PreparedEntry prepared);

    // Checks that entry i holds what its headers promise, so that it can be
    // carried forward into an updated archive unread by anyone else: its
    // data inflates (deflate) or is (stored) exactly UncompressedSize bytes
    // with CRC-32 Crc32. An AES entry (WinZip AE-1 or AE-2, real method
    // stored or deflate) must open with Password and pass its authentication
    // code; then its content is checked for size (decrypted where that needs
    // it) and, for AE-1, for its CRC-32. Deflate data is inflated in one call
    // into a buffer of the size the header gives (a size that data cannot
    // give is refused first), so a call needs memory for that content.
    // Every error but a bad index names the entry:
    //   EZipFileError      "Index out of range."; `"<name>" cannot be
    //                      checked (<why>).` for traditional PKWARE or
    //                      strong encryption, any other method, or an AES
    //                      field this code cannot follow
    //   EZipPasswordError  `"<name>" is encrypted and no password was given
    //                      to check it.`; `The password does not open
    //                      "<name>".`; a password longer than 128 bytes
    //   EZipFileCRCError   `CRC Error in "<name>".`; `"<name>" is damaged:
    //                      <what>.` for a size that differs, corrupt deflate
    //                      data, or "its authentication code does not match"
    void verifyEntry(int i, const QByteArray& password) const;

    // An entry's stored form as this program writes it, taken from an old
    // archive: raw deflate data, or (Encrypted) its AE-2 layout with AES-256
    // over deflate. Crc32 is the content's, for plain data.
    struct StoredForm {
        QByteArrayView stored;
        uint64_t uncompressedSize = 0;
        uint32_t crc32 = 0;
        bool encrypted = false;
    };
    // Whether Form holds exactly Content, so that its bytes can stand for
    // the content deflated again: the CRC-32 of plain data, and the data
    // (decrypted under Password, its verifier and authentication code
    // checked) inflated byte for byte. Damage, another password or other
    // content all give false; nothing raises. Memory: the content's size
    // once per thread, kept for the next call.
    static bool holdsContent(const StoredForm& form, QByteArrayView content,
                             const QByteArray& password);
    // The same for content of any size taken from Read in parts, a few
    // megabytes of memory whatever its size; Consumed is told each part of
    // the stored bytes once it has been used (to give back its pages).
    // Raises what Read raises.
    static bool holdsContent(const StoredForm& form, const ZipDeflate::SegmentReader& read,
                             const QByteArray& password,
                             const std::function<void(QByteArrayView part)>& consumed = {});
    // Derives on this thread, together, the keys of the encrypted Forms
    // under Password, for holdsContent to use when it meets them next here:
    // several derivations at once cost little more than one. What was
    // derived ahead before and not used is dropped.
    static void deriveKeysAhead(const QByteArray& password,
                                const std::vector<const StoredForm*>& forms);
};
