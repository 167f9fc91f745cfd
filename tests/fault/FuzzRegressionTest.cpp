// Inputs the fuzz targets found, kept as tests of what they broke.

#include "FaultSupport.h"

#include "engine/TagExpansion.h"
#include "platform/Platform.h"

namespace {

// A name starting with ":" is an ordinary relative name here; QDir took it
// for a Qt resource and left it relative (an archive named ":x.zip" would
// have been written to the wrong place).
TEST(FuzzRegression, RelativePathStartingWithColonIsMadeFull) {
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(Platform::fullPath(QStringLiteral(":x.zip")), cwd + QStringLiteral("/:x.zip"));
    EXPECT_EQ(Platform::fullPath(QStringLiteral(":dir/../y.zip")), cwd + QStringLiteral("/y.zip"));
    EXPECT_EQ(archivePathForFile(QStringLiteral(":{SrcName}.zip"), QStringLiteral("/src/a.txt")),
              cwd + QStringLiteral("/:a.zip"));
}

} // namespace
