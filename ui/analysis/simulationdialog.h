#pragma once
// "输出仿真": what reaches the load. The window's table, played by the PWM timer (each
// entry for K PWM periods, edge-aligned pulses of ±V n), through the LC filter with its
// winding resistance into the load, in periodic steady state (core/stage.h). It shows the
// figures line (正弦频率, PWM频率, 输出有效值, 基波, THD, THD(2–50), 峰值, and how much of the
// THD the table's staircase alone gives), the output over one sine period with the ideal
// sine of the same fundamental, the inductor current over that period, the residual in a
// zoomable view and the spectrum. Beside the fields: the filter's corner frequency and Q.
// Non-modal; it shows the table of the window's AnalysisState at its counter and K, and
// follows each new table and every change of its inputs while it is shown. Its fields, one
// a row of kStageParameters, are the state's stage. The steady state is computed off the
// window's thread (latestrun.h): a refused input is said at once, anything else says
// "计算中…" until the figures for the inputs as they are come in, once typing pauses.
//
// 校正数表 (off at first) has the same worker correct the table for the stage as entered
// (core/correction.h) and simulate that too: the figures get a line for the corrected table
// and the pictures show its output. 采用校正 asks the window to put the corrected entries
// in the place of its table; a line says while the window uses them.

#include "ui/analysis/analysisstate.h"

#include "core/sampletable.h"
#include "core/stage.h"
#include "core/stageparameters.h"

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QSpinBox;
class InductorCurrentPlot;
class OutputWavePlot;
class RipplePlot;
class StageSpectrumPlot;

class LatestRun;
struct PlotSaving;

class SimulationDialog : public QDialog {
    Q_OBJECT
public:
    explicit SimulationDialog(AnalysisState *state, QWidget *parent = nullptr);
    ~SimulationDialog() override;

    // The save dialog and writer of the pictures' 保存图像 and 导出数据 (the window's).
    void setPlotSaving(const PlotSaving &saving);

    // Simulates the state's table with the fields as they are, starting now: the window
    // calls it as it opens the dialog, which follows the state by itself while shown.
    void simulate();
    // The same once the inputs have rested: an input changed.
    void simulateSoon();
    // The steady state on show; nullptr before a table, while an input is refused and while
    // the figures for the inputs as they are are being computed.
    const vantrel::StageResult *result() const { return m_result.get(); }
    // True while the figures for the inputs as they are are still to come.
    bool isComputing() const;
    // The steady state of the corrected table on show; nullptr whenever result() is, and
    // while 校正数表 is off or the table cannot be corrected.
    const vantrel::StageResult *correctedResult() const { return m_corrected.get(); }

    // The spectrum lines asked for a table of `samples` entries and that hold: every line up
    // to 3.5 f_pwm while that stays interactive, fewer for long tables.
    static vantrel::SpectrumRequest spectrumRequest(int samples, double pwmHz);

signals:
    // What the inputs as they are give is on show: figures, or a refusal.
    void figuresShown();
    // 采用校正: the corrected table on show, for the state's table as it is.
    void correctionApplyRequested(const AnalysisState::Correction &correction);

private:
    struct Simulated;
    void createLayout();
    // Shows what refuses the inputs, or starts their simulation now or once they rest.
    void refresh(bool soon);
    void showComputing();
    // `text` in the figures line and over every picture, in place of any figures.
    void showInsteadOfFigures(const QString &text);
    void showSimulated(const Simulated *simulated);
    // Reads and marks the fields, and hands the state the stage they give (or none).
    void readStage();
    void showRefusal(const QString &text);
    // The filter's corner frequency and Q from the fields as they are, "—" while one of the
    // filter's fields is refused.
    void showCorner();
    // The corrected table on show goes (nothing computed, or computing again).
    void forgetCorrection();
    // 采用校正 enabled while a corrected table not yet in the window's use is on show, and
    // the line that says whether the window uses one.
    void showCorrectionState();

    AnalysisState *m_state;
    // The stage's fields, in the order of kStageParameters.
    std::array<QLineEdit *, vantrel::kStageParameters.size()> m_stageFields{};
    // Why the fields give no stage; empty when they give one.
    QString m_stageRefusal;
    QSpinBox *m_holdBox = nullptr;
    QLabel *m_corner = nullptr;
    QLabel *m_figures = nullptr;
    QLabel *m_source = nullptr;
    QCheckBox *m_correctBox = nullptr;
    QPushButton *m_applyButton = nullptr;
    QLabel *m_correctionNote = nullptr;
    OutputWavePlot *m_wavePlot = nullptr;
    InductorCurrentPlot *m_currentPlot = nullptr;
    RipplePlot *m_ripplePlot = nullptr;
    StageSpectrumPlot *m_spectrumPlot = nullptr;
    std::shared_ptr<const vantrel::StageResult> m_result;
    std::shared_ptr<const vantrel::StageResult> m_corrected;
    // What 采用校正 hands the window: the corrected table on show.
    std::optional<AnalysisState::Correction> m_shownCorrection;
    LatestRun *m_run = nullptr;
    // The simulation the inputs as they are ask for, started when they have rested.
    std::function<void()> m_startPending;
};
