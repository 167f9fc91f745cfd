#pragma once
// Whether the record readers take in everything a settings or history file
// holds. The readers follow the file's counts (ZIPProjectsN, SourceFilesN,
// ZIPListN) and read a missing or unreadable count as 0, so a count that a
// hand edit, another tool or a damaged copy got wrong would make them drop
// records silently, and the next save would write the file back without
// them. Such a file is not to be rewritten from what was read.

#include <QString>

class NameValueList;

enum class StoredFile { Settings, History };

// Empty when reading lst as File loses nothing. Otherwise the first problem,
// as "line <n> (\"<the line>\"): <what is wrong>" (lines counted from 1):
// - records without a readable count: the count line is missing, or holds
//   something other than a plain decimal number;
// - a record numbered beyond its count, numbered 0, or with a number that
//   is not written as the reader looks it up ("[01]", "[x]");
// - a file that has lines but none of the program's keys (a -config that
//   names some other file).
QString findUnreadRecords(NameValueList& lst, StoredFile file);
