/*
 * Writes and checks password-protected streams on top of the fcrypt primitives, with one cipher
 * context shared by all steps. The header step draws or reads the salt and keys that context, so
 * it must come before any block or trailer. Blocks then go through in stream order, and the
 * trailer step closes the context to get the authentication code. A writer calls these steps
 * itself, while decryptStream runs the whole reading sequence.
 */
#include "archive/AesCrypt.h"

#include <algorithm>
#include <cstring>

namespace {

bool readExactly(QIODevice& source, unsigned char* buffer, int64_t length) {
    int64_t got = 0;
    while (got < length) {
        const qint64 n = source.read(reinterpret_cast<char*>(buffer) + got, length - got);
        // 0 bytes from a device that has nothing more would loop for ever.
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// A short write counts as failure and is not retried; zero bytes succeed without touching the
// device.
bool writeAll(QIODevice& dest, const unsigned char* buffer, int64_t length) {
    return length == 0 || dest.write(reinterpret_cast<const char*>(buffer), length) == length;
}

} // namespace

// A size of 0 becomes 1, because an empty buffer would make each read ask for nothing and look
// like a failed device.
Crypt::Crypt(const QByteArray& password, uint32_t bufSize, uint8_t mode)
    : m_mode(mode), m_pwd(password), m_cBufSize(bufSize ? bufSize : 1),
      m_cBuffer(new unsigned char[m_cBufSize]) {}

Crypt::~Crypt() {
    secureWipe(&m_fcryptCtx, sizeof(m_fcryptCtx));
}

int Crypt::getHeaderSize() const {
    return int(saltLength(m_mode) + kFcryptPwdVerLength);
}

void Crypt::encryptBlock(unsigned char* buffer, uint32_t bLen) {
    fcryptEncrypt(buffer, bLen, &m_fcryptCtx);
}

void Crypt::decryptBlock(unsigned char* buffer, uint32_t bLen) {
    fcryptDecrypt(buffer, bLen, &m_fcryptCtx);
}

Encryption::Encryption(const QByteArray& password, uint32_t bufSize, uint8_t mode,
                       EntropyFunc entropy)
    : Crypt(password, bufSize, mode) {
    // A constructor has no result to return, so the status is kept for writeHeader to refuse on;
    // reading needs no random salt and ignores it.
    m_prngStatus = prngInit(entropy, &m_prngCtx);
}

Encryption::~Encryption() {
    prngClear(&m_prngCtx);
}

bool Encryption::writeHeader(QIODevice& sDest) {
    if (m_mode < 1 || m_mode > 3 || m_prngStatus != kFcryptOk)
        return false;
    unsigned char salt[16];
    unsigned char verifier[kFcryptPwdVerLength];
    const unsigned saltLen = saltLength(m_mode);
    if (prngFill(salt, saltLen, &m_prngCtx) != kFcryptOk)
        return false;
    // Checked before the size is narrowed to unsigned below, which could cut a huge length to a
    // small one.
    if (uint64_t(m_pwd.size()) > kFcryptMaxPwdLength)
        return false;
    if (fcryptInit(m_mode, reinterpret_cast<const unsigned char*>(m_pwd.constData()),
                   unsigned(m_pwd.size()), salt, verifier, &m_fcryptCtx) != kFcryptOk)
        return false;
    return writeAll(sDest, salt, saltLen) && writeAll(sDest, verifier, kFcryptPwdVerLength);
}

bool Encryption::writeTrailer(QIODevice& sDest) {
    unsigned char mac[32] = {};
    fcryptFinish(mac, &m_fcryptCtx);
    return writeAll(sDest, mac, kFcryptMacLength);
}

bool Encryption::readHeader(QIODevice& sSource) {
    if (m_mode < 1 || m_mode > 3)
        return false;
    unsigned char salt[16];
    unsigned char expected[kFcryptPwdVerLength];
    unsigned char stored[kFcryptPwdVerLength];
    const unsigned saltLen = saltLength(m_mode);
    if (!readExactly(sSource, salt, saltLen))
        return false;
    if (uint64_t(m_pwd.size()) > kFcryptMaxPwdLength)
        return false;
    if (fcryptInit(m_mode, reinterpret_cast<const unsigned char*>(m_pwd.constData()),
                   unsigned(m_pwd.size()), salt, expected, &m_fcryptCtx) != kFcryptOk)
        return false;
    if (!readExactly(sSource, stored, kFcryptPwdVerLength))
        return false;
    // Two bytes let about 1 in 65,536 wrong passwords through, so only the trailer settles it.
    return sameBytesConstantTime(expected, stored, kFcryptPwdVerLength);
}

bool Encryption::readTrailer(QIODevice& sSource) {
    unsigned char computed[32] = {};
    unsigned char stored[32] = {};
    fcryptFinish(computed, &m_fcryptCtx);
    if (!readExactly(sSource, stored, kFcryptMacLength))
        return false;
    return sameBytesConstantTime(computed, stored, sizeof(computed));
}

// In mode 3, sLength 128 leaves 128 - 18 - 10 = 100 data bytes; a 64-byte buffer takes them as 64
// and 36 if the device delivers in full. Length 28 means no data, yet header and trailer are still
// checked.
bool Encryption::decryptStream(QIODevice& sSource, QIODevice* sDest, int64_t sLength) {
    if (onProgress)
        onProgress(this, FileAction::Copy, -sSource.size());
    if (m_mode < 1 || m_mode > 3)
        return false;
    // A layout shorter than header and trailer holds no valid stream.
    int64_t remaining = sLength - getHeaderSize() - getTrailerSize();
    if (remaining < 0)
        return false;
    if (!readHeader(sSource))
        return false;
    while (remaining > 0) {
        // Capping at remaining keeps the read from running into the trailer.
        const int64_t want = std::min<int64_t>(int64_t(m_cBufSize), remaining);
        const qint64 blen = sSource.read(reinterpret_cast<char*>(m_cBuffer.get()), want);
        if (blen <= 0)
            return false;
        if (onProgress)
            onProgress(this, FileAction::Decrypt, blen);
        decryptBlock(m_cBuffer.get(), uint32_t(blen));
        if (sDest && !writeAll(*sDest, m_cBuffer.get(), blen))
            return false;
        // Counts what was really read, since a device may deliver less than asked.
        remaining -= blen;
    }
    return readTrailer(sSource);
}
