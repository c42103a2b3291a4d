// vantrel-gen: the sample table's listing, assembler source or validity percentage from
// the command line, byte for byte as the window produces and saves them; for firmware
// builds the same table as a C header or CSV, and the window's figures for the inputs; and
// how pure a sine the table plays (--analysis, --sweep), for choosing the sample count.
//
// Exit codes: 0 done, 1 the output could not be written, 2 the arguments were refused.
// Every refusal is one line on stderr that names the option and what it accepts; nothing
// is written before all arguments have been accepted.
//
// The options are the rows of cli/optiontable.cpp, the outputs those of cli/outputtable.cpp.

#include "cli/optiontable.h"
#include "cli/outputtable.h"
#include "output/filewriter.h"

#include <QCoreApplication>

#ifndef VANTREL_VERSION
#error "VANTREL_VERSION must be defined by the build"
#endif

int main(int argc, char **argv)
{
    vantrel::guardProcessStreams(); // before Qt opens any descriptor of its own
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vantrel-gen"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
    return vantrel::cli::produce(vantrel::cli::readRequest(argc, argv));
}
