#include "engine/Pcre2.h"

#include "engine/BuildErrors.h"

namespace Pcre2 {

namespace {
PCRE2_SPTR16 units(const QString& S) { return reinterpret_cast<PCRE2_SPTR16>(S.utf16()); }

// Runs the match; returns the match data when there is a match.
MatchDataPtr run(const pcre2_code_16* Code, const QString& Subject, uint32_t MatchOptions) {
    MatchDataPtr data(pcre2_match_data_create_from_pattern_16(Code, nullptr));
    if (!data)
        throw std::bad_alloc();
    const int rc = pcre2_match_16(Code, units(Subject), PCRE2_SIZE(Subject.size()), 0, MatchOptions,
                                  data.get(), nullptr);
    if (rc < 0)
        return nullptr;
    return data;
}
} // namespace

CodePtr Compile(const QString& Pattern, uint32_t Options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    CodePtr code(pcre2_compile_16(units(Pattern), PCRE2_SIZE(Pattern.size()), Options, &error, &offset,
                                  nullptr));
    if (!code) {
        PCRE2_UCHAR16 message[256];
        const int n = pcre2_get_error_message_16(error, message, 256);
        const QString text = n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(message), n)
                                   : QStringLiteral("error %1").arg(error);
        throw ERegExpError(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3.")
                               .arg(Pattern, text)
                               .arg(qulonglong(offset))
                               .toStdString());
    }
    return code;
}

bool Matches(const pcre2_code_16* Code, const QString& Subject, uint32_t MatchOptions) {
    return run(Code, Subject, MatchOptions) != nullptr;
}

bool FirstMatch(const pcre2_code_16* Code, const QString& Subject, uint32_t MatchOptions,
                QString& Match) {
    const MatchDataPtr data = run(Code, Subject, MatchOptions);
    if (!data)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data.get());
    if (ovector[0] > ovector[1])   // \K in a look-around can do this
        return false;
    Match = Subject.mid(qsizetype(ovector[0]), qsizetype(ovector[1] - ovector[0]));
    return true;
}

} // namespace Pcre2
