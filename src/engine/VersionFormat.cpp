#include "engine/VersionFormat.h"

#include "engine/BuildErrors.h"
#include "platform/PeVersion.h"

namespace {

[[noreturn]] void badFormat(const QString& Format) {
    throw EVersionFormatError(
        QStringLiteral("Format \"%1\" invalid or incompatible with argument list.").arg(Format).toStdString());
}

} // namespace

QString FormatVersionNumbers(const QString& Format, const int (&Numbers)[4]) {
    QString out;
    int next = 0;
    const auto take = [&]() -> int {
        if (next >= 4)
            badFormat(Format);
        return Numbers[next++];
    };
    const auto readNumber = [&](qsizetype& i, int& value) -> bool {
        bool any = false;
        value = 0;
        while (i < Format.size() && Format[i].isDigit() && Format[i].unicode() < 0x80) {
            value = value * 10 + (Format[i].unicode() - u'0');
            if (value > 1'000'000)   // a width this large is a mistake, not a layout
                badFormat(Format);
            ++i;
            any = true;
        }
        return any;
    };
    for (qsizetype i = 0; i < Format.size();) {
        const QChar c = Format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < Format.size() && Format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Optional argument index "n:".
        qsizetype probe = i;
        int index = 0;
        if (readNumber(probe, index) && probe < Format.size() && Format[probe] == u':') {
            if (index > 3)
                badFormat(Format);
            next = index;
            i = probe + 1;
        }
        bool left = false;
        if (i < Format.size() && Format[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (i < Format.size() && Format[i] == u'*') {
            width = take();
            ++i;
        } else {
            readNumber(i, width);
        }
        int precision = -1;
        if (i < Format.size() && Format[i] == u'.') {
            ++i;
            if (i < Format.size() && Format[i] == u'*') {
                precision = take();
                ++i;
            } else {
                readNumber(i, precision);
            }
        }
        if (i >= Format.size())
            badFormat(Format);
        const char16_t type = Format[i].toLower().unicode();
        ++i;
        const int value = take();
        QString digits;
        bool negative = false;
        switch (type) {
        case u'd':
            negative = value < 0;
            digits = QString::number(negative ? -qint64(value) : qint64(value));
            break;
        case u'u':
            digits = QString::number(uint32_t(value));
            break;
        case u'x':
            digits = QString::number(uint32_t(value), 16).toUpper();
            break;
        default:
            badFormat(Format);
        }
        if (precision > 1'000'000 || width < 0)
            badFormat(Format);
        if (precision > digits.size())
            digits = QString(precision - digits.size(), u'0') + digits;
        if (negative)
            digits.prepend(u'-');
        if (width > digits.size()) {
            const QString pad(width - digits.size(), u' ');
            digits = left ? digits + pad : pad + digits;
        }
        out += digits;
    }
    return out;
}

QString ApplyVersionMarks(const QString& Text) {
    QString out;
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n;) {
        if (Text[i] != u'?' || i == n - 1) {
            out += Text[i++];
            continue;
        }
        if (i + 2 < n && Text[i + 1] == u'.' && Text[i + 2] == u'0') {
            i += 3;
        } else if (Text[i + 1] == u'0') {
            i += 2;
            if (i < n && Text[i] == u'.')
                ++i;
        } else {
            ++i;
        }
    }
    return out;
}

bool GetFileVersion(const QString& FileName, const QString& Format, QString& Version) {
    Version.clear();
    Platform::PeFileVersion v;
    if (!Platform::ReadPeFileVersion(FileName, v))
        return false;
    const int numbers[4] = {v.Major, v.Minor, v.Release, v.Build};
    Version = ApplyVersionMarks(FormatVersionNumbers(Format, numbers));
    return true;
}
