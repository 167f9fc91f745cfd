/*
 * Examines a zip archive already on disk, in two independent ways that share no state.
 * checkArchive loads the container and verifies its entries in order, turning exceptions into an
 * outcome and returning at the first failure. archiveEntryCount never loads the container: it
 * searches the file's tail for the end record and takes the count stored there.
 */
#include "engine/ArchiveCheck.h"

#include "archive/AesZipArchive.h"
#include "platform/Platform.h"

#include <QFile>
#include <QtEndian>

#include <exception>

namespace {

QString quoted(const QString& s) {
    return u'"' + s + u'"';
}

} // namespace

ArchiveCheckResult checkArchive(const QString& path, const QByteArray& password,
                                const std::atomic<bool>* stop) {
    using Outcome = ArchiveCheckResult::Outcome;
    ArchiveCheckResult r;
    AesZipArchive zip;
    try {
        zip.loadFromFile(path);
    } catch (const std::exception& e) {
        r.outcome = Outcome::Damaged;
        r.message =
            quoted(path) + QStringLiteral(" cannot be read: ") + QString::fromUtf8(e.what());
        return r;
    }
    r.entries = zip.count();
    // Settled before the verifying loop, so a result that ends early at a bad entry or a stop
    // still carries the right flag.
    for (int i = 0; i < zip.count(); ++i)
        r.encrypted = r.encrypted || zip.files[size_t(i)].commonFileHeader.compressionMethod ==
                                         ZipArchive::kMethodAes;
    for (int i = 0; i < zip.count(); ++i) {
        // Polled between entries only: an entry already being verified is finished first.
        if (stop && stop->load()) {
            r.outcome = Outcome::Stopped;
            r.message = QStringLiteral("Stopped.");
            return r;
        }
        try {
            zip.verifyEntry(i, password);
        } catch (const EZipPasswordError& e) {
            r.outcome = password.isEmpty() ? Outcome::NeedsPassword : Outcome::WrongPassword;
            r.badEntry = QString::fromUtf8(zip.getName(i));
            r.message = quoted(path) + QStringLiteral(": ") + QString::fromUtf8(e.what());
            return r;
        } catch (const std::exception& e) {
            r.outcome = Outcome::Damaged;
            r.badEntry = QString::fromUtf8(zip.getName(i));
            r.message =
                quoted(path) + QStringLiteral(" is damaged: ") + QString::fromUtf8(e.what());
            return r;
        }
    }
    // The outcome is still its initial Ok, also for an archive without entries.
    return r;
}

std::optional<qint64> archiveEntryCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The end record is 22 bytes and its comment at most 65,535.
    const qint64 size = f.size();
    // A 1,000-byte file is read whole, a larger one at most for its last 65,557 bytes.
    const qint64 tail = std::min<qint64>(size, 22 + 0xFFFF);
    if (tail < 22 || !f.seek(size - tail))
        return std::nullopt;
    const QByteArray bytes = f.read(tail);
    // Searched from the back, as the same four bytes may also occur earlier, in entry data.
    const qsizetype eocd = bytes.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > bytes.size())
        return std::nullopt;
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + eocd;
    const quint16 total = qFromLittleEndian<quint16>(p + 10);
    // 0xFFFF may mean that the real count is in the ZIP64 record; without a locator it is the
    // count itself, 65,535.
    if (total != 0xFFFF)
        return total;
    // The ZIP64 locator sits just before the end record and points to the
    // ZIP64 end record, whose entry count is at offset 32.
    if (eocd < 20)
        return std::nullopt;
    const auto* loc = p - 20;
    if (qFromLittleEndian<quint32>(loc) != 0x07064b50u)
        return total;
    const qint64 at = qint64(qFromLittleEndian<quint64>(loc + 8));
    if (!f.seek(at))
        return std::nullopt;
    // An offset past the end of the file gives a short read, hence no count.
    const QByteArray z = f.read(56);
    if (z.size() < 56 || !z.startsWith(QByteArrayView("PK\x06\x06", 4)))
        return std::nullopt;
    return qint64(qFromLittleEndian<quint64>(reinterpret_cast<const uchar*>(z.constData()) + 32));
}
