#include "ui/analysis/simulationdialog.h"

#include "ui/analysis/analysisstate.h"
#include "ui/analysis/figuretext.h"
#include "ui/analysis/inputfield.h"
#include "ui/analysis/latestrun.h"
#include "ui/analysis/placedialog.h"
#include "ui/analysis/stageplots.h"

#include "core/checks.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/timer.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

using namespace vantrel;

namespace {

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
QString rangeText(const QLineEdit *field, const StageParameter &row)
{
    const auto limit = [&row](double si) { return QString::number(si / row.shownUnit, 'g', 6); };
    const QString name = fields::plainLabel(field);
    if (row.zeroAllowed)
        return QStringLiteral("“%1”须为 0 或 %2 至 %3 之间。").arg(name, limit(row.minimum), limit(row.maximum));
    if (row.aboveZeroInDialog)
        return QStringLiteral("“%1”须大于 0，至多 %2。").arg(name, limit(row.maximum));
    return QStringLiteral("“%1”须在 %2 至 %3 之间。").arg(name, limit(row.minimum), limit(row.maximum));
}

} // namespace

SimulationDialog::SimulationDialog(AnalysisState *state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("simulationDialog"));
    setWindowTitle(QStringLiteral("输出仿真"));
    setModal(false);
    setSizeGripEnabled(true);
    figures::nameSizeGrip(this);
    createLayout();
}

SimulationDialog::~SimulationDialog() = default;

void SimulationDialog::createLayout()
{
    // Four fields a row, then K.
    constexpr int kPerRow = 4;
    auto *grid = new QGridLayout;
    for (std::size_t i = 0; i < kStageParameters.size(); ++i) {
        const StageParameter &row = kStageParameters[i];
        m_stageFields[i] = fields::addNumber(grid, int(i) / kPerRow, int(i) % kPerRow * 2, row.fieldName,
                                             QString::fromUtf16(row.label), fieldText(row.defaultValue / row.shownUnit),
                                             QString::fromUtf16(row.description));
    }
    const int holdAt = int(kStageParameters.size());
    m_holdBox = fields::addHold(grid, holdAt / kPerRow, holdAt % kPerRow * 2, "simHold");
    m_holdBox->setValue(m_state->hold());
    for (int column : {1, 3, 5, 7})
        grid->setColumnStretch(column, 1);

    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("simFigures"));
    figures::showAsResults(m_figures, QStringLiteral("仿真结果"));
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("simSource"));
    figures::showAsResults(m_source, QStringLiteral("仿真的数表与时序"));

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

    m_run = new LatestRun(this);
    connect(m_run, &LatestRun::due, this, [this] {
        if (m_startPending)
            std::exchange(m_startPending, {})();
    });
    for (QLineEdit *field : m_stageFields)
        connect(field, &QLineEdit::textChanged, this, [this] {
            readStage();
            simulateSoon();
        });
    connect(m_holdBox, &QSpinBox::valueChanged, m_state, &AnalysisState::setHold);
    connect(m_state, &AnalysisState::holdChanged, this, [this] {
        m_holdBox->setValue(m_state->hold());
        simulateSoon();
    });
    // A new table or counter is simulated while it can be seen; opened, the dialog simulates.
    // A table is news at once (生成数据 is one click); the counter is typed in the window.
    connect(m_state, &AnalysisState::tableChanged, this, [this] {
        if (isVisible())
            simulate();
    });
    connect(m_state, &AnalysisState::counterChanged, this, [this] {
        if (isVisible())
            simulateSoon();
    });
    readStage();
    fitToScreen(this, QSize(940, 780));
}

void SimulationDialog::readStage()
{
    // Every field is read and marked. The refusal names the first field that holds no
    // number, or else the first whose value the stage refuses, which alone is marked then.
    StageParams stage = defaultStageParams();
    QString refusal;
    for (std::size_t i = 0; i < kStageParameters.size(); ++i) {
        const auto value = fields::valueOf(m_stageFields[i]);
        fields::markRefused(m_stageFields[i], !value);
        if (!value) {
            if (refusal.isEmpty())
                refusal = QStringLiteral("“%1”不是数。").arg(fields::plainLabel(m_stageFields[i]));
            continue;
        }
        stage.*kStageParameters[i].member = *value * kStageParameters[i].shownUnit;
    }
    for (std::size_t i = 0; i < kStageParameters.size() && refusal.isEmpty(); ++i)
        if (parameterFault(kStageParameters[i], stage.*kStageParameters[i].member)) {
            fields::markRefused(m_stageFields[i], true);
            refusal = rangeText(m_stageFields[i], kStageParameters[i]);
        }
    m_stageRefusal = refusal;
    m_state->setStage(refusal.isEmpty() ? std::optional(stage) : std::nullopt);
}

SpectrumRequest SimulationDialog::spectrumRequest(int samples, double pwmHz)
{
    // Every line costs N - 1 terms: about four million terms keep a change of an input
    // quick, which is every line up to 3.5 f_pwm for tables up to about a thousand samples.
    const int terms = std::max(1, samples - 1);
    const int lines = std::clamp(4000000 / terms, 200, 8192);
    return SpectrumRequest{3.5 * pwmHz, lines};
}

void SimulationDialog::showRefusal(const QString &text)
{
    m_run->supersede();
    m_startPending = {};
    m_result.reset();
    m_figures->setText(text);
    m_wavePlot->setWave({}, text);
    m_ripplePlot->setWave({}, text);
    m_spectrumPlot->setSpectrum({}, 0, 0, 0, text);
    for (QWidget *plot : {static_cast<QWidget *>(m_wavePlot), static_cast<QWidget *>(m_ripplePlot),
                          static_cast<QWidget *>(m_spectrumPlot)})
        plot->setAccessibleDescription(text);
    emit figuresShown();
}

void SimulationDialog::showComputing()
{
    // The figures of the inputs before are not those of the inputs now: none are shown.
    const QString text = QStringLiteral("计算中…");
    m_result.reset();
    m_figures->setText(text);
    m_wavePlot->setWave({}, text);
    m_ripplePlot->setWave({}, text);
    m_spectrumPlot->setSpectrum({}, 0, 0, 0, text);
    for (QWidget *plot : {static_cast<QWidget *>(m_wavePlot), static_cast<QWidget *>(m_ripplePlot),
                          static_cast<QWidget *>(m_spectrumPlot)})
        plot->setAccessibleDescription(text);
}

bool SimulationDialog::isComputing() const
{
    return m_run->isPending();
}

void SimulationDialog::simulate()
{
    refresh(false);
}

void SimulationDialog::simulateSoon()
{
    refresh(true);
}

// What a worker hands back: the steady state, and the output over the whole period sampled
// as the pictures will ask for it at the width they had (the costliest part of their
// first paint at large tables), or why there is none.
struct SimulationDialog::Simulated {
    std::shared_ptr<const StageResult> result;
    StageParams circuit; // what it was computed with
    QString refusal;
    double samplesTo = 0;
    std::vector<double> samples;
};

void SimulationDialog::refresh(bool soon)
{
    const auto &table = m_state->table();
    if (!table) {
        showRefusal(refusals::noTable);
        return;
    }
    const SampleTable &entries = table->entries;
    const int atr = table->inputs.atrValue;
    const double counterHz = m_state->counterHz();
    m_source->setText(QStringLiteral("数表：ATRHL = %1 (%2)，DCRHL = %3 (%4)，N = %5；PWM计数器频率 %6 Hz")
                          .arg(hexInteger(int16_t(atr)))
                          .arg(atr)
                          .arg(hexInteger(table->inputs.dcrValue))
                          .arg(table->inputs.dcrValue)
                          .arg(entries.size())
                          .arg(QString::number(counterHz, 'g', 12)));
    const auto &stage = m_state->stage();
    if (!stage) {
        showRefusal(m_stageRefusal);
        return;
    }
    const StageTiming timing{atr, counterHz, m_state->hold()};
    if (const auto fault = StageRefusal(*stage, timing)) {
        // The bridge's limits depend on the timing and the bus, which the fields' own checks
        // do not see: the field is named with its limit.
        const std::string_view parameter = fault->parameter;
        for (std::size_t i = 0; i < kStageParameters.size(); ++i)
            if (parameter == kStageParameters[i].name) {
                fields::markRefused(m_stageFields[i], true);
                showRefusal(
                    parameter == "dead-time"
                        ? QStringLiteral("“%1”须至多为 PWM 周期的四分之一，即 %2 µs。")
                              .arg(fields::plainLabel(m_stageFields[i]),
                                   QString::number(double(timer::periodTicks(atr)) / counterHz / 4 * 1e6, 'g', 6))
                        : QStringLiteral("“%1”须低于母线电压。").arg(fields::plainLabel(m_stageFields[i])));
                return;
            }
        showRefusal(QStringLiteral("主窗口的 PWM计数器频率 %1 Hz 无法仿真：须大于 0，且不过大。")
                        .arg(QString::number(counterHz, 'g', 12)));
        return;
    }
    showComputing();
    const double pwmHz = timer::pwmFrequency(counterHz, atr);
    // The figures need no waveform at any K; the pictures need one of at most
    // kWaveformPeriodsMaximum PWM periods.
    const long long pwmPeriods = 2 * std::max(0LL, (long long)entries.size() - 1) * timing.hold;
    const bool waveform = pwmPeriods <= kWaveformPeriodsMaximum;
    const StageWants wants{
        .harmonics = true, .waveform = waveform, .spectrum = spectrumRequest(int(entries.size()), pwmHz)};
    const int columns = m_wavePlot->columnCount();
    const StageParams circuit = *stage;
    auto work = [entries, timing, circuit, wants, columns]() -> std::shared_ptr<const Simulated> {
        auto out = std::make_shared<Simulated>();
        out->circuit = circuit;
        auto simulated = SimulateStage(entries, timing, circuit, wants);
        if (!simulated) {
            out->refusal = simulated.failure().detail.contains(QStringLiteral("did not settle"))
                ? QStringLiteral("H 桥的二极管导通方式未能收敛：电流在许多死区中接近零，请减小死区时间或加重负载。")
                : QStringLiteral("这个数表无法仿真（至少需要 3 个采样点）。");
            return out;
        }
        auto result = std::make_shared<const StageResult>(std::move(simulated).value());
        if (wants.waveform && result->pwmPeriods > 0 && result->pwmFrequency > 0) {
            // As the pictures ask for the whole period (WavePlot::samplesForView).
            const double period = result->pwmPeriods / result->pwmFrequency;
            const int count = WavePlot::samplesFor(columns, result->pwmPeriods * (period - 0.0) / period);
            out->samplesTo = period;
            out->samples = OutputSamples(*result, circuit, 0, period, count);
        }
        out->result = std::move(result);
        return out;
    };
    m_startPending = [this, work = std::move(work)] {
        m_run->start<std::shared_ptr<const Simulated>>(work, [this](std::shared_ptr<const Simulated> *simulated) {
            showSimulated(simulated ? simulated->get() : nullptr);
        });
    };
    if (soon)
        m_run->changeSoon();
    else
        std::exchange(m_startPending, {})();
}

void SimulationDialog::showSimulated(const Simulated *simulated)
{
    if (!simulated) {
        showRefusal(QStringLiteral("内存不足，无法仿真这个数表。"));
        return;
    }
    if (!simulated->result) {
        showRefusal(simulated->refusal);
        return;
    }
    m_result = simulated->result;
    const StageResult &r = *m_result;
    const StageParams circuit = simulated->circuit;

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

    if (r.periods.empty()) {
        // The figures are in; the pictures of the waveform would need it kept.
        const QString tooLong = QStringLiteral("这个数表的波形太长，无法画出：2(N − 1)·K = %1 个PWM周期，最多 %2 个。")
                                    .arg(r.pwmPeriods)
                                    .arg(kWaveformPeriodsMaximum);
        m_wavePlot->setWave({}, tooLong);
        m_ripplePlot->setWave({}, tooLong);
        m_wavePlot->setAccessibleDescription(tooLong);
        m_ripplePlot->setAccessibleDescription(tooLong);
    } else {
        const std::shared_ptr<const StageResult> kept = m_result;
        OutputWave wave;
        wave.periodSeconds = r.pwmPeriods / r.pwmFrequency;
        wave.pwmPeriods = r.pwmPeriods;
        wave.fundamental = r.fundamental;
        wave.phaseRadians = r.phaseDegrees * std::numbers::pi / 180;
        // The output picture and the residual ask for the same samples while the residual
        // shows the whole period: the last request is kept for the second, and the first is
        // the one the worker sampled ahead.
        struct LastSamples {
            double t0 = 0, t1 = 0;
            int count = 0;
            std::vector<double> values;
        };
        auto last = std::make_shared<LastSamples>();
        last->t1 = simulated->samplesTo;
        last->count = int(simulated->samples.size());
        last->values = simulated->samples;
        wave.samples = [kept, circuit, last](double t0, double t1, int count) {
            if (last->count != count || last->t0 != t0 || last->t1 != t1) {
                last->values = OutputSamples(*kept, circuit, t0, t1, count);
                last->t0 = t0;
                last->t1 = t1;
                last->count = count;
            }
            return last->values;
        };
        m_wavePlot->setWave(wave);
        m_ripplePlot->setWave(wave);
        m_wavePlot->setAccessibleDescription(QStringLiteral("输出有效值 %1，峰值 %2").arg(volts(r.rms), volts(r.peak)));
        m_ripplePlot->setAccessibleDescription(QStringLiteral("THD %1").arg(percent(r.thdPercent)));
    }
    m_spectrumPlot->setSpectrum(r.spectrum, r.fundamental, r.sineFrequency, r.pwmFrequency);
    m_spectrumPlot->setAccessibleDescription(
        QStringLiteral("基波 %1 峰值，THD(2–50) %2").arg(volts(r.fundamental), percent(r.thd50Percent)));
    emit figuresShown();
}
