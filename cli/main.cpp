// vantrel-gen: the window's texts from the command line, byte for byte as the window
// produces and saves them (the data listing, the assembler source, the validity percentage),
// the same table as a C header or CSV for firmware builds, the window's figures for the
// inputs (--info), how pure a sine the table plays (--analysis, --sweep), the registers and
// count for a sine frequency (--design) and the PWM stage through its filter (--simulate).
//
// Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused.
// Every refusal is one line on stderr that names the option and what it accepts; nothing
// is written before all arguments have been accepted.
//
// The arguments are read into a Request (cli/request.h) from the rows of cli/optiontable.cpp;
// the outputs are the rows of cli/outputtable.cpp.

#include "cli/exits.h"
#include "cli/outputtable.h"
#include "cli/request.h"
#include "files/processguard.h"

#include <QCoreApplication>

#include <cstdlib>
#include <exception>
#include <new>

#include <unistd.h>

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION must be defined by the build"
#endif

namespace {

// Memory ran out: said as a failed write is, without asking for more memory to say it.
[[noreturn]] void outOfMemory()
{
    static const char line[] = "vantrel-gen: out of memory\n";
    (void)!::write(STDERR_FILENO, line, sizeof line - 1);
    std::_Exit(vantrel::cli::kExitWriteFailed);
}

// Qt 6.4 builds a list from an initializer list without looking at what its allocation
// returned, so where memory runs out there the program ends on a null pointer instead of
// a std::bad_alloc. Reading the arguments builds such lists; it needs far less than this,
// so the program starts only where this much can still be had.
constexpr std::size_t kStartingRoom = 4 * 1024 * 1024;

bool roomToStart()
{
    void *room = std::malloc(kStartingRoom);
    std::free(room);
    return room != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    vantrel::guardProcessStreams(); // before Qt opens any descriptor of its own
    // Qt's hash tables insert in noexcept functions, so a failed allocation there ends in
    // std::terminate instead of reaching the catch below.
    std::set_terminate([] {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::bad_alloc &) {
                outOfMemory();
            } catch (...) {
            }
        }
        std::abort();
    });
    // No event loop runs here, so Qt's GLib one is not needed; GLib aborts the program
    // where its own allocations fail.
    ::setenv("QT_NO_GLIB", "1", 1);
    try {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("vantrel-gen"));
        QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
        if (!roomToStart())
            outOfMemory();
        const auto request = vantrel::cli::readRequest(QCoreApplication::arguments(), argc, argv);
        if (!request)
            vantrel::cli::refuse(request.failure().detail);
        if (!request->reply.isEmpty()) {
            vantrel::cli::writeStdout(request->reply);
            return 0;
        }
        return vantrel::cli::produce(*request);
    } catch (const std::bad_alloc &) {
        outOfMemory(); // before the file was touched: the writer keeps it as it was
    }
}
