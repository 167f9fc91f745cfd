#pragma once
// Small helpers shared by the archive tests: hex conversion and running
// Python as an independent computation.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace ArchiveTest {

inline std::string Hex(const unsigned char* Data, std::size_t Length) {
    return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Length)).toHex().toStdString();
}

inline QByteArray Unhex(const char* Text) { return QByteArray::fromHex(QByteArray(Text)); }

// Runs "python3 -c Script Args..." and returns its trimmed standard output;
// a failure is recorded as a test failure and gives an empty string.
inline std::string RunPython(const char* Script, const QStringList& Args) {
    QProcess p;
    p.start("python3", QStringList{"-c", QString::fromUtf8(Script)} + Args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput().trimmed().toStdString();
}

} // namespace ArchiveTest
