#include "store/VHashedStringList.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// The reference: a plain scan that, like the rebuilt index, answers the last
// line holding the key.
int LinearIndexOf(const StringList& L, const QString& S) {
    for (int i = L.Count() - 1; i >= 0; --i)
        if (L[i].toUpper() == S.toUpper())
            return i;
    return -1;
}

int LinearIndexOfName(const StringList& L, const QString& Name) {
    for (int i = L.Count() - 1; i >= 0; --i) {
        const qsizetype p = L[i].indexOf(u'=');
        if (p >= 0 && L[i].left(p).toUpper() == Name.toUpper())
            return i;
    }
    return -1;
}

TEST(StringHash, HashKeyRotatesTwoBitsAndXorsEachCodeUnit) {
    TVStringHash h(1);
    EXPECT_EQ(h.HashKey(QString()), 0u);
    // 'A' = 0x41; then (0x41 rotl 2) ^ 'B' = 0x104 ^ 0x42 = 0x146.
    EXPECT_EQ(h.HashKey(QStringLiteral("AB")), 0x146u);
    // Seventeen code units of 0x1: the first has been rotated by 32 bits
    // (back to bit 0) and cancels the last; the others sit at bits 2..30.
    const QString ones(17, QChar(1));
    EXPECT_EQ(h.HashKey(ones), 0x55555554u);
}

TEST(StringHash, EqualKeysAnswerTheLargestValueAndDeleteByValue) {
    TVStringHash h(1);
    h.Add(QStringLiteral("K"), 3);
    h.Add(QStringLiteral("K"), 7);
    h.Add(QStringLiteral("K"), 5);
    EXPECT_EQ(h.ValueOf(QStringLiteral("K")), 7);
    EXPECT_TRUE(h.Delete(QStringLiteral("K"), 7));
    EXPECT_FALSE(h.Delete(QStringLiteral("K"), 7));
    EXPECT_EQ(h.ValueOf(QStringLiteral("K")), 5);
    h.DecValues(4);
    EXPECT_EQ(h.ValueOf(QStringLiteral("K")), 4);
    EXPECT_EQ(h.ValueOf(QStringLiteral("k")), -1); // the hash itself is exact
    h.Clear();
    EXPECT_EQ(h.ValueOf(QStringLiteral("K")), -1);
    EXPECT_EQ(h.ItemCount(), 0u);
}

TEST(StringHash, GrowingKeepsEveryKey) {
    TVStringHash h(4);
    for (int i = 0; i < 5000; ++i)
        h.Add(QStringLiteral("ZIPProjects[%1].ProjectName").arg(i), i);
    EXPECT_GT(h.BucketCount(), 4u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(h.ValueOf(QStringLiteral("ZIPProjects[%1].ProjectName").arg(i)), i);
}

TEST(HashedStringList, IndexesFollowARandomSequenceOfChanges) {
    for (const bool autoUpdate : {true, false}) {
        TVHashedStringList L(8);
        L.SetAutoUpdateHash(autoUpdate);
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
            if (op < 35 || L.Count() == 0) {
                L.Add(randomLine());
            } else if (op < 55) {
                L.Put(pick(L.Count()), randomLine());
            } else if (op < 70) {
                L.Delete(pick(L.Count()));
            } else if (op < 78) {
                L.Insert(0, randomLine());
            } else if (op < 85) {
                L.Insert(pick(L.Count() + 1), randomLine());
            } else if (op < 95) {
                L.SetValue(names[pick(int(names.size()))],
                           pick(3) == 0 ? QString() : QString::number(pick(5)));
            } else if (op < 97) {
                L.Exchange(pick(L.Count()), pick(L.Count()));
            } else if (op < 98) {
                L.Clear();
            } else {
                L.Put(pick(L.Count()), L[pick(L.Count())]); // often the same text
            }
            for (const QString& n : names) {
                ASSERT_EQ(L.IndexOfName(n), LinearIndexOfName(L, n))
                    << "step " << step << " name " << n.toStdString();
                for (const QString& suffix :
                     {QString(), QStringLiteral("=x"), QStringLiteral("=1")})
                    ASSERT_EQ(L.IndexOf(n + suffix), LinearIndexOf(L, n + suffix))
                        << "step " << step << " line " << (n + suffix).toStdString();
            }
        }
    }
}

TEST(HashedStringList, NameValueBehaviour) {
    TVHashedStringList L;
    L.SetStrings({QStringLiteral("OutDir=x"), QStringLiteral("key=first"),
                  QStringLiteral("plain line"), QStringLiteral("a=b=c"),
                  QStringLiteral("key=second"), QStringLiteral("Straße=1")});
    EXPECT_EQ(L.GetValue(QStringLiteral("OUTDIR")), QStringLiteral("x"));
    EXPECT_EQ(L.GetValue(QStringLiteral("key")), QStringLiteral("second")); // last wins
    EXPECT_EQ(L.GetValue(QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(L.Names(3), QStringLiteral("a"));
    EXPECT_EQ(L.IndexOf(QStringLiteral("PLAIN LINE")), 2);
    EXPECT_EQ(L.IndexOfName(QStringLiteral("plain line")), -1);
    EXPECT_EQ(L.GetValue(QStringLiteral("STRASSE")), QStringLiteral("1")); // full upper-casing
    EXPECT_EQ(L.GetValue(QStringLiteral("missing")), QString());

    // An empty value deletes; setting it again appends at the end.
    L.SetValue(QStringLiteral("outdir"), QString());
    EXPECT_EQ(L.IndexOfName(QStringLiteral("OutDir")), -1);
    EXPECT_EQ(L.Count(), 5);
    L.SetValue(QStringLiteral("OutDir"), QStringLiteral("y"));
    EXPECT_EQ(L.IndexOfName(QStringLiteral("outdir")), L.Count() - 1);
    EXPECT_EQ(L[L.Count() - 1], QStringLiteral("OutDir=y"));

    // An existing name is replaced in place.
    L.SetValue(QStringLiteral("A"), QStringLiteral("z"));
    EXPECT_EQ(L[2], QStringLiteral("A=z"));

    // After a deletion in the middle later names report their new place.
    L.Delete(1); // "plain line", which has no name
    EXPECT_EQ(L.IndexOfName(QStringLiteral("a")), 1);
    EXPECT_EQ(L.IndexOfName(QStringLiteral("outdir")), L.Count() - 1);
}

TEST(HashedStringList, KeepEmptyValuesWritesNameEquals) {
    TVHashedStringList L;
    L.SetKeepEmptyValues(true);
    L.SetValue(QStringLiteral("k"), QStringLiteral("v"));
    L.SetValue(QStringLiteral("K"), QString());
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L[0], QStringLiteral("K="));
}

TEST(HashedStringList, ChangeNotification) {
    TVHashedStringList L;
    int changes = 0;
    L.OnChange = [&] { ++changes; };
    L.Add(QStringLiteral("a=1"));
    L.Add(QStringLiteral("b=2"));
    EXPECT_EQ(changes, 2);
    L.IndexOfName(QStringLiteral("a"));
    L.Put(0, QStringLiteral("a=1")); // the very same text: nothing at all
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(L.NameHashValid());
    L.Put(0, QStringLiteral("A=1"));
    L.Exchange(0, 1);
    L.Delete(0);
    L.Clear();
    EXPECT_EQ(changes, 6);
}

TEST(HashedStringList, IndexesStayValidOnlyThroughAppendsReplacementsAndDeletions) {
    TVHashedStringList L;
    L.SetStrings({QStringLiteral("a=1"), QStringLiteral("b=2")});
    EXPECT_FALSE(L.NameHashValid()); // loading invalidates
    EXPECT_EQ(L.IndexOfName(QStringLiteral("b")), 1);
    L.Add(QStringLiteral("c=3"));
    L.Put(0, QStringLiteral("d=4"));
    L.Delete(1);
    EXPECT_TRUE(L.NameHashValid());
    L.Insert(0, QStringLiteral("e=5"));
    EXPECT_FALSE(L.NameHashValid());
    EXPECT_EQ(L.IndexOfName(QStringLiteral("c")), 2);
    EXPECT_EQ(L.IndexOfName(QStringLiteral("d")), 1);
}

struct Counted : TObject {
    explicit Counted(int& Alive) : m_alive(Alive) { ++m_alive; }
    ~Counted() override { --m_alive; }
    int& m_alive;
};

TEST(HashedStringList, OwnedObjectsAreFreedOnDeleteReplaceClearAndDestruction) {
    int alive = 0;
    {
        TVHashedStringList L;
        L.SetOwnsObjects(true);
        L.SetValueObject(QStringLiteral("one"), new Counted(alive));
        L.SetValueObject(QStringLiteral("two"), new Counted(alive));
        L.SetValueObject(QStringLiteral("three"), new Counted(alive));
        EXPECT_EQ(alive, 3);
        L.SetValueObject(QStringLiteral("one"), new Counted(alive)); // replaces
        EXPECT_EQ(alive, 3);
        EXPECT_NE(L.GetValueObject(QStringLiteral("ONE")), nullptr);
        L.SetValueObject(QStringLiteral("two"), nullptr); // deletes the line
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(L.IndexOf(QStringLiteral("two")), -1);
        L.Delete(0);
        EXPECT_EQ(alive, 1);
        L.Add(QStringLiteral("x"));
        L.PutObject(1, new Counted(alive));
        EXPECT_EQ(alive, 2);
        L.Clear();
        EXPECT_EQ(alive, 0);
        L.AddObject(QStringLiteral("y"), new Counted(alive));
    }
    EXPECT_EQ(alive, 0);
}

TEST(StringList, SortedListIgnoresDuplicatesRegardlessOfCase) {
    StringList L;
    L.SetSorted(true);
    L.Add(QStringLiteral("Web"));
    L.Add(QStringLiteral("apps"));
    EXPECT_EQ(L.Add(QStringLiteral("WEB")), 1);
    ASSERT_EQ(L.Count(), 2);
    EXPECT_EQ(L[0], QStringLiteral("apps"));
    EXPECT_EQ(L.IndexOf(QStringLiteral("web")), 1);
    EXPECT_THROW(L.Strings(2), EStringListError);
}

} // namespace
