#include "archive/OpenArchive.h"

#include "platform/Platform.h"

#include <algorithm>
#include <functional>

namespace {

bool isEncrypted(const LocalFile& l) {
    return (l.commonFileHeader.generalPurposeBitFlag & ZipArchive::kFlagEncrypted) != 0;
}

// An error about the archive at Path, for a log line that must say which
// archive was refused, not only which entry.
[[noreturn]] void refuseUpdate(const QString& path, const std::exception& e) {
    throw EZipFileIncomplete("The archive \"" + path.toStdString() +
                             "\" cannot be updated: " + e.what());
}

} // namespace

OpenArchive::OpenArchive(QByteArray password) : m_password(std::move(password)) {}

OpenArchive::~OpenArchive() {
    abandon();
}

bool OpenArchive::isFor(const QString& path) const {
    return m_zip && path == m_path;
}

void OpenArchive::index() {
    m_names.clear();
    m_names.reserve(m_zip->count());
    // A loaded archive holds no two equal names (the loader refuses them);
    // the first wins all the same, as in IndexOfName.
    for (int i = 0; i < m_zip->count(); ++i) {
        const QByteArray k = ZipArchive::nameKey(m_zip->files[std::size_t(i)].filename);
        if (!m_names.contains(k))
            m_names.insert(k, i);
    }
}

void OpenArchive::open(const QString& path, bool fresh, uint64_t writeAheadBytes) {
    loadPrevious(path);
    auto zip = std::make_unique<AesZipArchive>();
    PathState& state = m_paths[path];
    std::vector<bool> unchecked;
    if (state.staged) {
        // Made by this build: its entries were checked or written here. It
        // is mapped, not read: the staged file goes when this archive is
        // staged again, the mapping stays until it is closed.
        zip->loadFromMapped(state.staged->mapped());
    } else if (fresh || state.fresh) {
        state.fresh = true;
    } else if (Platform::fileExists(path)) {
        zip->loadFromFile(path);
        unchecked.assign(std::size_t(zip->count()), true);
        // A password that does not open the archive is told now, before the
        // build reads a single file for it.
        for (int i = 0; i < zip->count(); ++i) {
            if (isEncrypted(zip->files[std::size_t(i)])) {
                try {
                    zip->verifyEntry(i, m_password);
                } catch (const EZipFileError& e) {
                    refuseUpdate(path, e);
                }
                unchecked[std::size_t(i)] = false;
                break;
            }
        }
    }
    m_zip = std::move(zip);
    m_path = path;
    m_unchecked = std::move(unchecked);
    // Until the build comes to them, the entries already there may still
    // be replaced: writing them ahead would mean taking them back.
    m_pending.assign(std::size_t(m_zip->count()), true);
    stopAhead();
    m_aheadBatch = writeAheadBytes;
    index();
}

void OpenArchive::loadPrevious(const QString& path) {
    m_previousNames.clear();
    m_previous.reset();
    if (!Platform::fileExists(path))
        return;
    auto previous = std::make_unique<ZipArchive>();
    try {
        previous->loadFromFile(path);
    } catch (const std::exception&) {
        // Nothing to take over: the build deflates everything, and an
        // update reports the damage when it loads the file itself.
        return;
    }
    m_previousNames.reserve(previous->count());
    for (int i = 0; i < previous->count(); ++i)
        m_previousNames.insert(ZipArchive::nameKey(previous->files[std::size_t(i)].filename), i);
    m_previous = std::move(previous);
}

std::optional<EntryPreparer::Reusable> OpenArchive::reusable(const QByteArray& name) const {
    if (!m_previous)
        return std::nullopt;
    const auto found = m_previousNames.constFind(ZipArchive::nameKey(name));
    if (found == m_previousNames.constEnd())
        return std::nullopt;
    const LocalFile& l = m_previous->files[std::size_t(found.value())];
    const FileHeader& c = m_previous->centralDirectory[std::size_t(found.value())];
    const CommonFileHeader& h = l.commonFileHeader;
    const bool encrypted = !m_password.isEmpty();
    const uint16_t flags = h.generalPurposeBitFlag & ~ZipArchive::kFlagUtf8;
    if (encrypted) {
        if (h.compressionMethod != ZipArchive::kMethodAes || flags != ZipArchive::kFlagEncrypted ||
            ZipArchive::extraBlock(l.extrafield, ZipArchive::kAesExtraId) !=
                AesZipArchive::aesExtraField)
            return std::nullopt;
    } else if (h.compressionMethod != ZipArchive::kMethodDeflate || flags != 0) {
        return std::nullopt;
    }
    // The central record first: that is where the time may be alone.
    std::optional<uint64_t> modified = ZipArchive::ntfsModifiedTime(c.extrafield);
    if (!modified)
        modified = ZipArchive::ntfsModifiedTime(l.extrafield);
    if (!modified)
        return std::nullopt;
    EntryPreparer::Reusable r;
    r.form.stored = QByteArrayView(l.compressedData);
    r.form.uncompressedSize = l.uncompressedSize;
    r.form.crc32 = h.crc32;
    r.form.encrypted = encrypted;
    r.modifiedFileTime = *modified;
    r.source = m_previous->loadedFile();
    return r;
}

int OpenArchive::entryFor(const QByteArray& name) {
    const QByteArray key = ZipArchive::nameKey(name);
    const auto found = m_names.constFind(key);
    if (found == m_names.constEnd()) {
        m_zip->addFile(name, 0);
        const int i = m_zip->count() - 1;
        m_names.insert(key, i);
        m_touched = std::size_t(i);
        return i;
    }
    const int i = found.value();
    rewindAhead(std::size_t(i));
    if (std::size_t(i) < m_unchecked.size())
        m_unchecked[std::size_t(i)] = false;
    if (std::size_t(i) < m_pending.size())
        m_pending[std::size_t(i)] = false;
    m_touched = std::size_t(i);
    return i;
}

bool OpenArchive::WrittenEntry::sameAs(const LocalFile& l) const {
    // Replacing an entry's data clears ReleasedSize, so an entry still
    // released is the one written.
    return header == l.commonFileHeader && name == l.filename && extra == l.extrafield &&
           l.releasedSize.has_value();
}

void OpenArchive::stopAhead() {
    m_ahead.reset();
    m_written.clear();
    m_aheadCounted = 0;
    m_aheadWaiting = 0;
    m_heldBytes = 0;
    m_pendingScan = 0;
    m_touched = kNone;
}

void OpenArchive::rewindAhead(std::size_t k) {
    if (k >= m_written.size())
        return;
    // The entries from K on are taken back out of the file, their data
    // dropped from memory once written: the bytes go to a scratch file
    // through a small window, and the entries become views of it mapped.
    const qint64 from = m_written[k].offset;
    const qint64 to = m_ahead->position();
    auto scratch = std::make_unique<Platform::AtomicFile>(m_path);
    constexpr std::size_t kWindow = std::size_t(1) << 20;
    std::unique_ptr<char[]> window = std::make_unique_for_overwrite<char[]>(kWindow);
    for (qint64 at = from; at < to;) {
        const std::size_t n =
            m_ahead->readAt(at, window.get(), std::min<std::size_t>(kWindow, std::size_t(to - at)));
        if (n == 0)
            throw EZipFileError("The archive being written is shorter than what was written.");
        scratch->write(QByteArrayView(window.get(), qsizetype(n)));
        at += qint64(n);
    }
    std::shared_ptr<const Platform::MappedFile> tail = scratch->mapped();
    const std::size_t written = m_written.size();
    for (std::size_t j = k; j < written; ++j) {
        LocalFile& l = m_zip->files[j];
        if (!l.releasedSize)
            continue;
        const uint64_t size = *l.releasedSize;
        const qint64 at = m_written[j].offset + qint64(ZipArchive::localRecordSize(l) - size);
        l.compressedData = QByteArray::fromRawData(tail->data() + (at - from), qsizetype(size));
        l.releasedSize.reset();
    }
    m_ahead->rewind(m_written[k].offset);
    m_written.resize(k);
    m_aheadCounted = k;
    m_aheadWaiting = 0;
    m_pendingScan = k;
    m_scratch.push_back({std::move(scratch), std::move(tail)});
    dropUnviewedScratch();
    // A build comes back to entries in their order (one tree added by two
    // patterns): those after K are most likely replaced next, so writing
    // ahead waits for them as for an old archive's, rather than writing
    // them again only to rewind once more.
    if (m_pending.size() < written)
        m_pending.resize(written, false);
    std::fill(m_pending.begin() + std::ptrdiff_t(k) + 1,
              m_pending.begin() + std::ptrdiff_t(written), true);
}

void OpenArchive::dropUnviewedScratch() {
    const auto viewed = [&](const Platform::MappedFile& mapping) {
        const std::less_equal<const char*> notAfter;
        for (std::size_t j = m_written.size(); j < m_zip->files.size(); ++j) {
            const char* data = m_zip->files[j].compressedData.constData();
            if (notAfter(mapping.data(), data) && !notAfter(mapping.data() + mapping.size(), data))
                return true;
        }
        return false;
    };
    std::erase_if(m_scratch, [&](const Scratch& s) { return !viewed(*s.mapping); });
}

void OpenArchive::writeEntries(std::size_t end) {
    if (m_written.size() >= end)
        return;
    if (!m_ahead)
        m_ahead = std::make_unique<Platform::AtomicFile>(m_path);
    // Small entries go out together, a system call for many of them, and
    // the pages of mapped data are given back a run at a time: each call
    // costs every core a flush of its address translations.
    constexpr qsizetype kGather = qsizetype(1) << 20;
    QByteArray& gathered = m_gathered;
    gathered.reserve(2 * kGather);
    const auto flush = [&] {
        m_ahead->write(gathered);
        gathered.resize(0); // the capacity stays for the next entries
    };
    PageRun run;
    for (std::size_t k = m_written.size(); k < end; ++k) {
        // An entry carried forward is checked before its bytes leave memory.
        verifyCarried(k);
        LocalFile& l = m_zip->files[k];
        const qint64 at = m_ahead->position() + gathered.size();
        ZipArchive::appendLocalRecord(gathered, l, uint64_t(at));
        if (l.compressedData.size() < kGather) {
            gathered.append(l.compressedData);
        } else {
            flush();
            // A large entry taken from a mapping is copied a window at a
            // time, each window's pages given back behind it.
            constexpr qsizetype kWindow = qsizetype(8) << 20;
            const QByteArray& data = l.compressedData;
            for (qsizetype from = 0; from < data.size(); from += kWindow) {
                const QByteArray window = QByteArray::fromRawData(
                    data.constData() + from, std::min(kWindow, data.size() - from));
                m_ahead->write(window);
                dropPages(window);
            }
        }
        if (gathered.size() >= kGather)
            flush();
        run.add(l.compressedData, *this);
        m_written.push_back({l.commonFileHeader, l.filename, l.extrafield, at});
        l.releasedSize = uint64_t(l.compressedData.size());
        l.compressedData = QByteArray();
    }
    flush();
    run.drop(*this);
    nothingWaits();
}

void OpenArchive::PageRun::add(const QByteArray& data, const OpenArchive& archive) {
    const char* from = data.constData();
    const char* to = from + data.size();
    // Entries of one mapping follow each other with their headers between.
    constexpr std::ptrdiff_t kHeaderGap = 1 << 16;
    if (m_to && std::less_equal<const char*>()(m_to, from) && from - m_to <= kHeaderGap) {
        m_to = to;
        return;
    }
    drop(archive);
    m_from = from;
    m_to = to;
}

void OpenArchive::PageRun::drop(const OpenArchive& archive) {
    if (m_to) {
        // Pages outside every mapping are no mapping's to give back.
        archive.dropPages(QByteArray::fromRawData(m_from, m_to - m_from));
    }
    m_from = m_to = nullptr;
}

void OpenArchive::nothingWaits() {
    m_aheadCounted = m_written.size();
    m_aheadWaiting = 0;
    if (m_written.size() == m_zip->files.size())
        m_heldBytes = 0;
}

void OpenArchive::writeAhead() {
    if (!m_zip || m_aheadBatch == 0)
        return;
    // Up to the first entry of the old archive (or of a rewind) that the
    // build has not come to: an update of the same tree replaces its
    // entries in their order, each then written where it stands. Between
    // rewinds entries only stop being pending, so the search goes on from
    // where it stopped; a rewind moves it back.
    const std::size_t count = m_zip->files.size();
    m_pendingScan = std::max(m_pendingScan, m_written.size());
    while (m_pendingScan < count && !(m_pendingScan < m_pending.size() && m_pending[m_pendingScan]))
        ++m_pendingScan;
    std::size_t end = m_pendingScan;
    // Entries added or replaced behind such an entry wait in memory only up
    // to a limit (a build that adds to an archive without replacing what
    // it holds, or whose first entry's file is gone): past it everything is
    // written, the old entries with them.
    if (m_touched != kNone && m_touched > end && end < count)
        m_heldBytes += ZipArchive::localRecordSize(m_zip->files[m_touched]);
    m_touched = kNone;
    if (end < count && m_heldBytes >= kMaxHeldBatches * m_aheadBatch)
        end = count;
    m_aheadCounted = std::max(m_aheadCounted, m_written.size());
    for (; m_aheadCounted < end; ++m_aheadCounted)
        m_aheadWaiting += ZipArchive::localRecordSize(m_zip->files[m_aheadCounted]);
    if (m_aheadWaiting < m_aheadBatch)
        return;
    writeEntries(end);
    m_ahead->startWriteback();
}

void OpenArchive::writeStreamed(int i, const QString& fileName, const Platform::FileStamp& stamp) {
    writeEntries(std::size_t(i));
    if (m_written.size() != std::size_t(i))
        throw EZipFileError("The entry " + m_zip->getName(i).toStdString() +
                            " cannot be written in its place.");
    if (!m_ahead)
        m_ahead = std::make_unique<Platform::AtomicFile>(m_path);
    LocalFile& l = m_zip->files[std::size_t(i)];
    const qint64 at = m_ahead->position();
    QByteArray record;
    ZipArchive::appendLocalRecord(record, l, uint64_t(at));
    m_ahead->write(record);

    const Platform::ReadOnlyFile file(fileName);
    const auto read = [&](uint64_t offset, std::size_t length, char* scratch) -> const char* {
        if (file.readAt(offset, scratch, length) != length)
            Platform::throwFileChanged(fileName);
        return scratch;
    };
    const bool encrypt = l.commonFileHeader.compressionMethod == ZipArchive::kMethodAes;
    const AesZipArchive::StreamedData made =
        AesZipArchive::streamSegments(l.uncompressedSize, read, encrypt ? m_password : QByteArray(),
                                      [this](QByteArrayView piece) { m_ahead->write(piece); });
    Platform::checkFileUnchanged(fileName, stamp);

    m_zip->finishWritten(i, made.crc32, made.storedSize);
    QByteArray finished;
    ZipArchive::appendLocalRecord(finished, l, uint64_t(at));
    if (finished.size() != record.size())
        throw EZipFileError("The local header of " + l.filename.toStdString() +
                            " changed its length.");
    m_ahead->writeAt(at, finished);
    m_written.push_back({l.commonFileHeader, l.filename, l.extrafield, at});
    nothingWaits();
    m_ahead->startWriteback();
}

void OpenArchive::dropPages(const QByteArray& data) const {
    m_zip->dropLoadedPages(data);
    if (m_previous)
        m_previous->dropLoadedPages(data);
    for (const Scratch& s : m_scratch)
        s.mapping->dropPages(data.constData(), std::size_t(data.size()));
}

bool OpenArchive::isStagingFile(const QString& fullPath) const {
    const auto same = [&](const std::unique_ptr<Platform::AtomicFile>& f) {
        return f && !f->temporaryPath().isEmpty() &&
               Platform::fullPath(f->temporaryPath()) == fullPath;
    };
    if (same(m_ahead))
        return true;
    for (const Scratch& s : m_scratch)
        if (same(s.file))
            return true;
    for (const auto& [path, state] : m_paths)
        if (same(state.staged))
            return true;
    return false;
}

void OpenArchive::verifyCarried(std::size_t i) {
    if (i >= m_unchecked.size() || !m_unchecked[i])
        return;
    try {
        m_zip->verifyEntry(int(i), m_password);
    } catch (const EZipFileError& e) {
        refuseUpdate(m_path, e);
    }
    m_unchecked[i] = false;
}

std::unique_ptr<Platform::AtomicFile> OpenArchive::stage(AesZipArchive& zip) {
    // Raises, before a byte more is written, as a whole save would.
    zip.checkLayout(0);
    std::size_t k = 0;
    while (k < m_written.size() && m_written[k].sameAs(zip.files[k]))
        ++k;
    rewindAhead(k);
    writeEntries(zip.files.size());
    if (!m_ahead)
        m_ahead = std::make_unique<Platform::AtomicFile>(m_path);
    for (std::size_t j = 0; j < m_written.size(); ++j)
        zip.centralDirectory[j].localHeaderOffset = uint64_t(m_written[j].offset);
    QByteArray records;
    zip.appendCentralDirectory(records, uint64_t(m_ahead->position()));
    m_ahead->write(records);
    m_ahead->sync();
    std::unique_ptr<Platform::AtomicFile> file = std::move(m_ahead);
    stopAhead();
    return file;
}

void OpenArchive::close() {
    if (!m_zip)
        return;
    try {
        if (m_zip->count() != 0) {
            // Every entry carried forward is checked before anything is
            // staged, so that a damaged one refuses the archive whole.
            for (std::size_t i = 0; i < m_unchecked.size(); ++i)
                verifyCarried(i);
            m_paths[m_path].staged = stage(*m_zip);
        }
    } catch (...) {
        dropOpen();
        throw;
    }
    dropOpen();
}

void OpenArchive::dropOpen() noexcept {
    // The entries go before the files their data are views of.
    m_zip.reset();
    m_previousNames.clear();
    m_previous.reset();
    m_names.clear();
    m_unchecked.clear();
    m_pending.clear();
    stopAhead();
    m_scratch.clear();
}

QStringList OpenArchive::commit() {
    close();
    QStringList committed;
    try {
        for (auto& [path, state] : m_paths) {
            if (!state.staged)
                continue;
            state.staged->commit();
            state.staged.reset();
            committed.append(path);
        }
    } catch (...) {
        abandon();
        throw;
    }
    m_paths.clear();
    return committed;
}

void OpenArchive::abandon() noexcept {
    dropOpen();
    m_paths.clear();
}
