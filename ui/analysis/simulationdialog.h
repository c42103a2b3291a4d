#pragma once
// "输出仿真": what reaches the load. The window's table, played by the PWM timer (each
// entry for K PWM periods, edge-aligned pulses of ±V n), through the LC filter with its
// winding resistance into the load, in periodic steady state (core/stage.h). It shows the
// figures line (正弦频率, PWM频率, 输出有效值, 基波, THD, THD(2–50), 峰值, and how much of the
// THD the table's staircase alone gives), the output over one sine period with the ideal
// sine of the same fundamental, the residual in a zoomable view and the spectrum.
// Non-modal; it follows each new table and every change of its inputs at once.

#include "core/sampletable.h"
#include "core/stage.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QSpinBox;
class OutputWavePlot;
class RipplePlot;
class StageSpectrumPlot;

class SimulationDialog : public QDialog {
    Q_OBJECT
public:
    explicit SimulationDialog(QWidget *parent = nullptr);
    ~SimulationDialog() override;

    // The table "生成数据" made from `madeWith`, the counter frequency of Text9.
    void showTable(const vantrel::SampleTable &table, const vantrel::TableInputs &madeWith, double counterHz);
    // Text9 edited: the same table played at another counter frequency.
    void setCounter(double counterHz);

    // The source and filter as entered (SI units); nullopt while a field holds no number
    // or a value the stage refuses.
    std::optional<vantrel::StageParams> params() const;
    int hold() const;
    // The hold K a design was applied with (频率设计's 采用).
    void setHold(int hold);
    // The steady state on show; nullopt before a table or while an input is refused.
    const vantrel::StageResult *result() const { return m_result.get(); }

    // The spectrum lines asked for a table of `samples` entries and that hold: every line up
    // to 3.5 f_pwm while that stays interactive, fewer for long tables.
    static vantrel::SpectrumRequest spectrumRequest(int samples, double pwmHz);
    // The source and filter the fields start with.
    static vantrel::StageParams defaultParams();

signals:
    // The source or filter changed (the frequency design ranks its candidates by them).
    void paramsChanged();

private:
    void createLayout();
    void simulate();
    void showRefusal(const QString &text);
    std::optional<vantrel::StageParams> readParams(QString *refusal);

    QLineEdit *m_bus = nullptr;
    QLineEdit *m_turns = nullptr;
    QLineEdit *m_inductance = nullptr;  // mH
    QLineEdit *m_capacitance = nullptr; // µF
    QLineEdit *m_load = nullptr;
    QLineEdit *m_winding = nullptr;
    QSpinBox *m_hold = nullptr;
    QLabel *m_figures = nullptr;
    QLabel *m_source = nullptr;
    OutputWavePlot *m_wavePlot = nullptr;
    RipplePlot *m_ripplePlot = nullptr;
    StageSpectrumPlot *m_spectrumPlot = nullptr;

    std::optional<vantrel::SampleTable> m_table;
    std::optional<vantrel::TableInputs> m_madeWith;
    double m_counterHz = 0;
    std::shared_ptr<const vantrel::StageResult> m_result;
};
