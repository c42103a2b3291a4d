#include "ui/analysis/simulationdialog.h"

#include "ui/analysis/figuretext.h"
#include "ui/analysis/inputfield.h"
#include "ui/analysis/placedialog.h"
#include "ui/analysis/stageplots.h"

#include "core/checks.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/timer.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace vantrel;

namespace {

// The fields show L in mH and C in µF, the units a filter is chosen in.
constexpr double kMilli = 1e-3;
constexpr double kMicro = 1e-6;

QString fieldText(double value)
{
    return QString::number(value, 'g', 12);
}

QString volts(double value)
{
    return figures::significant(value, 5) + QStringLiteral(" V");
}

QString percent(double value)
{
    return figures::significant(value, 4) + QStringLiteral(" %");
}

// What a refused field must hold, in the field's own unit.
QString rangeText(const QLineEdit *field, const char *parameter, double unit)
{
    const auto limit = [unit](double si) { return QString::number(si / unit, 'g', 6); };
    const QString name = fields::plainLabel(field);
    const QString p = QLatin1String(parameter);
    if (p == QLatin1String("bus"))
        return QStringLiteral("“%1”须大于 0，至多 %2。").arg(name, limit(defaults::kStageVoltsMaximum));
    double low = defaults::kResistanceMinimum;
    double high = defaults::kResistanceMaximum;
    if (p == QLatin1String("turns")) {
        low = defaults::kTurnsMinimum;
        high = defaults::kTurnsMaximum;
    } else if (p == QLatin1String("inductance")) {
        low = defaults::kInductanceMinimum;
        high = defaults::kInductanceMaximum;
    } else if (p == QLatin1String("capacitance")) {
        low = defaults::kCapacitanceMinimum;
        high = defaults::kCapacitanceMaximum;
    } else if (p == QLatin1String("winding")) {
        return QStringLiteral("“%1”须为 0 或 %2 至 %3 之间。").arg(name, limit(low), limit(high));
    }
    return QStringLiteral("“%1”须在 %2 至 %3 之间。").arg(name, limit(low), limit(high));
}

} // namespace

SimulationDialog::SimulationDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("simulationDialog"));
    setWindowTitle(QStringLiteral("输出仿真"));
    setModal(false);
    setSizeGripEnabled(true);
    createLayout();
}

SimulationDialog::~SimulationDialog() = default;

void SimulationDialog::createLayout()
{
    auto *grid = new QGridLayout;
    m_bus = fields::addNumber(grid, 0, 0, "simBus", QStringLiteral("母线电压 &V (V)"), fieldText(defaults::kBusVolts),
                              QStringLiteral("推挽或 H 桥的直流母线电压"));
    m_turns = fields::addNumber(grid, 0, 2, "simTurns", QStringLiteral("变压器匝比 &n"), fieldText(defaults::kTurns),
                                QStringLiteral("输出侧对母线侧的匝比；滤波器在输出侧"));
    m_inductance = fields::addNumber(grid, 0, 4, "simInductance", QStringLiteral("滤波电感 &L (mH)"),
                                     fieldText(defaults::kInductance / kMilli), QStringLiteral("与负载串联的滤波电感"));
    m_capacitance =
        fields::addNumber(grid, 0, 6, "simCapacitance", QStringLiteral("滤波电容 &C (µF)"),
                          fieldText(defaults::kCapacitance / kMicro), QStringLiteral("与负载并联的滤波电容"));
    m_load = fields::addNumber(grid, 1, 0, "simLoad", QStringLiteral("负载电阻 &R (Ω)"), fieldText(defaults::kLoad),
                               QStringLiteral("并联在电容上的电阻负载"));
    m_winding =
        fields::addNumber(grid, 1, 2, "simWinding", QStringLiteral("绕组电阻 R_L (Ω)(&W)"),
                          fieldText(defaults::kWinding), QStringLiteral("与电感串联的电阻：绕组与开关管，可为 0"));
    m_hold = fields::addHold(grid, 1, 4, "simHold");
    for (int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);

    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("simFigures"));
    m_figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_figures->setAccessibleName(QStringLiteral("仿真结果"));
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("simSource"));
    m_source->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_source->setAccessibleName(QStringLiteral("仿真的数表与时序"));

    m_wavePlot = new OutputWavePlot(this);
    m_wavePlot->setObjectName(QStringLiteral("simWavePlot"));
    m_ripplePlot = new RipplePlot(this);
    m_ripplePlot->setObjectName(QStringLiteral("simRipplePlot"));
    m_spectrumPlot = new StageSpectrumPlot(this);
    m_spectrumPlot->setObjectName(QStringLiteral("simSpectrumPlot"));
    for (AnalysisPlot *plot : {static_cast<AnalysisPlot *>(m_wavePlot), static_cast<AnalysisPlot *>(m_ripplePlot),
                               static_cast<AnalysisPlot *>(m_spectrumPlot)})
        plot->setAccessibleName(plot->title());

    auto *note = new QLabel(QStringLiteral("稳态解：电源在每个 PWM 周期开始时输出 ±V·n 的脉冲（边沿对齐，"
                                           "宽度 (数表值 − ATRHL) / 计数器频率），经串联 L（含 R_L）、"
                                           "并联 C 与负载 R，不含启动过程。"),
                            this);
    note->setObjectName(QStringLiteral("simNote"));
    note->setWordWrap(true);

    // On a screen lower or narrower than the dialog's content, the content scrolls.
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addLayout(grid);
    layout->addWidget(m_figures);
    layout->addWidget(m_source);
    layout->addWidget(m_wavePlot, 1);
    layout->addWidget(m_ripplePlot, 1);
    layout->addWidget(m_spectrumPlot, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("simScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll, 1);
    // A wrapped label inside the scrolled content would ask for the content's preferred
    // height at every width (height for width) and so make it scroll needlessly.
    auto *noteRow = new QVBoxLayout;
    noteRow->setContentsMargins(9, 0, 9, 9);
    noteRow->addWidget(note);
    outer->addLayout(noteRow);

    for (QLineEdit *field : {m_bus, m_turns, m_inductance, m_capacitance, m_load, m_winding})
        connect(field, &QLineEdit::textChanged, this, [this] {
            simulate();
            emit paramsChanged();
        });
    connect(m_hold, &QSpinBox::valueChanged, this, &SimulationDialog::simulate);
    fitToScreen(this, QSize(940, 780));
}

int SimulationDialog::hold() const
{
    return m_hold->value();
}

void SimulationDialog::setHold(int hold)
{
    m_hold->setValue(hold); // raises the spin box's change: simulated again
}

std::optional<StageParams> SimulationDialog::params() const
{
    return const_cast<SimulationDialog *>(this)->readParams(nullptr);
}

std::optional<StageParams> SimulationDialog::readParams(QString *refusal)
{
    struct Field {
        QLineEdit *field;
        double unit;
        const char *parameter;
    };
    const Field all[] = {{m_bus, 1, "bus"},
                         {m_turns, 1, "turns"},
                         {m_inductance, kMilli, "inductance"},
                         {m_capacitance, kMicro, "capacitance"},
                         {m_load, 1, "load"},
                         {m_winding, 1, "winding"}};
    double values[6] = {};
    bool allNumbers = true;
    for (std::size_t i = 0; i < std::size(all); ++i) {
        const auto value = fields::valueOf(all[i].field);
        fields::markRefused(all[i].field, !value);
        if (!value) {
            if (allNumbers && refusal)
                *refusal = QStringLiteral("“%1”不是数。").arg(fields::plainLabel(all[i].field));
            allNumbers = false;
            continue;
        }
        values[i] = *value * all[i].unit;
    }
    if (!allNumbers)
        return std::nullopt;
    const StageParams params{values[0], values[1], values[2], values[3], values[4], values[5]};
    // The timing is checked apart (it is the window's); any usable one does here.
    const auto fault = StageRefusal(params, StageTiming{0, defaults::kCounterHz, defaults::kHold});
    if (!fault)
        return params;
    for (const Field &f : all)
        if (qstrcmp(f.parameter, fault->parameter) == 0) {
            fields::markRefused(f.field, true);
            if (refusal)
                *refusal = rangeText(f.field, f.parameter, f.unit);
        }
    return std::nullopt;
}

StageParams SimulationDialog::defaultParams()
{
    return StageParams{defaults::kBusVolts,    defaults::kTurns, defaults::kInductance,
                       defaults::kCapacitance, defaults::kLoad,  defaults::kWinding};
}

SpectrumRequest SimulationDialog::spectrumRequest(int samples, double pwmHz)
{
    // Every line costs N - 1 terms: about four million terms keep a change of an input
    // quick, which is every line up to 3.5 f_pwm for tables up to about a thousand samples.
    const int terms = std::max(1, samples - 1);
    const int lines = std::clamp(4000000 / terms, 200, 8192);
    return SpectrumRequest{3.5 * pwmHz, lines};
}

void SimulationDialog::showTable(const SampleTable &table, const TableInputs &madeWith, double counterHz)
{
    m_table = table;
    m_madeWith = madeWith;
    m_counterHz = counterHz;
    simulate();
}

void SimulationDialog::setCounter(double counterHz)
{
    m_counterHz = counterHz;
    simulate();
}

void SimulationDialog::showRefusal(const QString &text)
{
    m_result.reset();
    m_figures->setText(text);
    m_wavePlot->setWave({}, text);
    m_ripplePlot->setWave({}, text);
    m_spectrumPlot->setSpectrum({}, 0, 0, 0, text);
    for (QWidget *plot : {static_cast<QWidget *>(m_wavePlot), static_cast<QWidget *>(m_ripplePlot),
                          static_cast<QWidget *>(m_spectrumPlot)})
        plot->setAccessibleDescription(text);
}

void SimulationDialog::simulate()
{
    QString refusal;
    const auto params = readParams(&refusal);
    if (!m_table || !m_madeWith) {
        showRefusal(refusals::noTable);
        return;
    }
    const int atr = m_madeWith->atrValue;
    m_source->setText(QStringLiteral("数表：ATRHL = %1 (%2)，DCRHL = %3 (%4)，N = %5；PWM计数器频率 %6 Hz")
                          .arg(hexInteger(int16_t(atr)))
                          .arg(atr)
                          .arg(hexInteger(m_madeWith->dcrValue))
                          .arg(m_madeWith->dcrValue)
                          .arg(m_table->size())
                          .arg(QString::number(m_counterHz, 'g', 12)));
    if (!params) {
        showRefusal(refusal);
        return;
    }
    const StageTiming timing{atr, m_counterHz, hold()};
    if (const auto fault = StageRefusal(*params, timing)) {
        showRefusal(QStringLiteral("主窗口的 PWM计数器频率 %1 Hz 无法仿真：须大于 0，且不过大。")
                        .arg(QString::number(m_counterHz, 'g', 12)));
        return;
    }
    const double pwmHz = timer::pwmFrequency(m_counterHz, atr);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto simulated = SimulateStage(
        *m_table, timing, *params,
        StageWants{.harmonics = true, .waveform = true, .spectrum = spectrumRequest(int(m_table->size()), pwmHz)});
    QApplication::restoreOverrideCursor();
    if (!simulated) {
        showRefusal(QStringLiteral("这个数表无法仿真（至少需要 3 个采样点）。"));
        return;
    }
    m_result = std::make_shared<const StageResult>(std::move(simulated).value());
    const StageResult &r = *m_result;

    // Short lines that are never wrapped, so that no figure is split from its unit.
    QString text = QStringLiteral("正弦频率 %1 Hz    PWM频率 %2 Hz    输出有效值 %3")
                       .arg(figures::hertz(r.sineFrequency), figures::hertz(r.pwmFrequency), volts(r.rms));
    text += QStringLiteral("\n基波 %1 峰值（%2 有效值，相位 %3°）")
                .arg(volts(r.fundamental), volts(r.fundamentalRms), QString::number(r.phaseDegrees, 'f', 2));
    text += QStringLiteral("\nTHD %1    THD(2–50) %2    峰值 %3")
                .arg(percent(r.thdPercent), percent(r.thd50Percent), volts(r.peak));
    text += QStringLiteral("\n数表的阶梯本身（同样的滤波器）只占 THD %1；其余来自 PWM 脉冲的边沿对齐与载波。")
                .arg(percent(r.staircaseThdPercent));
    m_figures->setText(text);

    const std::shared_ptr<const StageResult> kept = m_result;
    const StageParams stage = *params;
    OutputWave wave;
    wave.periodSeconds = r.pwmPeriods / r.pwmFrequency;
    wave.pwmPeriods = r.pwmPeriods;
    wave.fundamental = r.fundamental;
    wave.phaseRadians = r.phaseDegrees * std::numbers::pi / 180;
    // The output picture and the residual ask for the same samples while the residual shows
    // the whole period: the last request is kept for the second.
    struct LastSamples {
        double t0 = 0, t1 = 0;
        int count = 0;
        std::vector<double> values;
    };
    auto last = std::make_shared<LastSamples>();
    wave.samples = [kept, stage, last](double t0, double t1, int count) {
        if (last->count != count || last->t0 != t0 || last->t1 != t1) {
            last->values = OutputSamples(*kept, stage, t0, t1, count);
            last->t0 = t0;
            last->t1 = t1;
            last->count = count;
        }
        return last->values;
    };
    m_wavePlot->setWave(wave);
    m_ripplePlot->setWave(wave);
    m_spectrumPlot->setSpectrum(r.spectrum, r.fundamental, r.sineFrequency, r.pwmFrequency);
    m_wavePlot->setAccessibleDescription(QStringLiteral("输出有效值 %1，峰值 %2").arg(volts(r.rms), volts(r.peak)));
    m_ripplePlot->setAccessibleDescription(QStringLiteral("THD %1").arg(percent(r.thdPercent)));
    m_spectrumPlot->setAccessibleDescription(
        QStringLiteral("基波 %1 峰值，THD(2–50) %2").arg(volts(r.fundamental), percent(r.thd50Percent)));
}
