// Exclusion masks: arbitrary mask lists compiled and matched against
// arbitrary names. Where both are ASCII, the answer is checked against a
// plain wildcard matcher; a name always matches the mask that spells it
// with its wildcards doubled.

#include "FuzzSupport.h"

#include "engine/BuildErrors.h"
#include "engine/ExcludeMasks.h"

#include <vector>

namespace {

bool isAscii(const QString& S) {
    for (QChar c : S)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

char16_t foldAscii(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c;
}

// One mask in the list's own terms: runs of a wildcard stand for the
// character itself pair by pair, an odd one left over is the wildcard.
struct Token {
    enum Kind { Literal, Any, One } k;
    char16_t c;
};

std::vector<Token> tokens(const QString& mask) {
    std::vector<Token> out;
    for (qsizetype i = 0; i < mask.size();) {
        const char16_t c = mask[i].unicode();
        if (c == u'*' || c == u'?') {
            qsizetype run = 0;
            while (i + run < mask.size() && mask[i + run].unicode() == c)
                ++run;
            for (qsizetype k = 0; k < run / 2; ++k)
                out.push_back({Token::Literal, c});
            if (run % 2)
                out.push_back({c == u'*' ? Token::Any : Token::One, c});
            i += run;
        } else {
            out.push_back({Token::Literal, c == u'\\' ? u'/' : c});
            ++i;
        }
    }
    return out;
}

// Dynamic programming over (token, name position): linear in their product,
// no backtracking.
bool plainMatch(const QString& mask, const QString& name) {
    const std::vector<Token> t = tokens(mask);
    const qsizetype n = name.size();
    std::vector<char> row(std::size_t(n + 1), 0), next(std::size_t(n + 1), 0);
    row[0] = 1;
    for (const Token& tok : t) {
        std::fill(next.begin(), next.end(), 0);
        for (qsizetype j = 0; j <= n; ++j) {
            if (tok.k == Token::Any) {
                next[std::size_t(j)] = row[std::size_t(j)] || (j > 0 && next[std::size_t(j - 1)]);
            } else if (j > 0 && row[std::size_t(j - 1)]) {
                next[std::size_t(j)] =
                    tok.k == Token::One || foldAscii(tok.c) == foldAscii(name[j - 1].unicode());
            }
        }
        row.swap(next);
    }
    return row[std::size_t(n)];
}

QString spelled(const QString& name) {
    QString m;
    for (QChar c : name) {
        m += c;
        if (c == u'*' || c == u'?')
            m += c;
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList t = qxfuzz::splitTexts(data, size, 2);
    const QString& masks = t[0];
    const QString& name = t[1];

    ExcludeList list;
    try {
        addExcludeMasks(masks, list);
    } catch (const EBuildError&) {
        qxfuzz::fail("a mask was refused");
    }
    const bool excluded = isExcluded(name, &list);

    if (isAscii(masks) && isAscii(name)) {
        bool expected = false;
        for (const QString& m : masks.split(u';', Qt::SkipEmptyParts))
            expected = expected || plainMatch(m, name);
        if (excluded != expected)
            qxfuzz::fail("IsExcluded disagrees with a plain wildcard match");
    }

    if (!name.isEmpty() && !name.contains(u';') && !name.contains(u'\\')) {
        ExcludeList own;
        addExcludeMask(spelled(name), own);
        if (!isExcluded(name, &own))
            qxfuzz::fail("a name does not match its own spelling");
    }
    return 0;
}
