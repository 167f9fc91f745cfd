// Scan-and-archive speed of the build engine on generated trees.
//
// 1. 20,000 small files in 2,000 folders, pattern "**/*.txt" into one
//    archive: files per second.
// 2. The same kind of tree with the sub-folders flag ("*.txt"), at 500,
//    1,000 and 2,000 folders: how the time grows. The archive stays open in
//    memory from one folder level to the next, so the time should grow with
//    the files alone; a writer that loaded and saved the archive at every
//    level would grow with folders x archive size. The last figure shows
//    what one such load and save of the final archive would cost.
//
// Usage: bench_scan [files-per-folder]   (default 10)

#include "archive/AesZipArchive.h"
#include "engine/RunReporter.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class CountingReporter : public RunReporter {
public:
    void log(const QString& msg) override {
        if (msg.startsWith(QStringLiteral("ZIP: ")))
            ++added;
    }
    void statusMsg(const QString&) override {}
    bool terminated() const override { return false; }
    void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>>) override {}
    long added = 0;
};

// Root holds files too, so that the sub-folders flag descends from it; the
// folders form two levels (tops of ten: one top and nine below it).
void makeTree(const QString& root, int folders, int filesPerFolder) {
    const QByteArray body = QByteArray("line of small source text 0123456789\n").repeated(5);
    auto fill = [&](const QString& dir) {
        QDir().mkpath(dir);
        for (int f = 0; f < filesPerFolder; ++f) {
            QFile out(dir + QStringLiteral("/f%1.txt").arg(f));
            if (!out.open(QIODevice::WriteOnly) || out.write(body + dir.toUtf8()) < 0) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                std::exit(1);
            }
        }
    };
    fill(root);
    int made = 0;
    for (int top = 0; made < folders; ++top) {
        const QString t = root + QStringLiteral("/t%1").arg(top, 4, 10, QLatin1Char('0'));
        fill(t);
        ++made;
        for (int s = 0; s < 9 && made < folders; ++s, ++made)
            fill(t + QStringLiteral("/s%1").arg(s));
    }
}

struct Result {
    double seconds = 0;
    long files = 0;
    qint64 archiveBytes = 0;
};

Result runScan(const QString& src, const QString& out, const QString& pattern, bool subFolders) {
    CountingReporter reporter;
    BuildArchiveList archives;
    ScanParams p;
    p.pattern = pattern;
    p.baseFolder = src;
    p.subFolders = subFolders;
    p.overwrite = true;
    p.zipFiles = &archives;
    p.zipFileTemplate = resolveArchiveNameTemplate(QStringLiteral("bench.zip"), out,
                                                   QStringLiteral("B"), QString());
    p.reporter = &reporter;
    QElapsedTimer t;
    t.start();
    scanSourceFiles(p);
    Result r;
    r.seconds = double(t.nsecsElapsed()) / 1e9;
    r.files = reporter.added;
    r.archiveBytes = QFileInfo(out + QStringLiteral("/bench.zip")).size();
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int perFolder = argc > 1 ? std::atoi(argv[1]) : 10;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    {
        const QString src = tmp.path() + QStringLiteral("/big");
        makeTree(src, 2000, perFolder);
        const Result r = runScan(src, tmp.path() + QStringLiteral("/out-big"),
                                 QStringLiteral("**/*.txt"), false);
        std::printf("\"**/*.txt\" over 2000 folders: %ld files in %.2f s = %.0f files/s (archive "
                    "%.1f MB)\n",
                    r.files, r.seconds, double(r.files) / r.seconds, double(r.archiveBytes) / 1e6);
    }

    std::printf("sub folders, \"*.txt\" into one archive:\n");
    double first = 0;
    for (int folders : {500, 1000, 2000}) {
        const QString src = tmp.path() + QStringLiteral("/sub%1").arg(folders);
        makeTree(src, folders, perFolder);
        const Result r = runScan(src, tmp.path() + QStringLiteral("/out%1").arg(folders),
                                 QStringLiteral("*.txt"), true);
        if (first == 0)
            first = r.seconds;
        std::printf(
            "  %4d folders: %6ld files in %7.2f s = %7.0f files/s, %5.2f x the 500-folder time, "
            "%.2f ms per folder level\n",
            folders, r.files, r.seconds, double(r.files) / r.seconds, r.seconds / first,
            1000.0 * r.seconds / (folders + 1));
        if (folders == 2000) {
            // What one folder level would pay for a load and a save of the
            // archive as it is at the end, were it not kept open.
            const QString zip = tmp.path() + QStringLiteral("/out%1/bench.zip").arg(folders);
            QElapsedTimer t;
            t.start();
            AesZipArchive z;
            z.loadFromFile(zip);
            const double load = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            z.saveToFile(zip);
            const double save = double(t.nsecsElapsed()) / 1e6;
            std::printf(
                "  avoided per level: a reload + re-save of the final %d-entry, %.1f MB archive: "
                "load %.1f ms + save %.1f ms\n",
                z.count(), double(r.archiveBytes) / 1e6, load, save);
        }
        QDir(src).removeRecursively();
    }
    return 0;
}
