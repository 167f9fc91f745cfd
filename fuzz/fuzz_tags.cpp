// Tag and rename expansion on arbitrary templates and values: the archive
// name template, the output folder, the per-source path and the entry
// renames, with a fixed clock.

#include "FuzzSupport.h"

#include "engine/TagExpansion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qxfuzz::InitOnce();
    const QStringList t = qxfuzz::SplitTexts(Data, Size, 6);
    const Platform::Clock clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };

    const QString folder = ExpandFolderName(t[1], t[2], t[3], t[4], clock);
    const QString name = ResolveArchiveNameTemplate(t[0], folder, t[3], t[4], clock);
    if (!name.isEmpty()) {
        const QString perFile = ArchivePathForFile(name, t[5]);
        if (!perFile.isEmpty() && !Platform::IsAbsolutePath(perFile))
            qxfuzz::Fail("a per-source archive path is not absolute");
    }
    const QString renamed = ExpandRename(t[0], t[5]);
    // Without a brace there is no tag, and a rename only turns "\" into "/".
    if (!t[0].contains(u'{') && renamed != Platform::NormalizeSeparators(t[0]))
        qxfuzz::Fail("a rename without tags changed");
    (void)ExtractBaseName(t[5]);
    (void)ExtractExtension(t[5]);
    return 0;
}
