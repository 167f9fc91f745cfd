// The settings and history readers on arbitrary file bytes: line decoding,
// the name/value list (its index checked against a plain search, also after
// edits that shift the line numbers), the project records, the history
// records and the window keys. Whatever loads must save and load again to
// the same lines: a reader that drops or alters a value would lose it at the
// next save.

#include "FuzzSupport.h"

#include "platform/Platform.h"
#include "store/History.h"
#include "store/NameValueList.h"
#include "store/SettingsData.h"
#include "store/SettingsFile.h"

#include <vector>

namespace {

// The list must answer the last line holding the key (or name), as a plain
// search from the end does over the upper-cased lines.
void checkIndexes(NameValueList& L) {
    std::vector<QString> keys, names;
    for (int i = 0; i < L.count(); ++i) {
        keys.push_back(Platform::upperCase(L[i]));
        const qsizetype pos = L[i].indexOf(u'=');
        names.push_back(pos >= 0 ? Platform::upperCase(L[i].left(pos)) : QString());
    }
    const auto last = [](const std::vector<QString>& In, const QString& key) {
        for (int i = int(In.size()) - 1; i >= 0; --i)
            if (In[std::size_t(i)] == key)
                return i;
        return -1;
    };
    const int n = std::min(L.count(), 24);
    for (int i = 0; i < n; ++i) {
        if (L.indexOf(L[i]) != last(keys, keys[std::size_t(i)]))
            qxfuzz::fail("IndexOf disagrees with a plain search");
        const QString name = L.nameAt(i);
        if (!name.isEmpty() && L.indexOfName(name) != last(names, Platform::upperCase(name)))
            qxfuzz::fail("IndexOfName disagrees with a plain search");
    }
}

// Saved lines without the protected passwords: each save protects them
// afresh under a new nonce.
QStringList comparable(const NameValueList& L) {
    QStringList out;
    for (int i = 0; i < L.count(); ++i)
        if (!L.nameAt(i).endsWith(QLatin1String("ZIPPassword"), Qt::CaseInsensitive))
            out << L[i];
    return out;
}

QStringList saveSettings(const SettingsData& d) {
    NameValueList out;
    d.saveToList(out);
    d.history().saveToList(out, QString::fromLatin1(kHistoryPrefix));
    return comparable(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = SettingsFile::decodeLines(bytes);

    NameValueList lst;
    lst.setStrings(lines);
    checkIndexes(lst);

    // Lists only: no file is read or written, so the location does not matter.
    SettingsData first(SettingsLocation{}, qxfuzz::keys());
    first.history().setDateFormat(qxfuzz::fixedDates());
    first.loadFromList(lst);
    first.history().loadFromList(lst, QString::fromLatin1(kHistoryPrefix));
    const QStringList saved = saveSettings(first);

    // The saved file's own bytes read back lose no line, and a second round
    // changes nothing more. (An empty window value is not written, so it
    // reads back as its default: the first round may add such a line.)
    const auto roundTrip = [](const SettingsData& from, SettingsData& to) {
        NameValueList full;
        from.saveToList(full);
        from.history().saveToList(full, QString::fromLatin1(kHistoryPrefix));
        NameValueList back;
        back.setStrings(SettingsFile::decodeLines(SettingsFile::encodeLines(full.toStringList())));
        to.loadFromList(back);
        to.history().loadFromList(back, QString::fromLatin1(kHistoryPrefix));
    };
    SettingsData second(SettingsLocation{}, qxfuzz::keys());
    second.history().setDateFormat(qxfuzz::fixedDates());
    roundTrip(first, second);
    const QStringList savedAgain = saveSettings(second);
    for (const QString& line : saved)
        if (!savedAgain.contains(line))
            qxfuzz::fail("a saved line was lost when the settings were read back");
    SettingsData third(SettingsLocation{}, qxfuzz::keys());
    third.history().setDateFormat(qxfuzz::fixedDates());
    roundTrip(second, third);
    if (saveSettings(third) != savedAgain)
        qxfuzz::fail("settings saved, read back and saved again differ");

    // Edits under both indexes, one of them moving every later line up.
    if (lst.count() > 3) {
        lst.removeAt(0);
        checkIndexes(lst);
        lst.add(lst[1]);
        checkIndexes(lst);
        lst.put(2, lst[0]);
        checkIndexes(lst);
        const QString name = lst.nameAt(1);
        if (!name.isEmpty()) {
            lst.setValue(name, QString());
            checkIndexes(lst);
        }
    }
    return 0;
}
