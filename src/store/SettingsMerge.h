#pragma once
// Three-way merges of the stored lists, for programs that share a settings
// folder: what this program changed since it last read or wrote a file (its
// own state against the base it started from) is carried over onto the file
// as another program has left it, and that program's changes are kept.
//
// - Projects are matched to the base by their store key (Project::
//   StoreKey), and base to disk by name. Each field (the patterns as one) is
//   this program's where it changed it, else the disk's. A project added
//   here is added; one deleted here is deleted; one another program deleted
//   or renamed stays deleted unless this program changed it. The order is
//   the disk's, unless this program moved projects: then its own order holds
//   for the projects it has, and the others keep their places.
// - History entries are matched by their texts (project, version, file,
//   folder, date), counting repeats: entries added here are appended (or,
//   when entries shared with the file follow them here, put after the one
//   they follow, as an undone delete leaves them), entries deleted here are
//   deleted, a tick or a test result changed here is kept.
// - Each window value and the history's date filter: this program's when it
//   changed it, else the disk's.
//
// Current is changed in place; its project objects that continue are kept
// (only their fields change), so pointers held elsewhere stay valid.

#include <vector>

class HistoryList;
class SettingsData;

// Merges the projects and window values. Returns, for each project of the
// result in order, the position of the disk project it stands for (-1 for a
// project that exists only here).
std::vector<int> mergeSettings(SettingsData& current, const SettingsData& base,
                               const SettingsData& disk);
void mergeHistory(HistoryList& current, const HistoryList& base, const HistoryList& disk);

// Whether two states hold the same content (what a save would write): the
// projects and window values, or the history and its filter.
bool sameSettings(const SettingsData& a, const SettingsData& b);
bool sameHistory(const HistoryList& a, const HistoryList& b);
