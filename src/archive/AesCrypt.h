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

enum class FileAction { Copy, Decrypt };

class Encryption;
// Sender, action, and a block length (Decrypt) or the negated source size
// announcing the work (Copy).
using ProgressEvent = std::function<void(Encryption* sender, FileAction action, int64_t count)>;

class Crypt {
public:
    // Mode 1, 2 or 3 (AES-128/192/256). The password bytes are used as given.
    Crypt(const QByteArray& password, uint32_t bufSize, uint8_t mode);
    virtual ~Crypt();
    Crypt(const Crypt&) = delete;
    Crypt& operator=(const Crypt&) = delete;

    int getHeaderSize() const; // salt length + 2: 10, 14, 18
    int getTrailerSize() const { return int(kFcryptMacLength); }

    void encryptBlock(unsigned char* buffer, uint32_t bLen);
    void decryptBlock(unsigned char* buffer, uint32_t bLen);

protected:
    uint8_t m_mode;
    FcryptContext m_fcryptCtx{};
    QByteArray m_pwd;
    uint32_t m_cBufSize;
    std::unique_ptr<unsigned char[]> m_cBuffer;
};

class Encryption : public Crypt {
public:
    // Entropy feeds the salt generator; tests pass a fixed source for
    // byte-exact output, everything else keeps the OS's random source.
    Encryption(const QByteArray& password, uint32_t bufSize, uint8_t mode,
               EntropyFunc entropy = systemEntropy);
    ~Encryption() override;

    ProgressEvent onProgress;

    bool writeHeader(QIODevice& sDest);
    bool writeTrailer(QIODevice& sDest);

    bool readHeader(QIODevice& sSource);
    bool readTrailer(QIODevice& sSource);
    // SLength is the length of the whole layout (header, data and trailer);
    // sDest may be null to check password and code only. On a false result
    // sDest may hold plain data already written: the caller discards it.
    bool decryptStream(QIODevice& sSource, QIODevice* sDest, int64_t sLength);

private:
    PrngContext m_prngCtx{};
    int m_prngStatus = kFcryptOk;
};
