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

TOpenArchive::TOpenArchive(QByteArray Password) : FPassword(std::move(Password)) {}

TOpenArchive::~TOpenArchive() {
    Abandon();
}

bool TOpenArchive::IsFor(const QString& Path) const {
    return FZip && Path == FPath;
}

uint64_t TOpenArchive::RecordBytes(const TZipFileEx& Zip, int I) {
    const TLocalFile& l = Zip.Files[std::size_t(I)];
    const TFileHeader& c = Zip.CentralDirectory[std::size_t(I)];
    return localBytes(l) + TFileHeader::FixedSize + uint64_t(c.filename.size()) +
           uint64_t(c.extrafield.size()) + uint64_t(c.fileComment.size());
}

void TOpenArchive::Index() {
    FNames.clear();
    FNames.reserve(FZip->Count());
    // A loaded archive holds no two equal names (the loader refuses them);
    // the first wins all the same, as in IndexOfName.
    for (int i = 0; i < FZip->Count(); ++i) {
        const QByteArray k = TZipFile::NameKey(FZip->Files[std::size_t(i)].filename);
        if (!FNames.contains(k))
            FNames.insert(k, i);
    }
}

void TOpenArchive::Open(const QString& Path, bool Fresh, uint64_t WriteAheadBytes) {
    auto zip = std::make_unique<TZipFileEx>();
    PathState& state = FPaths[Path];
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
                    zip->VerifyEntry(i, FPassword);
                } catch (const EZipFileError& e) {
                    refuseUpdate(Path, e);
                }
                unchecked[std::size_t(i)] = false;
                break;
            }
        }
    }
    FZip = std::move(zip);
    FPath = Path;
    FUnchecked = std::move(unchecked);
    StopAhead();
    FAheadBatch = WriteAheadBytes;
    FBytes = 0;
    for (int i = 0; i < FZip->Count(); ++i)
        FBytes += RecordBytes(*FZip, i);
    FTouched.clear();
    Index();
}

int TOpenArchive::EntryFor(const QByteArray& Name) {
    const QByteArray key = TZipFile::NameKey(Name);
    const auto found = FNames.constFind(key);
    if (found == FNames.constEnd()) {
        FZip->AddFile(Name, 0);
        const int i = FZip->Count() - 1;
        FNames.insert(key, i);
        FTouched.insert(i);
        return i;
    }
    const int i = found.value();
    RewindAhead(std::size_t(i));
    if (std::size_t(i) < FUnchecked.size())
        FUnchecked[std::size_t(i)] = false;
    // Its old bytes leave the archive; the next level end counts the new.
    if (FTouched.insert(i).second)
        FBytes -= RecordBytes(*FZip, i);
    return i;
}

bool TOpenArchive::WrittenEntry::SameAs(const TLocalFile& L) const {
    return Header == L.CommonFileHeader && Name == L.filename && Extra == L.extrafield &&
           Data.size() == L.CompressedData.size() &&
           (Data.isEmpty() || Data.constData() == L.CompressedData.constData());
}

void TOpenArchive::StopAhead() {
    FAhead.reset();
    FWritten.clear();
    FAheadCounted = 0;
    FAheadWaiting = 0;
    FAheadBatch = 0;
}

void TOpenArchive::RewindAhead(std::size_t K) {
    if (K >= FWritten.size())
        return;
    try {
        FAhead->Rewind(FWritten[K].Offset);
        FWritten.resize(K);
        FAheadCounted = K;
        FAheadWaiting = 0;
    } catch (const std::exception&) {
        StopAhead();
    }
}

void TOpenArchive::WriteAhead() {
    if (!FZip || FAheadBatch == 0)
        return;
    const std::size_t count = FZip->Files.size();
    for (; FAheadCounted < count; ++FAheadCounted)
        FAheadWaiting += localBytes(FZip->Files[FAheadCounted]);
    if (FAheadWaiting < FAheadBatch)
        return;
    try {
        if (!FAhead)
            FAhead = std::make_unique<Platform::AtomicFile>(FPath);
        QByteArray record;
        for (std::size_t k = FWritten.size(); k < count; ++k) {
            const TLocalFile& l = FZip->Files[k];
            // Past the format's limit staging raises; nothing written ahead
            // would be of use.
            if (uint64_t(FAhead->Position()) + localBytes(l) > TZipFile::MaxSize) {
                StopAhead();
                return;
            }
            record.clear();
            TZipFile::AppendLocalRecord(record, l);
            FWritten.push_back({l.CommonFileHeader, l.filename, l.extrafield, l.CompressedData,
                                FAhead->Position()});
            FAhead->Write(record);
            FAhead->Write(l.CompressedData);
        }
        FAheadWaiting = 0;
        FAhead->StartWriteback();
    } catch (const std::exception&) {
        StopAhead();
    }
}

void TOpenArchive::Checkpoint() {
    for (const int i : FTouched)
        FBytes += RecordBytes(*FZip, i);
    FTouched.clear();
    if (FBytes + sizeof(TEndOfCentralDir) + uint64_t(FZip->ZipFileComment.size()) >
            TZipFile::MaxSize ||
        std::size_t(FZip->Count()) > TZipFile::MaxEntries)
        FZip->CheckLayout(0);
}

void TOpenArchive::VerifyCarried() const {
    for (std::size_t i = 0; i < FUnchecked.size(); ++i) {
        if (!FUnchecked[i])
            continue;
        try {
            FZip->VerifyEntry(int(i), FPassword);
        } catch (const EZipFileError& e) {
            refuseUpdate(FPath, e);
        }
    }
}

std::unique_ptr<Platform::AtomicFile> TOpenArchive::Stage(TZipFileEx& Zip) {
    std::unique_ptr<Platform::AtomicFile> file = std::move(FAhead);
    const std::vector<WrittenEntry> written = std::move(FWritten);
    StopAhead();
    // Raises, before a byte more is written, as a whole save would.
    QByteArray records;
    const std::vector<QByteArrayView> pieces = Zip.Layout(0, records);
    if (!file)
        file = std::make_unique<Platform::AtomicFile>(FPath);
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
    if (!FZip)
        return;
    try {
        if (FZip->Count() != 0) {
            VerifyCarried();
            FPaths[FPath].Staged = Stage(*FZip);
        }
    } catch (...) {
        DropOpen();
        throw;
    }
    DropOpen();
}

void TOpenArchive::DropOpen() noexcept {
    FZip.reset();
    FNames.clear();
    FUnchecked.clear();
    FTouched.clear();
    StopAhead();
}

QStringList TOpenArchive::Commit() {
    Close();
    QStringList committed;
    try {
        for (auto& [path, state] : FPaths) {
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
    FPaths.clear();
    return committed;
}

void TOpenArchive::Abandon() noexcept {
    DropOpen();
    FPaths.clear();
}
