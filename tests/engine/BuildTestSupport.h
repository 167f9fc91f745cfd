#pragma once
// Helpers for the engine tests: a reporter that records what the engine
// says, and small real folder trees.

#include "archive/AesZipArchive.h"
#include "engine/RunReporter.h"
#include "store/History.h"
#include "store/Project.h"
#include "store/ShortDateFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <ostream>

// Readable failure messages for Qt strings (found by argument-dependent lookup).
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qxtest::build {

// The history date format of the engine tests: fixed, so that the dates the
// builds write read the same on every machine.
inline ShortDateFormat testDates() {
    return ShortDateFormat(QStringLiteral("dd.MM.yyyy"));
}

// Records log and status lines. With StopAfterZipLines set, it raises its
// stop flag once that many "ZIP: " lines have been logged, as the Stop
// button would during a scan.
class RecordingReporter : public RunReporter {
public:
    void log(const QString& msg) override {
        lines.append(msg);
        if (msg.startsWith(QStringLiteral("ZIP: ")) && stopAfterZipLines > 0 &&
            zipLines().size() >= stopAfterZipLines)
            m_stop = true;
    }
    void statusMsg(const QString& msg) override { status.append(msg); }
    bool terminated() const override { return m_stop; }
    void handOverHistory(std::vector<std::unique_ptr<HistoryEntry>> entries) override {
        for (auto& e : entries)
            history.push_back(std::move(e));
    }

    void requestStop() { m_stop = true; }
    QStringList zipLines() const {
        return lines.filter(QRegularExpression(QStringLiteral("^ZIP: ")));
    }
    QStringList linesStartingWith(const QString& prefix) const {
        QStringList r;
        for (const QString& l : lines)
            if (l.startsWith(prefix))
                r.append(l);
        return r;
    }

    QStringList lines;
    QStringList status;
    std::vector<std::unique_ptr<HistoryEntry>> history;
    int stopAfterZipLines = 0;

private:
    std::atomic<bool> m_stop{false};
};

// A project over Src into {OutDir}, named Name.zip, overwriting, without
// patterns yet.
inline std::unique_ptr<Project> outDirProject(const QString& name, const QString& src) {
    auto p = std::make_unique<Project>();
    p->setProjectName(name);
    p->setSourceFolder(src);
    p->setOutputFolder(QStringLiteral("{OutDir}"));
    p->setZipFileName(QStringLiteral("{ProjectName}.zip"));
    p->setOverwrite(true);
    return p;
}

// Writes a file (and its folders) below Root; Content defaults to the path.
inline QString makeFile(const QString& root, const QString& relative,
                        const QByteArray& content = {}) {
    const QString path = root + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(content.isNull() ? relative.toUtf8() : content);
    return path;
}

inline QStringList entryNames(const QString& zipPath) {
    AesZipArchive z;
    z.loadFromFile(zipPath);
    QStringList r;
    for (int i = 0; i < z.count(); ++i)
        r.append(QString::fromUtf8(z.getName(i)));
    return r;
}

inline QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

struct ProcessResult {
    int exitCode = -1;
    QByteArray output;
};

inline ProcessResult run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// A temporary folder with a source folder (src, made empty) and an output
// folder name (out) in it.
class SourceFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        m_src = m_root + QStringLiteral("/src");
        m_out = m_root + QStringLiteral("/out");
        QDir().mkpath(m_src);
    }

    QTemporaryDir m_dir;
    QString m_root, m_src, m_out;
};

} // namespace qxtest::build
