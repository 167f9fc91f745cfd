#include "archive/OpenArchive.h"

#include "platform/Platform.h"

namespace {
uint64_t recordBytes(const TLocalFile& L, const TFileHeader& C);
} // namespace

bool TOpenArchive::IsFor(const QString& Path) const {
    return FZip && Platform::UpperCase(Path) == Platform::UpperCase(FPath);
}

QByteArray TOpenArchive::Key(const QByteArray& Name) {
    QByteArray k = Name;
    for (char& c : k) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return k;
}

void TOpenArchive::Index() {
    FNames.clear();
    FNames.reserve(FZip->Count());
    // The first of equal names wins, as in IndexOfName.
    for (int i = 0; i < FZip->Count(); ++i) {
        const QByteArray k = Key(FZip->Files[std::size_t(i)].filename);
        if (!FNames.contains(k))
            FNames.insert(k, i);
    }
}

void TOpenArchive::Open(const QString& Path, bool Fresh, uint64_t WriteAheadBytes) {
    auto zip = std::make_unique<TZipFileEx>();
    if (!Fresh && Platform::FileExists(Path))
        zip->LoadFromFile(Path);
    FZip = std::move(zip);
    FPath = Path;
    DropAhead();
    FAheadBatch = WriteAheadBytes;
    FCheckpointCount = FZip->Count();
    FCheckpointBytes = 0;
    for (int i = 0; i < FCheckpointCount; ++i)
        FCheckpointBytes +=
            recordBytes(FZip->Files[std::size_t(i)], FZip->CentralDirectory[std::size_t(i)]);
    FReplaced.clear();
    FCheckpointUnwritten = false;
    Index();
}

int TOpenArchive::EntryFor(const QByteArray& Name) {
    const auto found = FNames.constFind(Key(Name));
    if (found == FNames.constEnd()) {
        FZip->AddFile(Name, 0);
        const int i = FZip->Count() - 1;
        FNames.insert(Key(Name), i);
        return i;
    }
    const int i = found.value();
    RewindAhead(std::size_t(i));
    if (i < FCheckpointCount && FReplaced.count(i) == 0)
        FReplaced.emplace(
            i, std::make_pair(FZip->Files[std::size_t(i)], FZip->CentralDirectory[std::size_t(i)]));
    return i;
}

namespace {
uint64_t localBytes(const TLocalFile& L) {
    return TLocalFile::FixedSize + uint64_t(L.filename.size()) + uint64_t(L.extrafield.size()) +
           uint64_t(L.CompressedData.size());
}

uint64_t recordBytes(const TLocalFile& L, const TFileHeader& C) {
    return localBytes(L) + TFileHeader::FixedSize + uint64_t(C.filename.size()) +
           uint64_t(C.extrafield.size()) + uint64_t(C.fileComment.size());
}
} // namespace

bool TOpenArchive::TWrittenEntry::SameAs(const TLocalFile& L) const {
    return Header == L.CommonFileHeader && Name == L.filename && Extra == L.extrafield &&
           Data.size() == L.CompressedData.size() &&
           (Data.isEmpty() || Data.constData() == L.CompressedData.constData());
}

void TOpenArchive::DropAhead() {
    FAhead.reset();
    FWritten.clear();
    FAheadCounted = 0;
    FAheadWaiting = 0;
}

void TOpenArchive::StopAhead() {
    DropAhead();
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
            // Past the format's limit the save at Close raises; nothing
            // written ahead would be of use.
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

void TOpenArchive::Save(TZipFileEx& Zip) {
    std::unique_ptr<Platform::AtomicFile> file = std::move(FAhead);
    std::vector<TWrittenEntry> written = std::move(FWritten);
    DropAhead();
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
    // The pieces start with the entries in file order, so what stands
    // in the file is their first Position() bytes.
    qint64 skip = file->Position();
    for (const QByteArrayView& piece : pieces) {
        if (skip >= piece.size()) {
            skip -= piece.size();
            continue;
        }
        file->Write(piece.sliced(skip));
        skip = 0;
    }
    file->Commit();
}

void TOpenArchive::Checkpoint() {
    // The bytes of the archive are followed from one level end to the next
    // (the entries added and replaced since), so that a level end costs what
    // the level added, not the whole archive. Only when the archive comes
    // near a limit is the whole layout checked, which raises as a save would.
    uint64_t bytes = FCheckpointBytes;
    for (int i = FCheckpointCount; i < FZip->Count(); ++i)
        bytes += recordBytes(FZip->Files[std::size_t(i)], FZip->CentralDirectory[std::size_t(i)]);
    for (const auto& [i, old] : FReplaced)
        bytes = bytes +
                recordBytes(FZip->Files[std::size_t(i)], FZip->CentralDirectory[std::size_t(i)]) -
                recordBytes(old.first, old.second);
    if (bytes + sizeof(TEndOfCentralDir) + uint64_t(FZip->ZipFileComment.size()) >
            TZipFile::MaxSize ||
        std::size_t(FZip->Count()) > TZipFile::MaxEntries)
        FZip->CheckLayout(0);
    FCheckpointBytes = bytes;
    FCheckpointCount = FZip->Count();
    FReplaced.clear();
    FCheckpointUnwritten = true;
}

void TOpenArchive::Close() {
    if (!FZip)
        return;
    std::unique_ptr<TZipFileEx> zip = std::move(FZip);
    FNames.clear();
    FReplaced.clear();
    Save(*zip);
}

std::string TOpenArchive::Abandon() {
    if (!FZip)
        return {};
    std::unique_ptr<TZipFileEx> zip = std::move(FZip);
    FNames.clear();
    if (!FCheckpointUnwritten) {
        FReplaced.clear();
        DropAhead();
        return {};
    }
    zip->Files.resize(std::size_t(FCheckpointCount));
    zip->CentralDirectory.resize(std::size_t(FCheckpointCount));
    for (auto& [i, state] : FReplaced) {
        zip->Files[std::size_t(i)] = std::move(state.first);
        zip->CentralDirectory[std::size_t(i)] = std::move(state.second);
    }
    FReplaced.clear();
    try {
        Save(*zip);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
