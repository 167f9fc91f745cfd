#include "store/RecordCheck.h"

#include "store/StringList.h"

#include <QHash>

namespace {

// The lines whose names number records of one list: "ZIPPROJECTS" for
// "ZIPProjects[3].Version", "ZIPPROJECTS[3].SOURCEFILES" for
// "ZIPProjects[3].SourceFiles[2]" (names compare without regard to case).
struct Family {
    int MaxIndex = 0;
    int MaxLine = -1; // the line that holds MaxIndex
    int BadLine = -1; // the first line whose number the reader never asks for
};

// A record number as the reader writes and looks it up: decimal digits, no
// sign, no leading zero, from 1. -1 otherwise.
int recordNumber(QStringView Digits) {
    if (Digits.isEmpty() || Digits.size() > 9 || Digits[0] == u'0')
        return -1;
    int n = 0;
    for (const QChar c : Digits) {
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

QHash<QString, Family> scanFamilies(StringList& lst) {
    QHash<QString, Family> families;
    for (int line = 0; line < lst.Count(); ++line) {
        const QString name = lst.Names(line);
        for (qsizetype open = name.indexOf(u'['); open >= 0; open = name.indexOf(u'[', open + 1)) {
            const qsizetype close = name.indexOf(u']', open + 1);
            if (close < 0)
                break;
            Family& f = families[name.left(open).toUpper()];
            const int n = recordNumber(QStringView(name).sliced(open + 1, close - open - 1));
            if (n < 0) {
                if (f.BadLine < 0)
                    f.BadLine = line;
            } else if (n > f.MaxIndex) {
                f.MaxIndex = n;
                f.MaxLine = line;
            }
        }
    }
    return families;
}

QString lineText(StringList& lst, int Line) {
    return QStringLiteral("line %1 (\"%2\")").arg(Line + 1).arg(lst[Line]);
}

// Checks the records of the families Members (upper-cased names) against
// the count CountKey. Empty when the reader takes every one of them.
QString checkCount(StringList& lst, const QHash<QString, Family>& Families, const QString& CountKey,
                   const QStringList& Members) {
    Family all;
    for (const QString& m : Members) {
        const auto it = Families.constFind(m);
        if (it == Families.cend())
            continue;
        if (it->BadLine >= 0 && (all.BadLine < 0 || it->BadLine < all.BadLine))
            all.BadLine = it->BadLine;
        if (it->MaxIndex > all.MaxIndex) {
            all.MaxIndex = it->MaxIndex;
            all.MaxLine = it->MaxLine;
        }
    }
    if (all.BadLine >= 0)
        return lineText(lst, all.BadLine) +
               QStringLiteral(": a record number the program never reads");
    if (all.MaxIndex == 0)
        return QString(); // no records: any count reads as none
    const int countLine = lst.IndexOfName(CountKey);
    if (countLine < 0)
        return lineText(lst, all.MaxLine) +
               QStringLiteral(": a record, but the file has no count line %1").arg(CountKey);
    // The count as the reader reads it ("02" and "+2" are 2 to it too).
    bool ok = false;
    const int count = lst.GetValue(CountKey).toInt(&ok);
    if (!ok || count < 0)
        return lineText(lst, countLine) + QStringLiteral(": not a record count");
    if (all.MaxIndex > count)
        return lineText(lst, all.MaxLine) +
               QStringLiteral(": a record beyond the count %1=%2").arg(CountKey).arg(count);
    return QString();
}

const QStringList kPatternLists = {
    QStringLiteral("SOURCEFILES"), QStringLiteral("SOURCESUBFOLDERS"),
    QStringLiteral("SOURCEJUNKPATH"), QStringLiteral("SOURCERENAMES"),
    QStringLiteral("SOURCEEXCLUDES")};

// The first line of a file that has text but no key of the program's, or -1.
int foreignFile(StringList& lst, StoredFile File) {
    static const QStringList settingsKeys = {
        QStringLiteral("GROUPFILTER"), QStringLiteral("OUTDIR"), QStringLiteral("EXPORTPERIOD"),
        QStringLiteral("HTIME"),       QStringLiteral("MTIME"),  QStringLiteral("MINUTES")};
    const QString recordPrefix =
        File == StoredFile::Settings ? QStringLiteral("ZIPPROJECTS") : QStringLiteral("ZIPLIST");
    int first = -1;
    for (int line = 0; line < lst.Count(); ++line) {
        if (lst[line].trimmed().isEmpty())
            continue;
        if (first < 0)
            first = line;
        const QString name = lst.Names(line).toUpper();
        if (name.startsWith(recordPrefix) ||
            (File == StoredFile::Settings && settingsKeys.contains(name)))
            return -1;
    }
    return first;
}

} // namespace

QString FindUnreadRecords(StringList& lst, StoredFile File) {
    if (const int line = foreignFile(lst, File); line >= 0)
        return lineText(lst, line) +
               QStringLiteral(": none of the file's lines is a key of this program");
    const QHash<QString, Family> families = scanFamilies(lst);
    if (File == StoredFile::History)
        return checkCount(lst, families, QStringLiteral("ZIPListN"), {QStringLiteral("ZIPLIST")});

    QString problem =
        checkCount(lst, families, QStringLiteral("ZIPProjectsN"), {QStringLiteral("ZIPPROJECTS")});
    if (!problem.isEmpty())
        return problem;
    const int projects = families.value(QStringLiteral("ZIPPROJECTS")).MaxIndex;
    for (int i = 1; i <= projects; ++i) {
        const QString prefix = QStringLiteral("ZIPPROJECTS[%1].").arg(i);
        QStringList members;
        for (const QString& list : kPatternLists)
            members << prefix + list;
        // A record without a name is dropped whole, patterns and all, as
        // the reader has always done; only the patterns of a project count.
        if (lst.GetValue(QStringLiteral("ZIPProjects[%1].ProjectName").arg(i)).isEmpty())
            continue;
        problem = checkCount(lst, families, QStringLiteral("ZIPProjects[%1].SourceFilesN").arg(i),
                             members);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}
