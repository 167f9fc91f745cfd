#pragma once
// Passwords stored in the settings file, sealed under a per-user key.

#include <QByteArray>
#include <QMutex>
#include <QString>

// Authenticated encryption under a random 256-bit per-user key kept in a
// mode-0600 file in the user's data folder, not beside the settings: a copy
// of the settings folder must not carry the key to the passwords in it.
//
// Each program makes one at start-up and hands it to whatever reads or
// writes projects; the key is read once and kept. Protect and Unprotect may
// be called from several threads at once.
class ValueProtection {
public:
    // The user's key in the default folder (defaultKeyFolder()), which takes
    // over a key that earlier versions kept elsewhere (see keyFile()).
    ValueProtection() = default;
    // The key in KeyFolder alone (a test's temporary folder).
    explicit ValueProtection(const QString& keyFolder);
    ValueProtection(const ValueProtection&) = delete;
    ValueProtection& operator=(const ValueProtection&) = delete;

    // Protect never fails silently (raises Platform::EPlatformError);
    // Unprotect returns false when this user's key cannot open the value
    // (another user's key, damage).
    QByteArray protect(const QByteArray& plain);
    bool unprotect(const QByteArray& sealed, QByteArray& plain);
    // The key file in use. Protect creates it (mode 0600) when missing; a key
    // file that group or others may read, or that another user owns, makes
    // Protect and Unprotect raise Platform::EPlatformError saying so.
    //
    // Earlier versions kept the key in Platform::userConfigFolder()/Quarvex.
    // When the default place has no key yet, the first use (Protect or
    // Unprotect) moves a key found there: copied to the new place, and removed
    // from the old one only once the copy is on disk. An old key that is not
    // private or is damaged is left where it is and raises the error it would
    // raise as the key in use, naming its own path. A key folder given to the
    // constructor never takes a key from the old place.
    QString keyFile() const;

    // Platform::userDataFolder()/Quarvex; raises Platform::EPlatformError
    // when there is no data folder (HOME is not set).
    static QString defaultKeyFolder();
    // True when Value carries the mark of a protected value ("qxp1:").
    static bool isProtected(const QByteArray& value);

private:
    QByteArray userKey(bool create);
    QString keyFolder() const;

    const QString m_folder; // empty: the default
    QMutex m_lock;          // guards the cached key
    QByteArray m_key;       // cached once read or created
};
