#include "archive/OpenArchive.h"

#include "platform/Platform.h"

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
    auto zip = std::make_unique<AesZipArchive>();
    PathState& state = m_paths[path];
    std::vector<bool> unchecked;
    if (state.staged) {
        // Made by this build: its entries were checked or written here.
        zip->loadFromBytes(state.staged->readAll());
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
    stopAhead();
    m_aheadBatch = writeAheadBytes;
    index();
}

int OpenArchive::entryFor(const QByteArray& name) {
    const QByteArray key = ZipArchive::nameKey(name);
    const auto found = m_names.constFind(key);
    if (found == m_names.constEnd()) {
        m_zip->addFile(name, 0);
        const int i = m_zip->count() - 1;
        m_names.insert(key, i);
        return i;
    }
    const int i = found.value();
    rewindAhead(std::size_t(i));
    if (std::size_t(i) < m_unchecked.size())
        m_unchecked[std::size_t(i)] = false;
    return i;
}

bool OpenArchive::WrittenEntry::sameAs(const LocalFile& l) const {
    return header == l.commonFileHeader && name == l.filename && extra == l.extrafield &&
           data.size() == l.compressedData.size() &&
           (data.isEmpty() || data.constData() == l.compressedData.constData());
}

void OpenArchive::stopAhead() {
    m_ahead.reset();
    m_written.clear();
    m_aheadCounted = 0;
    m_aheadWaiting = 0;
    m_aheadBatch = 0;
}

void OpenArchive::rewindAhead(std::size_t k) {
    if (k >= m_written.size())
        return;
    try {
        m_ahead->rewind(m_written[k].offset);
        m_written.resize(k);
        m_aheadCounted = k;
        m_aheadWaiting = 0;
    } catch (const std::exception&) {
        stopAhead();
    }
}

void OpenArchive::writeAhead() {
    if (!m_zip || m_aheadBatch == 0)
        return;
    const std::size_t count = m_zip->files.size();
    for (; m_aheadCounted < count; ++m_aheadCounted)
        m_aheadWaiting += ZipArchive::localRecordSize(m_zip->files[m_aheadCounted]);
    if (m_aheadWaiting < m_aheadBatch)
        return;
    try {
        if (!m_ahead)
            m_ahead = std::make_unique<Platform::AtomicFile>(m_path);
        QByteArray record;
        for (std::size_t k = m_written.size(); k < count; ++k) {
            const LocalFile& l = m_zip->files[k];
            record.clear();
            ZipArchive::appendLocalRecord(record, l, uint64_t(m_ahead->position()));
            m_written.push_back({l.commonFileHeader, l.filename, l.extrafield, l.compressedData,
                                 m_ahead->position()});
            m_ahead->write(record);
            m_ahead->write(l.compressedData);
        }
        m_aheadWaiting = 0;
        m_ahead->startWriteback();
    } catch (const std::exception&) {
        stopAhead();
    }
}

void OpenArchive::verifyCarried() const {
    for (std::size_t i = 0; i < m_unchecked.size(); ++i) {
        if (!m_unchecked[i])
            continue;
        try {
            m_zip->verifyEntry(int(i), m_password);
        } catch (const EZipFileError& e) {
            refuseUpdate(m_path, e);
        }
    }
}

std::unique_ptr<Platform::AtomicFile> OpenArchive::stage(AesZipArchive& zip) {
    std::unique_ptr<Platform::AtomicFile> file = std::move(m_ahead);
    const std::vector<WrittenEntry> written = std::move(m_written);
    stopAhead();
    // Raises, before a byte more is written, as a whole save would.
    QByteArray records;
    const std::vector<QByteArrayView> pieces = zip.layout(0, records);
    if (!file)
        file = std::make_unique<Platform::AtomicFile>(m_path);
    std::size_t k = 0;
    while (k < written.size() && k < zip.files.size() && written[k].sameAs(zip.files[k]))
        ++k;
    if (k < written.size())
        file->rewind(written[k].offset);
    // The pieces start with the entries in file order, so what stands in the
    // file is their first position() bytes.
    qint64 skip = file->position();
    for (const QByteArrayView& piece : pieces) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        file->write(piece.sliced(skip));
        skip = 0;
    }
    file->sync();
    return file;
}

void OpenArchive::close() {
    if (!m_zip)
        return;
    try {
        if (m_zip->count() != 0) {
            verifyCarried();
            m_paths[m_path].staged = stage(*m_zip);
        }
    } catch (...) {
        dropOpen();
        throw;
    }
    dropOpen();
}

void OpenArchive::dropOpen() noexcept {
    m_zip.reset();
    m_names.clear();
    m_unchecked.clear();
    stopAhead();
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
