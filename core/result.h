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

struct Failure {
    Fault fault;
    QString detail; // plain English, for logs of the command line; may be empty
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
