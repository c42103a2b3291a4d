#pragma once
// "谐波分析": how pure a sine the window's table plays, as pictures. It shows one period of
// the staircase over the ideal sine, the spectrum of harmonics 1 to 50, and THD against the
// sample count for the same registers, period and symmetry, with the table's count marked.
// Non-modal; the window hands it each new table. The figures are those of core/harmonics.h
// and cover the table alone: the PWM carrier and the filter are not in them.

#include "core/harmonics.h"
#include "core/sampletable.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLabel;
class StaircasePlot;
class SpectrumPlot;
class SweepPlot;

class AnalysisDialog : public QDialog {
    Q_OBJECT
public:
    // Every odd count up to here is swept: beyond 4095 samples a half wave has more samples
    // than the 12-bit span has steps, and the curve has levelled out. A table with a larger
    // count extends the sweep to its count in about kCountsBeyond further counts, evenly
    // spaced on the logarithmic axis.
    static constexpr int kEveryCountUpTo = 4095;
    static constexpr int kCountsBeyond = 300;

    explicit AnalysisDialog(QWidget *parent = nullptr);

    // Analyses the table "生成数据" made from `madeWith` (its count is the table's size).
    void showTable(const vantrel::SampleTable &table, const vantrel::TableInputs &madeWith);

    // The figures on show: nullopt when the table could not be analysed (a span of 0).
    const std::optional<vantrel::HarmonicAnalysis> &analysis() const { return m_analysis; }
    const std::vector<vantrel::SweepPoint> &sweep() const { return m_sweep; }

    // The odd counts the sweep takes for a table of `count` samples.
    static std::vector<int> sweptCounts(int count);

private:
    void createLayout();

    QLabel *m_figures = nullptr;
    StaircasePlot *m_staircase = nullptr;
    SpectrumPlot *m_spectrum = nullptr;
    SweepPlot *m_sweepPlot = nullptr;
    std::optional<vantrel::HarmonicAnalysis> m_analysis;
    std::vector<vantrel::SweepPoint> m_sweep;
};
