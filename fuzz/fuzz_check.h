#pragma once
// A broken property prints what broke and aborts, so libFuzzer saves the input.

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, ...)                                                                                          \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "property broken at %s:%d: %s\n", __FILE__, __LINE__, #cond);                         \
            std::fprintf(stderr, "" __VA_ARGS__);                                                                      \
            std::fprintf(stderr, "\n");                                                                                \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// The checks themselves are kept out of the coverage feedback: it should steer the inputs
// through the program, not through the checking code, and it slows every run.
#define FUZZ_NOCOV __attribute__((no_sanitize("coverage")))

// At least one character, each a decimal digit (or an upper-case hex digit).
FUZZ_NOCOV inline bool digitsOnly(QStringView s, bool hex = false)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (hex && u >= u'A' && u <= u'F')))
            return false;
    }
    return true;
}

inline QByteArray fuzzShow(const QString &s)
{
    return s.left(400).toUtf8();
}
