#pragma once
// vantrel-gen's outputs, one row each: how the text is built from the accepted request, and
// the prefix of the refusal when it cannot be. The option that chooses an output is a row of
// the option table (cli/optiontable.h) whose `selects` names it.
//
// A new output is one value of Output (cli/request.h), one selector row in the option table
// and one row in outputTable() (cli/outputtable.cpp) with its builder.

#include "cli/request.h"
#include "core/result.h"
#include "core/sampletable.h"
#include "output/asmsource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel::cli {

// What a builder has to work with.
struct Job {
    const Request &request;
    const SampleTable *table = nullptr; // null for an output that is not made from the table
    AsmInputs source;                   // the source's count and symmetry, and the start address
};

// An output's bytes formed a piece at a time (as output/listing.h's ListingRows forms them).
struct Pieces {
    qsizetype longestRow = 0;  // a buffer of this much takes any row
    qsizetype bytesAtMost = 0; // all the rows together
    // Forms the next rows, as many as fit whole into room bytes at out; 0 at the end.
    std::function<qsizetype(char *out, qsizetype room)> next;
};

struct OutputRow {
    Output output = Output::Count;
    // Whether the output is made from the sample table (and so shows its start address if it
    // shows any); the analysis outputs build their tables themselves.
    bool fromTable = false;
    // The offset of the last address the text shows from the start; nullopt: it shows none.
    // Null: the output shows no address.
    Result<std::optional<double>> (*lastAddress)(const Job &job) = nullptr;
    QString addressesIn = {}; // "listing": in "every address the listing shows"
    // The text; null for an output formed in pieces instead.
    Result<QString> (*build)(const Job &job) = nullptr;
    // The text straight as its bytes, a piece of whole rows at a time, for an output that
    // holds ASCII only (its bytes are then the same in GBK, the saved file's code page, and in
    // UTF-8, the terminal's); null: build.
    Result<Pieces> (*buildPieces)(const Job &job) = nullptr;
    QString failure = {}; // "cannot build the listing": the refusal when the builder fails
    // What the text holds that firmware should not take as it is, one warning line each for
    // stderr (the text is printed all the same); null: nothing to warn about.
    QStringList (*warnings)(const Job &job) = nullptr;
    // A report for people and pipes: its lines end LF where it is printed, and CR LF in the
    // file -o writes, as every text the window saves. The other outputs are the texts that go
    // into firmware: CR LF wherever they go.
    bool report = false;
    QString printedEnd = {}; // appended when the text is printed rather than saved
};

// Indexed by Output.
const OutputRow &outputRow(Output output);

// The start address of a request whose other values are accepted: for an output made from
// the table a whole number (minus and 0x hex allowed) with which every address the output
// shows fits a 32-bit signed integer, which only the table can tell; 0 for the others.
// Refusals as readRequest words them.
Result<long long> checkedStart(const Request &request);

// Produces the output the request asks for and prints or saves it. Refuses only what the
// builder itself cannot make of an accepted request (a table the C header cannot hold).
int produce(const Request &request);

} // namespace vantrel::cli
