#pragma once
// Passwords stored in the settings file, sealed under a per-user key.

#include <QByteArray>
#include <QString>

namespace ValueProtection {

// Authenticated encryption under a random 256-bit per-user key kept in a
// mode-0600 file in the user's data folder, not beside the settings: a copy
// of the settings folder must not carry the key to the passwords in it.
// Protect never fails silently (raises Platform::EPlatformError); Unprotect
// returns false when this user's key cannot open the value (another user's
// key, damage).
QByteArray protect(const QByteArray& plain);
bool unprotect(const QByteArray& sealed, QByteArray& plain);
// Where the key lives; tests point it at a temporary folder (empty: the
// default, Platform::userDataFolder()/Quarvex). Forgets the cached key.
void setKeyFolder(const QString& folder);
// The key file in use. Protect creates it (mode 0600) when missing; a key
// file that group or others may read, or that another user owns, makes
// Protect and Unprotect raise Platform::EPlatformError saying so.
//
// Earlier versions kept the key in Platform::userConfigFolder()/Quarvex.
// When the default place has no key yet, the first use (Protect or
// Unprotect) moves a key found there: copied to the new place, and removed
// from the old one only once the copy is on disk. An old key that is not
// private or is damaged is left where it is and raises the error it would
// raise as the key in use, naming its own path. A folder set by SetKeyFolder
// never takes a key from the old place.
QString keyFile();
// True when Value carries the mark of a protected value ("qxp1:").
bool isProtected(const QByteArray& value);

} // namespace ValueProtection
