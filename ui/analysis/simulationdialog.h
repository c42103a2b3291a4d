#pragma once
// "输出仿真": what reaches the load. The window's table, played by the PWM timer (each
// entry for K PWM periods, edge-aligned pulses of ±V n), through the LC filter with its
// winding resistance into the load, in periodic steady state (core/stage.h). It shows the
// figures line (正弦频率, PWM频率, 输出有效值, 基波, THD, THD(2–50), 峰值, and how much of the
// THD the table's staircase alone gives), the output over one sine period with the ideal
// sine of the same fundamental, the residual in a zoomable view and the spectrum.
// Non-modal; it shows the table of the window's AnalysisState at its counter and K, and
// follows each new table and every change of its inputs at once while it is shown. Its
// fields, one a row of kStageParameters, are the state's stage.

#include "core/sampletable.h"
#include "core/stage.h"
#include "core/stageparameters.h"

#include <QDialog>
#include <array>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;
class OutputWavePlot;
class RipplePlot;
class StageSpectrumPlot;

class AnalysisState;

class SimulationDialog : public QDialog {
    Q_OBJECT
public:
    explicit SimulationDialog(AnalysisState *state, QWidget *parent = nullptr);
    ~SimulationDialog() override;

    // Simulates the state's table with the fields as they are: the window calls it as it
    // opens the dialog, which follows the state by itself while shown.
    void simulate();
    // The steady state on show; nullopt before a table or while an input is refused.
    const vantrel::StageResult *result() const { return m_result.get(); }

    // The spectrum lines asked for a table of `samples` entries and that hold: every line up
    // to 3.5 f_pwm while that stays interactive, fewer for long tables.
    static vantrel::SpectrumRequest spectrumRequest(int samples, double pwmHz);

private:
    void createLayout();
    // Reads and marks the fields, and hands the state the stage they give (or none).
    void readStage();
    void showRefusal(const QString &text);

    AnalysisState *m_state;
    // The stage's fields, in the order of kStageParameters.
    std::array<QLineEdit *, vantrel::kStageParameters.size()> m_stageFields{};
    // Why the fields give no stage; empty when they give one.
    QString m_stageRefusal;
    QSpinBox *m_holdBox = nullptr;
    QLabel *m_figures = nullptr;
    QLabel *m_source = nullptr;
    OutputWavePlot *m_wavePlot = nullptr;
    RipplePlot *m_ripplePlot = nullptr;
    StageSpectrumPlot *m_spectrumPlot = nullptr;
    std::shared_ptr<const vantrel::StageResult> m_result;
};
