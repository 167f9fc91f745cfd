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
    int ExitCode = -1;
    QString Output; // standard output and error, merged
};

inline ToolRun RunTool(const QString& Program, const QStringList& Args, const QString& WorkDir = {},
                    const QByteArray& Input = {}) {
    ToolRun r;
    if (QStandardPaths::findExecutable(Program).isEmpty()) {
        ADD_FAILURE() << Program.toStdString()
                      << " is not installed (scripts/install-dependencies brings it)";
        return r;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!WorkDir.isEmpty())
        p.setWorkingDirectory(WorkDir);
    p.start(Program, Args);
    if (!Input.isEmpty())
        p.write(Input);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << Program.toStdString() << " did not finish";
        return r;
    }
    r.ExitCode = p.exitCode();
    r.Output = QString::fromLocal8Bit(p.readAll());
    return r;
}

} // namespace qxtest
