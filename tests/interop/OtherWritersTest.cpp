// Archives made by other programs, updated by a real build, and archives of
// any size made by a build, each checked by 7-Zip, Info-ZIP unzip and
// Python's zipfile.
//
// Other writers use what the classic layout of our own archives never
// needs: data descriptors after the data (APPNOTE 4.3.9, general-purpose
// bit 3, with or without the 0x08074b50 signature, 32- or 64-bit sizes) and
// ZIP64 extra blocks (APPNOTE 4.5.3). An update carries each of their
// entries forward with its data bytes as they were, under a local header
// that holds the real CRC and sizes, so that every reader finds the entry
// without the descriptor. A ZIP64 end record (APPNOTE 4.3.14, 4.3.15) is
// written when the archive needs one: a size of 4 GiB or more, or more than
// 65,535 entries; never otherwise.
#include "../engine/BuildTestSupport.h"
#include "QxTestSupport.h"
#include "QxToolSupport.h"
#include "engine/ProjectBuild.h"
#include "store/Project.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace {

using qxtest::runTool;
using qxtest::ToolRun;

// Relative path -> content; the names are ASCII so that every writer
// stores them alike.
using Tree = std::map<QString, QByteArray>;

const Tree& sampleTree() {
    static const Tree tree = {
        {"empty.txt", QByteArray()},
        {"one.bin", QByteArray("\x7f", 1)},
        {"text.txt", qxtest::words(200000, 7)},
        {"random.bin", qxtest::randomBytes(70000, 8)},
        {"sub/small.txt", "small\n"},
        {"sub/deeper/nested.txt", "deep down\n"},
    };
    return tree;
}

void writeTree(const QString& root, const Tree& tree) {
    for (const auto& [name, content] : tree)
        qxtest::createFile(root + u'/' + name, content);
}

QString sha256(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Builds every file below SourceFolder into Archive the way a saved project
// does; an existing Archive is updated, not replaced. The build's error
// text, or empty when it went through.
std::string build(const QString& sourceFolder, const QString& archive) {
    Project project;
    project.setProjectName(QStringLiteral("Interop"));
    project.setSourceFolder(sourceFolder);
    project.patterns().push_back({.files = QStringLiteral("*"), .subFolders = true});
    project.setZipFileName(archive);
    project.setOverwrite(false);
    qxtest::build::RecordingReporter reporter;
    try {
        buildProject(project, QString(), reporter, qxtest::build::testDates());
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Python's zipfile reads the archive and reports on it as JSON. It reads
// every entry to its end, which makes it check the entry's CRC-32 and size,
// as testzip() does, but in the same pass keeps the first and last bytes
// of the entries named after the mode: "bad" is the first entry that fails
// (testzip()'s answer), "named" the size, first and last bytes of each
// named entry. "zip64Record" says whether the ZIP64 locator stands right
// before the end record and points at a ZIP64 end record;
// "zip64Signature" whether that record's signature occurs anywhere from the
// central directory on; "zip64Central" the entries whose central record
// has a ZIP64 block. In "entries" mode every entry is reported by name:
// the local header's flags, method and extra block IDs beside the central
// record's, whether the local CRC and sizes are the real ones, the bytes
// between the entry's data and the next record (a data descriptor), a hash
// of the stored data bytes and one of the content. In "sizes" mode only
// the counts.
constexpr const char* kInspect = R"(
import hashlib, json, struct, sys, zipfile
path, mode, named = sys.argv[1], sys.argv[2], sys.argv[3:]
z = zipfile.ZipFile(path)
f = open(path, 'rb')

def ids(extra):
    found, pos = [], 0
    while pos + 4 <= len(extra):
        kind, length = struct.unpack_from('<HH', extra, pos)
        found.append(kind)
        pos += 4 + length
    return found

f.seek(z.start_dir)
tail = f.read()
end = tail.rfind(b'PK\x05\x06')
record = False
if end >= 20 and tail[end - 20:end - 16] == b'PK\x06\x07':
    f.seek(struct.unpack_from('<Q', tail, end - 12)[0])
    record = f.read(4) == b'PK\x06\x06'
infos = z.infolist()
bad, ends = None, {}
for info in infos:
    try:
        with z.open(info) as s:
            first = s.read(64)
            last = first
            while chunk := s.read(1 << 24):
                last = (last + chunk)[-64:]
    except zipfile.BadZipFile:
        bad = bad or info.filename
        continue
    if info.filename in named:
        ends[info.filename] = {'size': info.file_size, 'head': first.hex(), 'tail': last.hex()}
report = {'bad': bad, 'count': len(infos),
          'files': sum(1 for i in infos if not i.is_dir()),
          'zip64Record': record, 'zip64Signature': b'PK\x06\x06' in tail,
          'zip64Central': [i.filename for i in infos if 1 in ids(i.extra)]}
if mode == 'entries':
    ordered = sorted(infos, key=lambda i: i.header_offset)
    following = [i.header_offset for i in ordered[1:]] + [z.start_dir]
    entries = {}
    for info, after in zip(ordered, following):
        f.seek(info.header_offset)
        _, flags, method, crc, csize, usize, nl, el = struct.unpack_from('<HHH4xIIIHH', f.read(30), 4)
        f.seek(nl, 1)
        extra = f.read(el)
        data = f.read(info.compress_size)
        entries[info.filename] = {
            'flags': flags, 'centralFlags': info.flag_bits,
            'method': method, 'centralMethod': info.compress_type,
            'localExtras': ids(extra), 'centralExtras': ids(info.extra),
            'realSizes': (crc, csize, usize) == (info.CRC, info.compress_size, info.file_size),
            'gap': after - (info.header_offset + 30 + nl + el + info.compress_size),
            'data': hashlib.sha256(data).hexdigest(),
            'content': hashlib.sha256(z.read(info)).hexdigest()}
    report['entries'] = entries
report['named'] = ends
print(json.dumps(report))
)";

QJsonObject inspect(const QString& archive, const QString& mode, const QStringList& named = {}) {
    const ToolRun r = runTool("python3", QStringList{"-c", kInspect, archive, mode} + named);
    if (r.exitCode != 0) {
        ADD_FAILURE() << "Python's zipfile does not read " << archive.toStdString() << ":\n"
                      << r.output.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.output.toUtf8(), &error);
    if (!doc.isObject())
        ADD_FAILURE() << error.errorString().toStdString() << " in " << r.output.toStdString();
    return doc.object();
}

bool hasExtra(const QJsonValue& ids, int id) {
    return ids.toArray().contains(QJsonValue(id));
}

constexpr int kZip64ExtraId = 0x0001;
constexpr int kFlagDataDescriptor = 0x0008;

// 7-Zip and Info-ZIP unzip test every entry of Archive.
void expectToolsAccept(const QString& archive) {
    const ToolRun seven = runTool("7zz", {"t", archive});
    EXPECT_EQ(seven.exitCode, 0) << seven.output.toStdString();
    const ToolRun unzip = runTool("unzip", {"-tq", archive});
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output.toStdString();
}

// ---- archives from other writers, updated ---------------------------------------------------

// Each row's script runs in bash -o pipefail in the sample folder, $1 the
// archive and $2 this Python writer of the folder's files (to standard
// output for "-"). With force_zip64, Python's zipfile puts ZIP64 extra
// blocks in the local headers, and writes 64-bit data descriptors when its
// output cannot seek.
constexpr const char* kPythonWriter = R"(
import os, sys, zipfile
out = sys.stdout.buffer if sys.argv[1] == '-' else sys.argv[1]
with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk('.'):
        dirs.sort()
        for name in sorted(files):
            path = os.path.relpath(os.path.join(root, name))
            with open(path, 'rb') as src, z.open(path, 'w', force_zip64=True) as dst:
                dst.write(src.read())
)";

// No writer at hand leaves out the descriptor's signature, which APPNOTE
// 4.3.9.3 allows and older writers did: this takes it out of a streamed
// archive and moves every later record back by those four bytes.
constexpr const char* kDropDescriptorSignatures = R"(
import struct, sys, zipfile
path = sys.argv[1]
data = open(path, 'rb').read()
z = zipfile.ZipFile(path)
ordered = sorted(z.infolist(), key=lambda i: i.header_offset)
following = [i.header_offset for i in ordered[1:]] + [z.start_dir]
out, moved, dropped = bytearray(), {}, 0
for info, after in zip(ordered, following):
    moved[info.header_offset] = len(out)
    chunk = data[info.header_offset:after]
    nl, el = struct.unpack_from('<HH', chunk, 26)
    at = 30 + nl + el + info.compress_size
    if info.flag_bits & 8 and chunk[at:at + 4] == b'PK\x07\x08':
        chunk = chunk[:at] + chunk[at + 4:]
        dropped += 1
    out += chunk
assert dropped > 0
start = len(out)
central = bytearray(data[z.start_dir:])
pos = 0
while central[pos:pos + 4] == b'PK\x01\x02':
    struct.pack_into('<I', central, pos + 42, moved[struct.unpack_from('<I', central, pos + 42)[0]])
    nl, el, cl = struct.unpack_from('<HHH', central, pos + 28)
    pos += 46 + nl + el + cl
assert central[pos:pos + 4] == b'PK\x05\x06'
struct.pack_into('<I', central, pos + 16, start)
open(path, 'wb').write(out + central)
)";

struct Writer {
    const char* name;
    const char* script;
    const char* program; // skipped when missing if Optional, else a failure
    bool optional = false;
    bool dropDescriptorSignatures = false;
    // What the writer's archive must show for the row to test what it is
    // for: the length of every data descriptor (0: there are none), and a
    // ZIP64 extra block in some local header.
    int descriptorLength = 0;
    bool zip64Extra = false;
};

void PrintTo(const Writer& w, std::ostream* out) {
    *out << w.name;
}

const Writer kWriters[] = {
    // Seeks back to fill in each local header: the layout we read today.
    {.name = "InfoZipToFile", .script = R"(zip -q -r "$1" *)", .program = "zip"},
    {.name = "BsdtarToFile",
     .script = R"(bsdtar --format zip -cf "$1" *)",
     .program = "bsdtar",
     .descriptorLength = 16},
    {.name = "BsdtarToPipe",
     .script = R"(bsdtar --format zip -cf - * | cat > "$1")",
     .program = "bsdtar",
     .descriptorLength = 16},
    {.name = "InfoZipToPipe",
     .script = R"(zip -q -r - * | cat > "$1")",
     .program = "zip",
     .descriptorLength = 16},
    {.name = "InfoZipToPipeUnsignedDescriptors",
     .script = R"(zip -q -r - * | cat > "$1")",
     .program = "zip",
     .dropDescriptorSignatures = true,
     .descriptorLength = 12},
    {.name = "PythonZip64ToFile",
     .script = R"(python3 -c "$2" "$1")",
     .program = "python3",
     .zip64Extra = true},
    {.name = "PythonZip64ToPipe",
     .script = R"(python3 -c "$2" - | cat > "$1")",
     .program = "python3",
     .descriptorLength = 24,
     .zip64Extra = true},
    {.name = "PythonZip64ToPipeUnsignedDescriptors",
     .script = R"(python3 -c "$2" - | cat > "$1")",
     .program = "python3",
     .dropDescriptorSignatures = true,
     .descriptorLength = 20,
     .zip64Extra = true},
    {.name = "Jar",
     .script = R"(jar cf "$1" *)",
     .program = "jar",
     .optional = true,
     .descriptorLength = 16},
};

class TheirArchiveUpdated : public ::testing::TestWithParam<Writer> {
protected:
    QTemporaryDir m_dir;
};

TEST_P(TheirArchiveUpdated, KeepsTheBytesOfEveryEntryAndTakesTheNewFile) {
    const Writer& w = GetParam();
    if (w.optional && QStandardPaths::findExecutable(QString::fromLatin1(w.program)).isEmpty())
        GTEST_SKIP() << w.program << " is not installed";
    ASSERT_TRUE(m_dir.isValid());
    const QString sample = m_dir.filePath("sample");
    writeTree(sample, sampleTree());
    const QString archive = m_dir.filePath("theirs.zip");
    const ToolRun made =
        runTool("bash",
                {"-c", QStringLiteral("set -o pipefail; ") + QString::fromUtf8(w.script), "bash",
                 archive, kPythonWriter},
                sample);
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    if (w.dropDescriptorSignatures) {
        const ToolRun dropped = runTool("python3", {"-c", kDropDescriptorSignatures, archive});
        ASSERT_EQ(dropped.exitCode, 0) << dropped.output.toStdString();
    }

    const QJsonObject before = inspect(archive, "entries");
    const QJsonObject old = before["entries"].toObject();
    ASSERT_TRUE(before["bad"].isNull()) << before["bad"].toString().toStdString();
    for (const auto& [name, content] : sampleTree()) {
        ASSERT_TRUE(old.contains(name)) << "the writer left out " << name.toStdString();
        ASSERT_EQ(old[name]["content"].toString(), sha256(content)) << name.toStdString();
    }
    int described = 0;
    bool zip64Extra = false;
    for (auto it = old.begin(); it != old.end(); ++it) {
        const QJsonObject e = it.value().toObject();
        const bool bit3 = e["flags"].toInt() & kFlagDataDescriptor;
        described += bit3;
        EXPECT_EQ(e["gap"].toInt(), bit3 ? w.descriptorLength : 0) << it.key().toStdString();
        zip64Extra = zip64Extra || hasExtra(e["localExtras"], kZip64ExtraId);
    }
    ASSERT_EQ(described > 0, w.descriptorLength > 0) << "entries with a data descriptor";
    ASSERT_EQ(zip64Extra, w.zip64Extra) << "a ZIP64 extra block in a local header";

    const QString added = m_dir.filePath("added");
    const QByteArray addedContent = qxtest::words(5000, 11);
    qxtest::createFile(added + "/added.txt", addedContent);
    ASSERT_EQ(build(added, archive), "");

    const QJsonObject after = inspect(archive, "entries");
    EXPECT_TRUE(after["bad"].isNull()) << after["bad"].toString().toStdString();
    const QJsonObject now = after["entries"].toObject();
    EXPECT_EQ(now.size(), old.size() + 1);
    ASSERT_TRUE(now.contains("added.txt"));
    EXPECT_EQ(now["added.txt"]["content"].toString(), sha256(addedContent));
    for (auto it = old.begin(); it != old.end(); ++it) {
        const std::string name = it.key().toStdString();
        const QJsonObject was = it.value().toObject();
        ASSERT_TRUE(now.contains(it.key())) << name << " is gone";
        const QJsonObject is = now[it.key()].toObject();
        EXPECT_EQ(is["data"].toString(), was["data"].toString())
            << name << ": stored bytes changed";
        EXPECT_EQ(is["content"].toString(), was["content"].toString()) << name;
        EXPECT_EQ(is["method"].toInt(), was["method"].toInt()) << name;
        EXPECT_EQ(is["centralMethod"].toInt(), was["centralMethod"].toInt()) << name;
    }
    for (auto it = now.begin(); it != now.end(); ++it) {
        const std::string name = it.key().toStdString();
        const QJsonObject e = it.value().toObject();
        EXPECT_EQ(e["flags"].toInt() & kFlagDataDescriptor, 0) << name;
        EXPECT_EQ(e["centralFlags"].toInt() & kFlagDataDescriptor, 0) << name;
        EXPECT_TRUE(e["realSizes"].toBool()) << name << ": CRC and sizes not in the local header";
        EXPECT_EQ(e["gap"].toInt(), 0) << name << ": a data descriptor is left after the data";
        EXPECT_FALSE(hasExtra(e["localExtras"], kZip64ExtraId)) << name;
        EXPECT_FALSE(hasExtra(e["centralExtras"], kZip64ExtraId)) << name;
    }
    EXPECT_FALSE(after["zip64Record"].toBool());
    EXPECT_FALSE(after["zip64Signature"].toBool());
    expectToolsAccept(archive);
}

INSTANTIATE_TEST_SUITE_P(Writers, TheirArchiveUpdated, ::testing::ValuesIn(kWriters),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(OurSmallArchive, HasNoZip64RecordOrExtraBlock) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeTree(dir.filePath("src"), sampleTree());
    const QString archive = dir.filePath("ours.zip");
    ASSERT_EQ(build(dir.filePath("src"), archive), "");

    const QJsonObject report = inspect(archive, "entries");
    EXPECT_TRUE(report["bad"].isNull());
    EXPECT_FALSE(report["zip64Record"].toBool());
    EXPECT_FALSE(report["zip64Signature"].toBool());
    const QJsonObject entries = report["entries"].toObject();
    EXPECT_EQ(entries.size(), qsizetype(sampleTree().size()));
    for (const auto& [name, content] : sampleTree()) {
        ASSERT_TRUE(entries.contains(name)) << name.toStdString();
        const QJsonObject e = entries[name].toObject();
        EXPECT_EQ(e["content"].toString(), sha256(content)) << name.toStdString();
        EXPECT_FALSE(hasExtra(e["localExtras"], kZip64ExtraId)) << name.toStdString();
        EXPECT_FALSE(hasExtra(e["centralExtras"], kZip64ExtraId)) << name.toStdString();
    }
    expectToolsAccept(archive);
}

// ---- archives of any size -------------------------------------------------------------------

class LargeArchive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QTemporaryDir m_dir;
};

// 4.5 GiB, all of it a hole but for a few bytes at each end: the file takes
// no disk and deflates to a few MiB, yet its size needs ZIP64.
TEST_F(LargeArchive, FileOfFourAndAHalfGibibytes) {
    constexpr qint64 kSize = (qint64(9) << 30) / 2;
    const QByteArray head = "the first bytes of the big file\n";
    const QByteArray tail = "\nand the last ones";
    const QString source = m_dir.filePath("src");
    QDir().mkpath(source);
    QFile big(source + "/big.bin");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_EQ(big.write(head), head.size());
    ASSERT_TRUE(big.resize(kSize));
    ASSERT_TRUE(big.seek(kSize - tail.size()));
    ASSERT_EQ(big.write(tail), tail.size());
    big.close();
    qxtest::createFile(source + "/after.txt", "an entry after the big one\n");

    const QString archive = m_dir.filePath("big.zip");
    ASSERT_EQ(build(source, archive), "");

    expectToolsAccept(archive);
    const QJsonObject report = inspect(archive, "sizes", {"big.bin", "after.txt"});
    EXPECT_TRUE(report["bad"].isNull()) << report["bad"].toString().toStdString();
    EXPECT_EQ(report["count"].toInt(), 2);
    // The size needs ZIP64, the offsets of an archive of a few MiB do not;
    // the archive has the ZIP64 end record all the same.
    EXPECT_EQ(report["zip64Central"].toArray(), QJsonArray{"big.bin"});
    EXPECT_TRUE(report["zip64Record"].toBool());
    const QJsonObject named = report["named"].toObject();
    EXPECT_EQ(named["big.bin"]["size"].toInteger(), kSize);
    EXPECT_TRUE(named["big.bin"]["head"].toString().startsWith(QString::fromLatin1(head.toHex())));
    EXPECT_TRUE(named["big.bin"]["tail"].toString().endsWith(QString::fromLatin1(tail.toHex())));
    EXPECT_EQ(named["after.txt"]["head"].toString(),
              QString::fromLatin1(QByteArray("an entry after the big one\n").toHex()));
}

// More entries than the end record's 16-bit count can hold.
TEST_F(LargeArchive, SeventyThousandFiles) {
    constexpr int kFolders = 70;
    constexpr int kFilesPerFolder = 1000;
    const QString source = m_dir.filePath("src");
    // The scan goes down from a folder only when a file of its own matches.
    qxtest::createFile(source + "/top.txt", "top\n");
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = source + QStringLiteral("/d%1").arg(d, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int f = 0; f < kFilesPerFolder; ++f) {
            const QString name = QStringLiteral("f%1.txt").arg(f, 3, 10, QLatin1Char('0'));
            ASSERT_TRUE(qxtest::writeBytes(folder + u'/' + name, name.toLatin1()));
        }
    }

    const QString archive = m_dir.filePath("many.zip");
    ASSERT_EQ(build(source, archive), "");

    expectToolsAccept(archive);
    const QJsonObject report = inspect(archive, "sizes", {"d00/f000.txt", "d69/f999.txt"});
    EXPECT_TRUE(report["bad"].isNull()) << report["bad"].toString().toStdString();
    EXPECT_EQ(report["files"].toInt(), kFolders * kFilesPerFolder + 1);
    EXPECT_TRUE(report["zip64Record"].toBool());
    const QJsonObject named = report["named"].toObject();
    EXPECT_EQ(named["d00/f000.txt"]["head"].toString(),
              QString::fromLatin1(QByteArray("f000.txt").toHex()));
    EXPECT_EQ(named["d69/f999.txt"]["head"].toString(),
              QString::fromLatin1(QByteArray("f999.txt").toHex()));
}

} // namespace
