#pragma once
// The process set-up both programs make before anything else, and the holding of the
// signals that would end the process in the middle of a write.

namespace vantrel {

// SIGPIPE and SIGXFSZ are ignored, so that a reader going away or a file-size limit is an
// ordinary write failure instead of a silent death; standard descriptors that the caller
// closed are held by a descriptor that fails every write ("Bad file descriptor"), so that
// no file the program opens later takes their number and receives text meant for them;
// SIGINT, SIGTERM, SIGHUP and SIGQUIT, where they are not ignored, get a handler that ends
// the process as the signal would, except while a SignalHold is alive.
void guardProcessStreams();

// While one is alive (in any thread), SIGINT, SIGTERM, SIGHUP and SIGQUIT are held: the
// first that arrives takes effect, ending the process as that signal would, once the last
// hold ends. The writer holds them from its first change of a file until the file is
// whole again, old or new. Does nothing unless guardProcessStreams() ran.
class SignalHold {
public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold &) = delete;
    SignalHold &operator=(const SignalHold &) = delete;
};

} // namespace vantrel
