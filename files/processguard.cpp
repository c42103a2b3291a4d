#include "files/processguard.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

std::atomic<int> holds{0};
std::atomic<int> pending{0};

void endAs(int signal)
{
    struct sigaction plain { };
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    // Raised from the handler the signal is blocked until the handler returns; from a
    // hold's end it is delivered at once. Either way it ends the process as it would have.
    ::raise(signal);
}

extern "C" void onEndingSignal(int signal)
{
    if (holds.load() > 0) {
        int none = 0;
        pending.compare_exchange_strong(none, signal);
        return;
    }
    endAs(signal);
}

} // namespace

void guardProcessStreams()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free number is fd itself, since the lower ones are open by now.
        const int holder = ::open("/dev/null", O_PATH);
        if (holder >= 0 && holder != fd)
            ::close(holder);
    }
    for (int signal : kHeldSignals) {
        struct sigaction now { };
        // A signal the caller ignores (nohup, a background job's SIGINT) stays ignored, and
        // one that has a handler already keeps it.
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL || (now.sa_flags & SA_SIGINFO))
            continue;
        struct sigaction held { };
        held.sa_handler = onEndingSignal;
        held.sa_flags = SA_RESTART;
        sigemptyset(&held.sa_mask);
        for (int other : kHeldSignals)
            sigaddset(&held.sa_mask, other);
        ::sigaction(signal, &held, nullptr);
    }
}

SignalHold::SignalHold()
{
    holds.fetch_add(1);
}

SignalHold::~SignalHold()
{
    if (holds.fetch_sub(1) != 1)
        return;
    if (const int signal = pending.exchange(0))
        endAs(signal);
}

} // namespace vantrel
