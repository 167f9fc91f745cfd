#pragma once
// Helpers for the engine tests: a reporter that records what the engine
// says, and small real folder trees.

#include "archive/AesZipArchive.h"
#include "engine/RunReporter.h"
#include "store/History.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <ostream>

// Readable failure messages for Qt strings (found by argument-dependent lookup).
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace buildtest {

// Records log and status lines. With StopAfterZipLines set, it raises its
// stop flag once that many "ZIP: " lines have been logged, as the Stop
// button would during a scan.
class TRecordingReporter : public TRunReporter {
public:
    void Log(const QString& Msg) override {
        Lines.append(Msg);
        if (Msg.startsWith(QStringLiteral("ZIP: ")) && StopAfterZipLines > 0 &&
            ZipLines().size() >= StopAfterZipLines)
            m_stop = true;
    }
    void StatusMsg(const QString& Msg) override { Status.append(Msg); }
    bool Terminated() const override { return m_stop; }
    void HandOverHistory(std::vector<std::unique_ptr<HistoryEntry>> Entries) override {
        for (auto& e : Entries)
            History.push_back(std::move(e));
    }

    void RequestStop() { m_stop = true; }
    QStringList ZipLines() const { return Lines.filter(QRegularExpression(QStringLiteral("^ZIP: "))); }
    QStringList LinesStartingWith(const QString& Prefix) const {
        QStringList r;
        for (const QString& l : Lines)
            if (l.startsWith(Prefix))
                r.append(l);
        return r;
    }

    QStringList Lines;
    QStringList Status;
    std::vector<std::unique_ptr<HistoryEntry>> History;
    int StopAfterZipLines = 0;

private:
    std::atomic<bool> m_stop{false};
};

// Writes a file (and its folders) below Root; Content defaults to the path.
inline QString MakeFile(const QString& Root, const QString& Relative, const QByteArray& Content = {}) {
    const QString path = Root + u'/' + Relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(Content.isNull() ? Relative.toUtf8() : Content);
    return path;
}

inline QStringList EntryNames(const QString& ZipPath) {
    TZipFileEx z;
    z.LoadFromFile(ZipPath);
    QStringList r;
    for (int i = 0; i < z.Count(); ++i)
        r.append(QString::fromUtf8(z.GetName(i)));
    return r;
}

inline QStringList Sorted(QStringList L) {
    L.sort();
    return L;
}

struct ProcessResult {
    int ExitCode = -1;
    QByteArray Output;
};

inline ProcessResult Run(const QString& Program, const QStringList& Args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    if (!p.waitForStarted(10000))
        return {};
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

} // namespace buildtest
