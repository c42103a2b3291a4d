/*
 * Stands in front of pwrite, ftruncate and fsync so that chosen calls on one file fail or, for
 * pwrite, fall short. arm() picks the file by device and inode and copies the steps. Each wrapper
 * asks stepFor(), which counts the call and returns the step due, if there is one; without a step
 * the call goes to the real function. Calls are counted until disarm().
 */
#include "tests/output/failingcalls.h"
#include "tests/output/shimnext.h"

#include <cerrno>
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
    int seen[3] = {};
};
Armed armed;

// The step for this call on the armed file, or nullptr: counts the call.
const failingcalls::Step *stepFor(failingcalls::Call call, int fd)
{
    if (!armed.on)
        return nullptr;
    struct stat st { };
    if (::fstat(fd, &st) != 0 || st.st_dev != armed.device || st.st_ino != armed.inode)
        return nullptr;
    // Counts from 1 and per kind of call, so nth 2 of Pwrite is the second pwrite whatever fsync
    // came between.
    const int nth = ++armed.seen[int(call)];
    for (int i = 0; i < armed.stepCount; ++i)
        if (armed.steps[i].call == call && armed.steps[i].nth == nth)
            return &armed.steps[i];
    return nullptr;
}

} // namespace

namespace failingcalls {

void arm(dev_t device, ino_t inode, const Step *steps, int count)
{
    // Clears the counts and steps of an earlier arming, so nth starts at 1 again.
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
    if (const auto *step = stepFor(failingcalls::Call::Pwrite, fd)) {
        if (step->error) {
            errno = step->error;
            return -1;
        }
        // Size 10 with shortBy 3 writes 7 bytes, size 3 with shortBy 10 writes 1, and the clamp
        // below leaves size 0 at 0.
        const size_t shorter = size > step->shortBy ? size - step->shortBy : 1;
        return real(fd, data, shorter < size ? shorter : size, offset);
    }
    return real(fd, data, size, offset);
}

int ftruncate(int fd, off_t length)
{
    static const auto real = shim::next<int (*)(int, off_t)>("ftruncate");
    if (const auto *step = stepFor(failingcalls::Call::Ftruncate, fd)) {
        errno = step->error;
        return -1;
    }
    return real(fd, length);
}

int fsync(int fd)
{
    static const auto real = shim::next<int (*)(int)>("fsync");
    if (const auto *step = stepFor(failingcalls::Call::Fsync, fd)) {
        errno = step->error;
        return -1;
    }
    return real(fd);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t offset) __attribute__((alias("pwrite")));
int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));
}
