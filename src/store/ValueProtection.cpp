#include "store/ValueProtection.h"

#include "platform/Platform.h"

#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QMutex>

#include <cstring>

// Encrypt-then-MAC over HMAC-SHA256 (RFC 2104, FIPS 180-4), the only
// primitive Qt Core offers: the per-user key K is split into an encryption
// key and a MAC key by HMAC(K, label); the keystream is HMAC(Kenc, nonce ||
// block counter), a PRF in counter mode (NIST SP 800-108 style); the tag
// covers the version mark, the nonce and the ciphertext. Layout of the
// decoded value: nonce (16) || ciphertext || tag (32).

using Platform::EPlatformError;

namespace {

constexpr char kMark[] = "qxp1:";
constexpr int kKeySize = 32;
constexpr int kNonceSize = 16;
constexpr int kTagSize = 32;

QString keyPathIn(const QString& folder) {
    return folder + QStringLiteral("/protection.key");
}

// Where earlier versions kept the key: in the default settings folder, so
// that every copy of the settings carried the key to their passwords.
QString oldKeyFolder() {
    const QString base = Platform::userConfigFolder();
    return base.isEmpty() ? QString() : base + QStringLiteral("/Quarvex");
}

// Reads the key; an empty result means there is no key file.
QByteArray readKeyFile(const QString& path) {
    using Status = Platform::PrivateFileRead::Status;
    const Platform::PrivateFileRead file = Platform::readPrivateFile(path, kKeySize);
    switch (file.status) {
    case Status::Missing:
        return QByteArray();
    case Status::CannotOpen:
        throw EPlatformError(QStringLiteral("Cannot open the protection key file \"%1\": %2")
                                 .arg(path, file.reason)
                                 .toStdString());
    case Status::CannotExamine:
        throw EPlatformError(QStringLiteral("Cannot read the protection key file \"%1\": %2")
                                 .arg(path, file.reason)
                                 .toStdString());
    case Status::NotPrivate:
        throw EPlatformError(
            QStringLiteral("The protection key file \"%1\" is not private to this user "
                           "(it must be an ordinary file owned by you with mode 0600); "
                           "passwords are not read or stored with it")
                .arg(path)
                .toStdString());
    case Status::Read:
        break;
    }
    if (file.data.size() != kKeySize)
        throw EPlatformError(
            QStringLiteral("The protection key file \"%1\" is damaged").arg(path).toStdString());
    return file.data;
}

// Writes Key to the key file atomically with mode 0600; when another
// process made the key first, its key wins. True when this Key is the one
// now at Path.
bool linkKeyFile(const QString& folder, const QString& path, QByteArrayView key) {
    using Status = Platform::PrivateFileLink::Status;
    if (!Platform::forceFolders(folder))
        throw EPlatformError(
            QStringLiteral("Cannot create the folder \"%1\" for the protection key")
                .arg(folder)
                .toStdString());
    const Platform::PrivateFileLink link = Platform::linkPrivateFile(path, key);
    switch (link.status) {
    case Status::Linked:
        return true;
    case Status::Exists:
        return false;
    case Status::CannotCreate:
        throw EPlatformError(QStringLiteral("Cannot create the protection key in \"%1\": %2")
                                 .arg(folder, link.reason)
                                 .toStdString());
    case Status::CannotWrite:
        break;
    }
    throw EPlatformError(QStringLiteral("Cannot create the protection key \"%1\": %2")
                             .arg(path, link.reason)
                             .toStdString());
}

void createKeyFile(const QString& folder, const QString& path) {
    unsigned char key[kKeySize];
    Platform::secureRandom(key, sizeof key);
    try {
        linkKeyFile(folder, path, QByteArrayView(key, kKeySize));
    } catch (...) {
        std::memset(key, 0, sizeof key);
        throw;
    }
    std::memset(key, 0, sizeof key);
}

bool sameFile(const QString& a, const QString& b) {
    const Platform::FileStamp sa = Platform::getFileStamp(a);
    const Platform::FileStamp sb = Platform::getFileStamp(b);
    return sa.size >= 0 && sb.size >= 0 && sa.device == sb.device && sa.inode == sb.inode;
}

// Moves the key of an earlier version from OldFolder to Path, for a user
// who had no key at Path a moment ago; returns the key now at Path, empty
// when there is none. The old file may lie on another file system and a
// second process may be doing the same at this moment, so the key is not
// renamed: it is copied by the way a new key is made, and the old file
// removed only once the copy is on disk. Until then a crash leaves the old
// key where it was, to be moved next time; and an old file gone means a key
// at Path. An old key that is not private or is damaged raises readKeyFile's
// error and stays where it is.
QByteArray migrateKeyFile(const QString& oldFolder, const QString& folder, const QString& path) {
    const QString oldPath = oldFolder + QStringLiteral("/protection.key");
    if (oldPath == path || !Platform::folderExists(oldFolder))
        return QByteArray();
    const QByteArray old = readKeyFile(oldPath);
    if (old.isEmpty()) // none, or moved by another process since Path was read
        return readKeyFile(path);
    // The folders whose entries must reach the disk for the copy to outlive
    // a crash: its own and those made for it now.
    QStringList entries{folder};
    for (QString f = folder; !Platform::folderExists(f) && QFileInfo(f).absolutePath() != f;)
        entries << (f = QFileInfo(f).absolutePath());
    linkKeyFile(folder, path, old);
    // Another process may have linked its key first: a copy of this same old
    // key, which is as good as this one, or a key of its own, which wins; the
    // old file then stays, as the only key to what it protected.
    const QByteArray key = readKeyFile(path);
    if (key.isEmpty())
        return old; // taken away meanwhile: the old file stays for next time
    if (key != old || sameFile(oldPath, path))
        return key;
    try {
        for (const QString& f : entries)
            Platform::syncFolder(f);
    } catch (const Platform::EPlatformError&) {
        return key; // not surely on disk: the old file stays for next time
    }
    Platform::deleteFile(oldPath);
    return key;
}

QByteArray hmac(const QByteArray& key, const QByteArray& data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

QByteArray keystreamXor(const QByteArray& encKey, const QByteArray& nonce, const QByteArray& in) {
    QByteArray out = in;
    QByteArray block = nonce + QByteArray(4, '\0');
    for (qsizetype off = 0, counter = 0; off < out.size(); off += kTagSize, ++counter) {
        const auto c = quint32(counter);
        block[kNonceSize + 0] = char(c >> 24);
        block[kNonceSize + 1] = char(c >> 16);
        block[kNonceSize + 2] = char(c >> 8);
        block[kNonceSize + 3] = char(c);
        const QByteArray ks = hmac(encKey, block);
        for (qsizetype i = 0; i < kTagSize && off + i < out.size(); ++i)
            out[off + i] = char(out[off + i] ^ ks[i]);
    }
    return out;
}

bool equalConstantTime(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray encKey(const QByteArray& key) {
    return hmac(key, "Quarvex protection encryption");
}
QByteArray macKey(const QByteArray& key) {
    return hmac(key, "Quarvex protection authentication");
}

} // namespace

ValueProtection::ValueProtection(const QString& keyFolder) : m_folder(keyFolder) {}

QString ValueProtection::defaultKeyFolder() {
    const QString base = Platform::userDataFolder();
    if (base.isEmpty())
        throw EPlatformError("No data folder for the protection key: HOME is not set");
    return base + QStringLiteral("/Quarvex");
}

QString ValueProtection::keyFolder() const {
    return m_folder.isEmpty() ? defaultKeyFolder() : m_folder;
}

QString ValueProtection::keyFile() const {
    return keyPathIn(keyFolder());
}

// The key, read or (when Create) made on first use; empty when there is none.
QByteArray ValueProtection::userKey(bool create) {
    QMutexLocker locker(&m_lock);
    if (!m_key.isEmpty())
        return m_key;
    const QString folder = keyFolder();
    const QString path = keyPathIn(folder);
    QByteArray key = readKeyFile(path);
    if (key.isEmpty() && m_folder.isEmpty()) {
        if (const QString oldFolder = oldKeyFolder(); !oldFolder.isEmpty())
            key = migrateKeyFile(oldFolder, folder, path);
    }
    if (key.isEmpty() && create) {
        createKeyFile(folder, path);
        key = readKeyFile(path);
    }
    m_key = key;
    return key;
}

bool ValueProtection::isProtected(const QByteArray& value) {
    return value.startsWith(kMark);
}

QByteArray ValueProtection::protect(const QByteArray& plain) {
    const QByteArray key = userKey(true);
    QByteArray nonce(kNonceSize, Qt::Uninitialized);
    Platform::secureRandom(nonce.data(), size_t(nonce.size()));
    const QByteArray cipher = keystreamXor(encKey(key), nonce, plain);
    const QByteArray tag = hmac(macKey(key), QByteArray(kMark) + nonce + cipher);
    return QByteArray(kMark) + (nonce + cipher + tag).toBase64();
}

bool ValueProtection::unprotect(const QByteArray& sealed, QByteArray& plain) {
    if (!isProtected(sealed))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(sealed.mid(qsizetype(sizeof kMark - 1)),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return false;
    const QByteArray key = userKey(false);
    if (key.isEmpty())
        return false;
    const QByteArray& all = decoded.decoded;
    const QByteArray nonce = all.left(kNonceSize);
    const QByteArray cipher = all.mid(kNonceSize, all.size() - kNonceSize - kTagSize);
    const QByteArray tag = all.right(kTagSize);
    if (!equalConstantTime(tag, hmac(macKey(key), QByteArray(kMark) + nonce + cipher)))
        return false;
    plain = keystreamXor(encKey(key), nonce, cipher);
    return true;
}
