#include "store/SettingsFile.h"

#include "platform/Platform.h"

#include <QStringDecoder>

#include <optional>

namespace SettingsFile {

namespace {

QString decodeLine(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

// A file saved as UTF-16 by a Windows editor: with a byte-order mark, or
// without one when its first character is ASCII (a key always is), which
// puts a zero byte first (big-endian) or second (little-endian).
std::optional<QStringDecoder::Encoding> utf16Encoding(QByteArrayView bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    if (b0 == 0xFF && b1 == 0xFE)
        return QStringDecoder::Utf16LE;
    if (b0 == 0xFE && b1 == 0xFF)
        return QStringDecoder::Utf16BE;
    if (b0 != 0 && b0 < 0x80 && b1 == 0)
        return QStringDecoder::Utf16LE;
    if (b0 == 0 && b1 != 0 && b1 < 0x80)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

char16_t unit(QChar c) {
    return c.unicode();
}
char16_t unit(char c) {
    return char16_t(static_cast<unsigned char>(c));
}

// Calls Take with every line of Text (a QStringView or a QByteArrayView),
// without its break: a line ends at CR LF, a lone CR or a lone LF, and a
// break at the very end adds no empty line.
template <typename View, typename Take> void forEachLine(View text, Take take) {
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = unit(text[i]);
        if (c != u'\r' && c != u'\n')
            continue;
        take(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && unit(text[i + 1]) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        take(text.sliced(start));
}

} // namespace

QStringList splitLines(const QString& text) {
    QStringList lines;
    forEachLine(QStringView(text), [&](QStringView line) { lines << line.toString(); });
    return lines;
}

QStringList decodeLines(const QByteArray& data) {
    if (const auto encoding = utf16Encoding(data)) {
        QStringDecoder decoder(*encoding); // skips the byte-order mark
        QString text = decoder(data);
        if (!text.isEmpty() && text[0] == QChar::ByteOrderMark)
            text.remove(0, 1);
        return splitLines(text);
    }
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    QStringList lines;
    forEachLine(bytes, [&](QByteArrayView line) { lines << decodeLine(line); });
    return lines;
}

QByteArray encodeLines(const QStringList& lines) {
    QByteArray out;
    qsizetype estimate = 3;
    for (const QString& line : lines)
        estimate += line.size() + 2;
    out.reserve(estimate);
    out.append("\xEF\xBB\xBF");
    for (const QString& line : lines) {
        if (line.contains(u'\r') || line.contains(u'\n')) {
            QString flat = line;
            flat.replace(u'\r', u' ').replace(u'\n', u' ');
            out.append(flat.toUtf8());
        } else {
            out.append(line.toUtf8());
        }
        out.append("\r\n");
    }
    return out;
}

QStringList loadLines(const QString& fileName) {
    return decodeLines(Platform::readWholeFile(fileName));
}

void saveLines(const QString& fileName, const QStringList& lines) {
    Platform::writeFileAtomic(fileName, encodeLines(lines));
}

} // namespace SettingsFile
