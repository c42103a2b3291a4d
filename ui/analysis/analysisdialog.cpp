/*
 * Shows the harmonic analysis of the state's current table as figures, a staircase plot, a
 * spectrum and a THD sweep. analyseTable is the entry for a new table: it stores the result and
 * the inputs the table was made with, fills the figures and the first two plots at once, and hands
 * the sweep to m_run, whose completion fills the last plot. Changes of hold, counter or axis go
 * through showFigures alone, which reuses the stored analysis and recomputes the frequencies.
 */
#include "ui/analysis/analysisdialog.h"

#include "ui/analysis/analysisplots.h"
#include "ui/analysis/analysisstate.h"
#include "ui/analysis/figuretext.h"
#include "widgets/accessibility.h"
#include "ui/analysis/inputfield.h"
#include "ui/analysis/latestrun.h"

#include "core/timer.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>
#include <memory>

using namespace vantrel;

// The state is held as a bare pointer that the dialog neither deletes nor checks. createLayout
// reads its hold at once, so it must not be null.
AnalysisDialog::AnalysisDialog(AnalysisState *state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("analysisDialog"));
    setWindowTitle(QStringLiteral("谐波分析"));
    setModal(false);
    setSizeGripEnabled(true);
    figures::nameSizeGrip(this);
    createLayout();
}

void AnalysisDialog::createLayout()
{
    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("analysisFigures"));
    figures::showAsResults(m_figures, QStringLiteral("分析结果"));

    m_xAxis = new QComboBox(this);
    m_xAxis->setObjectName(QStringLiteral("analysisXAxis"));
    // The item data carries the PeriodAxis value that showFigures casts back, so the order and
    // wording of the items can change without touching the plot.
    m_xAxis->addItem(QStringLiteral("采样间隔"), int(PeriodAxis::Intervals));
    m_xAxis->addItem(QStringLiteral("时间"), int(PeriodAxis::Time));
    m_xAxis->addItem(QStringLiteral("角度"), int(PeriodAxis::Degrees));
    auto *xAxisLabel = new QLabel(QStringLiteral("横轴(&X)："), this);
    xAxisLabel->setBuddy(m_xAxis);
    m_xAxis->setAccessibleName(QStringLiteral("横轴"));
    // Named 横轴, not by the item shown ("采样间隔", the name of a box of the main window).
    vantrel::access::describe(m_xAxis, QAccessible::ComboBox);
    auto *controls = new QGridLayout;
    controls->addWidget(xAxisLabel, 0, 0);
    controls->addWidget(m_xAxis, 0, 1);
    controls->setColumnMinimumWidth(2, 16);
    m_holdBox = fields::addHold(controls, 0, 3, "analysisHold");
    m_holdBox->setValue(m_state->hold());
    controls->setColumnStretch(5, 1);

    m_staircase = new StaircasePlot(this);
    m_staircase->setObjectName(QStringLiteral("staircasePlot"));
    m_spectrum = new SpectrumPlot(this);
    m_spectrum->setObjectName(QStringLiteral("spectrumPlot"));
    m_sweepPlot = new SweepPlot(this);
    m_sweepPlot->setObjectName(QStringLiteral("sweepPlot"));
    auto *note = new QLabel(QStringLiteral("以上数字和图形只反映数表本身（阶梯、取整、3.14 代替 π、步长取整、"
                                           "舍去的最后一点），不包括 PWM 载波和滤波器的影响。"),
                            this);
    note->setObjectName(QStringLiteral("analysisNote"));
    note->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_figures);
    layout->addLayout(controls);
    layout->addWidget(m_staircase, 1);
    layout->addWidget(m_spectrum, 1);
    layout->addWidget(m_sweepPlot, 1);
    layout->addWidget(note);

    m_run = new LatestRun(this);
    const auto replot = [this] { showFigures(); };
    // Connected after the items are added and the plots exist: adding the first item already
    // changes the current index, and showFigures uses m_staircase and m_figures without a check.
    connect(m_xAxis, &QComboBox::currentIndexChanged, this, replot);
    // The hold runs both ways between box and state. QSpinBox signals valueChanged only when the
    // value really changes, so the setValue made on holdChanged ends the round instead of starting
    // another.
    connect(m_holdBox, &QSpinBox::valueChanged, m_state, &AnalysisState::setHold);
    connect(m_state, &AnalysisState::holdChanged, this, [this] {
        m_holdBox->setValue(m_state->hold());
        showFigures();
    });
    // The table stays; the frequencies it plays at follow the counter.
    connect(m_state, &AnalysisState::counterChanged, this, replot);
    // A hidden dialog skips the analysis and keeps its old figures, so whoever shows it again must
    // call analyseTable first.
    connect(m_state, &AnalysisState::tableChanged, this, [this] {
        if (isVisible())
            analyseTable();
    });
}

bool AnalysisDialog::isSweeping() const
{
    return m_run->isPending();
}

double AnalysisDialog::sineFrequency() const
{
    const double counterHz = m_state->counterHz();
    // Written as !(counterHz > 0) so that NaN is refused along with zero and negative values. The
    // quiet NaN returned is what callers test with isfinite.
    if (!m_analysis || !(counterHz > 0) || !std::isfinite(counterHz) || !m_madeWith)
        return std::numeric_limits<double>::quiet_NaN();
    return timer::sineFrequency(counterHz, m_madeWith->atrValue, m_analysis->samples, m_state->hold());
}

void AnalysisDialog::showFigures()
{
    const double sine = sineFrequency();
    // Set before the check for an analysis, so the chosen axis is taken over even without figures.
    // A NaN frequency gives a NaN period, which the plot answers by counting intervals.
    m_staircase->setXAxis(PeriodAxis(m_xAxis->currentData().toInt()), 1 / sine);
    // Returning here also keeps the message analyseTable wrote for a table it could not analyse.
    if (!m_analysis)
        return;
    const Purity &p = m_analysis->purity;
    const QString thd = std::isfinite(p.thdPercent) ? QString::number(p.thdPercent, 'g', 6) + QStringLiteral(" %")
                                                    : QStringLiteral("无定义（没有基波）");
    QString text = QStringLiteral("N = %1 个采样点，每周期 M = %2 个间隔    基波 A₁ = %3（以量程为 1）    THD = %4")
                       .arg(m_analysis->samples)
                       .arg(m_analysis->intervalsPerPeriod)
                       .arg(QString::number(p.fundamental, 'g', 6), thd);
    // A finite frequency implies that m_madeWith is set, since sineFrequency gives NaN otherwise.
    // That is why it is dereferenced here unchecked.
    if (std::isfinite(sine)) {
        const double pwm = timer::pwmFrequency(m_state->counterHz(), m_madeWith->atrValue);
        text += QStringLiteral("\n正弦频率 %1 Hz = PWM频率 %2 Hz ÷ (K = %3 × M = %4)")
                    .arg(figures::hertz(sine), figures::hertz(pwm))
                    .arg(m_state->hold())
                    .arg(m_analysis->intervalsPerPeriod);
    } else {
        text += QStringLiteral("\n正弦频率：PWM计数器频率不是正数，无法计算");
    }
    m_figures->setText(text);
}

// Gives rising odd counts without duplicates. Up to 4095 the list is the same for any table: 3, 5,
// ... 4095. For 40950 samples the ratio is 10^(1/300), about 1.0077, so the list goes on with 4127
// and 4159.
std::vector<int> AnalysisDialog::sweptCounts(int count)
{
    std::vector<int> counts;
    for (int n = 3; n <= kEveryCountUpTo; n += 2)
        counts.push_back(n);
    if (count <= kEveryCountUpTo)
        return counts;
    const double ratio = std::pow(double(count) / kEveryCountUpTo, 1.0 / kCountsBeyond);
    double next = kEveryCountUpTo;
    while (true) {
        next *= ratio;
        int n = int(std::lround(next)) | 1; // odd
        if (n >= count)
            break;
        // Just above 4095 the ratio is so near 1 that many steps round to the same number; these
        // are dropped here.
        if (n > counts.back())
            counts.push_back(n);
    }
    // The loop stops below count, so an odd count is added as the last point, letting the curve
    // reach the table's own mark. An even count is left out.
    if (count % 2 == 1 && count > counts.back())
        counts.push_back(count);
    return counts;
}

void AnalysisDialog::analyseTable()
{
    const auto &generated = m_state->table();
    if (!generated)
        return; // the window opens the dialog only on a table
    // The registers may have moved since; the table's own inputs are the ones that count.
    const SampleTable &table = generated->entries;
    const TableInputs &madeWith = generated->inputs;
    const int atr = madeWith.atrValue;
    const int dcr = madeWith.dcrValue;
    const auto analysis = AnalyseHarmonics(table, atr, dcr);
    m_sweep.clear();
    m_madeWith = madeWith;
    if (!analysis) {
        // A sweep begun for an earlier table may still be running, and its result, if delivered,
        // would refill m_sweep and the plot just emptied.
        m_run->supersede();
        m_analysis.reset();
        m_figures->setText(
            QStringLiteral("N = %1：占空比寄存器与频率寄存器相等，数表没有幅度，无法分析。").arg(table.size()));
        m_staircase->setHalfWave({});
        m_spectrum->setHarmonics({});
        m_sweepPlot->setSweep({}, 0, 0);
        return;
    }
    // Stored before showFigures, which reads both m_analysis and m_madeWith.
    m_analysis = *analysis;
    const Purity &p = m_analysis->purity;
    showFigures();
    m_staircase->setHalfWave(StaircaseHalfWave(table, atr, dcr));
    m_spectrum->setHarmonics(m_analysis->harmonics);

    // The counts share entries where their steps agree and run on every processor: a few
    // milliseconds for the largest table here, more than a frame on a machine of one or two
    // processors, so on a worker. A sweep the engine refuses (registers whose smaller
    // tables would leave 16 bits, which the window's registers never do) shows none.
    const int samples = m_analysis->samples;
    const double thd = p.thdPercent;
    m_sweepPlot->setSweep({}, 0, 0, QStringLiteral("计算中…"));
    using Swept = std::shared_ptr<const std::vector<SweepPoint>>;
    // The first function works on its own copies of the inputs and counts and uses no member of
    // the dialog. The second touches the widgets, takes a null result as an empty sweep, and marks
    // the plot with the samples and THD captured here, not with whatever m_analysis holds by then.
    m_run->start<Swept>(
        [madeWith, counts = sweptCounts(samples)] {
            auto sweep = SweepCounts(madeWith, counts);
            return std::make_shared<const std::vector<SweepPoint>>(sweep ? std::move(sweep).value()
                                                                         : std::vector<SweepPoint>{});
        },
        [this, samples, thd](Swept *swept) {
            m_sweep = swept ? **swept : std::vector<SweepPoint>{};
            m_sweepPlot->setSweep(m_sweep, samples, thd);
            emit sweepShown();
        });
}
