#include "ui/analysis/simulationdialog.h"

#include "ui/analysis/analysisstate.h"
#include "ui/analysis/figuretext.h"
#include "ui/analysis/inputfield.h"
#include "ui/analysis/latestrun.h"
#include "ui/analysis/placedialog.h"
#include "ui/analysis/stageplots.h"

#include "core/checks.h"
#include "core/correction.h"
#include "core/defaults.h"
#include "core/numforms.h"
#include "core/timer.h"
#include "widgets/accessibility.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <utility>

using namespace vantrel;

namespace {

// Twelve digits hide the rounding left by the division into mH or µF, so the field shows the
// number a user would type.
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

// Why the table cannot be corrected, in the dialog's words.
QString correctionRefusal(const Failure &failure)
{
    if (failure.fault == Fault::CountOutOfRange)
        return QStringLiteral("至少需要 3 个采样点。");
    if (failure.detail.contains(QStringLiteral("duty register")))
        return QStringLiteral("占空比寄存器须高于频率寄存器。");
    if (failure.detail.contains(QStringLiteral("entries must lie")))
        return QStringLiteral("数表的值须在频率寄存器至 4095 之间。");
    if (failure.detail.contains(QStringLiteral("fundamental")))
        return QStringLiteral("在寄存器的范围内无法保持基波的幅值。");
    return QStringLiteral("这个数表无法校正。");
}

using Sampler = std::vector<double> (*)(const StageResult &, const StageParams &, double, double, int);

// A picture's sampler over one result that keeps the last request's samples, which the
// next request for the same instants gets again; the first kept are those taken ahead from
// 0 to sampledTo.
std::function<std::vector<double>(double, double, int)> keptSamples(Sampler sample,
                                                                    std::shared_ptr<const StageResult> kept,
                                                                    const StageParams &circuit, double sampledTo,
                                                                    std::vector<double> sampled)
{
    struct LastSamples {
        double t0 = 0, t1 = 0;
        int count = 0;
        std::vector<double> values;
    };
    auto last = std::make_shared<LastSamples>();
    last->t1 = sampledTo;
    last->count = int(sampled.size());
    last->values = std::move(sampled);
    return [sample, kept = std::move(kept), circuit, last](double t0, double t1, int count) {
        if (last->count != count || last->t0 != t0 || last->t1 != t1) {
            last->values = sample(*kept, circuit, t0, t1, count);
            last->t0 = t0;
            last->t1 = t1;
            last->count = count;
        }
        return last->values;
    };
}

} // namespace

SimulationDialog::SimulationDialog(AnalysisState *state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("simulationDialog"));
    setWindowTitle(QStringLiteral("输出仿真"));
    setModal(false);
    showBesideOwner(this);
    setSizeGripEnabled(true);
    figures::nameSizeGrip(this);
    createLayout();
}

SimulationDialog::~SimulationDialog() = default;

void SimulationDialog::setPlotSaving(const PlotSaving &saving)
{
    for (AnalysisPlot *plot : {static_cast<AnalysisPlot *>(m_wavePlot), static_cast<AnalysisPlot *>(m_currentPlot),
                               static_cast<AnalysisPlot *>(m_ripplePlot), static_cast<AnalysisPlot *>(m_spectrumPlot)})
        plot->setSaving(saving);
}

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
    // The filter's corner and Q in the cells after K, on the row below the filter's fields.
    m_corner = new QLabel(this);
    m_corner->setObjectName(QStringLiteral("simCorner"));
    figures::showAsResults(m_corner, QStringLiteral("滤波器的转折频率与品质因数"));
    grid->addWidget(m_corner, holdAt / kPerRow, holdAt % kPerRow * 2 + 2, 1, kPerRow * 2 - holdAt % kPerRow * 2 - 2);

    m_correctBox = new QCheckBox(QStringLiteral("校正数表(&T)"), this);
    m_correctBox->setObjectName(QStringLiteral("simCorrect"));
    m_correctBox->setToolTip(QStringLiteral("按上面的电路求出校正后的数表：补偿边沿对齐的脉冲带来的谐波，"
                                            "并与原数表的结果对照"));
    m_correctBox->setAccessibleDescription(m_correctBox->toolTip());
    m_applyButton = new QPushButton(QStringLiteral("采用校正(&A)"), this);
    m_applyButton->setObjectName(QStringLiteral("simApplyCorrection"));
    m_applyButton->setToolTip(QStringLiteral("主窗口改用校正后的数表：生成数据、生成代码、导出与刷新代码文件都写出它"));
    m_applyButton->setAccessibleDescription(m_applyButton->toolTip());
    m_applyButton->setAutoDefault(false);
    m_applyButton->setEnabled(false);
    m_correctionNote = new QLabel(this);
    m_correctionNote->setObjectName(QStringLiteral("simCorrectionNote"));
    figures::showAsResults(m_correctionNote, QStringLiteral("主窗口的数表"));
    m_correctionNote->hide();
    auto *correctRow = new QHBoxLayout;
    correctRow->addWidget(m_correctBox);
    correctRow->addWidget(m_applyButton);
    correctRow->addWidget(m_correctionNote, 1);
    correctRow->addStretch(); // while the note is hidden, the box and the button keep their size

    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("simFigures"));
    figures::showAsResults(m_figures, QStringLiteral("仿真结果"));
    m_source = new QLabel(this);
    m_source->setObjectName(QStringLiteral("simSource"));
    figures::showAsResults(m_source, QStringLiteral("仿真的数表与时序"));

    m_wavePlot = new OutputWavePlot(this);
    m_wavePlot->setObjectName(QStringLiteral("simWavePlot"));
    m_currentPlot = new InductorCurrentPlot(this);
    m_currentPlot->setObjectName(QStringLiteral("simCurrentPlot"));
    m_ripplePlot = new RipplePlot(this);
    m_ripplePlot->setObjectName(QStringLiteral("simRipplePlot"));
    m_spectrumPlot = new StageSpectrumPlot(this);
    m_spectrumPlot->setObjectName(QStringLiteral("simSpectrumPlot"));
    for (AnalysisPlot *plot : {static_cast<AnalysisPlot *>(m_wavePlot), static_cast<AnalysisPlot *>(m_currentPlot),
                               static_cast<AnalysisPlot *>(m_ripplePlot), static_cast<AnalysisPlot *>(m_spectrumPlot)})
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
    layout->addLayout(correctRow);
    layout->addWidget(m_figures);
    layout->addWidget(m_source);
    layout->addWidget(m_wavePlot, 1);
    layout->addWidget(m_currentPlot, 1);
    layout->addWidget(m_ripplePlot, 1);
    layout->addWidget(m_spectrumPlot, 1);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("simScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    vantrel::access::nameScrollArea(scroll, windowTitle());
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
            showCorner();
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
    connect(m_correctBox, &QCheckBox::toggled, this, [this] { simulate(); });
    connect(m_applyButton, &QPushButton::clicked, this, [this] {
        if (m_shownCorrection)
            emit correctionApplyRequested(*m_shownCorrection);
    });
    connect(m_state, &AnalysisState::correctionChanged, this, &SimulationDialog::showCorrectionState);
    readStage();
    showCorner();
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

void SimulationDialog::showCorner()
{
    // Series L with R_L feeding C parallel to R: the state equations' characteristic
    // polynomial is s^2 + (R_L/L + 1/(RC)) s + (1 + R_L/R)/(LC), so with
    // w0^2 = (1 + R_L/R)/(LC) the damping term is w0/Q: Q = w0 / (R_L/L + 1/(RC)). The corner
    // shown is the unloaded LC's, f0 = 1/(2 pi sqrt(LC)).
    const auto valueOf = [this](double StageParams::*member) -> std::optional<double> {
        for (std::size_t i = 0; i < kStageParameters.size(); ++i)
            if (kStageParameters[i].member == member) {
                const auto value = fields::valueOf(m_stageFields[i]);
                if (!value)
                    return std::nullopt;
                const double si = *value * kStageParameters[i].shownUnit;
                if (parameterFault(kStageParameters[i], si))
                    return std::nullopt;
                return si;
            }
        return std::nullopt;
    };
    const auto l = valueOf(&StageParams::inductance);
    const auto c = valueOf(&StageParams::capacitance);
    const auto r = valueOf(&StageParams::load);
    const auto rl = valueOf(&StageParams::winding);
    if (!l || !c || !r || !rl) {
        m_corner->setText(QStringLiteral("f₀ —，Q —"));
        return;
    }
    const double f0 = 1 / (2 * std::numbers::pi * std::sqrt(*l * *c));
    const double w0 = std::sqrt((1 + *rl / *r) / (*l * *c));
    const double q = w0 / (*rl / *l + 1 / (*r * *c));
    // Four significant digits in a unit that keeps the figure below ten thousand.
    static constexpr std::pair<double, const char16_t *> kUnits[] = {
        {1, u"Hz"}, {1e3, u"kHz"}, {1e6, u"MHz"}, {1e9, u"GHz"}, {1e12, u"THz"}};
    std::size_t unit = 0;
    while (unit + 1 < std::size(kUnits) && f0 >= 1e4 * kUnits[unit].first)
        ++unit;
    m_corner->setText(QStringLiteral("f₀ %1 %2，Q %3")
                          .arg(figures::plain(f0 / kUnits[unit].first, 4), QString::fromUtf16(kUnits[unit].second),
                               figures::plain(q, 3)));
}

SpectrumRequest SimulationDialog::spectrumRequest(int samples, double pwmHz)
{
    // Every line costs N - 1 terms: about four million terms keep a change of an input
    // quick, which is every line up to 3.5 f_pwm for tables up to about a thousand samples.
    const int terms = std::max(1, samples - 1);
    // A table of 1001 samples has 1000 terms and gets 4000 lines. One of 101 samples would get
    // 40,000 and is held to 8192, while tables beyond 20,001 samples stay at the lower limit of
    // 200 and so cost more than the four million terms.
    const int lines = std::clamp(4000000 / terms, 200, 8192);
    return SpectrumRequest{3.5 * pwmHz, lines};
}

void SimulationDialog::showRefusal(const QString &text)
{
    m_run->supersede();
    m_startPending = {};
    showInsteadOfFigures(text);
    emit figuresShown();
}

void SimulationDialog::showComputing()
{
    // The figures of the inputs before are not those of the inputs now: none are shown.
    showInsteadOfFigures(QStringLiteral("计算中…"));
}

void SimulationDialog::showInsteadOfFigures(const QString &text)
{
    m_result.reset();
    forgetCorrection();
    m_figures->setText(text);
    m_wavePlot->setWave({}, text);
    m_currentPlot->setWave({}, text);
    m_ripplePlot->setWave({}, text);
    m_spectrumPlot->setSpectrum({}, 0, 0, 0, text);
    for (QWidget *plot : {static_cast<QWidget *>(m_wavePlot), static_cast<QWidget *>(m_currentPlot),
                          static_cast<QWidget *>(m_ripplePlot), static_cast<QWidget *>(m_spectrumPlot)})
        plot->setAccessibleDescription(text);
}

void SimulationDialog::forgetCorrection()
{
    m_corrected.reset();
    m_shownCorrection.reset();
    showCorrectionState();
}

void SimulationDialog::showCorrectionState()
{
    const auto &used = m_state->correction();
    m_applyButton->setEnabled(m_shownCorrection && !(used && used->entries == m_shownCorrection->entries));
    m_correctionNote->setVisible(used.has_value());
    if (used)
        m_correctionNote->setText(QStringLiteral("主窗口已采用校正数表（改动 %1 个值，最多 %2 个计数）")
                                      .arg(used->movedEntries)
                                      .arg(used->largestMove));
    else
        m_correctionNote->clear();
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
    StageTiming timing;
    QString refusal;
    // With 校正数表: the corrected table and its steady state, or why there is none.
    std::optional<CorrectionResult> correction;
    std::shared_ptr<const StageResult> corrected;
    QString correctionRefusal;
    // The output the pictures show (the corrected one when there is one), sampled ahead.
    double samplesTo = 0;
    std::vector<double> samples;
    // The inductor current at the same instants.
    std::vector<double> currentSamples;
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
    const bool correct = m_correctBox->isChecked();
    const int dcr = table->inputs.dcrValue;
    auto work = [entries, timing, circuit, wants, columns, correct, dcr]() -> std::shared_ptr<const Simulated> {
        auto out = std::make_shared<Simulated>();
        out->circuit = circuit;
        out->timing = timing;
        auto simulated = SimulateStage(entries, timing, circuit, wants);
        if (!simulated) {
            out->refusal = simulated.failure().detail.contains(QStringLiteral("did not settle"))
                ? QStringLiteral("H 桥的二极管导通方式未能收敛：电流在许多死区中接近零，请减小死区时间或加重负载。")
                : QStringLiteral("这个数表无法仿真（至少需要 3 个采样点）。");
            return out;
        }
        auto result = std::make_shared<const StageResult>(std::move(simulated).value());
        if (correct) {
            auto corrected =
                CorrectTable(CorrectionInputs{.table = entries, .dcrValue = dcr, .timing = timing, .params = circuit});
            if (!corrected) {
                out->correctionRefusal = correctionRefusal(corrected.failure());
            } else if (auto played = SimulateStage(corrected->entries, timing, circuit, wants); !played) {
                out->correctionRefusal = QStringLiteral("校正后的数表无法仿真。");
            } else {
                out->correction = std::move(corrected).value();
                out->corrected = std::make_shared<const StageResult>(std::move(played).value());
            }
        }
        const StageResult &shown = out->corrected ? *out->corrected : *result;
        if (wants.waveform && shown.pwmPeriods > 0 && shown.pwmFrequency > 0) {
            // As the pictures ask for the whole period (WavePlot::samplesForView).
            const double period = shown.pwmPeriods / shown.pwmFrequency;
            const int count = WavePlot::samplesFor(columns, shown.pwmPeriods * (period - 0.0) / period);
            out->samplesTo = period;
            out->samples = OutputSamples(shown, circuit, 0, period, count);
            out->currentSamples = InductorCurrentSamples(shown, circuit, 0, period, count);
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
    m_corrected = simulated->corrected;
    m_shownCorrection.reset();
    if (simulated->correction)
        m_shownCorrection = AnalysisState::Correction{.entries = simulated->correction->entries,
                                                      .counterHz = simulated->timing.counterHz,
                                                      .hold = simulated->timing.hold,
                                                      .stage = circuit,
                                                      .movedEntries = simulated->correction->movedEntries,
                                                      .largestMove = simulated->correction->largestMove};
    showCorrectionState();

    // Short lines that are never wrapped, so that no figure is split from its unit.
    QString text = QStringLiteral("正弦频率 %1 Hz    PWM频率 %2 Hz    输出有效值 %3")
                       .arg(figures::hertz(r.sineFrequency), figures::hertz(r.pwmFrequency), volts(r.rms));
    text += QStringLiteral("\n基波 %1 峰值（%2 有效值，相位 %3°）")
                .arg(volts(r.fundamental), volts(r.fundamentalRms), QString::number(r.phaseDegrees, 'f', 2));
    text += QStringLiteral("\nTHD %1    THD(2–50) %2    峰值 %3")
                .arg(percent(r.thdPercent), percent(r.thd50Percent), volts(r.peak));
    text += QStringLiteral("\n输出纹波峰峰值 %1（输出减去基波）").arg(volts(r.ripplePeakToPeak));
    text += QStringLiteral("\n数表的阶梯本身（同样的滤波器）只占 THD %1；其余来自 PWM 脉冲的边沿对齐与载波。")
                .arg(percent(r.staircaseThdPercent));
    if (m_corrected) {
        const StageResult &c = *m_corrected;
        text +=
            QStringLiteral("\n校正后：THD %1    THD(2–50) %2    基波 %3 峰值    纹波峰峰值 %4")
                .arg(percent(c.thdPercent), percent(c.thd50Percent), volts(c.fundamental), volts(c.ripplePeakToPeak));
        text += QStringLiteral("\n校正改动了 %1 个值，最多 %2 个计数；图中是校正后数表的输出。")
                    .arg(m_shownCorrection->movedEntries)
                    .arg(m_shownCorrection->largestMove);
    } else if (!simulated->correctionRefusal.isEmpty()) {
        text += QStringLiteral("\n校正后：无法校正，") + simulated->correctionRefusal;
    }
    m_figures->setText(text);
    // The pictures show the corrected table's output when there is one.
    const StageResult &w = m_corrected ? *m_corrected : r;
    const std::shared_ptr<const StageResult> kept = m_corrected ? m_corrected : m_result;
    const QString which = m_corrected ? QStringLiteral("校正后：") : QString();

    if (w.periods.empty()) {
        // The figures are in; the pictures of the waveform would need it kept.
        const QString tooLong = QStringLiteral("这个数表的波形太长，无法画出：2(N − 1)·K = %1 个PWM周期，最多 %2 个。")
                                    .arg(w.pwmPeriods)
                                    .arg(kWaveformPeriodsMaximum);
        m_wavePlot->setWave({}, tooLong);
        m_currentPlot->setWave({}, tooLong);
        m_ripplePlot->setWave({}, tooLong);
        m_wavePlot->setAccessibleDescription(tooLong);
        m_currentPlot->setAccessibleDescription(tooLong);
        m_ripplePlot->setAccessibleDescription(tooLong);
    } else {
        OutputWave wave;
        wave.periodSeconds = w.pwmPeriods / w.pwmFrequency;
        wave.pwmPeriods = w.pwmPeriods;
        wave.fundamental = w.fundamental;
        wave.phaseRadians = w.phaseDegrees * std::numbers::pi / 180;
        // The output picture and the residual ask for the same samples while the residual
        // shows the whole period: the last request is kept for the second, and the first is
        // the one the worker sampled ahead.
        wave.samples = keptSamples(OutputSamples, kept, circuit, simulated->samplesTo, simulated->samples);
        m_wavePlot->setWave(wave);
        m_ripplePlot->setWave(wave);
        // The current: the same instants, no fundamental drawn; the samples the worker took
        // serve the first request, later ones (another width) are taken here.
        OutputWave current = wave;
        current.fundamental = 0;
        current.phaseRadians = 0;
        current.samples =
            keptSamples(InductorCurrentSamples, kept, circuit, simulated->samplesTo, simulated->currentSamples);
        double largest = 0;
        for (const double i : simulated->currentSamples)
            largest = std::max(largest, std::abs(i));
        m_currentPlot->setWave(std::move(current));
        m_currentPlot->setAccessibleDescription(
            which + QStringLiteral("电感电流，采样所得的最大绝对值 %1 A").arg(figures::significant(largest, 4)));
        m_wavePlot->setAccessibleDescription(
            which + QStringLiteral("输出有效值 %1，峰值 %2").arg(volts(w.rms), volts(w.peak)));
        m_ripplePlot->setAccessibleDescription(
            which + QStringLiteral("THD %1，纹波峰峰值 %2").arg(percent(w.thdPercent), volts(w.ripplePeakToPeak)));
    }
    m_spectrumPlot->setSpectrum(w.spectrum, w.fundamental, w.sineFrequency, w.pwmFrequency);
    m_spectrumPlot->setAccessibleDescription(
        which + QStringLiteral("基波 %1 峰值，THD(2–50) %2").arg(volts(w.fundamental), percent(w.thd50Percent)));
    emit figuresShown();
}
