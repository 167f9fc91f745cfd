#include "archive/AesCrypt.h"

#include <algorithm>
#include <cstring>

namespace {

bool readExactly(QIODevice& Source, unsigned char* Buffer, int64_t Length) {
    int64_t got = 0;
    while (got < Length) {
        const qint64 n = Source.read(reinterpret_cast<char*>(Buffer) + got, Length - got);
        // 0 bytes from a device that has nothing more would loop for ever.
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

bool writeAll(QIODevice& Dest, const unsigned char* Buffer, int64_t Length) {
    return Length == 0 || Dest.write(reinterpret_cast<const char*>(Buffer), Length) == Length;
}

} // namespace

TCrypt::TCrypt(const QByteArray& APassword, uint32_t ABufSize, uint8_t AMode)
    : m_mode(AMode), m_pwd(APassword), CBufSize(ABufSize ? ABufSize : 1), CBuffer(new unsigned char[CBufSize]) {}

TCrypt::~TCrypt() { SecureWipe(&FCryptCtx, sizeof(FCryptCtx)); }

int TCrypt::GetHeaderSize() const { return int(SaltLength(m_mode) + FCRYPT_PWD_VER_LENGTH); }

void TCrypt::EncryptBlock(unsigned char* Buffer, uint32_t BLen) { FCryptEncrypt(Buffer, BLen, &FCryptCtx); }

void TCrypt::DecryptBlock(unsigned char* Buffer, uint32_t BLen) { FCryptDecrypt(Buffer, BLen, &FCryptCtx); }

TEncryption::TEncryption(const QByteArray& APassword, uint32_t ABufSize, uint8_t AMode, TEntropyFunc Entropy)
    : TCrypt(APassword, ABufSize, AMode) {
    m_prngStatus = PrngInit(Entropy, &m_prngCtx);
}

TEncryption::~TEncryption() { PrngClear(&m_prngCtx); }

bool TEncryption::WriteHeader(QIODevice& sDest) {
    if (m_mode < 1 || m_mode > 3 || m_prngStatus != FCRYPT_OK)
        return false;
    unsigned char salt[16];
    unsigned char verifier[FCRYPT_PWD_VER_LENGTH];
    const unsigned saltLen = SaltLength(m_mode);
    if (PrngFill(salt, saltLen, &m_prngCtx) != FCRYPT_OK)
        return false;
    if (uint64_t(m_pwd.size()) > FCRYPT_MAX_PWD_LENGTH)
        return false;
    if (FCryptInit(m_mode, reinterpret_cast<const unsigned char*>(m_pwd.constData()), unsigned(m_pwd.size()), salt,
                   verifier, &FCryptCtx) != FCRYPT_OK)
        return false;
    return writeAll(sDest, salt, saltLen) && writeAll(sDest, verifier, FCRYPT_PWD_VER_LENGTH);
}

bool TEncryption::WriteTrailer(QIODevice& sDest) {
    unsigned char mac[32] = {};
    FCryptFinish(mac, &FCryptCtx);
    return writeAll(sDest, mac, FCRYPT_MAC_LENGTH);
}

bool TEncryption::EncryptStream(QIODevice& sSource, QIODevice& sDest) {
    if (!WriteHeader(sDest))
        return false;
    int64_t total = 0;
    for (;;) {
        // Read until the buffer is full or the source ends, so that a device
        // handing out short pieces is not taken for one that has ended.
        int64_t blen = 0;
        while (blen < int64_t(CBufSize)) {
            const qint64 n = sSource.read(reinterpret_cast<char*>(CBuffer.get()) + blen, int64_t(CBufSize) - blen);
            if (n < 0)
                return false;
            if (n == 0)
                break;
            blen += n;
        }
        total += blen;
        if (OnProgress)
            OnProgress(this, TFileAction::acEncrypt, total);
        EncryptBlock(CBuffer.get(), uint32_t(blen));
        if (!writeAll(sDest, CBuffer.get(), blen))
            return false;
        if (blen < int64_t(CBufSize))
            break;
    }
    return WriteTrailer(sDest);
}

bool TEncryption::ReadHeader(QIODevice& sSource) {
    if (m_mode < 1 || m_mode > 3)
        return false;
    unsigned char salt[16];
    unsigned char expected[FCRYPT_PWD_VER_LENGTH];
    unsigned char stored[FCRYPT_PWD_VER_LENGTH];
    const unsigned saltLen = SaltLength(m_mode);
    if (!readExactly(sSource, salt, saltLen))
        return false;
    if (uint64_t(m_pwd.size()) > FCRYPT_MAX_PWD_LENGTH)
        return false;
    if (FCryptInit(m_mode, reinterpret_cast<const unsigned char*>(m_pwd.constData()), unsigned(m_pwd.size()), salt,
                   expected, &FCryptCtx) != FCRYPT_OK)
        return false;
    if (!readExactly(sSource, stored, FCRYPT_PWD_VER_LENGTH))
        return false;
    return SameBytesConstantTime(expected, stored, FCRYPT_PWD_VER_LENGTH);
}

bool TEncryption::ReadTrailer(QIODevice& sSource) {
    unsigned char computed[32] = {};
    unsigned char stored[32] = {};
    FCryptFinish(computed, &FCryptCtx);
    if (!readExactly(sSource, stored, FCRYPT_MAC_LENGTH))
        return false;
    return SameBytesConstantTime(computed, stored, sizeof(computed));
}

bool TEncryption::DecryptStream(QIODevice& sSource, QIODevice* sDest, int64_t SLength) {
    if (OnProgress)
        OnProgress(this, TFileAction::acCopy, -sSource.size());
    if (m_mode < 1 || m_mode > 3)
        return false;
    // A layout shorter than header and trailer holds no valid stream.
    int64_t remaining = SLength - GetHeaderSize() - GetTrailerSize();
    if (remaining < 0)
        return false;
    if (!ReadHeader(sSource))
        return false;
    while (remaining > 0) {
        const int64_t want = std::min<int64_t>(int64_t(CBufSize), remaining);
        const qint64 blen = sSource.read(reinterpret_cast<char*>(CBuffer.get()), want);
        if (blen <= 0)
            return false;
        if (OnProgress)
            OnProgress(this, TFileAction::acDecrypt, blen);
        DecryptBlock(CBuffer.get(), uint32_t(blen));
        if (sDest && !writeAll(*sDest, CBuffer.get(), blen))
            return false;
        remaining -= blen;
    }
    return ReadTrailer(sSource);
}
