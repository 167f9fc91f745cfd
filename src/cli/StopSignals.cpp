#include "cli/StopSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end for the handler; a plain int is all it may touch.
volatile sig_atomic_t gWriteFd = -1;
struct sigaction gOldInt;
struct sigaction gOldTerm;
struct sigaction gOldHup;

// The pipe carries the signal's number; no stop signal is 0.
constexpr char kQuitByte = 0;

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    const char b = char(signal);
    // The write end is non-blocking: a full pipe already holds a pending stop.
    [[maybe_unused]] const ssize_t n = ::write(gWriteFd, &b, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals() {
    if (::pipe2(m_pipe, O_CLOEXEC) != 0)
        return;
    ::fcntl(m_pipe[1], F_SETFL, ::fcntl(m_pipe[1], F_GETFL) | O_NONBLOCK);
    gWriteFd = m_pipe[1];
    m_watcher = std::thread([this] { watch(); });

    struct sigaction sa = {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // Restarted system calls: the run's file reads and writes must not fail
    // with EINTR because the user pressed Ctrl+C.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &gOldInt);
    ::sigaction(SIGTERM, &sa, &gOldTerm);
    ::sigaction(SIGHUP, &sa, &gOldHup);
    // Output to a pipe whose reader went away (a closed "| tee") must not
    // kill a build half-way: the write fails instead, and the run goes on.
    ::signal(SIGPIPE, SIG_IGN);
}

StopSignals::~StopSignals() {
    if (m_pipe[1] < 0)
        return;
    ::sigaction(SIGINT, &gOldInt, nullptr);
    ::sigaction(SIGTERM, &gOldTerm, nullptr);
    ::sigaction(SIGHUP, &gOldHup, nullptr);
    // Blocking write of the quit byte; the watcher drains the pipe, so it
    // cannot stay full.
    ::fcntl(m_pipe[1], F_SETFL, ::fcntl(m_pipe[1], F_GETFL) & ~O_NONBLOCK);
    const char b = kQuitByte;
    while (::write(m_pipe[1], &b, 1) < 0 && errno == EINTR) {
    }
    if (m_watcher.joinable())
        m_watcher.join();
    gWriteFd = -1;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void StopSignals::setOnStop(std::function<void()> fn) {
    // Called under the lock, here and in the watcher, so that once this
    // returns no call of the previous action is still running: its target
    // may be about to go.
    std::lock_guard<std::mutex> lock(m_lock);
    m_onStop = std::move(fn);
    if (m_received && m_onStop)
        m_onStop();
}

bool StopSignals::received() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_received;
}

int StopSignals::signal() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_signal;
}

void StopSignals::watch() {
    for (;;) {
        char b = 0;
        const ssize_t n = ::read(m_pipe[0], &b, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || b == kQuitByte)
            return;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_received)
            // Output is flushed line by line; nothing else needs to be.
            ::_exit(128 + int(b));
        m_received = true;
        m_signal = int(b);
        if (m_onStop)
            m_onStop();
    }
}
