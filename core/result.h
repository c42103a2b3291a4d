#pragma once
// Refusals of the engine. Every computation that could read outside the sample table,
// divide by zero or show a number it cannot form returns a Fault instead; the window and
// the command line turn it into their own message.

#include <QString>
#include <utility>
#include <variant>

namespace vantrel {

enum class Fault {
    CountOutOfRange,   // a sample count outside what SampleCount allows the operation
    PeriodOutOfRange,  // X-axis period length 0 or beyond a 16-bit Integer
    ValueOutOfRange,   // a register or table value beyond a 16-bit Integer
    CountExceedsTable, // the count would make an operation read past the table's end
    AddressOutOfRange, // an address that does not fit a 32-bit signed integer
    WriteFailed,       // the output file could not be written
};

// What made a write fail, for a caller that words the reason in its own language.
enum class WriteProblem {
    None,
    System,            // the system refused a call: error holds its code
    NoReader,          // a named pipe that no process reads
    ReaderStalled,     // the pipe's reader took nothing for the caller's limit
    Socket,            // a socket, which cannot be opened as a file
    BlockDevice,       // a disk, which takes no text
    KernelFile,        // a file of the kernel's own file systems (/proc, /sys, debugfs...)
    FolderNotSynced,   // written, but its folder could not be synced: error holds the code
    EarlierUnreadable, // the earlier content could not be read to be kept: error, or 0 when the file changed
    FileChanged,       // the name kept standing for another file while it was opened
    NameNotKept,       // the file-name encoding would not keep the name byte for byte
    NoGbk,             // no GBK converter
    Unencodable,       // a character of the text has no GBK form
    OutOfMemory,       // memory ran out before anything was changed
    Cancelled,         // the caller cancelled; the earlier file is as it was
};

struct Failure {
    Fault fault;
    QString detail; // plain English, for logs of the command line; may be empty
    WriteProblem problem = WriteProblem::None;
    int error = 0;        // the system's error code (errno) where the problem has one
    int restoreError = 0; // not 0: the earlier content could not be put back either, for this code
};

// Either a value or the reason why there is none.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::move(value)) { }
    Result(Failure failure) : m_state(std::move(failure)) { }

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }
    const T &value() const & { return std::get<T>(m_state); }
    T &&value() && { return std::get<T>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    const T *operator->() const { return &value(); }
    const Failure &failure() const { return std::get<Failure>(m_state); }

private:
    std::variant<T, Failure> m_state;
};

struct Done { };

} // namespace vantrel
