// quarvex-cli: the projects of the Quarvex settings built from a terminal, a
// script or a service, without a display. The run is the desktop program's
// own engine on this program's main thread; the settings and the history are
// loaded and saved exactly as the desktop program does, so both can share
// one settings folder.

#include "engine/ExportLoop.h"
#include "engine/ProjectBuild.h"
#include "engine/WorkerRun.h"
#include "cli/CliOptions.h"
#include "cli/StopSignals.h"
#include "platform/Platform.h"
#include "store/SettingsData.h"
#include "store/SettingsLocation.h"

#include <QDir>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

constexpr char kProgram[] = "quarvex-cli";
constexpr char kVersion[] = "1.34";

void writeOut(std::FILE* Stream, const QString& Text) {
    const QByteArray bytes = Text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), Stream);
    std::fflush(Stream);
}

void printError(const QString& Message) {
    writeOut(stderr, QString::fromLatin1(kProgram) + QStringLiteral(": ") + Message + u'\n');
}

// Log lines on standard output as they come. Each build's history entries
// are saved as soon as the build has made them, merged into the history file
// as it stands (another program may have added entries meanwhile), so that
// an export killed by a closed terminal or a reboot loses none of them.
class TCliOwner : public TRunOwner {
public:
    explicit TCliOwner(SettingsData& Data) : m_data(Data) {}

    void LogMsg(const QString& Msg) override {
        QString text = Msg;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        writeOut(stdout, text + u'\n');
    }

    void AddHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) override {
        try {
            Update([&] {
                for (auto& e : Entries)
                    m_data.History().AddFile(std::move(e));
            });
        } catch (...) {
            // Reported, and the exit status will say so; the archives are
            // written, so the build itself did not fail.
        }
    }

    // SettingsData::Update; a failed save is reported at once and makes the
    // run fail, while the change stays in memory for the final save.
    void Update(const std::function<void()>& Change) {
        try {
            m_data.Update(Change);
        } catch (...) {
            printError(ExceptionShortForm(std::current_exception()));
            m_saveFailed = true;
            throw;
        }
    }

    bool SaveFailed() const { return m_saveFailed; }

private:
    SettingsData& m_data;
    bool m_saveFailed = false;
};

// The default files (qx.ini, ziplist.txt) that a first run copies into a new
// user folder: beside the program in a build tree, in ../share/quarvex once
// installed.
void chooseDefaultFilesFolder() {
    const QString exe = Platform::ExecutableFolder();
    for (const QString& name : QString::fromLatin1(kDefaultFiles).split(u';')) {
        if (Platform::FileExists(exe + u'/' + name))
            return;
    }
    const QString shared = QDir::cleanPath(exe + QStringLiteral("/../share/quarvex"));
    if (Platform::FolderExists(shared))
        AppFolder::SetDefaultFilesFolder(shared);
}

bool readInteger(const QString& Text, int& Value) {
    bool ok = false;
    Value = Text.trimmed().toInt(&ok);
    if (!ok)
        printError(u'\'' + Text + QStringLiteral("' is not a valid integer value."));
    return ok;
}

bool saveSettings(SettingsData& Data) {
    try {
        Data.SaveSettings();
        return true;
    } catch (...) {
        printError(ExceptionShortForm(std::current_exception()));
        return false;
    }
}

// Runs Thread on this thread, with the stop signals as its Stop button.
void execute(TQXThread& Thread, TStopSignals& Signals) {
    Signals.SetOnStop([&Thread] { Thread.RequestStop(); });
    Thread.Execute();
    Signals.SetOnStop({});
}

int run(TStopSignals& Signals, const QStringList& Arguments) {
    const TCliOptions options = ParseCliOptions(Arguments);
    if (!options.Error.isEmpty()) {
        printError(options.Error + QStringLiteral("\nTry '") + QString::fromLatin1(kProgram) +
                   QStringLiteral(" -help'."));
        return 2;
    }
    if (options.Action == TCliOptions::TAction::Help) {
        writeOut(stdout, CliUsage());
        return 0;
    }
    if (options.Action == TCliOptions::TAction::Version) {
        writeOut(stdout,
                 QString::fromLatin1(kProgram) + u' ' + QString::fromLatin1(kVersion) + u'\n');
        return 0;
    }

    chooseDefaultFilesFolder();
    SettingsData data;
    try {
        data.LoadSettings(ReadMode::Strict);
    } catch (...) {
        // Nothing is built or saved after a failed read: saving would
        // replace the file with the part that could be read.
        printError(ExceptionShortForm(std::current_exception()));
        return 1;
    }

    const QString outDir = options.HasOutDir ? options.OutDir : data.OutDir();
    TCliOwner owner(data);
    // Version steps are saved the moment they are made (see TakeVersion).
    TProjectListSource source(data.Projects(), {}, [&owner](const std::function<void()>& Change) {
        owner.Update(Change);
    });
    bool ok = false;

    if (options.Action == TCliOptions::TAction::Start) {
        if (outDir.isEmpty()) {
            printError(QStringLiteral(
                "Please, enter Output Folder (OutDir in the settings, or -outdir DIR)."));
            return 2;
        }
        TStartProjectThread thread(owner, source, options.StartNames, outDir);
        execute(thread, Signals);
        ok = thread.StartProjectResult();
    } else {
        if (data.Projects().CheckedVisibleCount() == 0) {
            printError(QStringLiteral("Please, check one or more projects."));
            return 2;
        }
        if (outDir.isEmpty()) {
            printError(QStringLiteral(
                "Please, enter Output Folder (OutDir in the settings, or -outdir DIR)."));
            return 2;
        }
        TExportPeriod period = epExportNow;
        ExportPeriodFromCaption(data.ExportPeriod(), period);
        int hour = 0;
        int minute = 0;
        int minutes = 0;
        if (period == epEveryDay &&
            (!readInteger(data.HTime(), hour) || !readInteger(data.MTime(), minute)))
            return 2;
        if (period == epMinutesPeriod && !readInteger(data.Minutes(), minutes))
            return 2;
        if (period == epMinutesPeriod && minutes < kMinExportMinutes) {
            printError(QString::fromLatin1(kExportIntervalTooShort) +
                       QStringLiteral(" (Minutes=%1 in the settings)").arg(data.Minutes()));
            return 2;
        }
        // As the desktop program's button does before it starts a run.
        if (!saveSettings(data))
            return 1;
        TCreateZIPFilesThread thread(owner, source, outDir, period, hour, minute, minutes);
        execute(thread, Signals);
        ok = thread.Result();
    }

    if (!saveSettings(data) || owner.SaveFailed())
        return 1;
    if (ok)
        return 0;
    // A build stopped by a signal: the shell's convention for a process
    // ended by one, so that a script can tell it from a failed build.
    return Signals.Received() ? 128 + Signals.Signal() : 1;
}

} // namespace

int main(int argc, char** argv) {
    // First of all, so that a stop signal never kills a run half-way.
    TStopSignals signals;
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    try {
        return run(signals, arguments);
    } catch (...) {
        printError(ExceptionShortForm(std::current_exception()));
        return 1;
    }
}
