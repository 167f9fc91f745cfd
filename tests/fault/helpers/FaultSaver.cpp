// Saves one project's archive again and again through the real build, so
// that a test can kill it (SIGKILL) at any moment of a save. Prints "built"
// after every complete build.
//
//   qx_fault_saver SOURCE_FOLDER ARCHIVE_PATH OVERWRITE(0|1) [once-delete]
//
// With "once-delete" it builds once with DeleteAddedFiles and ends (the
// tests watch its system calls).

#include "engine/ProjectBuild.h"
#include "engine/RunReporter.h"
#include "store/History.h"

#include <cstdio>
#include <cstdlib>

namespace {

class QuietReporter : public RunReporter {
public:
    void log(const QString&) override {}
    void statusMsg(const QString&) override {}
    bool terminated() const override { return false; }
    void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>>) override {}
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: qx_fault_saver SOURCE_FOLDER ARCHIVE_PATH OVERWRITE [once-delete]\n");
        return 2;
    }
    Project project;
    project.setProjectName(QStringLiteral("Kill"));
    project.setSourceFolder(QString::fromLocal8Bit(argv[1]));
    project.patterns().push_back({.files = QStringLiteral("*"), .subFolders = true});
    project.setZipFileName(QString::fromLocal8Bit(argv[2]));
    project.setOverwrite(std::atoi(argv[3]) != 0);
    QuietReporter reporter;
    const ShortDateFormat dateFormat = ShortDateFormat::system();
    if (argc == 5) {
        project.setDeleteAddedFiles(true);
        buildProject(project, QString(), reporter, dateFormat);
        return 0;
    }
    for (;;) {
        buildProject(project, QString(), reporter, dateFormat);
        std::printf("built\n");
        std::fflush(stdout);
    }
}
