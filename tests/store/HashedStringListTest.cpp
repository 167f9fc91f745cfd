/*
 * Checks string lists whose lookups go through a hash index, mainly by comparing their answers
 * with a plain backward scan. The hash tests cover keys that must match exactly, while the list
 * tests expect lookups that ignore case. Changes can leave the name index invalid until a later
 * lookup, so the list tests interleave changes with lookups. The remaining tests cover name=value
 * editing, change notification, ownership of attached objects and the plain list in sorted mode.
 */
#include "store/VHashedStringList.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The reference: a plain scan that, like the rebuilt index, answers the last
// line holding the key.
int linearIndexOf(const StringList& l, const QString& s) {
    for (int i = l.count() - 1; i >= 0; --i)
        if (l[i].toUpper() == s.toUpper())
            return i;
    return -1;
}

int linearIndexOfName(const StringList& l, const QString& name) {
    // The name ends at the first "=". A line such as "=x" has p = 0 and therefore an empty name
    // that can be found, whereas a line without "=" is skipped even when the empty name is sought.
    for (int i = l.count() - 1; i >= 0; --i) {
        const qsizetype p = l[i].indexOf(u'=');
        if (p >= 0 && l[i].left(p).toUpper() == name.toUpper())
            return i;
    }
    return -1;
}

TEST(StringHash, HashKeyRotatesTwoBitsAndXorsEachCodeUnit) {
    // With a single bucket, a result already reduced to a bucket number would be 0; the 0x146
    // below shows that hashKey returns the full value.
    StringHash h(1);
    EXPECT_EQ(h.hashKey(QString()), 0u);
    // 'A' = 0x41; then (0x41 rotl 2) ^ 'B' = 0x104 ^ 0x42 = 0x146.
    EXPECT_EQ(h.hashKey(QStringLiteral("AB")), 0x146u);
    // Seventeen code units of 0x1: the first has been rotated by 32 bits
    // (back to bit 0) and cancels the last; the others sit at bits 2..30.
    const QString ones(17, QChar(1));
    EXPECT_EQ(h.hashKey(ones), 0x55555554u);
}

TEST(StringHash, EqualKeysAnswerTheLargestValueAndDeleteByValue) {
    StringHash h(1);
    h.add(QStringLiteral("K"), 3);
    h.add(QStringLiteral("K"), 7);
    h.add(QStringLiteral("K"), 5);
    EXPECT_EQ(h.valueOf(QStringLiteral("K")), 7);
    // Key and value together pick the item: 3 and 5 stay, and the second attempt finds no 7 to
    // remove.
    EXPECT_TRUE(h.remove(QStringLiteral("K"), 7));
    EXPECT_FALSE(h.remove(QStringLiteral("K"), 7));
    EXPECT_EQ(h.valueOf(QStringLiteral("K")), 5);
    // The items left are 3 and 5. decValues(4) turns 5 into 4, the shift a list needs when the
    // line at 4 goes and the later ones move up.
    h.decValues(4);
    EXPECT_EQ(h.valueOf(QStringLiteral("K")), 4);
    EXPECT_EQ(h.valueOf(QStringLiteral("k")), -1); // the hash itself is exact
    h.clear();
    EXPECT_EQ(h.valueOf(QStringLiteral("K")), -1);
    EXPECT_EQ(h.itemCount(), 0u);
}

TEST(StringHash, GrowingKeepsEveryKey) {
    StringHash h(4);
    for (int i = 0; i < 5000; ++i)
        h.add(QStringLiteral("ZIPProjects[%1].ProjectName").arg(i), i);
    EXPECT_GT(h.bucketCount(), 4u);
    // Looking up only after the last add means that keys filed under the smaller bucket count must
    // have survived the growth.
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(h.valueOf(QStringLiteral("ZIPProjects[%1].ProjectName").arg(i)), i);
}

TEST(HashedStringList, IndexesFollowARandomSequenceOfChanges) {
    for (const bool autoUpdate : {true, false}) {
        HashedStringList l(8);
        l.setAutoUpdateHash(autoUpdate);
        // The seeds are fixed, 1235 for true and 1234 for false, so a failing step number comes up
        // again on the next run.
        std::mt19937 rng(1234 + int(autoUpdate));
        // A small alphabet of names so that duplicates, case variants and
        // lines without a name keep occurring.
        const QStringList names = {QStringLiteral("a"),      QStringLiteral("A"),
                                   QStringLiteral("b"),      QStringLiteral("Größe"),
                                   QStringLiteral("GRÖSSE"), QStringLiteral("ä"),
                                   QStringLiteral("Ä"),      QStringLiteral("")};
        const auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const auto randomLine = [&]() {
            const QString name = names[pick(int(names.size()))];
            switch (pick(4)) {
            case 0:
                return name; // no "=": no name
            case 1:
                return name + QStringLiteral("=x");
            default:
                return name + u'=' + QString::number(pick(3));
            }
        };
        for (int step = 0; step < 3000; ++step) {
            const int op = pick(100);
            // An empty list takes this branch whatever op is, because the others call
            // pick(l.count()) and a modulo by zero is undefined.
            if (op < 35 || l.count() == 0) {
                l.add(randomLine());
            } else if (op < 55) {
                l.put(pick(l.count()), randomLine());
            } else if (op < 70) {
                l.removeAt(pick(l.count()));
            } else if (op < 78) {
                l.insert(0, randomLine());
            } else if (op < 85) {
                l.insert(pick(l.count() + 1), randomLine());
            } else if (op < 95) {
                // One time in three the value is empty, which deletes the named line; otherwise it
                // is "0" to "4", which replaces or appends one.
                l.setValue(names[pick(int(names.size()))],
                           pick(3) == 0 ? QString() : QString::number(pick(5)));
            } else if (op < 97) {
                l.exchange(pick(l.count()), pick(l.count()));
            } else if (op < 98) {
                l.clear();
            } else {
                l.put(pick(l.count()), l[pick(l.count())]); // often the same text
            }
            // Querying after each step ties a wrong index to the change that caused it. "Größe"
            // and "GRÖSSE" must give equal answers, since both upper-case to the same text.
            for (const QString& n : names) {
                ASSERT_EQ(l.indexOfName(n), linearIndexOfName(l, n))
                    << "step " << step << " name " << n.toStdString();
                for (const QString& suffix :
                     {QString(), QStringLiteral("=x"), QStringLiteral("=1")})
                    ASSERT_EQ(l.indexOf(n + suffix), linearIndexOf(l, n + suffix))
                        << "step " << step << " line " << (n + suffix).toStdString();
            }
        }
    }
}

TEST(HashedStringList, NameValueBehaviour) {
    HashedStringList l;
    l.setStrings({QStringLiteral("OutDir=x"), QStringLiteral("key=first"),
                  QStringLiteral("plain line"), QStringLiteral("a=b=c"),
                  QStringLiteral("key=second"), QStringLiteral("Straße=1")});
    EXPECT_EQ(l.getValue(QStringLiteral("OUTDIR")), QStringLiteral("x"));
    EXPECT_EQ(l.getValue(QStringLiteral("key")), QStringLiteral("second")); // last wins
    EXPECT_EQ(l.getValue(QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(l.names(3), QStringLiteral("a"));
    EXPECT_EQ(l.indexOf(QStringLiteral("PLAIN LINE")), 2);
    EXPECT_EQ(l.indexOfName(QStringLiteral("plain line")), -1);
    EXPECT_EQ(l.getValue(QStringLiteral("STRASSE")), QStringLiteral("1")); // full upper-casing
    EXPECT_EQ(l.getValue(QStringLiteral("missing")), QString());

    // An empty value deletes; setting it again appends at the end.
    l.setValue(QStringLiteral("outdir"), QString());
    EXPECT_EQ(l.indexOfName(QStringLiteral("OutDir")), -1);
    EXPECT_EQ(l.count(), 5);
    l.setValue(QStringLiteral("OutDir"), QStringLiteral("y"));
    EXPECT_EQ(l.indexOfName(QStringLiteral("outdir")), l.count() - 1);
    EXPECT_EQ(l[l.count() - 1], QStringLiteral("OutDir=y"));

    // An existing name is replaced in place.
    l.setValue(QStringLiteral("A"), QStringLiteral("z"));
    // Deleting the first line moved "a=b=c" from 3 to 2. The whole line is rewritten, so the name
    // also takes the spelling given by the caller.
    EXPECT_EQ(l[2], QStringLiteral("A=z"));

    // After a deletion in the middle later names report their new place.
    l.removeAt(1); // "plain line", which has no name
    EXPECT_EQ(l.indexOfName(QStringLiteral("a")), 1);
    EXPECT_EQ(l.indexOfName(QStringLiteral("outdir")), l.count() - 1);
}

TEST(HashedStringList, KeepEmptyValuesWritesNameEquals) {
    HashedStringList l;
    l.setKeepEmptyValues(true);
    l.setValue(QStringLiteral("k"), QStringLiteral("v"));
    l.setValue(QStringLiteral("K"), QString());
    ASSERT_EQ(l.count(), 1);
    EXPECT_EQ(l[0], QStringLiteral("K="));
}

TEST(HashedStringList, ChangeNotification) {
    HashedStringList l;
    int changes = 0;
    l.onChange = [&] { ++changes; };
    l.add(QStringLiteral("a=1"));
    l.add(QStringLiteral("b=2"));
    EXPECT_EQ(changes, 2);
    l.indexOfName(QStringLiteral("a"));
    l.put(0, QStringLiteral("a=1")); // the very same text: nothing at all
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(l.nameHashValid());
    // Only the case differs, yet this counts as a change, unlike the identical text above. With
    // the exchange, the deletion and the clear it brings the count from 2 to 6.
    l.put(0, QStringLiteral("A=1"));
    l.exchange(0, 1);
    l.removeAt(0);
    l.clear();
    EXPECT_EQ(changes, 6);
}

TEST(HashedStringList, IndexesStayValidOnlyThroughAppendsReplacementsAndDeletions) {
    HashedStringList l;
    l.setStrings({QStringLiteral("a=1"), QStringLiteral("b=2")});
    EXPECT_FALSE(l.nameHashValid()); // loading invalidates
    EXPECT_EQ(l.indexOfName(QStringLiteral("b")), 1);
    l.add(QStringLiteral("c=3"));
    l.put(0, QStringLiteral("d=4"));
    l.removeAt(1);
    EXPECT_TRUE(l.nameHashValid());
    // The list is now "d=4", "c=3". Inserting in front moves both lines and drops the index; the
    // next lookup has to rebuild it to find c at 2 and d at 1.
    l.insert(0, QStringLiteral("e=5"));
    EXPECT_FALSE(l.nameHashValid());
    EXPECT_EQ(l.indexOfName(QStringLiteral("c")), 2);
    EXPECT_EQ(l.indexOfName(QStringLiteral("d")), 1);
}

// Counts living instances in an int owned by the test, which must outlive them; that is why alive
// is declared outside the block holding the list. The destructor overrides a virtual one, so
// deleting through Object is counted too.
struct Counted : Object {
    explicit Counted(int& alive) : mAlive(alive) { ++mAlive; }
    ~Counted() override { --mAlive; }
    int& mAlive;
};

TEST(HashedStringList, OwnedObjectsAreFreedOnDeleteReplaceClearAndDestruction) {
    int alive = 0;
    {
        HashedStringList l;
        l.setOwnsObjects(true);
        l.setValueObject(QStringLiteral("one"), new Counted(alive));
        l.setValueObject(QStringLiteral("two"), new Counted(alive));
        l.setValueObject(QStringLiteral("three"), new Counted(alive));
        EXPECT_EQ(alive, 3);
        l.setValueObject(QStringLiteral("one"), new Counted(alive)); // replaces
        EXPECT_EQ(alive, 3);
        EXPECT_NE(l.getValueObject(QStringLiteral("ONE")), nullptr);
        l.setValueObject(QStringLiteral("two"), nullptr); // deletes the line
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(l.indexOf(QStringLiteral("two")), -1);
        l.removeAt(0);
        EXPECT_EQ(alive, 1);
        l.add(QStringLiteral("x"));
        l.putObject(1, new Counted(alive));
        EXPECT_EQ(alive, 2);
        l.clear();
        EXPECT_EQ(alive, 0);
        l.addObject(QStringLiteral("y"), new Counted(alive));
    }
    EXPECT_EQ(alive, 0);
}

TEST(StringList, SortedListIgnoresDuplicatesRegardlessOfCase) {
    StringList l;
    l.setSorted(true);
    l.add(QStringLiteral("Web"));
    l.add(QStringLiteral("apps"));
    // Returns the place of the line already there. "apps" precedes "Web" only because sorting
    // ignores case too: by code unit, "W" (0x57) would come before "a" (0x61).
    EXPECT_EQ(l.add(QStringLiteral("WEB")), 1);
    ASSERT_EQ(l.count(), 2);
    EXPECT_EQ(l[0], QStringLiteral("apps"));
    EXPECT_EQ(l.indexOf(QStringLiteral("web")), 1);
    EXPECT_THROW(l.strings(2), EStringListError);
}

} // namespace
