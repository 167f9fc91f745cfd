/*
 * Expands a format over exactly four integers and then resolves the "?" marks in the expanded
 * text, in that order, so a mark is judged by the digits that really came out. getFileVersion ties
 * the two steps to the version resource of a file. Formatting walks the string once with a cursor
 * and a separate argument counter; whatever does not fit is thrown as EVersionFormatError, whereas
 * a file without a version resource is reported by a false return.
 */
#include "engine/VersionFormat.h"

#include "engine/BuildErrors.h"
#include "engine/PeVersion.h"

namespace {

[[noreturn]] void badFormat(const QString& format) {
    throw EVersionFormatError(
        QStringLiteral("Format \"%1\" invalid or incompatible with argument list.")
            .arg(format)
            .toStdString());
}

} // namespace

QString formatVersionNumbers(const QString& format, const int (&numbers)[4]) {
    QString out;
    int next = 0;
    // Hands out the arguments in turn for values and for "*" alike, so "%*d" uses up two of the
    // four.
    const auto take = [&]() -> int {
        if (next >= 4)
            badFormat(format);
        return numbers[next++];
    };
    // Reads ASCII digits only and moves the index past them. The limit is tested after each digit,
    // so value stays small enough that the next multiplication by ten cannot overflow an int. With
    // no digits, value becomes 0 and the result is false.
    const auto readNumber = [&](qsizetype& i, int& value) -> bool {
        bool any = false;
        value = 0;
        while (i < format.size() && format[i].isDigit() && format[i].unicode() < 0x80) {
            value = value * 10 + (format[i].unicode() - u'0');
            if (value > 1'000'000) // a width this large is a mistake, not a layout
                badFormat(format);
            ++i;
            any = true;
        }
        return any;
    };
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i < format.size() && format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Optional argument index "n:".
        qsizetype probe = i;
        int index = 0;
        // The digits are read through probe because they may turn out to be a width: without a ":"
        // i stays put and they are read again below. In "%2:d" the next argument becomes number 2,
        // and later placeholders go on from 3.
        if (readNumber(probe, index) && probe < format.size() && format[probe] == u':') {
            if (index > 3)
                badFormat(format);
            next = index;
            i = probe + 1;
        }
        bool left = false;
        if (i < format.size() && format[i] == u'-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (i < format.size() && format[i] == u'*') {
            width = take();
            ++i;
        } else {
            readNumber(i, width);
        }
        int precision = -1;
        if (i < format.size() && format[i] == u'.') {
            ++i;
            if (i < format.size() && format[i] == u'*') {
                precision = take();
                ++i;
            } else {
                // A "." without digits gives precision 0, which adds no zeros, just as the initial
                // -1 does.
                readNumber(i, precision);
            }
        }
        if (i >= format.size())
            badFormat(format);
        const char16_t type = format[i].toLower().unicode();
        ++i;
        const int value = take();
        QString digits;
        bool negative = false;
        switch (type) {
        case u'd':
            negative = value < 0;
            // Widened to 64 bits before the sign is changed, since the smallest 32-bit integer has
            // no positive counterpart in 32 bits.
            digits = QString::number(negative ? -qint64(value) : qint64(value));
            break;
        case u'u':
            digits = QString::number(uint32_t(value));
            break;
        case u'x':
            digits = QString::number(uint32_t(value), 16).toUpper();
            break;
        default:
            badFormat(format);
        }
        if (precision > 1'000'000 || width < 0)
            badFormat(format);
        if (precision > digits.size())
            digits = QString(precision - digits.size(), u'0') + digits;
        // The sign goes on after the zeros and before the blanks: -5 through "%6.3d" becomes
        // "005", "-005", then "  -005".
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

QString applyVersionMarks(const QString& text) {
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // A "?" in last place is copied like any other character, which also guarantees that
        // text[i + 1] exists below.
        if (text[i] != u'?' || i == n - 1) {
            out += text[i++];
            continue;
        }
        // Skipped characters are not looked at again, so marks can chain: "1.2?.0?.0" becomes
        // "1.2", while "1.?0.5" takes the other branch and becomes "1.5".
        if (i + 2 < n && text[i + 1] == u'.' && text[i + 2] == u'0') {
            i += 3;
        } else if (text[i + 1] == u'0') {
            i += 2;
            if (i < n && text[i] == u'.')
                ++i;
        } else {
            ++i;
        }
    }
    return out;
}

bool getFileVersion(const QString& fileName, const QString& format, QString& version) {
    // Cleared first, so the caller's old text does not survive a failed read or a format that
    // throws.
    version.clear();
    PeFileVersion v;
    if (!readPeFileVersion(fileName, v))
        return false;
    const int numbers[4] = {v.major, v.minor, v.release, v.build};
    version = applyVersionMarks(formatVersionNumbers(format, numbers));
    return true;
}
