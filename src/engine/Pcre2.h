#pragma once
// The engine's thin layer over PCRE2's 16-bit library, which matches QString
// text (UTF-16) without conversion. Handles are owned by unique_ptr with the
// library's own free functions.

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <QString>

#include <memory>

namespace Pcre2 {

struct CodeFree {
    void operator()(pcre2_code_16* p) const { pcre2_code_free_16(p); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data_16* p) const { pcre2_match_data_free_16(p); }
};
using CodePtr = std::unique_ptr<pcre2_code_16, CodeFree>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data_16, MatchDataFree>;

// Compiles Pattern; raises ERegExpError with PCRE2's message and the offset.
CodePtr compile(const QString& pattern, uint32_t options);

// True when Code matches somewhere in Subject. A matching error (for
// instance a resource limit) counts as no match.
bool matches(const pcre2_code_16* code, const QString& subject, uint32_t matchOptions);

// The first match in Subject, as text; false when there is none.
bool firstMatch(const pcre2_code_16* code, const QString& subject, uint32_t matchOptions,
                QString& match);

} // namespace Pcre2
