#pragma once
// Running a real third-party program (7-Zip, bsdtar, unzip, Python) from a
// test: a missing tool or one that hangs fails the test rather than skipping it.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qxtest {

struct ToolRun {
    int exitCode = -1;
    QString output; // standard output and error, merged
};

inline ToolRun runTool(const QString& program, const QStringList& args, const QString& workDir = {},
                       const QByteArray& input = {}) {
    ToolRun r;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        ADD_FAILURE() << program.toStdString()
                      << " is not installed (scripts/install-dependencies brings it)";
        return r;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return r;
    }
    r.exitCode = p.exitCode();
    r.output = QString::fromLocal8Bit(p.readAll());
    return r;
}

} // namespace qxtest
