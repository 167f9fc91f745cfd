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

class CountingReporter : public TRunReporter {
public:
    void Log(const QString& Msg) override {
        if (Msg.startsWith(QStringLiteral("ZIP: ")))
            ++Added;
    }
    void StatusMsg(const QString&) override {}
    bool Terminated() const override { return false; }
    void HandOverHistory(std::vector<std::unique_ptr<HistoryEntry>>) override {}
    long Added = 0;
};

// Root holds files too, so that the sub-folders flag descends from it; the
// folders form two levels (tops of ten: one top and nine below it).
void MakeTree(const QString& Root, int Folders, int FilesPerFolder) {
    const QByteArray body = QByteArray("line of small source text 0123456789\n").repeated(5);
    auto fill = [&](const QString& dir) {
        QDir().mkpath(dir);
        for (int f = 0; f < FilesPerFolder; ++f) {
            QFile out(dir + QStringLiteral("/f%1.txt").arg(f));
            if (!out.open(QIODevice::WriteOnly) || out.write(body + dir.toUtf8()) < 0) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                std::exit(1);
            }
        }
    };
    fill(Root);
    int made = 0;
    for (int top = 0; made < Folders; ++top) {
        const QString t = Root + QStringLiteral("/t%1").arg(top, 4, 10, QLatin1Char('0'));
        fill(t);
        ++made;
        for (int s = 0; s < 9 && made < Folders; ++s, ++made)
            fill(t + QStringLiteral("/s%1").arg(s));
    }
}

struct Result {
    double Seconds = 0;
    long Files = 0;
    qint64 ArchiveBytes = 0;
};

Result RunScan(const QString& Src, const QString& Out, const QString& Pattern, bool SubFolders) {
    CountingReporter reporter;
    TBuildArchiveList archives;
    TScanParams p;
    p.Pattern = Pattern;
    p.BaseFolder = Src;
    p.SubFolders = SubFolders;
    p.Overwrite = true;
    p.ZIPFiles = &archives;
    p.ZIPFileTemplate = ResolveArchiveNameTemplate(QStringLiteral("bench.zip"), Out, QStringLiteral("B"), QString());
    p.Reporter = &reporter;
    QElapsedTimer t;
    t.start();
    ScanSourceFiles(p);
    Result r;
    r.Seconds = double(t.nsecsElapsed()) / 1e9;
    r.Files = reporter.Added;
    r.ArchiveBytes = QFileInfo(Out + QStringLiteral("/bench.zip")).size();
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
        MakeTree(src, 2000, perFolder);
        const Result r = RunScan(src, tmp.path() + QStringLiteral("/out-big"), QStringLiteral("**/*.txt"), false);
        std::printf("\"**/*.txt\" over 2000 folders: %ld files in %.2f s = %.0f files/s (archive %.1f MB)\n",
                    r.Files, r.Seconds, double(r.Files) / r.Seconds, double(r.ArchiveBytes) / 1e6);
    }

    std::printf("sub folders, \"*.txt\" into one archive:\n");
    double first = 0;
    for (int folders : {500, 1000, 2000}) {
        const QString src = tmp.path() + QStringLiteral("/sub%1").arg(folders);
        MakeTree(src, folders, perFolder);
        const Result r = RunScan(src, tmp.path() + QStringLiteral("/out%1").arg(folders), QStringLiteral("*.txt"), true);
        if (first == 0)
            first = r.Seconds;
        std::printf("  %4d folders: %6ld files in %7.2f s = %7.0f files/s, %5.2f x the 500-folder time, "
                    "%.2f ms per folder level\n",
                    folders, r.Files, r.Seconds, double(r.Files) / r.Seconds, r.Seconds / first,
                    1000.0 * r.Seconds / (folders + 1));
        if (folders == 2000) {
            // What one folder level would pay for a load and a save of the
            // archive as it is at the end, were it not kept open.
            const QString zip = tmp.path() + QStringLiteral("/out%1/bench.zip").arg(folders);
            QElapsedTimer t;
            t.start();
            TZipFileEx z;
            z.LoadFromFile(zip);
            const double load = double(t.nsecsElapsed()) / 1e6;
            t.restart();
            z.SaveToFile(zip);
            const double save = double(t.nsecsElapsed()) / 1e6;
            std::printf("  avoided per level: a reload + re-save of the final %d-entry, %.1f MB archive: "
                        "load %.1f ms + save %.1f ms\n",
                        z.Count(), double(r.ArchiveBytes) / 1e6, load, save);
        }
        QDir(src).removeRecursively();
    }
    return 0;
}
