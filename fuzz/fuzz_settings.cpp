// The settings and history readers on arbitrary file bytes: line decoding,
// the hashed name/value list (checked against a plain search, also after
// edits that shift the line numbers), the project records, the history
// records and the window keys. Whatever loads must save and load again to
// the same lines: a reader that drops or alters a value would lose it at the
// next save.

#include "FuzzSupport.h"

#include "platform/Platform.h"
#include "store/History.h"
#include "store/SettingsData.h"
#include "store/SettingsFile.h"
#include "store/VHashedStringList.h"

#include <vector>

namespace {

// The hashed list must answer the last line holding the key (or name), as a
// plain search from the end does over the upper-cased lines.
void checkIndexes(TVHashedStringList& L) {
    std::vector<QString> keys, names;
    for (int i = 0; i < L.Count(); ++i) {
        keys.push_back(Platform::UpperCase(L[i]));
        const qsizetype pos = NameSeparatorPos(L[i]);
        names.push_back(pos >= 0 ? Platform::UpperCase(L[i].left(pos)) : QString());
    }
    const auto last = [](const std::vector<QString>& In, const QString& Key) {
        for (int i = int(In.size()) - 1; i >= 0; --i)
            if (In[std::size_t(i)] == Key)
                return i;
        return -1;
    };
    const int n = std::min(L.Count(), 24);
    for (int i = 0; i < n; ++i) {
        if (L.IndexOf(L[i]) != last(keys, keys[std::size_t(i)]))
            qxfuzz::Fail("IndexOf disagrees with a plain search");
        const QString name = L.Names(i);
        if (!name.isEmpty() && L.IndexOfName(name) != last(names, Platform::UpperCase(name)))
            qxfuzz::Fail("IndexOfName disagrees with a plain search");
    }
}

// Saved lines without the protected passwords: each save protects them
// afresh under a new nonce.
QStringList comparable(const StringList& L) {
    QStringList out;
    for (int i = 0; i < L.Count(); ++i)
        if (!L.Names(i).endsWith(QLatin1String("ZIPPassword"), Qt::CaseInsensitive))
            out << L[i];
    return out;
}

QStringList saveSettings(const SettingsData& D) {
    TVHashedStringList out(256);
    D.SaveToList(out);
    D.History().SaveToList(out, QString::fromLatin1(kHistoryPrefix));
    return comparable(out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qxfuzz::InitOnce();
    const QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QStringList lines = SettingsFile::DecodeLines(bytes);

    TVHashedStringList lst(256);
    lst.SetStrings(lines);
    checkIndexes(lst);

    SettingsData first;
    first.LoadFromList(lst);
    first.History().LoadFromList(lst, QString::fromLatin1(kHistoryPrefix));
    const QStringList saved = saveSettings(first);

    // The saved file's own bytes read back lose no line, and a second round
    // changes nothing more. (An empty window value is not written, so it
    // reads back as its default: the first round may add such a line.)
    const auto roundTrip = [](const SettingsData& From, SettingsData& To) {
        TVHashedStringList full(256);
        From.SaveToList(full);
        From.History().SaveToList(full, QString::fromLatin1(kHistoryPrefix));
        TVHashedStringList back(256);
        back.SetStrings(SettingsFile::DecodeLines(SettingsFile::EncodeLines(full.ToStringList())));
        To.LoadFromList(back);
        To.History().LoadFromList(back, QString::fromLatin1(kHistoryPrefix));
    };
    SettingsData second;
    roundTrip(first, second);
    const QStringList savedAgain = saveSettings(second);
    for (const QString& line : saved)
        if (!savedAgain.contains(line))
            qxfuzz::Fail("a saved line was lost when the settings were read back");
    SettingsData third;
    roundTrip(second, third);
    if (saveSettings(third) != savedAgain)
        qxfuzz::Fail("settings saved, read back and saved again differ");

    // Edits that move line numbers up and down under both indexes.
    if (lst.Count() > 3) {
        lst.Delete(0);
        checkIndexes(lst);
        lst.Insert(1, lst[lst.Count() - 1]);
        checkIndexes(lst);
        lst.Put(2, lst[0]);
        checkIndexes(lst);
        const QString name = lst.Names(1);
        if (!name.isEmpty()) {
            lst.SetValue(name, QString());
            checkIndexes(lst);
        }
    }
    return 0;
}
