#pragma once
// Shared set-up of the fuzz targets: the state a reader expects from the
// program around it (a protection key of its own, made once per process; a
// fixed date format), and the split of one input into several texts.

#include "platform/Platform.h"
#include "store/ShortDateFormat.h"
#include "store/ValueProtection.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qxfuzz {

// The key of the readers that open protected passwords: in a folder under
// /tmp, so that they never touch the user's real key.
inline ValueProtection& keys() {
    static ValueProtection protection([] {
        const QString folder = QDir::tempPath() + QStringLiteral("/qxfuzz-key-%1").arg(::getpid());
        QDir().mkpath(folder);
        return folder;
    }());
    return protection;
}

// The history date format of the targets, the same on every machine.
inline ShortDateFormat fixedDates() {
    return ShortDateFormat(QStringLiteral("dd.MM.yyyy"));
}

// The input cut at NUL bytes into maxCount texts, the last one taking the rest
// with its NULs (UTF-8; bytes that are not UTF-8 become U+FFFD, as they do
// when a file name or a stored line is read).
inline QStringList splitTexts(const uint8_t* data, size_t size, int maxCount) {
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList out;
    qsizetype from = 0;
    while (out.size() + 1 < maxCount) {
        const qsizetype nul = all.indexOf('\0', from);
        if (nul < 0)
            break;
        out << QString::fromUtf8(all.mid(from, nul - from));
        from = nul + 1;
    }
    out << QString::fromUtf8(all.mid(from));
    while (out.size() < maxCount)
        out << QString();
    return out;
}

// A finding that is not a crash: libFuzzer keeps the input and stops.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "qxfuzz invariant broken: %s\n", what);
    std::abort();
}

} // namespace qxfuzz
