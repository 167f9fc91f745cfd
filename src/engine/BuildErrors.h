#pragma once
// Errors raised by the build engine. Each one ends the build of the project
// that raised it; the run that called the build logs its message (the short
// form) and goes on as its caller decides.

#include <stdexcept>

// Base of every error the engine itself raises. Errors of the archive
// container and of the platform pass through unchanged.
class EBuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A regular expression (version extraction) that PCRE2 rejects.
class ERegExpError : public EBuildError {
public:
    using EBuildError::EBuildError;
};

// A version format that does not fit four integer arguments.
class EVersionFormatError : public EBuildError {
public:
    using EBuildError::EBuildError;
};

// A file that could not be encrypted (the password is longer than the
// encryption accepts): its entry would hold plain data, so the archive open
// at that level is dropped unsaved.
class EEncryptError : public EBuildError {
public:
    using EBuildError::EBuildError;
};

// A build that was asked to stop before it could finish. Nothing it would
// have written is written; the run logs its message and ends.
class EBuildStopped : public EBuildError {
public:
    EBuildStopped() : EBuildError("Stopped.") {}
};
