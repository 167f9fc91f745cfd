#pragma once
// Stream encryptor for the WinZip AE-x encrypted-data layout:
//   salt (8/12/16 bytes) | password verifier (2) | AES-CTR data | HMAC-SHA1 code (10)
// Data moves between two QIODevices through one work buffer; a stream is
// never held whole. Every stream operation reports failure as a false result
// (a failing device, a password the primitives refuse, a wrong password or a
// failed authentication code), never as an exception.

#include "archive/WinZipAesCrypto.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <functional>
#include <memory>

enum class TFileAction { acCopy, acEncrypt, acDecrypt };

class TEncryption;
// Sender, action, and a running total (acEncrypt), a block length
// (acDecrypt) or the negated source size announcing the work (acCopy).
using TProgressEvent = std::function<void(TEncryption* Sender, TFileAction AAction, int64_t ACount)>;

class TCrypt {
public:
    // Mode 1, 2 or 3 (AES-128/192/256). The password bytes are used as given.
    TCrypt(const QByteArray& APassword, uint32_t ABufSize, uint8_t AMode);
    virtual ~TCrypt();
    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    int GetHeaderSize() const;  // salt length + 2: 10, 14, 18
    int GetTrailerSize() const { return int(FCRYPT_MAC_LENGTH); }
    int GetKeyModeInt() const { return m_mode; }

    void EncryptBlock(unsigned char* Buffer, uint32_t BLen);
    void DecryptBlock(unsigned char* Buffer, uint32_t BLen);

protected:
    uint8_t m_mode;
    TFCryptContext FCryptCtx{};
    QByteArray m_pwd;
    uint32_t CBufSize;
    std::unique_ptr<unsigned char[]> CBuffer;
};

class TEncryption : public TCrypt {
public:
    // Entropy feeds the salt generator; tests pass a fixed source for
    // byte-exact output, everything else keeps the OS's random source.
    TEncryption(const QByteArray& APassword, uint32_t ABufSize, uint8_t AMode, TEntropyFunc Entropy = SystemEntropy);
    ~TEncryption() override;

    TProgressEvent OnProgress;

    bool WriteHeader(QIODevice& sDest);
    bool WriteTrailer(QIODevice& sDest);
    bool EncryptStream(QIODevice& sSource, QIODevice& sDest);

    bool ReadHeader(QIODevice& sSource);
    bool ReadTrailer(QIODevice& sSource);
    // SLength is the length of the whole layout (header, data and trailer);
    // sDest may be null to check password and code only. On a false result
    // sDest may hold plain data already written: the caller discards it.
    bool DecryptStream(QIODevice& sSource, QIODevice* sDest, int64_t SLength);

private:
    TPrngContext m_prngCtx{};
    int m_prngStatus = FCRYPT_OK;
};
