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

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace qxtest::cli {

struct CliResult {
    int exitCode = -1;
    QStringList out; // standard output, one entry per line
    QString err;
};

inline QStringList lines(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

// Waits for a started run and takes its exit status and output.
inline CliResult finish(QProcess& p, int deadline = 120000) {
    EXPECT_TRUE(p.waitForFinished(deadline));
    CliResult r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = lines(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// A temporary root with the settings folder, the source folder and the
// output folder's path (not made: a run makes it).
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_root = m_dir.path();
        m_settings = m_root + QStringLiteral("/settings");
        m_src = m_root + QStringLiteral("/src");
        m_out = m_root + QStringLiteral("/out");
        QDir().mkpath(m_settings);
        QDir().mkpath(m_src);
    }

    QTemporaryDir m_dir;
    QString m_root, m_settings, m_src, m_out;
};

} // namespace qxtest::cli
