#include "engine/ExcludeMasks.h"

#include <gtest/gtest.h>

namespace {

struct MaskCase {
    const char* masks; // as typed in an exclusion field
    const char* name;
    bool excluded;
};

class ExcludeMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ExcludeMasks, Match) {
    const MaskCase& c = GetParam();
    ExcludeList list;
    addExcludeMasks(QString::fromUtf8(c.masks), list);
    EXPECT_EQ(isExcluded(QString::fromUtf8(c.name), &list), c.excluded)
        << c.masks << " / " << c.name;
}

const MaskCase kMasks[] = {
    {"*.bak; *.tmp", "a.bak", true},
    {"*.bak; *.tmp", "a.tmp", false}, // the second mask begins with a space
    {"*.bak; *.tmp", " x.tmp", true},
    {"*.bak;;", "a.BAK", true}, // empty pieces dropped, case ignored
    {"obj", "OBJ", true},
    {"obj", "obj.txt", false}, // anchored at the end
    {"obj", "xobj", false},    // anchored at the start
    {"a**b", "a*b", true},
    {"a**b", "axb", false},
    {"a**b", "ab", false},
    {"a??b", "a?b", true},
    {"a??b", "axb", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"***", "*tail", true}, // a literal "*", then any run
    {"***", "tail", false},
    {"a.c", "abc", false}, // "." is literal
    {"[ab]", "a", false},
    {"[ab]", "[ab]", true},
    {"x+(y)|z", "x+(y)|z", true},
    {"x+(y)|z", "z", false},
    {"^$", "^$", true},
    {"a\\b", "a\\b", false}, // a mask with a separator never matches a name
    {"a/b", "ab", false},
    {"ÄBC*", "äbc.txt", true}, // letter case beyond ASCII
    {"*", "line\nbreak", true},
    {"a*", "ab\n", true},
    {"ab", "ab\n", false},
};
INSTANTIATE_TEST_SUITE_P(Table, ExcludeMasks, ::testing::ValuesIn(kMasks));

TEST(ExcludeMasksList, EmptyOrAbsentListExcludesNothing) {
    ExcludeList empty;
    EXPECT_FALSE(isExcluded(QStringLiteral("anything"), &empty));
    EXPECT_FALSE(isExcluded(QStringLiteral("anything"), nullptr));
    addExcludeMasks(QStringLiteral(";;"), empty);
    EXPECT_TRUE(empty.empty());
}

// A pattern's list is the project's followed by its own: the project's
// masks reach every pattern, a pattern's mask only its own.
TEST(ExcludeMasksList, PatternListsExtendACopyOfTheProjectList) {
    ExcludeList project;
    addExcludeMasks(QStringLiteral("*.bak"), project);
    ExcludeList first = project;
    addExcludeMasks(QStringLiteral("*.tmp"), first);
    ExcludeList second = project;
    EXPECT_TRUE(isExcluded(QStringLiteral("a.bak"), &first));
    EXPECT_TRUE(isExcluded(QStringLiteral("a.bak"), &second));
    EXPECT_TRUE(isExcluded(QStringLiteral("a.tmp"), &first));
    EXPECT_FALSE(isExcluded(QStringLiteral("a.tmp"), &second));
    EXPECT_FALSE(isExcluded(QStringLiteral("a.tmp"), &project));
}

} // namespace
