#pragma once
// A second look at an archive written earlier: it is read again from its
// file and every entry is checked as an extracting reader would check it
// (AesZipArchive::verifyEntry): the CRC-32 of its content and, for AES
// entries, the password verifier and the authentication code under the
// password. Nothing is written. Runs on any thread; memory is one entry's
// content at a time.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

struct ArchiveCheckResult {
    enum class Outcome {
        Ok,            // every entry read back as written
        Damaged,       // the file cannot be read whole, or an entry fails its check
        NeedsPassword, // an entry is encrypted and no password was given
        WrongPassword, // the password given does not open an encrypted entry
        Stopped,       // the stop flag was raised before the last entry
    };
    Outcome outcome = Outcome::Ok;
    // For every outcome but Ok: what went wrong, naming the archive and,
    // where one is to blame, the first bad entry.
    QString message;
    QString badEntry; // that entry's name; empty when the file itself is bad
    qint64 entries = 0;
    bool encrypted = false; // some entry is AES-encrypted
};

// Checks the archive at Path, AES entries under Password (UTF-8 bytes; empty:
// none), until Stop (may be null) is raised.
ArchiveCheckResult checkArchive(const QString& path, const QByteArray& password,
                                const std::atomic<bool>* stop = nullptr);

// The number of entries the archive at Path says it holds, read from its end
// records alone (PKWARE APPNOTE 4.3.16, and 4.3.14 when it has ZIP64
// records); none when the file has no readable end record.
std::optional<qint64> archiveEntryCount(const QString& path);
