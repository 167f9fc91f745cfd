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

void TOpenArchive::Open(const QString& Path, bool Fresh) {
    auto zip = std::make_unique<TZipFileEx>();
    if (!Fresh && Platform::FileExists(Path))
        zip->LoadFromFile(Path);
    FZip = std::move(zip);
    FPath = Path;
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
    if (i < FCheckpointCount && FReplaced.count(i) == 0)
        FReplaced.emplace(
            i, std::make_pair(FZip->Files[std::size_t(i)], FZip->CentralDirectory[std::size_t(i)]));
    return i;
}

namespace {
uint64_t recordBytes(const TLocalFile& L, const TFileHeader& C) {
    return TLocalFile::FixedSize + uint64_t(L.filename.size()) + uint64_t(L.extrafield.size()) +
           uint64_t(L.CompressedData.size()) + TFileHeader::FixedSize +
           uint64_t(C.filename.size()) + uint64_t(C.extrafield.size()) +
           uint64_t(C.fileComment.size());
}
} // namespace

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
    zip->SaveToFile(FPath);
}

std::string TOpenArchive::Abandon() {
    if (!FZip)
        return {};
    std::unique_ptr<TZipFileEx> zip = std::move(FZip);
    FNames.clear();
    if (!FCheckpointUnwritten) {
        FReplaced.clear();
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
        zip->SaveToFile(FPath);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}
