#pragma once
// SIGINT, SIGTERM and SIGHUP (a closed terminal) as the Stop button of a
// headless run. A second signal ends the process at once with 128 + its
// number: the user means it, and a stopped build has nothing to lose (its
// archives are replaced only when it completes).
//
// The handler only writes one byte into a pipe (write(2) is async-signal-safe,
// POSIX.1-2017 2.4.3); a watcher thread reads the pipe and calls the stop
// action there, where locks and condition variables may be used. This is the
// one place of the headless program that calls the operating system directly:
// signal handling belongs to the program, not to the engine.

#include <functional>
#include <mutex>
#include <thread>

class StopSignals {
public:
    // Installs the handlers and starts the watcher.
    StopSignals();
    // Ends the watcher and puts the previous handlers back.
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Fn runs on the watcher thread for every signal from now on, and at once
    // (on the calling thread) when a signal came before. Empty: none. Fn
    // runs under this object's lock: it must be short and must not call
    // SetOnStop.
    void setOnStop(std::function<void()> fn);
    bool received() const;
    // The first signal received; 0 when none.
    int signal() const;

private:
    void watch();

    int m_pipe[2] = {-1, -1};
    std::thread m_watcher;
    mutable std::mutex m_lock;
    std::function<void()> m_onStop;
    bool m_received = false;
    int m_signal = 0;
};
