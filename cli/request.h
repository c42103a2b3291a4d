#pragma once
// What one run of vantrel-gen asks for: the arguments read into members, every value
// accepted and every rule between options checked in readRequest(), before any output is
// built. The builders of the outputs (cli/outputtable.h) read the members and refuse nothing
// of the arguments.

#include "core/result.h"
#include "core/sampletable.h"
#include "core/stageparameters.h"
#include "output/harmonicsreport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace vantrel::cli {

// The outputs vantrel-gen makes, one option each chooses; Listing when none is given.
enum class Output : unsigned {
    Listing,
    Source,
    Validity,
    CHeader,
    Csv,
    Info,
    Analysis,
    Sweep,
    Design,
    Simulate,
    Count
};

// --design's search, as DesignQuery takes it.
struct DesignOptions {
    double sineHz = 0;   // --design
    double pwmMinHz = 0; // --pwm-min
    double pwmMaxHz = 0; // --pwm-max; infinity when it is not given
    double tolerancePpm = 0;
    int rows = 0;                   // --count
    QString pwmMinText, pwmMaxText; // as typed, for the refusal of a band upside down
    // How each candidate's DCRHL is chosen: --duty (the default's value when none of the
    // three is given), --target-rms (Request::targetRms) or a fixed --dcr.
    double dutyPercent = 0;
    bool dutyGiven = false;
    bool dcrGiven = false;
    // The firmware's budget: --cpu (0: the counter's clock), --isr-cycles, --max-cpu-share.
    double cpuHz = 0;
    int isrCycles = 0;
    double maxCpuSharePercent = 0;
};

// Each member holds the option's accepted value, or its default when it is not given.
struct Request {
    Output output = Output::Listing;
    TableInputs table{}; // --atr, --dcr, --samples, --period, --plain
    // --start, for the outputs made from the table; every address the output shows fits a
    // 32-bit signed integer.
    long long start = 0;
    QString startText;
    QString arrayName;    // --name
    double counterHz = 0; // --counter
    int hold = 0;         // --hold
    SweepRange sweep;     // --sweep
    DesignOptions design;
    std::optional<double> targetRms; // --target-rms
    StageParams stage{};             // --bus, --turns, ... (kStageParameters)
    // --correct: the table corrected for the stage (core/correction.h); it is not
    // symmetric, so the outputs lay out every entry.
    bool correct = false;
    // As typed, in the order of kStageParameters: a value outside its part's range is
    // refused once the options are known to go together.
    std::array<QString, kStageParameters.size()> stageTexts;
    bool json = false;
    std::optional<QByteArray> file; // -o: the name's bytes as given; "-" is standard output
    // --help, --version: printed instead of an output (exit code 0); empty for a run.
    QByteArray reply;
};

// The arguments (the program's name first) read and checked: the request, or the one-line
// refusal (exit code 2) of the first fault found. argv gives -o's name as the system's bytes.
Result<Request> readRequest(const QStringList &arguments, int argc, char **argv);

} // namespace vantrel::cli
