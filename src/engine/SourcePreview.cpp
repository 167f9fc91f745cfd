/*
 * Turns the walk's dry-run callbacks into totals: scanProjectPatterns reports each file it would
 * add or keeps out, and the callback counts it before passing it on to the caller.
 */
#include "engine/SourcePreview.h"

#include "engine/RunReporter.h"
#include "engine/SourceScan.h"
#include "engine/TagExpansion.h"
#include "store/Project.h"

namespace {

// The walk's lines are a build's log; a preview has none to write. Only its
// stop flag means something here.
class PreviewReporter : public RunReporter {
public:
    explicit PreviewReporter(const std::function<bool()>& stop) : m_stop(stop) {}
    void log(const QString&) override {}
    void statusMsg(const QString&) override {}
    // An empty stop function counts as "not stopped"; calling it unchecked would throw
    // std::bad_function_call.
    bool terminated() const override { return m_stop && m_stop(); }
    void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>>) override {}

private:
    // Held by reference, so the function must outlive the reporter; previewProject's own parameter
    // does.
    const std::function<bool()>& m_stop;
};

} // namespace

PreviewTotals previewProject(const Project& project, const QString& outDir,
                             const std::function<void(const PreviewFile&)>& onFile,
                             const std::function<bool()>& stop) {
    PreviewTotals totals;
    const QString outputFolder = getProjectOutputFolder(project, outDir);
    const QString zipTemplate = resolveArchiveNameTemplate(project, outputFolder);
    // No archive name: the build ends before its walk.
    if (zipTemplate.isEmpty())
        return totals;

    PreviewReporter reporter(stop);
    // One list serves all patterns, so an archive that an earlier pattern would write is kept out
    // of later ones too.
    BuildArchiveList zipFiles;
    ScanParams scan;
    scan.zipFiles = &zipFiles;
    scan.zipFileTemplate = zipTemplate;
    scan.reporter = &reporter;
    scan.dryRun = [&](const PreviewFile& file) {
        if (file.excluded) {
            ++totals.excluded;
        } else {
            ++totals.files;
            totals.bytes += file.size;
        }
        if (onFile)
            onFile(file);
    };
    scanProjectPatterns(project, scan);
    return totals;
}
