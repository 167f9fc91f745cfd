#include "engine/ExcludeMasks.h"

#include "engine/BuildErrors.h"
#include "engine/Pcre2.h"

#include <QStringList>

class ExcludeExpression {
public:
    explicit ExcludeExpression(const QString& pattern)
        : m_code(Pcre2::compile(pattern, kOptions)) {}

    bool matches(const QString& name) const { return Pcre2::matches(m_code.get(), name, 0); }

private:
    // DOTALL and DOLLAR_ENDONLY: a name here may hold a line feed, and "*"
    // must still cover it while "$" means the true end of the name.
    static constexpr uint32_t kOptions =
        PCRE2_CASELESS | PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    Pcre2::CodePtr m_code;
};

namespace {

QString escapeLiteral(QChar c) {
    const char16_t u = c.unicode();
    if (u == u'\r')
        return QStringLiteral("\\r");
    if (u == u'\n')
        return QStringLiteral("\\n");
    if (u < 0x20 || u == 0x7F)
        return QStringLiteral("\\x{%1}").arg(unsigned(u), 0, 16);
    // Any ASCII character that is neither a letter nor a digit is literal
    // after a backslash in PCRE2; letters and digits never need one.
    if (u < 0x80 && !c.isLetterOrNumber())
        return QString(u'\\') + c;
    return QString(c);
}

QString maskToExpression(const QString& mask) {
    QString r = QStringLiteral("^");
    for (qsizetype i = 0; i < mask.size();) {
        const QChar c = mask[i];
        if (c == u'*' || c == u'?') {
            qsizetype run = 0;
            while (i + run < mask.size() && mask[i + run] == c)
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

void addExcludeMask(const QString& mask, ExcludeList& list) {
    // The user may type "\" for "/"; either way a mask with a separator can
    // never match a bare name.
    QString slashed = mask;
    slashed.replace(u'\\', u'/');
    list.push_back(std::make_shared<const ExcludeExpression>(maskToExpression(slashed)));
}

void addExcludeMasks(const QString& text, ExcludeList& list) {
    for (const QString& piece : text.split(u';', Qt::SkipEmptyParts))
        addExcludeMask(piece, list);
}

bool isExcluded(const QString& name, const ExcludeList* list) {
    if (!list)
        return false;
    for (const auto& e : *list) {
        if (e->matches(name))
            return true;
    }
    return false;
}
