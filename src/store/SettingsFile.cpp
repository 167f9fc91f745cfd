#include "store/SettingsFile.h"

#include "platform/Platform.h"

#include <QStringDecoder>

namespace SettingsFile {

namespace {

QString decodeLine(QByteArrayView Bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(Bytes);
    if (decoder.hasError())
        return QString::fromLatin1(Bytes);
    return text;
}

} // namespace

QStringList DecodeLines(const QByteArray& Data) {
    QByteArrayView bytes(Data);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);

    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n')
            continue;
        lines << decodeLine(bytes.sliced(start, i - start));
        if (c == '\r' && i + 1 < size && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines << decodeLine(bytes.sliced(start));
    return lines;
}

QByteArray EncodeLines(const QStringList& Lines) {
    QByteArray out;
    qsizetype estimate = 3;
    for (const QString& line : Lines)
        estimate += line.size() + 2;
    out.reserve(estimate);
    out.append("\xEF\xBB\xBF");
    for (const QString& line : Lines) {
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

QStringList LoadLines(const QString& FileName) {
    return DecodeLines(Platform::ReadWholeFile(FileName));
}

void SaveLines(const QString& FileName, const QStringList& Lines) {
    Platform::WriteFileAtomic(FileName, EncodeLines(Lines));
}

} // namespace SettingsFile
