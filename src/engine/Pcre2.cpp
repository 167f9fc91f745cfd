/*
 * Compiles patterns and runs them over QString text, handing PCRE2 the string's UTF-16 buffer, so
 * offsets and lengths count QString code units. Both query functions go through run, which
 * searches from offset 0 and returns match data only for a match; firstMatch then cuts the matched
 * range out of the subject.
 */
#include "engine/Pcre2.h"

#include "engine/BuildErrors.h"

namespace Pcre2 {

namespace {
// The pointer is good only while the string lives unchanged, so it is taken within the call that
// uses it.
PCRE2_SPTR16 units(const QString& s) {
    return reinterpret_cast<PCRE2_SPTR16>(s.utf16());
}

// Runs the match; returns the match data when there is a match.
MatchDataPtr run(const pcre2_code_16* code, const QString& subject, uint32_t matchOptions) {
    // Sized from the pattern, so every capture group has room and a match does not return 0 for
    // too small an offset vector.
    MatchDataPtr data(pcre2_match_data_create_from_pattern_16(code, nullptr));
    if (!data)
        throw std::bad_alloc();
    const int rc = pcre2_match_16(code, units(subject), PCRE2_SIZE(subject.size()), 0, matchOptions,
                                  data.get(), nullptr);
    if (rc < 0)
        return nullptr;
    return data;
}
} // namespace

CodePtr compile(const QString& pattern, uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    CodePtr code(pcre2_compile_16(units(pattern), PCRE2_SIZE(pattern.size()), options, &error,
                                  &offset, nullptr));
    if (!code) {
        PCRE2_UCHAR16 message[256];
        // A negative n means no usable text; the bare error number is then reported.
        const int n = pcre2_get_error_message_16(error, message, 256);
        const QString text = n > 0
                                 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(message), n)
                                 : QStringLiteral("error %1").arg(error);
        throw ERegExpError(QStringLiteral("Invalid regular expression \"%1\": %2 at offset %3.")
                               .arg(pattern, text)
                               .arg(qulonglong(offset))
                               .toStdString());
    }
    return code;
}

bool matches(const pcre2_code_16* code, const QString& subject, uint32_t matchOptions) {
    return run(code, subject, matchOptions) != nullptr;
}

bool firstMatch(const pcre2_code_16* code, const QString& subject, uint32_t matchOptions,
                QString& match) {
    const MatchDataPtr data = run(code, subject, matchOptions);
    if (!data)
        return false;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(data.get());
    if (ovector[0] > ovector[1]) // \K in a look-around can do this
        return false;
    // An empty match has equal offsets and gives true with empty text.
    match = subject.mid(qsizetype(ovector[0]), qsizetype(ovector[1] - ovector[0]));
    return true;
}

} // namespace Pcre2
