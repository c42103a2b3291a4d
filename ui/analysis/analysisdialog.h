#pragma once
// "谐波分析": how pure a sine the window's table plays, as pictures. It shows one period of
// the staircase over the ideal sine, the spectrum of harmonics 1 to 50, and THD against the
// sample count for the same registers, period and symmetry, with the table's count marked.
// Non-modal; the window hands it each new table. The figures are those of core/harmonics.h
// and cover the table alone: the PWM carrier and the filter are not in them. With the
// counter frequency and the hold K (each entry played for K PWM periods) it also shows the
// sine's frequency, and the staircase's x axis counts intervals, time or degrees.

#include "core/harmonics.h"
#include "core/sampletable.h"

#include "core/defaults.h"

#include <QDialog>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QSpinBox;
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

    // Analyses the table "生成数据" made from `madeWith` (its count is the table's size),
    // played by a timer counting at counterHz.
    void showTable(const vantrel::SampleTable &table, const vantrel::TableInputs &madeWith,
                   double counterHz = vantrel::defaults::kCounterHz);
    // A new counter frequency (Text9 edited): the sine's frequency and time axis follow.
    void setCounter(double counterHz);
    // The hold K a design was applied with (频率设计's 采用).
    void setHold(int hold);

    // The sine's frequency for the table on show, the counter and the hold; NaN before a
    // table or with a counter that is not a positive number.
    double sineFrequency() const;

    // The figures on show: nullopt when the table could not be analysed (a span of 0).
    const std::optional<vantrel::HarmonicAnalysis> &analysis() const { return m_analysis; }
    const std::vector<vantrel::SweepPoint> &sweep() const { return m_sweep; }

    // The odd counts the sweep takes for a table of `count` samples.
    static std::vector<int> sweptCounts(int count);

private:
    void createLayout();
    void showFigures();

    QLabel *m_figures = nullptr;
    QComboBox *m_xAxis = nullptr;
    QSpinBox *m_hold = nullptr;
    StaircasePlot *m_staircase = nullptr;
    SpectrumPlot *m_spectrum = nullptr;
    SweepPlot *m_sweepPlot = nullptr;
    std::optional<vantrel::HarmonicAnalysis> m_analysis;
    std::vector<vantrel::SweepPoint> m_sweep;
    std::optional<vantrel::TableInputs> m_madeWith;
    double m_counterHz = vantrel::defaults::kCounterHz;
};
