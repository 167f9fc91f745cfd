#include "archive/OpenArchive.h"

#include "platform/Platform.h"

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
        FReplaced.emplace(i, std::make_pair(FZip->Files[std::size_t(i)], FZip->CentralDirectory[std::size_t(i)]));
    return i;
}

void TOpenArchive::Checkpoint() {
    FZip->CheckLayout(0);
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
