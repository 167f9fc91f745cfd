#pragma once
// What the tests of quarvex-cli share: a run's result and its output lines.

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace clitest {

struct CliResult {
    int ExitCode = -1;
    QStringList Out; // standard output, one entry per line
    QString Err;
};

inline QStringList Lines(const QByteArray& Bytes) {
    QString text = QString::fromUtf8(Bytes);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Waits for a started run and takes its exit status and output.
inline CliResult Finish(QProcess& P, int Deadline = 120000) {
    EXPECT_TRUE(P.waitForFinished(Deadline));
    CliResult r;
    r.ExitCode = P.exitStatus() == QProcess::NormalExit ? P.exitCode() : -1;
    r.Out = Lines(P.readAllStandardOutput());
    r.Err = QString::fromUtf8(P.readAllStandardError());
    return r;
}

// A temporary root with the settings folder, the source folder and the
// output folder's path (not made: a run makes it).
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        Root = m_dir.path();
        Settings = Root + QStringLiteral("/settings");
        Src = Root + QStringLiteral("/src");
        Out = Root + QStringLiteral("/out");
        QDir().mkpath(Settings);
        QDir().mkpath(Src);
    }

    QTemporaryDir m_dir;
    QString Root, Settings, Src, Out;
};

} // namespace clitest
