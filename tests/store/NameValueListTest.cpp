#include "store/NameValueList.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace {

// The reference: a plain scan from the end, as the index answers the last
// line holding the key.
int linearIndexOf(const NameValueList& l, const QString& s) {
    for (int i = l.count() - 1; i >= 0; --i)
        if (l[i].toUpper() == s.toUpper())
            return i;
    return -1;
}

int linearIndexOfName(const NameValueList& l, const QString& name) {
    for (int i = l.count() - 1; i >= 0; --i) {
        const qsizetype p = l[i].indexOf(u'=');
        if (p >= 0 && l[i].left(p).toUpper() == name.toUpper())
            return i;
    }
    return -1;
}

TEST(NameValueList, IndexesFollowARandomSequenceOfChanges) {
    NameValueList l;
    std::mt19937 rng(1234);
    // A small alphabet of names so that duplicates, case variants and lines
    // without a name keep occurring.
    const QStringList names = {
        QStringLiteral("a"),      QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Größe"),
        QStringLiteral("GRÖSSE"), QStringLiteral("ä"), QStringLiteral("Ä"), QStringLiteral("")};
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
        if (op < 40 || l.count() == 0) {
            l.add(randomLine());
        } else if (op < 60) {
            l.put(pick(l.count()), randomLine());
        } else if (op < 78) {
            l.removeAt(pick(l.count()));
        } else if (op < 95) {
            l.setValue(names[pick(int(names.size()))],
                       pick(3) == 0 ? QString() : QString::number(pick(5)));
        } else if (op < 96) {
            l.clear();
        } else if (op < 98) {
            l.setStrings(l.toStringList().mid(pick(l.count())));
        } else {
            l.put(pick(l.count()), l[pick(l.count())]); // often the same text
        }
        for (const QString& n : names) {
            ASSERT_EQ(l.indexOfName(n), linearIndexOfName(l, n))
                << "step " << step << " name " << n.toStdString();
            for (const QString& suffix : {QString(), QStringLiteral("=x"), QStringLiteral("=1")})
                ASSERT_EQ(l.indexOf(n + suffix), linearIndexOf(l, n + suffix))
                    << "step " << step << " line " << (n + suffix).toStdString();
        }
    }
}

TEST(NameValueList, NameValueBehaviour) {
    NameValueList l;
    l.setStrings({QStringLiteral("OutDir=x"), QStringLiteral("key=first"),
                  QStringLiteral("plain line"), QStringLiteral("a=b=c"),
                  QStringLiteral("key=second"), QStringLiteral("Straße=1")});
    EXPECT_EQ(l.getValue(QStringLiteral("OUTDIR")), QStringLiteral("x"));
    EXPECT_EQ(l.getValue(QStringLiteral("key")), QStringLiteral("second")); // last wins
    EXPECT_EQ(l.getValue(QStringLiteral("a")), QStringLiteral("b=c"));
    EXPECT_EQ(l.nameAt(3), QStringLiteral("a"));
    EXPECT_EQ(l.nameAt(2), QString());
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

    // An existing name is replaced in place, spelt as the caller spells it.
    l.setValue(QStringLiteral("A"), QStringLiteral("z"));
    EXPECT_EQ(l[2], QStringLiteral("A=z"));

    // A repeated name: the last line is replaced and removed, and the
    // earlier one then counts again.
    l.setValue(QStringLiteral("KEY"), QStringLiteral("third"));
    EXPECT_EQ(l[3], QStringLiteral("KEY=third"));
    EXPECT_EQ(l[0], QStringLiteral("key=first"));
    l.setValue(QStringLiteral("key"), QString());
    EXPECT_EQ(l.getValue(QStringLiteral("key")), QStringLiteral("first"));

    // After a deletion in the middle later names report their new place.
    l.removeAt(1); // "plain line", which has no name
    EXPECT_EQ(l.indexOfName(QStringLiteral("a")), 1);
    EXPECT_EQ(l.indexOfName(QStringLiteral("outdir")), l.count() - 1);
}

TEST(NameValueList, ACopyIsIndependent) {
    NameValueList original;
    original.setValue(QStringLiteral("k"), QStringLiteral("1"));
    original.setValue(QStringLiteral("m"), QStringLiteral("2"));
    NameValueList copy = original;
    copy.setValue(QStringLiteral("K"), QString());
    copy.setValue(QStringLiteral("n"), QStringLiteral("3"));
    EXPECT_EQ(original.toStringList(), QStringList({"k=1", "m=2"}));
    EXPECT_EQ(original.indexOfName(QStringLiteral("m")), 1);
    EXPECT_EQ(copy.toStringList(), QStringList({"m=2", "n=3"}));
    EXPECT_EQ(copy.indexOfName(QStringLiteral("m")), 0);
    EXPECT_EQ(copy.indexOfName(QStringLiteral("n")), 1);
    EXPECT_FALSE(copy == original);
    copy = original;
    EXPECT_TRUE(copy == original);
}

TEST(NameValueList, IndexOutsideTheListRaises) {
    NameValueList l;
    l.add(QStringLiteral("a=1"));
    EXPECT_THROW(l[1], std::out_of_range);
    EXPECT_THROW(l[-1], std::out_of_range);
    EXPECT_THROW(l.put(1, QStringLiteral("b=2")), std::out_of_range);
    EXPECT_THROW(l.removeAt(1), std::out_of_range);
    EXPECT_EQ(l.toStringList(), QStringList({"a=1"}));
}

} // namespace
