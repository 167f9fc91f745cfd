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

char16_t foldAscii(char16_t C) {
    return C >= u'a' && C <= u'z' ? char16_t(C - u'a' + u'A') : C;
}

// One mask in the list's own terms: runs of a wildcard stand for the
// character itself pair by pair, an odd one left over is the wildcard.
struct Token {
    enum Kind { Literal, Any, One } K;
    char16_t C;
};

std::vector<Token> tokens(const QString& Mask) {
    std::vector<Token> out;
    for (qsizetype i = 0; i < Mask.size();) {
        const char16_t c = Mask[i].unicode();
        if (c == u'*' || c == u'?') {
            qsizetype run = 0;
            while (i + run < Mask.size() && Mask[i + run].unicode() == c)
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
bool plainMatch(const QString& Mask, const QString& Name) {
    const std::vector<Token> t = tokens(Mask);
    const qsizetype n = Name.size();
    std::vector<char> row(std::size_t(n + 1), 0), next(std::size_t(n + 1), 0);
    row[0] = 1;
    for (const Token& tok : t) {
        std::fill(next.begin(), next.end(), 0);
        for (qsizetype j = 0; j <= n; ++j) {
            if (tok.K == Token::Any) {
                next[std::size_t(j)] = row[std::size_t(j)] || (j > 0 && next[std::size_t(j - 1)]);
            } else if (j > 0 && row[std::size_t(j - 1)]) {
                next[std::size_t(j)] =
                    tok.K == Token::One || foldAscii(tok.C) == foldAscii(Name[j - 1].unicode());
            }
        }
        row.swap(next);
    }
    return row[std::size_t(n)];
}

QString spelled(const QString& Name) {
    QString m;
    for (QChar c : Name) {
        m += c;
        if (c == u'*' || c == u'?')
            m += c;
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    qxfuzz::InitOnce();
    const QStringList t = qxfuzz::SplitTexts(Data, Size, 2);
    const QString& masks = t[0];
    const QString& name = t[1];

    TExcludeList list;
    try {
        AddExcludeMasks(masks, list);
    } catch (const EBuildError&) {
        qxfuzz::Fail("a mask was refused");
    }
    const bool excluded = IsExcluded(name, &list);

    if (isAscii(masks) && isAscii(name)) {
        bool expected = false;
        for (const QString& m : masks.split(u';', Qt::SkipEmptyParts))
            expected = expected || plainMatch(m, name);
        if (excluded != expected)
            qxfuzz::Fail("IsExcluded disagrees with a plain wildcard match");
    }

    if (!name.isEmpty() && !name.contains(u';') && !name.contains(u'\\')) {
        TExcludeList own;
        AddExcludeMask(spelled(name), own);
        if (!IsExcluded(name, &own))
            qxfuzz::Fail("a name does not match its own spelling");
    }
    return 0;
}
