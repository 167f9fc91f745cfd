#pragma once
// What the tests of quarvex-cli share: a run's result and its output lines.

#include <QByteArray>
#include <QString>
#include <QStringList>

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

} // namespace clitest
