#pragma once
// Exclusion masks: a project's (and each pattern's) ";"-separated wildcard
// masks compiled into anchored, caseless PCRE2 expressions. A name, never a
// path, is tested against them.

#include <QString>

#include <memory>
#include <vector>

// One compiled mask; immutable once built, so lists share it freely.
class ExcludeExpression;

// The expressions of one pattern: the project's followed by the pattern's
// own. Copying the list copies pointers to the same compiled expressions.
using ExcludeList = std::vector<std::shared_ptr<const ExcludeExpression>>;

// Appends the expression of one mask: the mask is taken literally except
// that "*" matches any run of characters and "?" one character; a doubled
// wildcard ("**", "??", pairs taken from the left) stands for the character
// itself. Anchored at both ends, letter case ignored. Raises EBuildError if
// PCRE2 rejects the expression (it cannot, as every other character is
// escaped).
void addExcludeMask(const QString& mask, ExcludeList& list);

// Splits Text at every ";" and adds each non-empty piece untrimmed, so a
// space beside a ";" is part of its mask.
void addExcludeMasks(const QString& text, ExcludeList& list);

// True when Name matches one of the expressions; false for an empty or
// absent list.
bool isExcluded(const QString& name, const ExcludeList* list);
