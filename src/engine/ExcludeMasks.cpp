#include "engine/ExcludeMasks.h"

#include "engine/BuildErrors.h"
#include "engine/Pcre2.h"

#include <QStringList>

class TExcludeExpression {
public:
    explicit TExcludeExpression(const QString& Pattern) : m_code(Pcre2::Compile(Pattern, Options)) {}

    bool Matches(const QString& Name) const { return Pcre2::Matches(m_code.get(), Name, 0); }

private:
    // DOTALL and DOLLAR_ENDONLY: a name here may hold a line feed, and "*"
    // must still cover it while "$" means the true end of the name.
    static constexpr uint32_t Options =
        PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    Pcre2::CodePtr m_code;
};

namespace {

QString escapeLiteral(QChar C) {
    const char16_t u = C.unicode();
    if (u == u'\r')
        return QStringLiteral("\\r");
    if (u == u'\n')
        return QStringLiteral("\\n");
    if (u < 0x20 || u == 0x7F)
        return QStringLiteral("\\x{%1}").arg(unsigned(u), 0, 16);
    // Any ASCII character that is neither a letter nor a digit is literal
    // after a backslash in PCRE2; letters and digits never need one.
    if (u < 0x80 && !C.isLetterOrNumber())
        return QString(u'\\') + C;
    return QString(C);
}

QString maskToExpression(const QString& Mask) {
    QString r = QStringLiteral("^");
    for (qsizetype i = 0; i < Mask.size();) {
        const QChar c = Mask[i];
        if (c == u'*' || c == u'?') {
            qsizetype run = 0;
            while (i + run < Mask.size() && Mask[i + run] == c)
                ++run;
            for (qsizetype k = 0; k < run / 2; ++k)
                r += c == u'*' ? QStringLiteral("\\*") : QStringLiteral("\\?");
            if (run % 2)
                r += c == u'*' ? QStringLiteral("(.*)") : QStringLiteral("(.)");
            i += run;
        } else {
            r += escapeLiteral(c);
            ++i;
        }
    }
    r += u'$';
    return r;
}

} // namespace

void AddExcludeMask(const QString& Mask, TExcludeList& List) {
    // The user may type "\" for "/"; either way a mask with a separator can
    // never match a bare name.
    QString mask = Mask;
    mask.replace(u'\\', u'/');
    List.push_back(std::make_shared<const TExcludeExpression>(maskToExpression(mask)));
}

void AddExcludeMasks(const QString& Text, TExcludeList& List) {
    for (const QString& piece : Text.split(u';', Qt::SkipEmptyParts))
        AddExcludeMask(piece, List);
}

bool IsExcluded(const QString& Name, const TExcludeList* List) {
    if (!List)
        return false;
    for (const auto& e : *List) {
        if (e->Matches(Name))
            return true;
    }
    return false;
}
