/*
 * Stands in for the C library's pwrite, ftruncate, fsync, renameat, renameat2 and linkat
 * throughout the program it is linked into. Each replacement asks stepFor(), which checks the file
 * and counts the call, then hands the step it finds to signalled(), which raises its signal; what
 * remains decides between a failure, a shortened write and the real function. The steps and counts
 * live in one object for the whole process, which arm() fills anew and disarm() only switches off.
 */
#include "tests/files/failingcalls.h"
#include "tests/files/shimnext.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstddef>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Armed {
    bool on = false;
    dev_t device = 0;
    ino_t inode = 0;
    failingcalls::Step steps[8] = {};
    int stepCount = 0;
    // One counter per Call value, indexed by the enumerator, so a sixth value would need a sixth
    // place here.
    int seen[5] = {};
};
Armed armed;

// The step for this call on the armed file, or nullptr: counts the call.
const failingcalls::Step *stepFor(failingcalls::Call call, int fd)
{
    if (!armed.on)
        return nullptr;
    struct stat st { };
    const bool anyFile = armed.device == 0 && armed.inode == 0;
    // An fd of -1, as the rename and link shims pass, skips the file check; a descriptor that
    // fstat() refuses is not counted.
    if (fd >= 0
        && (::fstat(fd, &st) != 0
            || (anyFile ? !S_ISREG(st.st_mode) : st.st_dev != armed.device || st.st_ino != armed.inode)))
        return nullptr;
    // Calls without a step are counted too, so nth 2 means the second call whatever the first one
    // met.
    const int nth = ++armed.seen[int(call)];
    for (int i = 0; i < armed.stepCount; ++i)
        if (armed.steps[i].call == call && armed.steps[i].nth == nth)
            return &armed.steps[i];
    return nullptr;
}

// Raises the step's signal; the step, or nullptr when it only signals.
const failingcalls::Step *signalled(const failingcalls::Step *step)
{
    if (step && step->signal) {
        ::raise(step->signal);
        return nullptr;
    }
    return step;
}

} // namespace

namespace failingcalls {

void arm(dev_t device, ino_t inode, const Step *steps, int count)
{
    armed = Armed{};
    armed.device = device;
    armed.inode = inode;
    armed.stepCount = count < 8 ? count : 8;
    for (int i = 0; i < armed.stepCount; ++i)
        armed.steps[i] = steps[i];
    armed.on = true;
}

void disarm()
{
    armed.on = false;
}

} // namespace failingcalls

extern "C" {

ssize_t pwrite(int fd, const void *data, size_t size, off_t offset)
{
    static const auto real = shim::next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    if (const auto *step = signalled(stepFor(failingcalls::Call::Pwrite, fd))) {
        if (step->error) {
            errno = step->error;
            return -1;
        }
        // Ten bytes with shortBy 3 become 7, with shortBy 10 or more 1; the comparison in the call
        // below keeps a size of 0 from growing to 1.
        const size_t shorter = size > step->shortBy ? size - step->shortBy : 1;
        return real(fd, data, shorter < size ? shorter : size, offset);
    }
    return real(fd, data, size, offset);
}

int ftruncate(int fd, off_t length)
{
    static const auto real = shim::next<int (*)(int, off_t)>("ftruncate");
    if (const auto *step = signalled(stepFor(failingcalls::Call::Ftruncate, fd))) {
        errno = step->error;
        return -1;
    }
    return real(fd, length);
}

int fsync(int fd)
{
    static const auto real = shim::next<int (*)(int)>("fsync");
    if (const auto *step = signalled(stepFor(failingcalls::Call::Fsync, fd))) {
        errno = step->error;
        return -1;
    }
    return real(fd);
}

int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    static const auto real = shim::next<int (*)(int, const char *, int, const char *)>("renameat");
    // The returned step is dropped: an error set for a rename or link has no effect, only its
    // signal.
    signalled(stepFor(failingcalls::Call::Rename, -1));
    return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    static const auto real = shim::next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    signalled(stepFor(failingcalls::Call::Rename, -1));
    return real(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    static const auto real = shim::next<int (*)(int, const char *, int, const char *, int)>("linkat");
    signalled(stepFor(failingcalls::Call::Link, -1));
    return real(fromDir, from, toDir, to, flags);
}

// Callers built for 64-bit file offsets reach these names; the aliases lead them to the same
// counters.
ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset) __attribute__((alias("pwrite")));
int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));
}
