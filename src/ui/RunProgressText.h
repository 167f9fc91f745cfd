#pragma once
// How far a run has got, in words: the status area's progress line and the
// window title's short form.

#include "engine/RunReporter.h"

#include <QString>

#include <chrono>
#include <optional>

// 0 B, 999 B, 1.5 KiB, 12.3 MiB, 2.00 GiB ... (binary units, as file
// managers on Linux show sizes).
QString formatBytes(qint64 bytes);

// The seconds left at Now, from the bytes done since the build's first byte
// (RunProgress::firstByteAt); none while too little is done to tell (under
// two seconds since that byte, or none yet), while the totals are not known,
// and while a schedule waits for its next pass (nothing is being done).
std::optional<qint64> secondsLeft(const RunProgress& progress,
                                  std::chrono::steady_clock::time_point now);
// "about 3 min left", "about 40 s left".
QString timeLeftText(qint64 seconds);

// Per mille of the build done, by bytes (by files when it has only empty
// ones); none while the totals are not known.
std::optional<int> perMille(const RunProgress& progress);

// "Project 2 of 5 · 1,234 of 5,000 files · 12.3 MiB of 40.0 MiB · about 3 min
// left", each part only once it is known. Now: the steady clock's time, for
// the time left; none for a text without one (a run that has ended).
QString progressText(const RunProgress& progress,
                     std::optional<std::chrono::steady_clock::time_point> now);
// "42% · project 2 of 5", for the window title.
QString progressTitle(const RunProgress& progress);
