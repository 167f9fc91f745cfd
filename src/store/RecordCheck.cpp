#include "store/RecordCheck.h"

#include "store/NameValueList.h"

#include <QHash>

namespace {

// The lines whose names number records of one list: "ZIPPROJECTS" for
// "ZIPProjects[3].version", "ZIPPROJECTS[3].SOURCEFILES" for
// "ZIPProjects[3].sourceFiles[2]" (names compare without regard to case).
struct Family {
    int maxIndex = 0;
    int maxLine = -1; // the line that holds MaxIndex
    int badLine = -1; // the first line whose number the reader never asks for
};

// A record number as the reader writes and looks it up: decimal digits, no
// sign, no leading zero, from 1. -1 otherwise.
int recordNumber(QStringView digits) {
    if (digits.isEmpty() || digits.size() > 9 || digits[0] == u'0')
        return -1;
    int n = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

QHash<QString, Family> scanFamilies(NameValueList& lst) {
    QHash<QString, Family> families;
    for (int line = 0; line < lst.count(); ++line) {
        const QString name = lst.nameAt(line);
        for (qsizetype open = name.indexOf(u'['); open >= 0; open = name.indexOf(u'[', open + 1)) {
            const qsizetype close = name.indexOf(u']', open + 1);
            if (close < 0)
                break;
            Family& f = families[name.left(open).toUpper()];
            const int n = recordNumber(QStringView(name).sliced(open + 1, close - open - 1));
            if (n < 0) {
                if (f.badLine < 0)
                    f.badLine = line;
            } else if (n > f.maxIndex) {
                f.maxIndex = n;
                f.maxLine = line;
            }
        }
    }
    return families;
}

QString lineText(NameValueList& lst, int line) {
    return QStringLiteral("line %1 (\"%2\")").arg(line + 1).arg(lst[line]);
}

// Checks the records of the families Members (upper-cased names) against
// the count CountKey. Empty when the reader takes every one of them.
QString checkCount(NameValueList& lst, const QHash<QString, Family>& families,
                   const QString& countKey, const QStringList& members) {
    Family all;
    for (const QString& m : members) {
        const auto it = families.constFind(m);
        if (it == families.cend())
            continue;
        if (it->badLine >= 0 && (all.badLine < 0 || it->badLine < all.badLine))
            all.badLine = it->badLine;
        if (it->maxIndex > all.maxIndex) {
            all.maxIndex = it->maxIndex;
            all.maxLine = it->maxLine;
        }
    }
    if (all.badLine >= 0)
        return lineText(lst, all.badLine) +
               QStringLiteral(": a record number the program never reads");
    if (all.maxIndex == 0)
        return QString(); // no records: any count reads as none
    const int countLine = lst.indexOfName(countKey);
    if (countLine < 0)
        return lineText(lst, all.maxLine) +
               QStringLiteral(": a record, but the file has no count line %1").arg(countKey);
    // The count as the reader reads it ("02" and "+2" are 2 to it too).
    bool ok = false;
    const int count = lst.getValue(countKey).toInt(&ok);
    if (!ok || count < 0)
        return lineText(lst, countLine) + QStringLiteral(": not a record count");
    if (all.maxIndex > count)
        return lineText(lst, all.maxLine) +
               QStringLiteral(": a record beyond the count %1=%2").arg(countKey).arg(count);
    return QString();
}

const QStringList kPatternLists = {
    QStringLiteral("SOURCEFILES"), QStringLiteral("SOURCESUBFOLDERS"),
    QStringLiteral("SOURCEJUNKPATH"), QStringLiteral("SOURCERENAMES"),
    QStringLiteral("SOURCEEXCLUDES")};

// The first line of a file that has text but no key of the program's, or -1.
int foreignFile(NameValueList& lst, StoredFile file) {
    static const QStringList settingsKeys = {
        QStringLiteral("GROUPFILTER"), QStringLiteral("OUTDIR"), QStringLiteral("EXPORTPERIOD"),
        QStringLiteral("HTIME"),       QStringLiteral("MTIME"),  QStringLiteral("MINUTES")};
    const QString recordPrefix =
        file == StoredFile::Settings ? QStringLiteral("ZIPPROJECTS") : QStringLiteral("ZIPLIST");
    int first = -1;
    for (int line = 0; line < lst.count(); ++line) {
        if (lst[line].trimmed().isEmpty())
            continue;
        if (first < 0)
            first = line;
        const QString name = lst.nameAt(line).toUpper();
        if (name.startsWith(recordPrefix) ||
            (file == StoredFile::Settings && settingsKeys.contains(name)))
            return -1;
    }
    return first;
}

} // namespace

QString findUnreadRecords(NameValueList& lst, StoredFile file) {
    if (const int line = foreignFile(lst, file); line >= 0)
        return lineText(lst, line) +
               QStringLiteral(": none of the file's lines is a key of this program");
    const QHash<QString, Family> families = scanFamilies(lst);
    if (file == StoredFile::History)
        return checkCount(lst, families, QStringLiteral("ZIPListN"), {QStringLiteral("ZIPLIST")});

    QString problem =
        checkCount(lst, families, QStringLiteral("ZIPProjectsN"), {QStringLiteral("ZIPPROJECTS")});
    if (!problem.isEmpty())
        return problem;
    const int projects = families.value(QStringLiteral("ZIPPROJECTS")).maxIndex;
    for (int i = 1; i <= projects; ++i) {
        const QString prefix = QStringLiteral("ZIPPROJECTS[%1].").arg(i);
        QStringList members;
        for (const QString& list : kPatternLists)
            members << prefix + list;
        // A record without a name is dropped whole, patterns and all, as
        // the reader has always done; only the patterns of a project count.
        if (lst.getValue(QStringLiteral("ZIPProjects[%1].ProjectName").arg(i)).isEmpty())
            continue;
        problem = checkCount(lst, families, QStringLiteral("ZIPProjects[%1].SourceFilesN").arg(i),
                             members);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}
