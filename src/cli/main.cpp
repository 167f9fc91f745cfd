// quarvex-cli: the projects of the Quarvex settings built from a terminal, a
// script or a service, without a display. The run is the desktop program's
// own engine on this program's main thread; the settings and the history are
// loaded and saved exactly as the desktop program does, so both can share
// one settings folder.

#include "cli/CliOptions.h"
#include "cli/StopSignals.h"
#include "engine/ExportLoop.h"
#include "engine/ProjectBuild.h"
#include "engine/WorkerRun.h"
#include "platform/Platform.h"
#include "store/SettingsData.h"
#include "store/SettingsLocation.h"
#include "store/ValueProtection.h"

#include "Version.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace {

constexpr char kProgram[] = "quarvex-cli";

void writeOut(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Log lines reach a terminal one by one. Into a pipe or a file they are
// written by the buffer and flushed ten times a second by a thread of their
// own (a system call per line cost a build of many small files a tenth of
// its time), and all of them before the program ends.
class LogOutput {
public:
    LogOutput() : m_terminal(::isatty(STDOUT_FILENO) == 1) {
        if (!m_terminal)
            m_flusher = std::jthread([this](std::stop_token stop) { flushEvery(stop); });
    }
    ~LogOutput() {
        if (m_flusher.joinable()) {
            m_flusher.request_stop();
            m_wake.notify_all();
            m_flusher.join();
        }
        std::fflush(stdout);
    }
    LogOutput(const LogOutput&) = delete;
    LogOutput& operator=(const LogOutput&) = delete;

    void line(const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        if (m_terminal)
            std::fflush(stdout);
        else
            m_pending = true;
    }

private:
    void flushEvery(const std::stop_token& stop) {
        std::unique_lock<std::mutex> lock(m_lock);
        while (!stop.stop_requested()) {
            m_wake.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
            // stdio locks the stream itself against the writing thread.
            if (m_pending.exchange(false))
                std::fflush(stdout);
        }
    }

    const bool m_terminal;
    std::atomic<bool> m_pending{false};
    std::mutex m_lock;
    std::condition_variable_any m_wake;
    std::jthread m_flusher;
};

void printError(const QString& message) {
    // After the log lines before it, wherever both streams go.
    std::fflush(stdout);
    writeOut(stderr, QString::fromLatin1(kProgram) + QStringLiteral(": ") + message + u'\n');
}

// Log lines on standard output as they come, error lines (a failed or
// missing project, a failed run's last line) on standard error only, so
// that a script or a service log can tell them apart. Each build's history entries
// are saved as soon as the build has made them, merged into the history file
// as it stands (another program may have added entries meanwhile), so that
// an export killed by a closed terminal or a reboot loses none of them.
class CliOwner : public RunOwner {
public:
    explicit CliOwner(SettingsData& data) : m_data(data) {}

    void logMsg(const QString& msg) override {
        QString text = msg;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_output.line(text + u'\n');
    }

    void logError(const QString& msg) override {
        QString text = msg;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        printError(text);
    }

    void addHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) override {
        try {
            update([&] {
                for (auto& e : entries)
                    m_data.history().addFile(std::move(e));
            });
        } catch (...) {
            // Reported, and the exit status will say so; the archives are
            // written, so the build itself did not fail.
        }
    }

    // SettingsData::update; a failed save is reported at once and makes the
    // run fail, while the change stays in memory for the final save.
    void update(const std::function<void()>& change) {
        try {
            m_data.update(change);
        } catch (...) {
            printError(exceptionShortForm(std::current_exception()));
            m_saveFailed = true;
            throw;
        }
    }

    bool saveFailed() const { return m_saveFailed; }

private:
    SettingsData& m_data;
    LogOutput m_output;
    bool m_saveFailed = false;
};

bool readInteger(const QString& text, int& value) {
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    if (!ok)
        printError(u'\'' + text + QStringLiteral("' is not a valid integer value."));
    return ok;
}

bool saveSettings(SettingsData& data) {
    try {
        data.saveSettings();
        return true;
    } catch (...) {
        printError(exceptionShortForm(std::current_exception()));
        return false;
    }
}

// Runs Thread on this thread, with the stop signals as its Stop button.
void execute(WorkerRun& thread, StopSignals& signals) {
    signals.setOnStop([&thread] { thread.requestStop(); });
    thread.execute();
    signals.setOnStop({});
}

// The exit status of a bad command line, -help or -version; nothing when
// the options ask for a build.
std::optional<int> answerWithoutBuilding(const CliOptions& options) {
    if (!options.error.isEmpty()) {
        printError(options.error + QStringLiteral("\nTry '") + QString::fromLatin1(kProgram) +
                   QStringLiteral(" -help'."));
        return 2;
    }
    if (options.action == CliOptions::Action::Help) {
        writeOut(stdout, cliUsage());
        return 0;
    }
    if (options.action == CliOptions::Action::Version) {
        writeOut(stdout, QString::fromLatin1(kProgram) + u' ' +
                             QString::fromLatin1(kProgramVersion) + u'\n');
        return 0;
    }
    return std::nullopt;
}

struct ExportSchedule {
    ExportPeriod period = ExportPeriod::ExportNow;
    int hour = 0;
    int minute = 0;
    int minutes = 0;
};

// The export's schedule as the settings give it; nothing, once the reason is
// printed, when a value cannot be used.
std::optional<ExportSchedule> readSchedule(const SettingsData& data) {
    ExportSchedule s;
    exportPeriodFromCaption(data.exportPeriod(), s.period);
    if (s.period == ExportPeriod::EveryDay &&
        (!readInteger(data.hTime(), s.hour) || !readInteger(data.mTime(), s.minute)))
        return std::nullopt;
    if (s.period == ExportPeriod::MinutesPeriod && !readInteger(data.minutes(), s.minutes))
        return std::nullopt;
    if (s.period == ExportPeriod::MinutesPeriod && s.minutes < kMinExportMinutes) {
        printError(QString::fromLatin1(kExportIntervalTooShort) +
                   QStringLiteral(" (Minutes=%1 in the settings)").arg(data.minutes()));
        return std::nullopt;
    }
    return s;
}

// Whether Project's output folder takes the run's output folder.
bool usesOutDir(const Project& project) {
    return project.outputFolder().contains(QStringLiteral("{OutDir}"), Qt::CaseInsensitive);
}

// False, once the reason is printed, when a project the run will build
// needs an output folder ({OutDir}) and there is none.
bool haveOutDirFor(const std::vector<const Project*>& projects, const QString& outDir) {
    if (!outDir.isEmpty() || std::none_of(projects.begin(), projects.end(),
                                          [](const Project* p) { return usesOutDir(*p); }))
        return true;
    printError(
        QStringLiteral("Please, enter Output Folder (OutDir in the settings, or -outdir DIR)."));
    return false;
}

// The projects of a -start list that exist (a missing name needs no folder:
// the run reports it).
std::vector<const Project*> namedProjects(const ProjectList& list, const QString& names) {
    std::vector<const Project*> r;
    for (const QString& name : names.split(u','))
        if (const Project* p = list.findProject(name))
            r.push_back(p);
    return r;
}

std::vector<const Project*> tickedProjects(const ProjectList& list) {
    std::vector<const Project*> r;
    for (int i = 0; i < list.visibleCount(); ++i)
        if (const Project* p = list.getVisibleProject(i); p->checked())
            r.push_back(p);
    return r;
}

// The exit status of a run that ended as Result says.
int exitStatus(const RunResult& result, const StopSignals& signals) {
    if (result.ok())
        return 0;
    // A build stopped by a signal: the shell's convention for a process
    // ended by one, so that a script can tell it from a failed build. A
    // schedule stopped while it waited ends as its last pass did.
    if (result.stopped && signals.received())
        return 128 + signals.signal();
    return 1;
}

int run(StopSignals& signals, const QStringList& arguments) {
    const CliOptions options = parseCliOptions(arguments);
    if (const auto status = answerWithoutBuilding(options))
        return *status;

    CommandLine commandLine = CommandLine::parse(arguments, Platform::executableFolder());
    commandLine.location.defaultFilesFolder =
        SettingsLocation::chooseDefaultFilesFolder(Platform::executableFolder());
    ValueProtection protection;
    SettingsData data(commandLine.location, protection);
    data.history().setDateFormat(ShortDateFormat::system());
    try {
        data.loadSettings(ReadMode::Strict);
    } catch (...) {
        // Nothing is built or saved after a failed read: saving would
        // replace the file with the part that could be read.
        printError(exceptionShortForm(std::current_exception()));
        return 1;
    }

    const QString outDir = options.hasOutDir ? options.outDir : data.outDir();
    CliOwner owner(data);
    // Version steps are saved the moment they are made (see TakeVersion).
    ProjectListSource source(data.projects(), {}, [&owner](const std::function<void()>& change) {
        owner.update(change);
    });
    RunResult result;

    if (options.action == CliOptions::Action::Start) {
        if (!haveOutDirFor(namedProjects(data.projects(), options.startNames), outDir))
            return 2;
        StartProjectRun thread(owner, source, options.startNames, outDir,
                               data.history().dateFormat());
        execute(thread, signals);
        result = thread.runResult();
    } else {
        if (data.projects().checkedVisibleCount() == 0) {
            printError(QStringLiteral("Please, check one or more projects."));
            return 2;
        }
        if (!haveOutDirFor(tickedProjects(data.projects()), outDir))
            return 2;
        const auto schedule = readSchedule(data);
        if (!schedule)
            return 2;
        // As the desktop program's button does before it starts a run.
        if (!saveSettings(data))
            return 1;
        ExportRun thread(owner, source, outDir, schedule->period, schedule->hour, schedule->minute,
                         schedule->minutes, data.history().dateFormat());
        execute(thread, signals);
        result = thread.runResult();
    }

    if (!saveSettings(data) || owner.saveFailed())
        return 1;
    return exitStatus(result, signals);
}

} // namespace

int main(int argc, char** argv) {
    // First of all, so that a stop signal never kills a run half-way.
    StopSignals signals;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    try {
        return run(signals, arguments);
    } catch (...) {
        printError(exceptionShortForm(std::current_exception()));
        return 1;
    }
}
