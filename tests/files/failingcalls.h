#pragma once
// Makes chosen pwrite, ftruncate and fsync calls on one file fail, come back short or be
// interrupted, as a failing disk, a full quota or a signal would make them, or sends the
// process a signal as the call begins (the call then goes on as usual). renameat,
// renameat2 and linkat, the steps that give a written file its name, are counted on every
// file. Linked into a
// test program (failingcalls.cpp): its definitions take the place of the C library's for
// the whole program; calls on other files, and every call while nothing is armed, are
// passed on.

#include <sys/types.h>

namespace failingcalls {

enum class Call { Pwrite, Ftruncate, Fsync, Rename, Link };

struct Step {
    Call call;
    int nth;        // the nth such call on the file since arm(), from 1
    int error;      // errno of the failure; 0 for a short pwrite
    size_t shortBy; // a pwrite with error 0 writes this many bytes fewer (at least one byte)
    int signal = 0; // not 0: this signal is raised as the call begins, which then goes on unchanged
};

// The steps apply to calls on the file with this device and inode, or on every regular
// file when both are 0; at most 8 steps.
void arm(dev_t device, ino_t inode, const Step *steps, int count);
void disarm();

} // namespace failingcalls
