#pragma once
// "谐波分析": how pure a sine the window's table plays, as pictures. It shows one period of
// the staircase over the ideal sine, the spectrum of harmonics 1 to 50, and THD against the
// sample count for the same registers, period and symmetry, with the table's count marked.
// Non-modal; it shows the table of the window's AnalysisState, and each new one while it is
// shown. The figures are those of core/harmonics.h
// and cover the table alone: the PWM carrier and the filter are not in them. With the
// state's counter frequency and hold K (each entry played for K PWM periods) it also shows
// the sine's frequency, and the staircase's x axis counts intervals, time or degrees.

#include "core/harmonics.h"
#include "core/sampletable.h"

#include <QDialog>
#include <optional>
#include <vector>

class AnalysisState;
class LatestRun;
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

    explicit AnalysisDialog(AnalysisState *state, QWidget *parent = nullptr);

    // Analyses the state's table ("生成数据" made it; its count is the table's size): the
    // window calls it as it opens the dialog, which follows new tables by itself while shown.
    void analyseTable();

    // The sine's frequency for the table on show, the state's counter and hold; NaN before a
    // table or with a counter that is not a positive number.
    double sineFrequency() const;

    // The figures on show: nullopt when the table could not be analysed (a span of 0).
    const std::optional<vantrel::HarmonicAnalysis> &analysis() const { return m_analysis; }
    // The sweep is computed on a worker (latestrun.h): empty, and its picture saying
    // "计算中…", until it is in.
    const std::vector<vantrel::SweepPoint> &sweep() const { return m_sweep; }
    // True while the sweep of the table on show is still to come.
    bool isSweeping() const;

    // The odd counts the sweep takes for a table of `count` samples.
    static std::vector<int> sweptCounts(int count);

signals:
    // The sweep of the table on show is in.
    void sweepShown();

private:
    void createLayout();
    void showFigures();

    AnalysisState *m_state;
    QLabel *m_figures = nullptr;
    QComboBox *m_xAxis = nullptr;
    QSpinBox *m_holdBox = nullptr;
    StaircasePlot *m_staircase = nullptr;
    SpectrumPlot *m_spectrum = nullptr;
    SweepPlot *m_sweepPlot = nullptr;
    std::optional<vantrel::HarmonicAnalysis> m_analysis;
    std::vector<vantrel::SweepPoint> m_sweep;
    // What the table on show was made from.
    std::optional<vantrel::TableInputs> m_madeWith;
    LatestRun *m_run = nullptr;
};
