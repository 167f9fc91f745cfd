// Loads and saves settings files of 500, 1,000 and 2,000 projects with 20
// source patterns each, and prints the times and the 2,000/500 ratio. The
// store is meant to be linear in the file's size, so the ratio should stay
// near 4 and must stay under 5.

#include "platform/Platform.h"
#include "store/VHashedStringList.h"
#include "store/Project.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TZIPProject> MakeProject(int I) {
    auto p = std::make_unique<TZIPProject>();
    p->SetProjectName(QStringLiteral("Project %1").arg(I));
    p->SetGroupName(QStringLiteral("Group %1").arg(I % 17));
    p->SetVersion(QStringLiteral("1.2.%1").arg(I));
    p->SetVerAutoInc(true);
    p->SetSourceFolder(QStringLiteral("/home/user/work/project%1").arg(I));
    for (int k = 0; k < 20; ++k) {
        p->SourceFiles().Add(QStringLiteral("src%1/*.cpp").arg(k));
        p->SourceSubFolders().Add(k % 2 ? QStringLiteral("Yes") : QStringLiteral("No"));
        p->SourceJunkPath().Add(QStringLiteral("No"));
        p->SourceRenames().Add(k % 3 ? QString() : QStringLiteral("{SrcName}-{Ver}{SrcExt}"));
        p->SourceExcludes().Add(QStringLiteral("*.tmp;*.bak"));
    }
    p->SetOutputFolder(QStringLiteral("{OutDir}"));
    p->SetZIPFileName(QStringLiteral("{ProjectName}-{Ver}.zip"));
    if (I % 10 == 0)
        p->SetZIPPassword(QStringLiteral("password %1").arg(I));
    return p;
}

struct Times {
    double SaveMs = 0;
    double LoadMs = 0;
    qint64 Bytes = 0;
};

Times Measure(const QString& Folder, int Projects) {
    TZIPProjectList list;
    for (int i = 0; i < Projects; ++i)
        list.AddProject(MakeProject(i));
    const QString path = Folder + QStringLiteral("/qx-%1.ini").arg(Projects);
    // The median of five rounds: one round that the machine stalls (another
    // process, the page cache writing back) must not decide the ratio.
    constexpr int rounds = 5;
    std::vector<double> save;
    std::vector<double> load;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        list.SaveToFile(path, QStringLiteral("ZIPProjects"));
        save.push_back(double(timer.nsecsElapsed()) / 1e6);

        TZIPProjectList loaded;
        timer.restart();
        loaded.LoadFromFile(path, QStringLiteral("ZIPProjects"));
        load.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (loaded.Count() != Projects) {
            std::fprintf(stderr, "loaded %d of %d projects\n", loaded.Count(), Projects);
            std::exit(1);
        }
    }
    std::sort(save.begin(), save.end());
    std::sort(load.begin(), load.end());
    Times t;
    t.SaveMs = save[rounds / 2];
    t.LoadMs = load[rounds / 2];
    t.Bytes = Platform::ReadWholeFile(path).size();
    return t;
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    Platform::SetProtectionKeyFolder(dir.filePath(QStringLiteral("key")));
    Measure(dir.path(), 100); // warm-up: key creation, allocator, page cache

    const int sizes[] = {500, 1000, 2000};
    Times results[3];
    std::printf("%10s %12s %12s %12s %12s\n", "projects", "file bytes", "save ms", "load ms",
                "total ms");
    for (int i = 0; i < 3; ++i) {
        results[i] = Measure(dir.path(), sizes[i]);
        std::printf("%10d %12lld %12.1f %12.1f %12.1f\n", sizes[i], (long long)results[i].Bytes,
                    results[i].SaveMs, results[i].LoadMs, results[i].SaveMs + results[i].LoadMs);
    }
    const double ratio =
        (results[2].SaveMs + results[2].LoadMs) / (results[0].SaveMs + results[0].LoadMs);
    std::printf("ratio 2000/500 (save+load): %.2f (save %.2f, load %.2f); linear is 4, limit 5\n",
                ratio, results[2].SaveMs / results[0].SaveMs,
                results[2].LoadMs / results[0].LoadMs);
    return ratio < 5.0 ? 0 : 2;
}
