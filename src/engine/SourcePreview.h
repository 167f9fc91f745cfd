#pragma once
// What a project's build would put into its archives, worked out without
// building: the build's own walk (scanProjectPatterns) in its dry mode,
// which makes every decision a build makes but only stats files. Nothing is
// opened for writing, created, read or changed, so a preview may run as often
// as the user types, and gives the totals a build's progress is measured
// against.

#include <QString>

#include <functional>

class Project;

// One file the walk met, in walk order.
struct PreviewFile {
    QString path;          // full source path (an excluded folder's path when Folder)
    QString entryName;     // as the build would name the entry ("" when excluded)
    QString archive;       // full archive path it would go to ("" when excluded)
    qint64 size = 0;       // bytes (stat); 0 when excluded
    bool excluded = false; // an exclusion mask or rule kept it out
    // When excluded: the mask that matched, as typed ("*.bak"); empty when a
    // rule kept it out.
    QString excludedBy;
    // When excluded by a rule: which one ("the build's own archive", "no
    // archive name", "no entry name", or why the entry name is refused).
    QString rule;
    bool folder = false; // an excluded folder, which the walk did not enter
};

// Files: what the build would add (a file that two patterns reach counts
// twice, as the build reads it twice); Bytes: their sizes; Excluded: the
// files and folders kept out.
struct PreviewTotals {
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 excluded = 0;
};

// Walks every pattern of Project as its build would, stat only, writing
// nothing. OnFile (may be empty) sees each file in walk order; Stop (may be
// empty) is polled often (after every file and before every folder) and ends
// the walk early, with the totals so far. OutDir is the output folder the
// build would be given for {OutDir} (may be empty). Version tags use the
// project's current version: no version is read from a file or stepped.
// Raises what the build's walk would raise (EBuildError for a missing source
// folder, Platform::EPlatformError for a folder that cannot be read, ...).
// Safe to run on any thread while nothing else changes Project.
PreviewTotals previewProject(const Project& project, const QString& outDir,
                             const std::function<void(const PreviewFile&)>& onFile = {},
                             const std::function<bool()>& stop = {});
