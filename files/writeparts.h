#pragma once
// The writer's own parts, shared by its ways of writing (writestream.cpp, writenew.cpp,
// writereplace.cpp, writeinplace.cpp) and used by nothing else. Their failures are a
// problem and an errno, made without allocating, so that a step that fails when memory is
// short still puts the earlier file back; filewriter.cpp words them.

#include "core/result.h"
#include "files/filewriter.h"

#include <QByteArray>

#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::writeparts {

struct Problem {
    WriteProblem kind = WriteProblem::System;
    int error = 0;
    int restoreError = 0;
};
using Outcome = std::optional<Problem>; // nullopt: done

inline Problem systemProblem(int error)
{
    return Problem{WriteProblem::System, error ? error : EIO};
}

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) { }
    Fd(Fd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Fd &operator=(Fd &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

inline bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool cancelled(const WriteOptions &options);

// Writes every byte at offset; counts them into the options' progress. *touched is set
// once a byte went in. With options that can be cancelled, a cancel between two pieces
// stops it (WriteProblem::Cancelled).
Outcome pwriteAll(int fd, const char *data, qint64 size, off_t offset, const WriteOptions &options,
                  bool *touched = nullptr);
Outcome syncFile(int fd);
// A temporary that takes the whole text: every byte written from its start and synced,
// then a last look at the cancel (a cancelled write keeps the earlier file).
Outcome fillTemporary(int fd, const QByteArray &bytes, const WriteOptions &options);
// After a rename or a new name, so that a power cut cannot bring the old entry back.
Outcome syncFolder(int dirFd);

// The writers of both programs take an open-file-description lock on the file they
// change, held until it is closed, so that two of them take turns instead of mixing their
// texts. Waits for the other writer (giving up when the options are cancelled); a file
// system without such locks is written without one.
Outcome lockForWriting(int fd, const WriteOptions &options);

// Whether the open file belongs to one of the kernel's own file systems (proc, sysfs,
// debugfs, cgroup...), whose files are settings, not files to hold a text.
bool onKernelFileSystem(int fd);

// The ways of writing.
Outcome writeStream(int fd, const QByteArray &bytes, const WriteOptions &options);
// A file that does not exist yet, made complete under no name or a temporary one and then
// given its name. WriteProblem::FileChanged: something took the name meanwhile.
// ".<name>.vantrel-<random>", the name of a temporary file beside name.
QByteArray temporaryName(const QByteArray &name);

Outcome writeNew(const QByteArray &path, const QByteArray &bytes, const WriteOptions &options);

enum class Replace { Done, Failed, NotThisWay };
struct ReplaceOutcome {
    Replace how;
    Outcome problem;
};
ReplaceOutcome replaceAtomically(int fd, const QByteArray &path, const struct stat &old, const QByteArray &bytes,
                                 const WriteOptions &options);
Outcome rewriteInPlace(int fd, const QByteArray &path, const QByteArray &bytes, const WriteOptions &options);

} // namespace vantrel::writeparts
