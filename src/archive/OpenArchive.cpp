#include "archive/OpenArchive.h"

#include "platform/Platform.h"

namespace {

uint64_t localBytes(const TLocalFile& L) {
    return TLocalFile::FixedSize + uint64_t(L.filename.size()) + uint64_t(L.extrafield.size()) +
           uint64_t(L.CompressedData.size());
}

bool isEncrypted(const TLocalFile& L) {
    return (L.CommonFileHeader.GeneralPurposeBitFlag & TZipFile::FlagEncrypted) != 0;
}

// An error about the archive at Path, for a log line that must say which
// archive was refused, not only which entry.
[[noreturn]] void refuseUpdate(const QString& Path, const std::exception& E) {
    throw EZipFileIncomplete("The archive \"" + Path.toStdString() +
                             "\" cannot be updated: " + E.what());
}

} // namespace

TOpenArchive::TOpenArchive(QByteArray Password) : m_password(std::move(Password)) {}

TOpenArchive::~TOpenArchive() {
    Abandon();
}

bool TOpenArchive::IsFor(const QString& Path) const {
    return m_zip && Path == m_path;
}

uint64_t TOpenArchive::RecordBytes(const TZipFileEx& Zip, int I) {
    const TLocalFile& l = Zip.Files[std::size_t(I)];
    const TFileHeader& c = Zip.CentralDirectory[std::size_t(I)];
    return localBytes(l) + TFileHeader::FixedSize + uint64_t(c.filename.size()) +
           uint64_t(c.extrafield.size()) + uint64_t(c.fileComment.size());
}

void TOpenArchive::Index() {
    m_names.clear();
    m_names.reserve(m_zip->Count());
    // A loaded archive holds no two equal names (the loader refuses them);
    // the first wins all the same, as in IndexOfName.
    for (int i = 0; i < m_zip->Count(); ++i) {
        const QByteArray k = TZipFile::NameKey(m_zip->Files[std::size_t(i)].filename);
        if (!m_names.contains(k))
            m_names.insert(k, i);
    }
}

void TOpenArchive::Open(const QString& Path, bool Fresh, uint64_t WriteAheadBytes) {
    auto zip = std::make_unique<TZipFileEx>();
    PathState& state = m_paths[Path];
    std::vector<bool> unchecked;
    if (state.Staged) {
        // Made by this build: its entries were checked or written here.
        zip->LoadFromBytes(state.Staged->ReadAll());
    } else if (Fresh || state.Fresh) {
        state.Fresh = true;
    } else if (Platform::FileExists(Path)) {
        zip->LoadFromFile(Path);
        unchecked.assign(std::size_t(zip->Count()), true);
        // A password that does not open the archive is told now, before the
        // build reads a single file for it.
        for (int i = 0; i < zip->Count(); ++i) {
            if (isEncrypted(zip->Files[std::size_t(i)])) {
                try {
                    zip->VerifyEntry(i, m_password);
                } catch (const EZipFileError& e) {
                    refuseUpdate(Path, e);
                }
                unchecked[std::size_t(i)] = false;
                break;
            }
        }
    }
    m_zip = std::move(zip);
    m_path = Path;
    m_unchecked = std::move(unchecked);
    StopAhead();
    m_aheadBatch = WriteAheadBytes;
    m_bytes = 0;
    for (int i = 0; i < m_zip->Count(); ++i)
        m_bytes += RecordBytes(*m_zip, i);
    m_touched.clear();
    Index();
}

int TOpenArchive::EntryFor(const QByteArray& Name) {
    const QByteArray key = TZipFile::NameKey(Name);
    const auto found = m_names.constFind(key);
    if (found == m_names.constEnd()) {
        m_zip->AddFile(Name, 0);
        const int i = m_zip->Count() - 1;
        m_names.insert(key, i);
        m_touched.insert(i);
        return i;
    }
    const int i = found.value();
    RewindAhead(std::size_t(i));
    if (std::size_t(i) < m_unchecked.size())
        m_unchecked[std::size_t(i)] = false;
    // Its old bytes leave the archive; the next level end counts the new.
    if (m_touched.insert(i).second)
        m_bytes -= RecordBytes(*m_zip, i);
    return i;
}

bool TOpenArchive::WrittenEntry::SameAs(const TLocalFile& L) const {
    return Header == L.CommonFileHeader && Name == L.filename && Extra == L.extrafield &&
           Data.size() == L.CompressedData.size() &&
           (Data.isEmpty() || Data.constData() == L.CompressedData.constData());
}

void TOpenArchive::StopAhead() {
    m_ahead.reset();
    m_written.clear();
    m_aheadCounted = 0;
    m_aheadWaiting = 0;
    m_aheadBatch = 0;
}

void TOpenArchive::RewindAhead(std::size_t K) {
    if (K >= m_written.size())
        return;
    try {
        m_ahead->Rewind(m_written[K].Offset);
        m_written.resize(K);
        m_aheadCounted = K;
        m_aheadWaiting = 0;
    } catch (const std::exception&) {
        StopAhead();
    }
}

void TOpenArchive::WriteAhead() {
    if (!m_zip || m_aheadBatch == 0)
        return;
    const std::size_t count = m_zip->Files.size();
    for (; m_aheadCounted < count; ++m_aheadCounted)
        m_aheadWaiting += localBytes(m_zip->Files[m_aheadCounted]);
    if (m_aheadWaiting < m_aheadBatch)
        return;
    try {
        if (!m_ahead)
            m_ahead = std::make_unique<Platform::AtomicFile>(m_path);
        QByteArray record;
        for (std::size_t k = m_written.size(); k < count; ++k) {
            const TLocalFile& l = m_zip->Files[k];
            // Past the format's limit staging raises; nothing written ahead
            // would be of use.
            if (uint64_t(m_ahead->Position()) + localBytes(l) > TZipFile::MaxSize) {
                StopAhead();
                return;
            }
            record.clear();
            TZipFile::AppendLocalRecord(record, l);
            m_written.push_back({l.CommonFileHeader, l.filename, l.extrafield, l.CompressedData,
                                m_ahead->Position()});
            m_ahead->Write(record);
            m_ahead->Write(l.CompressedData);
        }
        m_aheadWaiting = 0;
        m_ahead->StartWriteback();
    } catch (const std::exception&) {
        StopAhead();
    }
}

void TOpenArchive::Checkpoint() {
    for (const int i : m_touched)
        m_bytes += RecordBytes(*m_zip, i);
    m_touched.clear();
    if (m_bytes + sizeof(TEndOfCentralDir) + uint64_t(m_zip->ZipFileComment.size()) >
            TZipFile::MaxSize ||
        std::size_t(m_zip->Count()) > TZipFile::MaxEntries)
        m_zip->CheckLayout(0);
}

void TOpenArchive::VerifyCarried() const {
    for (std::size_t i = 0; i < m_unchecked.size(); ++i) {
        if (!m_unchecked[i])
            continue;
        try {
            m_zip->VerifyEntry(int(i), m_password);
        } catch (const EZipFileError& e) {
            refuseUpdate(m_path, e);
        }
    }
}

std::unique_ptr<Platform::AtomicFile> TOpenArchive::Stage(TZipFileEx& Zip) {
    std::unique_ptr<Platform::AtomicFile> file = std::move(m_ahead);
    const std::vector<WrittenEntry> written = std::move(m_written);
    StopAhead();
    // Raises, before a byte more is written, as a whole save would.
    QByteArray records;
    const std::vector<QByteArrayView> pieces = Zip.Layout(0, records);
    if (!file)
        file = std::make_unique<Platform::AtomicFile>(m_path);
    std::size_t k = 0;
    while (k < written.size() && k < Zip.Files.size() && written[k].SameAs(Zip.Files[k]))
        ++k;
    if (k < written.size())
        file->Rewind(written[k].Offset);
    // The pieces start with the entries in file order, so what stands in the
    // file is their first Position() bytes.
    qint64 skip = file->Position();
    for (const QByteArrayView& piece : pieces) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        file->Write(piece.sliced(skip));
        skip = 0;
    }
    file->Sync();
    return file;
}

void TOpenArchive::Close() {
    if (!m_zip)
        return;
    try {
        if (m_zip->Count() != 0) {
            VerifyCarried();
            m_paths[m_path].Staged = Stage(*m_zip);
        }
    } catch (...) {
        DropOpen();
        throw;
    }
    DropOpen();
}

void TOpenArchive::DropOpen() noexcept {
    m_zip.reset();
    m_names.clear();
    m_unchecked.clear();
    m_touched.clear();
    StopAhead();
}

QStringList TOpenArchive::Commit() {
    Close();
    QStringList committed;
    try {
        for (auto& [path, state] : m_paths) {
            if (!state.Staged)
                continue;
            state.Staged->Commit();
            state.Staged.reset();
            committed.append(path);
        }
    } catch (...) {
        Abandon();
        throw;
    }
    m_paths.clear();
    return committed;
}

void TOpenArchive::Abandon() noexcept {
    DropOpen();
    m_paths.clear();
}
