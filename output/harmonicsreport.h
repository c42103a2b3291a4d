#pragma once
// The purity figures (core/harmonics.h) as vantrel-gen prints them: a short report or one
// line per count for people, JSON for scripts. Both say, or are documented to say, that
// they cover the table alone: the PWM carrier and the filter are not in the figures.

#include "core/harmonics.h"
#include "core/result.h"
#include "core/sampletable.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>
#include <vector>

namespace vantrel {

struct SweepRange {
    int from = 3;
    int to = 3;
};

// "FROM:TO", two counts the count rule keeps (SampleCount::keptByCountRule), FROM not above
// TO, each in decimal digits (leading zeros allowed); nullopt otherwise.
std::optional<SweepRange> parseSweepRange(const QString &text);

// The value rounded to 12 significant digits, as the JSON carries it. Not finite: nullopt.
std::optional<double> twelveDigits(double value);

// A JSON number of twelveDigits(value), null where the value is not finite.
QJsonValue jsonNumber(double value);

// Order and level in dB against the fundamental of the largest harmonics above the
// first, largest first; harmonics of amplitude 0 are left out.
struct RankedHarmonic {
    int order = 0;
    double decibels = 0;
};
std::vector<RankedHarmonic> largestHarmonics(const HarmonicAnalysis &analysis, int count);

// The playback's frequencies the report shows with the table's figures.
struct PlaybackFrequencies {
    double pwm;  // f_pwm = f_counter / (4096 - ATRHL)
    double sine; // f_sine = f_pwm / (K 2 (N - 1))
};

QString analysisReport(const HarmonicAnalysis &analysis, std::optional<PlaybackFrequencies> frequencies = {});
// {"samples", "intervals_per_period", "fundamental", "thd_percent", "dc", "harmonics"}, and
// with the frequencies "pwm_frequency" and "sine_frequency"; an infinite THD (no
// fundamental) is null.
QByteArray analysisJson(const HarmonicAnalysis &analysis, std::optional<PlaybackFrequencies> frequencies = {});
// "count A_1 THD" per line: the count in decimal, A_1 and the THD as printf's "%.6g" forms
// them (QString::number's 'g' with 6 digits, the same digits), an infinite THD "inf".
QString sweepLines(const std::vector<SweepPoint> &points);

// The same lines formed straight as their bytes, a piece at a time, as the listing's rows
// are: a sweep of 16,383 counts is otherwise mostly the forming of its text.
// json: the JSON sweepJson gives, byte for byte, its array's elements formed the same way
// (the whole array one line).
class SweepRows {
public:
    explicit SweepRows(std::vector<SweepPoint> points, bool json = false);
    // Every odd count of the range with the other inputs of `in`; refuses as SweepOutput.
    static Result<SweepRows> of(const TableInputs &in, SweepRange range, bool json = false);

    // The most bytes a line takes: a buffer of this much takes any line.
    qsizetype longestRow() const;
    // The most bytes the lines still to come take.
    qsizetype bytesLeftAtMost() const;
    // Forms the next lines, as many as fit whole into room bytes at out; the bytes formed.
    // 0 once every line has been formed (or when room holds no line).
    qsizetype next(char *out, qsizetype room);

private:
    char *put(char *out, std::size_t index) const;
    std::vector<SweepPoint> m_points;
    std::size_t m_next = 0;
    bool m_json = false;
};
// [{"samples", "fundamental", "thd_percent"}, ...]
QByteArray sweepJson(const std::vector<SweepPoint> &points);

// The table `in` describes, analysed, as report or JSON (each ending in a line end), with
// the frequencies it plays at with the counter clock and the hold K (1..1000).
Result<QByteArray> AnalysisOutput(const TableInputs &in, double counterHz, int hold, bool json);
// The same of a table made otherwise from `in` (a corrected one): its count, registers and
// hold as `in` gives them.
Result<QByteArray> AnalysisOutputOf(const SampleTable &table, const TableInputs &in, double counterHz, int hold,
                                    bool json);
// Every odd count of the range with the other inputs of `in`, as lines or JSON.
Result<QByteArray> SweepOutput(const TableInputs &in, SweepRange range, bool json);

} // namespace vantrel
