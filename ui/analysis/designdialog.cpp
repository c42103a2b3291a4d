#include "ui/analysis/designdialog.h"

#include "ui/analysis/analysisstate.h"
#include "ui/analysis/figuretext.h"
#include "ui/analysis/tablecopy.h"
#include "ui/analysis/inputfield.h"
#include "ui/analysis/latestrun.h"
#include "ui/analysis/placedialog.h"

#include "core/defaults.h"
#include "output/asmsource.h"
#include "core/numforms.h"
#include "core/samplecount.h"
#include "core/timer.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace vantrel;

namespace {

// The start-up target: the mains frequency of most of the world.
constexpr double kTargetHz = 50;

QTableWidgetItem *cell(const QString &text, bool number = true)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

DesignDialog::DesignDialog(AnalysisState *state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("designDialog"));
    setWindowTitle(QStringLiteral("频率设计"));
    setModal(false);
    setSizeGripEnabled(true);
    figures::nameSizeGrip(this);
    createLayout();
}

void DesignDialog::createLayout()
{
    auto *grid = new QGridLayout;
    m_targetField = fields::addNumber(grid, 0, 0, "designTarget", QStringLiteral("目标正弦频率 (Hz)(&F)"),
                                      QString::number(kTargetHz), QStringLiteral("要得到的正弦波频率"));
    m_counterField = fields::addNumber(grid, 0, 2, "designCounter", QStringLiteral("PWM计数器频率 (Hz)(&C)"),
                                       QString::number(defaults::kCounterHz, 'g', 12),
                                       QStringLiteral("打开本窗口时取自主窗口的 PWM计数器频率"));
    m_holdBox = fields::addHold(grid, 0, 4, "designHold");
    m_holdBox->setValue(m_state->hold());
    m_pwmMinField =
        fields::addNumber(grid, 1, 0, "designPwmMin", QStringLiteral("PWM频率下限 (Hz)(&L)"), QStringLiteral("0"),
                          QStringLiteral("只找 PWM 频率不低于此值的 ATRHL，例如 16000 以免听到载波"));
    m_pwmMaxField = fields::addNumber(grid, 1, 2, "designPwmMax", QStringLiteral("PWM频率上限 (Hz)(&U)"), QString(),
                                      QStringLiteral("空：没有上限"));
    m_pwmMaxField->setPlaceholderText(QStringLiteral("无上限"));
    m_toleranceField = fields::addNumber(grid, 1, 4, "designTolerance", QStringLiteral("容差 (ppm)(&T)"),
                                         QString::number(defaults::kTolerancePpm),
                                         QStringLiteral("|正弦频率 − 目标| / 目标，百万分之几"));
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    auto *searchButton = new QPushButton(QStringLiteral("搜索"), this);
    searchButton->setObjectName(QStringLiteral("designSearch"));
    searchButton->setAutoDefault(false);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("designStatus"));
    m_status->setWordWrap(true);
    figures::showAsResults(m_status, QStringLiteral("搜索结果"));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(searchButton);
    searchRow->addWidget(m_status, 1);

    m_candidateTable = new QTableWidget(0, ColumnCount, this);
    m_candidateTable->setObjectName(QStringLiteral("designTable"));
    m_candidateTable->setHorizontalHeaderLabels({QStringLiteral("ATRHL (十六进制)"), QStringLiteral("ATRHL (十进制)"),
                                                 QStringLiteral("采样点数 N"), QStringLiteral("PWM频率 (Hz)"),
                                                 QStringLiteral("正弦频率 (Hz)"), QStringLiteral("误差 (ppm)"),
                                                 QStringLiteral("输出 THD (%)"), QStringLiteral("数表字节")});
    m_candidateTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_candidateTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_candidateTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_candidateTable->verticalHeader()->setVisible(false);
    m_candidateTable->verticalHeader()->setDefaultSectionSize(m_candidateTable->fontMetrics().height() + 6);
    m_candidateTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_candidateTable->horizontalHeader()->setStretchLastSection(true);
    m_candidateTable->setAccessibleName(QStringLiteral("候选寄存器与采样点数"));

    m_applyButton = new QPushButton(QStringLiteral("采用"), this);
    m_applyButton->setObjectName(QStringLiteral("designApply"));
    m_applyButton->setAutoDefault(false);
    m_applyButton->setEnabled(false);
    m_applyButton->setToolTip(QStringLiteral("把选中行的 ATRHL 经滑块设到主窗口，采样点数 N 填入采样点数框；其他不变"));
    auto *note = new QLabel(QStringLiteral("THD 为输出经“输出仿真”中的滤波器后的总谐波失真；"
                                           "数表按主窗口的占空比寄存器、X轴周期长度与“严格对称”生成。"),
                            this);
    note->setObjectName(QStringLiteral("designNote"));
    note->setWordWrap(true);
    auto *applyRow = new QHBoxLayout;
    applyRow->addWidget(note, 1);
    applyRow->addWidget(m_applyButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(searchRow);
    layout->addWidget(m_candidateTable, 1);
    layout->addLayout(applyRow);

    m_run = new LatestRun(this);
    connect(m_run, &LatestRun::due, this, [this] {
        if (m_startPending)
            std::exchange(m_startPending, {})();
    });
    for (QLineEdit *field : {m_targetField, m_counterField, m_pwmMinField, m_pwmMaxField, m_toleranceField})
        connect(field, &QLineEdit::textChanged, this, &DesignDialog::searchSoon);
    connect(m_holdBox, &QSpinBox::valueChanged, m_state, &AnalysisState::setHold);
    // A closed dialog searches when it is opened again, not at every change made meanwhile.
    connect(m_state, &AnalysisState::holdChanged, this, [this] {
        m_holdBox->setValue(m_state->hold());
        if (isVisible())
            searchSoon();
    });
    // What the candidates' tables are made with besides ATRHL and N: a change searches again.
    // (ATRHL is what the candidates choose: its own moves, 采用 among them, change nothing.)
    connect(m_state, &AnalysisState::nextTableChanged, this, [this] {
        if (isVisible())
            searchSoon();
    });
    // The ranking follows the filter entered in 输出仿真 (typed there: searched once the
    // typing pauses, never at each key), and the counter the window's.
    connect(m_state, &AnalysisState::stageChanged, this, [this] {
        if (isVisible())
            searchSoon();
    });
    connect(m_state, &AnalysisState::counterChanged, this, [this] {
        if (isVisible())
            takeWindowCounter(); // its field's change searches soon
    });
    connect(searchButton, &QPushButton::clicked, this, &DesignDialog::search);
    connect(m_candidateTable, &QTableWidget::itemSelectionChanged, this,
            [this] { m_applyButton->setEnabled(!m_candidateTable->selectedItems().isEmpty()); });
    connect(m_applyButton, &QPushButton::clicked, this, &DesignDialog::applySelected);
    tables::makeCopyable(m_candidateTable, m_applyButton);
    connect(m_candidateTable, &QTableWidget::cellDoubleClicked, this, &DesignDialog::applySelected);
    fitToScreen(this, QSize(820, 520));
}

void DesignDialog::takeWindowCounter()
{
    const QString text = QString::number(m_state->counterHz(), 'g', 12);
    if (m_counterField->text() != text)
        m_counterField->setText(text);
}

std::optional<DesignQuery> DesignDialog::readQuery(QString *refusal)
{
    const auto number = [&](QLineEdit *field, bool positive, bool emptyMeansNone) -> std::optional<double> {
        if (emptyMeansNone && field->text().trimmed().isEmpty()) {
            fields::markRefused(field, false);
            return std::numeric_limits<double>::infinity();
        }
        const auto value = fields::valueOf(field);
        const bool usable = value && (positive ? *value > 0 : *value >= 0);
        fields::markRefused(field, !usable);
        if (!usable && refusal->isEmpty())
            *refusal = QStringLiteral("“%1”须为%2。")
                           .arg(fields::plainLabel(field),
                                positive ? QStringLiteral("正数") : QStringLiteral("不小于 0 的数"));
        return usable ? value : std::nullopt;
    };
    const auto target = number(m_targetField, true, false);
    const auto counter = number(m_counterField, true, false);
    const auto pwmMin = number(m_pwmMinField, false, false);
    const auto pwmMax = number(m_pwmMaxField, true, true);
    const auto tolerance = number(m_toleranceField, false, false);
    if (!target || !counter || !pwmMin || !pwmMax || !tolerance)
        return std::nullopt;
    if (*pwmMin > *pwmMax) {
        fields::markRefused(m_pwmMaxField, true);
        *refusal = QStringLiteral("PWM频率下限高于上限。");
        return std::nullopt;
    }
    const AnalysisState::NextTable &window = m_state->nextTable();
    return DesignQuery{.targetHz = *target,
                       .counterHz = *counter,
                       .hold = m_state->hold(),
                       .pwmMinHz = *pwmMin,
                       .pwmMaxHz = *pwmMax,
                       .tolerancePpm = *tolerance,
                       .dcrValue = window.dcrValue,
                       .periodLength = window.periodLength,
                       .symmetric = window.symmetric,
                       .count = kRowsShown,
                       .stage = m_state->stageOrDefaults()};
}

void DesignDialog::searchSoon()
{
    refresh(true);
}

void DesignDialog::search()
{
    refresh(false);
}

bool DesignDialog::isSearching() const
{
    return m_run->isPending();
}

void DesignDialog::refresh(bool soon)
{
    QString refusal;
    const std::optional<DesignQuery> query = readQuery(&refusal);
    // The candidates of the inputs before are not those of the inputs now.
    m_query.reset();
    m_candidates.clear();
    m_answer.reset();
    if (!query) {
        m_run->supersede();
        m_startPending = {};
        m_status->setText(refusal);
        fillTable();
        emit answerShown();
        return;
    }
    m_status->setText(QStringLiteral("搜索中…"));
    fillTable();
    m_startPending = [this, q = *query] {
        using Searched = std::shared_ptr<const Result<DesignAnswer>>;
        m_run->start<Searched>(
            [q] { return std::make_shared<const Result<DesignAnswer>>(DesignSearch(q, AsmTableBytes)); },
            [this, q](Searched *answer) { showAnswer(q, answer ? answer->get() : nullptr); });
    };
    if (soon)
        m_run->changeSoon();
    else
        std::exchange(m_startPending, {})();
}

void DesignDialog::showAnswer(const DesignQuery &query, const Result<DesignAnswer> *answer)
{
    if (!answer) {
        m_status->setText(QStringLiteral("内存不足，无法搜索。"));
        fillTable();
        emit answerShown();
        return;
    }
    if (!*answer) {
        // The fields are checked above; what is left is a counter beyond what the stage
        // takes, or a filter 输出仿真 refuses.
        m_status->setText(QStringLiteral("无法搜索：PWM计数器频率过大，或“输出仿真”中的滤波器参数超出范围。"));
        fillTable();
        emit answerShown();
        return;
    }
    m_query = query;
    m_answer = answer->value();
    m_candidates = m_answer->candidates;
    const QString target = figures::hertz(m_query->targetHz);
    // A table needs its duty register above the frequency register: the registers in the
    // band above the window's DCRHL are left out, and the user is told so.
    const int leftOut = m_answer->aboveDutyRegister;
    const QString dutyNote = leftOut == 0
        ? QString()
        : QStringLiteral("另有 %1 个 ATRHL 高于主窗口的占空比寄存器 DCRHL = %2，未列出；"
                         "先把占空比寄存器调高再搜索。")
              .arg(leftOut)
              .arg(hexInteger(int16_t(m_query->dcrValue)));
    if (m_candidates.empty()) {
        // Registers in the band, but none gives the target with a count the table takes.
        m_status->setText((m_answer->consideredRegisters == 0
                               ? QStringLiteral("PWM频率范围内没有可用的 ATRHL。")
                               : QStringLiteral("%1 个 ATRHL 都无法以 %2 至 %3 个采样点得到 %4 Hz。")
                                     .arg(m_answer->consideredRegisters)
                                     .arg(SampleCount::kSmallestKept)
                                     .arg(int(SampleCount::kLargest))
                                     .arg(target))
                          + dutyNote);
    } else if (m_candidates.front().outside) {
        m_status->setText(
            QStringLiteral("%1 个 ATRHL 中没有容差 %2 ppm 以内的解；下表是最接近 %3 Hz 的一个（容差外）。")
                .arg(m_answer->consideredRegisters)
                .arg(figures::plain(m_query->tolerancePpm), target)
            + dutyNote);
    } else {
        QString text =
            QStringLiteral("查了 %1 个 ATRHL，有 %2 组 ATRHL 与采样点数在 %3 Hz ± %4 ppm 以内，按输出 THD 排序")
                .arg(m_answer->consideredRegisters)
                .arg(m_answer->withinTolerance)
                .arg(target, figures::plain(m_query->tolerancePpm));
        if (m_answer->withinTolerance > int(m_candidates.size()))
            text += QStringLiteral("，显示前 %1 个").arg(m_candidates.size());
        m_status->setText(text + QStringLiteral("。") + dutyNote);
    }
    fillTable();
    emit answerShown();
}

void DesignDialog::fillTable()
{
    // A header that fits its columns to their contents measures them again at every cell
    // put in (some 140 ms for 49 rows in the shown dialog): it fits them once, after the
    // fill, when its mode is set back. Holding the repaints back instead saves nothing.
    QHeaderView *header = m_candidateTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_candidateTable->clearContents();
    m_candidateTable->setRowCount(int(m_candidates.size()));
    for (int row = 0; row < int(m_candidates.size()); ++row) {
        const DesignCandidate &c = m_candidates[std::size_t(row)];
        m_candidateTable->setItem(row, AtrHex, cell(hexInteger(int16_t(c.atrValue))));
        m_candidateTable->setItem(row, AtrDecimal, cell(QString::number(c.atrValue)));
        m_candidateTable->setItem(row, Samples, cell(QString::number(c.samples)));
        m_candidateTable->setItem(row, PwmHz, cell(figures::hertz(c.pwmFrequency)));
        m_candidateTable->setItem(row, SineHz, cell(QString::number(c.sineFrequency, 'f', 6)));
        m_candidateTable->setItem(
            row, ErrorPpm,
            cell(QString::number(c.errorPpm, 'f', 3) + (c.outside ? QStringLiteral("（容差外）") : QString())));
        m_candidateTable->setItem(row, Thd, cell(figures::percentColumn(c.thdPercent)));
        m_candidateTable->setItem(row, TableBytes,
                                  cell(QStringLiteral("%1 (%2)")
                                           .arg(c.tableBytes)
                                           .arg(c.wordRows ? QStringLiteral("DW") : QStringLiteral("DB"))));
    }
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_applyButton->setEnabled(false);
    if (!m_candidates.empty())
        m_candidateTable->selectRow(0);
}

void DesignDialog::applySelected()
{
    const QList<QTableWidgetItem *> selected = m_candidateTable->selectedItems();
    if (selected.isEmpty())
        return;
    const int row = selected.first()->row();
    if (row < 0 || row >= int(m_candidates.size()))
        return;
    const DesignCandidate &c = m_candidates[std::size_t(row)];
    // The other dialogs play the table with the hold it was designed for.
    if (m_query)
        m_state->setHold(m_query->hold);
    emit applyRequested(c.atrValue, c.samples);
}

int DesignDialog::shownHold() const
{
    return m_query ? m_query->hold : m_state->hold();
}

void DesignDialog::showApplied(int atrValue, int samples)
{
    const double windowCounterHz = m_state->counterHz();
    QString text = QStringLiteral("已采用：ATRHL = %1 (%2)，N = %3。请重新检验数据合理性并生成数据。")
                       .arg(hexInteger(int16_t(atrValue)))
                       .arg(atrValue)
                       .arg(samples);
    if (shownHold() > 1)
        text += QStringLiteral("固件须让每个数表值保持 K = %1 个 PWM 周期；“谐波分析”与“输出仿真”的 K 已随之设定。")
                    .arg(shownHold());
    if (m_query && windowCounterHz != m_query->counterHz)
        text += QStringLiteral("注意：主窗口的 PWM计数器频率为 %1 Hz，与此处不同，正弦频率将为 %2 Hz。")
                    .arg(QString::number(windowCounterHz, 'g', 12),
                         figures::hertz(timer::sineFrequency(windowCounterHz, atrValue, samples, m_query->hold)));
    m_status->setText(text);
}
