#pragma once
// How the build engine talks to whoever runs it. The engine never touches a
// window: it calls these four operations, and each front end decides what
// they mean. The desktop worker passes log lines and history with a blocking
// queued call to the main thread and keeps the status text under a lock; the
// headless program prints; a test records.
//
// Threads: the engine calls every operation from the one thread that runs the
// build. Implementations that hand data to another thread do so themselves.

#include <QString>

#include <memory>
#include <vector>

class TOutZIPFile;

class TRunReporter {
public:
    virtual ~TRunReporter() = default;

    // One log line (may hold several lines separated by LF). Returns when the
    // line has been taken over, so lines arrive in the order they were sent.
    virtual void Log(const QString& Msg) = 0;

    // The one-line status ("Scanning: ..."). Only the latest value matters;
    // a front end may drop intermediate ones. Must be cheap: the scan calls
    // it for every name it meets.
    virtual void StatusMsg(const QString& Msg) = 0;

    // The stop flag: true once the user asked the run to stop. Read often by
    // the scan (before each search and after each entry), so it must be a
    // plain atomic read.
    virtual bool Terminated() const = 0;

    // Hands the history entries of one finished build to the owner of the
    // history (which takes ownership) and lets it refresh what shows them.
    // Returns when the entries have been taken over.
    virtual void HandOverHistory(std::vector<std::unique_ptr<TOutZIPFile>> Entries) = 0;
};
