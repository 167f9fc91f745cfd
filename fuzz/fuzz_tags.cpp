// Tag and rename expansion on arbitrary templates and values: the archive
// name template, the output folder, the per-source path and the entry
// renames, with a fixed clock.

#include "FuzzSupport.h"

#include "engine/TagExpansion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList t = qxfuzz::splitTexts(data, size, 6);
    const Platform::Clock clock = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };

    const QString folder = expandFolderName(t[1], t[2], t[3], t[4], clock);
    const QString name = resolveArchiveNameTemplate(t[0], folder, t[3], t[4], clock);
    if (!name.isEmpty()) {
        const QString perFile = archivePathForFile(name, t[5]);
        if (!perFile.isEmpty() && !Platform::isAbsolutePath(perFile))
            qxfuzz::fail("a per-source archive path is not absolute");
    }
    const QString renamed = expandRename(t[0], t[5]);
    // Without a brace there is no tag, and a rename only turns "\" into "/".
    if (!t[0].contains(u'{') && renamed != Platform::normalizeSeparators(t[0]))
        qxfuzz::fail("a rename without tags changed");
    (void)extractBaseName(t[5]);
    (void)extractExtension(t[5]);
    return 0;
}
