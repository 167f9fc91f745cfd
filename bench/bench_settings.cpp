// Loads and saves settings files of 500, 1,000 and 2,000 projects with 20
// source patterns each, and prints the times and the 2,000/500 ratio. The
// store is meant to be linear in the file's size, so the ratio should stay
// near 4 and must stay under 5.

#include "platform/Platform.h"
#include "store/Project.h"
#include "store/ValueProtection.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<Project> makeProject(int i) {
    auto p = std::make_unique<Project>();
    p->setProjectName(QStringLiteral("Project %1").arg(i));
    p->setGroupName(QStringLiteral("Group %1").arg(i % 17));
    p->setVersion(QStringLiteral("1.2.%1").arg(i));
    p->setVerAutoInc(true);
    p->setSourceFolder(QStringLiteral("/home/user/work/project%1").arg(i));
    for (int k = 0; k < 20; ++k) {
        p->patterns().push_back(
            {.files = QStringLiteral("src%1/*.cpp").arg(k),
             .subFolders = k % 2 != 0,
             .rename = k % 3 ? QString() : QStringLiteral("{SrcName}-{Ver}{SrcExt}"),
             .excludes = QStringLiteral("*.tmp;*.bak")});
    }
    p->setOutputFolder(QStringLiteral("{OutDir}"));
    p->setZipFileName(QStringLiteral("{ProjectName}-{Ver}.zip"));
    if (i % 10 == 0)
        p->setZipPassword(QStringLiteral("password %1").arg(i));
    return p;
}

struct Times {
    double saveMs = 0;
    double loadMs = 0;
    qint64 bytes = 0;
};

Times measure(const QString& folder, int projects, ValueProtection& keys) {
    ProjectList list;
    for (int i = 0; i < projects; ++i)
        list.addProject(makeProject(i));
    const QString path = folder + QStringLiteral("/qx-%1.ini").arg(projects);
    // The median of five rounds: one round that the machine stalls (another
    // process, the page cache writing back) must not decide the ratio.
    constexpr int rounds = 5;
    std::vector<double> save;
    std::vector<double> load;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        list.saveToFile(path, QStringLiteral("ZIPProjects"), keys);
        save.push_back(double(timer.nsecsElapsed()) / 1e6);

        ProjectList loaded;
        timer.restart();
        loaded.loadFromFile(path, QStringLiteral("ZIPProjects"), keys);
        load.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (loaded.count() != projects) {
            std::fprintf(stderr, "loaded %d of %d projects\n", loaded.count(), projects);
            std::exit(1);
        }
    }
    std::sort(save.begin(), save.end());
    std::sort(load.begin(), load.end());
    Times t;
    t.saveMs = save[rounds / 2];
    t.loadMs = load[rounds / 2];
    t.bytes = Platform::readWholeFile(path).size();
    return t;
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    ValueProtection keys(dir.filePath(QStringLiteral("key")));
    measure(dir.path(), 100, keys); // warm-up: key creation, allocator, page cache

    const int sizes[] = {500, 1000, 2000};
    Times results[3];
    std::printf("%10s %12s %12s %12s %12s\n", "projects", "file bytes", "save ms", "load ms",
                "total ms");
    for (int i = 0; i < 3; ++i) {
        results[i] = measure(dir.path(), sizes[i], keys);
        std::printf("%10d %12lld %12.1f %12.1f %12.1f\n", sizes[i], (long long)results[i].bytes,
                    results[i].saveMs, results[i].loadMs, results[i].saveMs + results[i].loadMs);
    }
    const double ratio =
        (results[2].saveMs + results[2].loadMs) / (results[0].saveMs + results[0].loadMs);
    std::printf("ratio 2000/500 (save+load): %.2f (save %.2f, load %.2f); linear is 4, limit 5\n",
                ratio, results[2].saveMs / results[0].saveMs,
                results[2].loadMs / results[0].loadMs);
    return ratio < 5.0 ? 0 : 2;
}
