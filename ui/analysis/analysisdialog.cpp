#include "ui/analysis/analysisdialog.h"

#include "ui/analysis/analysisplots.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

using namespace vantrel;

AnalysisDialog::AnalysisDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("analysisDialog"));
    setWindowTitle(QStringLiteral("谐波分析"));
    setModal(false);
    setSizeGripEnabled(true);
    createLayout();
}

void AnalysisDialog::createLayout()
{
    m_figures = new QLabel(this);
    m_figures->setObjectName(QStringLiteral("analysisFigures"));
    m_figures->setTextInteractionFlags(Qt::TextSelectableByMouse);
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
    layout->addWidget(m_staircase, 1);
    layout->addWidget(m_spectrum, 1);
    layout->addWidget(m_sweepPlot, 1);
    layout->addWidget(note);
}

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
        if (n > counts.back())
            counts.push_back(n);
    }
    if (count % 2 == 1 && count > counts.back())
        counts.push_back(count);
    return counts;
}

void AnalysisDialog::showTable(const SampleTable &table, const TableInputs &madeWith)
{
    const int atr = madeWith.atrValue;
    const int dcr = madeWith.dcrValue;
    const auto analysis = AnalyseHarmonics(table, atr, dcr);
    m_sweep.clear();
    if (!analysis) {
        m_analysis.reset();
        m_figures->setText(
            QStringLiteral("N = %1：占空比寄存器与频率寄存器相等，数表没有幅度，无法分析。").arg(table.size()));
        m_staircase->setHalfWave({});
        m_spectrum->setHarmonics({});
        m_sweepPlot->setSweep({}, 0, 0);
        return;
    }
    m_analysis = *analysis;
    const Purity &p = m_analysis->purity;
    m_figures->setText(QStringLiteral("N = %1 个采样点，每周期 M = %2 个间隔    基波 A₁ = %3（以量程为 1）    THD = %4")
                           .arg(m_analysis->samples)
                           .arg(m_analysis->intervalsPerPeriod)
                           .arg(QString::number(p.fundamental, 'g', 6))
                           .arg(std::isfinite(p.thdPercent)
                                    ? QString::number(p.thdPercent, 'g', 6) + QStringLiteral(" %")
                                    : QStringLiteral("无定义（没有基波）")));
    m_staircase->setHalfWave(StaircaseHalfWave(table, atr, dcr));
    m_spectrum->setHarmonics(m_analysis->harmonics);

    // The counts share entries where their steps agree and run on every processor: a few
    // milliseconds even for the largest table. A sweep the engine refuses (registers whose
    // smaller tables would leave 16 bits, which the window's registers never do) shows none.
    if (const auto sweep = SweepCounts(madeWith, sweptCounts(m_analysis->samples)))
        m_sweep = *sweep;
    m_sweepPlot->setSweep(m_sweep, m_analysis->samples, p.thdPercent);
}
