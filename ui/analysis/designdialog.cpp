/*
 * Searches for register and sample-count combinations that give a target sine frequency, lists
 * them by rank and hands a chosen one to the main window. An edited field, or a change of the
 * shared AnalysisState while the dialog is visible, leads to refresh, which reads a DesignQuery,
 * empties the old results and starts a search at once or after a pause. showAnswer then stores the
 * query with its answer and words the status, and fillTable shows the rows. Applying a row emits
 * applyRequested, and showApplied reports the registers really taken. m_query is empty whenever no
 * answer is held.
 */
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

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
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

// The role that holds a cell's sort key: the number the column shows, not its text.
constexpr int kSortKey = Qt::UserRole;

// A cell sorted by its number: "9.5" before "10", "—" where its key says.
class NumberCell : public QTableWidgetItem {
public:
    // The key is stored beside the text under its own role, since the text may carry a suffix or
    // be a dash that does not read as a number. The flags leave out editing.
    NumberCell(const QString &text, double key) : QTableWidgetItem(text)
    {
        setData(kSortKey, key);
        setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    // QTableWidget sorts through this operator, so it has to stay a strict ordering: of two NaN
    // keys neither comes before the other, and a number comes before a NaN.
    bool operator<(const QTableWidgetItem &other) const override
    {
        const double a = data(kSortKey).toDouble();
        const double b = other.data(kSortKey).toDouble();
        // NaN (no figure) goes last, as an unranked THD does.
        if (std::isnan(a) || std::isnan(b))
            return !std::isnan(a) && std::isnan(b);
        return a < b;
    }
};

// What 检验 would warn about, in a word each.
QString plausibleText(const DesignCandidate &c)
{
    if (c.plausible)
        return QStringLiteral("是");
    // One word is added for each warning, recognised by how its text opens: warnings that open
    // with 占空比 and 时间轴 together give 否（占空比、周期）. A warning whose opening words are changed
    // elsewhere falls through to 其他.
    QStringList what;
    for (const QString &warning : c.warnings) {
        if (warning.startsWith(QStringLiteral("占空比")))
            what << QStringLiteral("占空比");
        else if (warning.startsWith(QStringLiteral("时间轴")))
            what << QStringLiteral("周期");
        else if (warning.startsWith(QStringLiteral("采样间隔")))
            what << QStringLiteral("采样间隔");
        else
            what << QStringLiteral("其他");
    }
    // A candidate that fails without any warning still reads as a plain 否.
    return what.isEmpty() ? QStringLiteral("否") : QStringLiteral("否（%1）").arg(what.join(u'、'));
}

QString dutyWords(const DesignQuery &q)
{
    // Worded to fit inside the status sentences. In 占空比 %1% the last sign stays as it is, because
    // arg replaces only a percent sign followed by a number.
    return q.dutyRule == DutyRule::TargetRms ? QStringLiteral("目标输出有效值 %1 V").arg(figures::plain(q.targetRms))
                                             : QStringLiteral("占空比 %1%").arg(figures::plain(q.dutyPercent));
}

// The update rate the budget allows: share = cycles rate / cpu.
double highestRate(const DesignBudget &b, double cpuHz)
{
    // Solves the share for the rate: with 5 % of a 24,000,000 Hz CPU and 60 cycles an interrupt,
    // 0.05 × 24,000,000 / 60 = 20,000 updates a second. isrCycles must not be 0, which readQuery
    // ensures by taking whole numbers from 1 up.
    return b.maxSharePercent / 100 * cpuHz / b.isrCycles;
}

QString overBudgetWords(const DesignQuery &q, const DesignAnswer &a)
{
    // Reads q.budget without a test, so it needs a query that has one, as those from readQuery do.
    // The CPU frequency is taken from the answer, because the query holds 0 when the CPU field was
    // left empty.
    return QStringLiteral("更新中断将占用 CPU 的 %1% 以上（中断 %2 个周期、CPU %3 Hz，即更新频率高于 %4 Hz）")
        .arg(figures::plain(q.budget->maxSharePercent), figures::plain(q.budget->isrCycles),
             figures::plain(a.budgetCpuHz, 12), figures::hertz(highestRate(*q.budget, a.budgetCpuHz)));
}

} // namespace

// Only the pointer to the state is kept, and it is read again at each query and each applied row,
// so the state must outlive the dialog.
DesignDialog::DesignDialog(AnalysisState *state, QWidget *parent) : QDialog(parent), m_state(state)
{
    setObjectName(QStringLiteral("designDialog"));
    setWindowTitle(QStringLiteral("频率设计"));
    // A non-modal dialog leaves the other windows usable, so the shared state can change while
    // results are on show. The connections made in createLayout follow those changes.
    setModal(false);
    showBesideOwner(this);
    setSizeGripEnabled(true);
    figures::nameSizeGrip(this);
    createLayout();
}

// Builds and fills the widgets first and connects them last, so the starting values put into the
// fields here set off no search.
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
    // Above the hearing range at first, as the command line's --pwm-min.
    m_pwmMinField = fields::addNumber(
        grid, 1, 0, "designPwmMin", QStringLiteral("PWM频率下限 (Hz)(&L)"), figures::plain(defaults::kDesignPwmMinimum),
        QStringLiteral("只找 PWM 频率不低于此值的 ATRHL；20000 以上听不到载波，0：没有下限"));
    m_pwmMaxField = fields::addNumber(grid, 1, 2, "designPwmMax", QStringLiteral("PWM频率上限 (Hz)(&U)"), QString(),
                                      QStringLiteral("空：没有上限"));
    m_pwmMaxField->setPlaceholderText(QStringLiteral("无上限"));
    m_toleranceField = fields::addNumber(grid, 1, 4, "designTolerance", QStringLiteral("容差 (ppm)(&T)"),
                                         QString::number(defaults::kTolerancePpm),
                                         QStringLiteral("|正弦频率 − 目标| / 目标，百万分之几"));
    // Until the window hands its own, the duty of its start-up registers.
    m_dutyField = fields::addNumber(
        grid, 2, 0, "designDuty", QStringLiteral("占空比 (%)(&D)"),
        figures::plain(registers::dutyPercentFor(defaults::kFrequencyRegister, defaults::kDutyRegister)),
        QStringLiteral("正弦峰值处脉冲占 PWM 周期的百分比，各行的 DCRHL 由此算出；打开本窗口时取自主窗口"));
    m_targetRmsField =
        fields::addNumber(grid, 2, 2, "designTargetRms", QStringLiteral("目标输出有效值 (V)(&R)"), QString(),
                          QStringLiteral("各行取输出有效值最接近此值的 DCRHL（经“输出仿真”中的滤波器）；空：按占空比"));
    m_targetRmsField->setPlaceholderText(QStringLiteral("按占空比"));
    m_correctBox = new QCheckBox(QStringLiteral("校正数表(&B)"), this);
    m_correctBox->setObjectName(QStringLiteral("designCorrect"));
    m_correctBox->setToolTip(QStringLiteral("按“输出仿真”中的电路校正每组的数表（如“输出仿真”的“校正数表”），"
                                            "按校正后的输出 THD 排序，未校正的 THD 列在旁边"));
    m_correctBox->setAccessibleDescription(m_correctBox->toolTip());
    grid->addWidget(m_correctBox, 2, 4, 1, 2, Qt::AlignLeft);
    m_cpuField = fields::addNumber(grid, 3, 0, "designCpu", QStringLiteral("CPU频率 (Hz)(&P)"), QString(),
                                   QStringLiteral("运行更新中断的 CPU 时钟；空：同 PWM计数器频率"));
    m_cpuField->setPlaceholderText(QStringLiteral("同计数器频率"));
    m_isrCyclesField = fields::addNumber(grid, 3, 2, "designIsrCycles", QStringLiteral("中断周期数(&I)"),
                                         QString::number(defaults::kIsrCycles),
                                         QStringLiteral("更新中断处理程序每次所需的 CPU 周期数"));
    m_maxShareField = fields::addNumber(grid, 3, 4, "designMaxCpuShare", QStringLiteral("最大CPU占用 (%)(&M)"),
                                        QString::number(defaults::kMaxCpuSharePercent),
                                        QStringLiteral("更新中断占用 CPU 超过此百分比的候选不列出"));
    // The entries sit in the odd columns beside their labels and share the spare width.
    for (int column : {1, 3, 5})
        grid->setColumnStretch(column, 1);

    auto *searchButton = new QPushButton(QStringLiteral("搜索(&S)"), this);
    searchButton->setObjectName(QStringLiteral("designSearch"));
    // Without this, Enter pressed in one of the fields could trigger the button, as QDialog gives
    // its push buttons that role by default.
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
    // The labels go by position: they must stay in the order of Column, whose values fillTable
    // uses as column numbers.
    m_candidateTable->setHorizontalHeaderLabels(
        {QStringLiteral("排名"), QStringLiteral("ATRHL (十六进制)"), QStringLiteral("ATRHL (十进制)"),
         QStringLiteral("采样点数 N"), QStringLiteral("DCRHL (十六进制)"), QStringLiteral("PWM频率 (Hz)"),
         QStringLiteral("正弦频率 (Hz)"), QStringLiteral("误差 (ppm)"), QStringLiteral("输出 THD (%)"),
         QStringLiteral("未校正 THD (%)"), QStringLiteral("3次谐波 (dB)"), QStringLiteral("纹波峰峰值 (V)"),
         QStringLiteral("占空比级数"), QStringLiteral("有效性 (%)"), QStringLiteral("检验通过"),
         QStringLiteral("CPU占用 (%)"), QStringLiteral("数表字节"), QStringLiteral("载波可闻")});
    m_candidateTable->horizontalHeaderItem(Audible)->setToolTip(
        QStringLiteral("PWM 频率低于 20 kHz：载波在听觉范围内"));
    m_candidateTable->horizontalHeaderItem(Plausible)->setToolTip(
        QStringLiteral("“检验数据合理性”对此行是否不给任何提示"));
    m_candidateTable->horizontalHeaderItem(Rank)->setToolTip(
        QStringLiteral("按输出 THD（勾选“校正数表”时为校正后的数表的）、数表字节、误差的排名；点击列标题按该列排序"));
    m_candidateTable->horizontalHeaderItem(UncorrectedThd)
        ->setToolTip(QStringLiteral("校正前的数表经滤波器后的输出 THD"));
    // Hidden until fillTable has the candidates of a corrected search to show.
    m_candidateTable->setColumnHidden(UncorrectedThd, true);
    m_candidateTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_candidateTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_candidateTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_candidateTable->verticalHeader()->setVisible(false);
    m_candidateTable->verticalHeader()->setDefaultSectionSize(m_candidateTable->fontMetrics().height() + 6);
    m_candidateTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_candidateTable->horizontalHeader()->setStretchLastSection(true);
    // Sorted by the rank until a header is clicked; a click there sorts by that column.
    m_candidateTable->horizontalHeader()->setSortIndicator(Rank, Qt::AscendingOrder);
    m_candidateTable->setSortingEnabled(true);
    m_candidateTable->setAccessibleName(QStringLiteral("候选寄存器与采样点数"));
    // Sends the table's key presses through eventFilter, which applies the current row on Enter.
    m_candidateTable->installEventFilter(this);

    m_applyButton = new QPushButton(QStringLiteral("采用(&A)"), this);
    m_applyButton->setObjectName(QStringLiteral("designApply"));
    m_applyButton->setAutoDefault(false);
    m_applyButton->setEnabled(false);
    m_applyButton->setToolTip(QStringLiteral("把选中行的 ATRHL 与 DCRHL 经滑块设到主窗口，采样点数 N 填入采样点数框；"
                                             "其他不变（回车同此）"));
    auto *note =
        new QLabel(QStringLiteral("THD 为输出经“输出仿真”中的滤波器后的总谐波失真；"
                                  "数表按本窗口的占空比（或目标有效值）与主窗口的 X轴周期长度、“严格对称”生成；"
                                  "勾选“校正数表”时 THD、3次谐波、纹波、有效性与数表字节都是校正后的数表的。"),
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
    // Launches whatever search refresh left in m_startPending. The exchange empties it before the
    // call, so when the search button has already started that search, a late signal finds nothing
    // to start a second time.
    connect(m_run, &LatestRun::due, this, [this] {
        if (m_startPending)
            std::exchange(m_startPending, {})();
    });
    // textChanged is emitted for setText as well as for typing, so a duty or counter taken over
    // from the window also leads to a search through this connection.
    for (QLineEdit *field : {m_targetField, m_counterField, m_pwmMinField, m_pwmMaxField, m_toleranceField, m_dutyField,
                             m_targetRmsField, m_cpuField, m_isrCyclesField, m_maxShareField})
        connect(field, &QLineEdit::textChanged, this, &DesignDialog::searchSoon);
    // An RMS target chooses the duty registers: the duty field stands aside meanwhile.
    connect(m_targetRmsField, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_dutyField->setEnabled(text.trimmed().isEmpty()); });
    connect(m_correctBox, &QCheckBox::toggled, this, &DesignDialog::searchSoon);
    // The box writes the hold and also follows it, through the connection below. The circle ends
    // after one round, because setHold does not signal a value it already has.
    connect(m_holdBox, &QSpinBox::valueChanged, m_state, &AnalysisState::setHold);
    // A closed dialog searches when it is opened again, not at every change made meanwhile.
    connect(m_state, &AnalysisState::holdChanged, this, [this] {
        m_holdBox->setValue(m_state->hold());
        if (isVisible())
            searchSoon();
    });
    // What the candidates' tables are made with besides ATRHL, DCRHL and N: a change
    // searches again. (The registers are what the candidates choose: their moves, 采用
    // among them, change nothing.)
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
    // Selecting the first row in fillTable enables the button through this connection too.
    connect(m_candidateTable, &QTableWidget::itemSelectionChanged, this,
            [this] { m_applyButton->setEnabled(!m_candidateTable->selectedItems().isEmpty()); });
    connect(m_applyButton, &QPushButton::clicked, this, &DesignDialog::applySelected);
    tables::makeCopyable(m_candidateTable, m_applyButton);
    // The signal also carries the column, which is dropped here: applyRow needs just the row.
    connect(m_candidateTable, &QTableWidget::cellDoubleClicked, this, &DesignDialog::applyRow);
    fitToScreen(this, QSize(1100, 600));
}

bool DesignDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on the table applies the row that has the focus, as 采用 does the selected one.
    if (watched == m_candidateTable && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The Enter key of the keypad arrives with KeypadModifier set, so that bit is masked out
        // before the test. With Ctrl, Shift or Alt held, the key goes on to the usual handling.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (const QModelIndex current = m_candidateTable->currentIndex(); current.isValid())
                applyRow(current.row());
            // Consumed even when there is no current row, so the key press does not travel on to
            // the dialog's own handling of Enter.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DesignDialog::takeWindowDuty(double percent)
{
    const QString text = figures::plain(percent);
    // The field is written only when its text differs, since setText drops the selection and the
    // undo history. The formatted texts are compared, so two percentages that format alike count
    // as the same and start no search.
    if (m_dutyField->text() != text)
        m_dutyField->setText(text);
}

void DesignDialog::takeWindowCounter()
{
    // Twelve significant digits keep common counters in plain notation: 72000000 stays 72000000,
    // where the default of six would give 7.2e+07. createLayout writes the starting value in the
    // same form, so the two compare equal while the counter is unchanged.
    const QString text = QString::number(m_state->counterHz(), 'g', 12);
    if (m_counterField->text() != text)
        m_counterField->setText(text);
}

// Turns the fields into a query, or returns nullopt with the reason in refusal, which has to come
// in empty. The fields in use are all checked before the first return, so each bad one is marked
// in the same pass while the message names just one.
std::optional<DesignQuery> DesignDialog::readQuery(QString *refusal)
{
    enum class Rule { Positive, NotNegative, Percentage, Whole };
    // The command line's limits: beyond them a value is a slip, and its figures would not fit
    // a line.
    const auto number = [&](QLineEdit *field, Rule rule, bool emptyMeansNone,
                            double atMost = 1e12) -> std::optional<double> {
        // An empty optional field gives infinity, which passes the later test for missing values.
        // As the upper PWM limit it bounds nothing; for the CPU it is turned into 0 when the query
        // is built.
        if (emptyMeansNone && field->text().trimmed().isEmpty()) {
            fields::markRefused(field, false);
            return std::numeric_limits<double>::infinity();
        }
        const auto value = fields::valueOf(field);
        bool usable = false;
        QString what;
        // Each range test fails for NaN, because comparisons with NaN are false, and infinity
        // fails the upper bound. The text in `what` completes the refusal sentence built below.
        switch (rule) {
        case Rule::Positive:
            usable = value && *value > 0 && *value <= atMost;
            what = QStringLiteral("不大于 %1 的正数").arg(QString::number(atMost, 'f', 0));
            break;
        case Rule::NotNegative:
            usable = value && *value >= 0 && *value <= atMost;
            what = QStringLiteral(" 0 至 %1 之间的数").arg(QString::number(atMost, 'f', 0));
            break;
        case Rule::Percentage:
            usable = value && *value > 0 && *value <= 100;
            what = QStringLiteral("大于 0、不大于 100 的百分数");
            break;
        case Rule::Whole:
            usable = value && *value >= 1 && *value <= 1e9 && std::floor(*value) == *value;
            what = QStringLiteral(" 1 至 1000000000 之间的整数");
            break;
        }
        // Written on each read and not just on failure, so a field loses its mark once its value
        // is usable again.
        fields::markRefused(field, !usable);
        // Keeps the first refusal: with both the target and the tolerance unusable, the message
        // names the target, which is read first.
        if (!usable && refusal->isEmpty())
            *refusal = QStringLiteral("“%1”须为%2。").arg(fields::plainLabel(field), what);
        return usable ? value : std::nullopt;
    };
    const auto target = number(m_targetField, Rule::Positive, false, 1e9);
    const auto counter = number(m_counterField, Rule::Positive, false);
    const auto pwmMin = number(m_pwmMinField, Rule::NotNegative, false);
    const auto pwmMax = number(m_pwmMaxField, Rule::Positive, true);
    const auto tolerance = number(m_toleranceField, Rule::NotNegative, false);
    // An RMS target, when one is given, chooses the duty registers; the duty field is not read.
    const bool byRms = !m_targetRmsField->text().trimmed().isEmpty();
    // The rule that is not in use gets 0 as a filler, here and for the duty below, so that the
    // test for missing values passes. dutyRule in the query says which of the two was really read.
    const auto targetRms = byRms ? number(m_targetRmsField, Rule::NotNegative, false) : std::optional<double>(0);
    // The field that is not read may still carry a mark from an earlier pass, and no call of
    // `number` would take it away.
    if (byRms)
        fields::markRefused(m_dutyField, false);
    else
        fields::markRefused(m_targetRmsField, false);
    const auto duty = byRms ? std::optional<double>(0) : number(m_dutyField, Rule::Percentage, false);
    const auto cpu = number(m_cpuField, Rule::Positive, true); // empty: the counter's
    const auto isrCycles = number(m_isrCyclesField, Rule::Whole, false);
    const auto maxShare = number(m_maxShareField, Rule::Percentage, false);
    if (!target || !counter || !pwmMin || !pwmMax || !tolerance || !targetRms || !duty || !cpu || !isrCycles
        || !maxShare)
        return std::nullopt;
    // Reached only when both limits are usable. An empty upper limit is infinity, so no lower
    // limit exceeds it, and equal limits are accepted.
    if (*pwmMin > *pwmMax) {
        fields::markRefused(m_pwmMaxField, true);
        *refusal = QStringLiteral("PWM频率下限高于上限。");
        return std::nullopt;
    }
    // The hold, the stage and the next table's settings come from the shared state and not from
    // fields read here. They are copied into the query, so a change made during the search does
    // not alter what it works on.
    const AnalysisState::NextTable &window = m_state->nextTable();
    return DesignQuery{.targetHz = *target,
                       .counterHz = *counter,
                       .hold = m_state->hold(),
                       .pwmMinHz = *pwmMin,
                       .pwmMaxHz = *pwmMax,
                       .tolerancePpm = *tolerance,
                       .dcrValue = registers::kRegisterTop,
                       .periodLength = window.periodLength,
                       .symmetric = window.symmetric,
                       .count = kRowsShown,
                       .stage = m_state->stageOrDefaults(),
                       .dutyRule = byRms ? DutyRule::TargetRms : DutyRule::Percentage,
                       .dutyPercent = *duty,
                       .targetRms = *targetRms,
                       .budget = DesignBudget{.cpuHz = std::isfinite(*cpu) ? *cpu : 0,
                                              .isrCycles = *isrCycles,
                                              .maxSharePercent = *maxShare},
                       .correct = m_correctBox->isChecked()};
}

void DesignDialog::searchSoon()
{
    // Delayed, so a burst of changes such as typing a number need not start a search at each step.
    refresh(true);
}

void DesignDialog::search()
{
    refresh(false);
}

bool DesignDialog::isSearching() const
{
    // Asks the run and not m_startPending, which is already empty again once a search has been
    // started.
    return m_run->isPending();
}

// Both routes to a search pass through here. The old rows go immediately, before the new search is
// even due, so none of them can be applied while it waits or runs.
void DesignDialog::refresh(bool soon)
{
    QString refusal;
    const std::optional<DesignQuery> query = readQuery(&refusal);
    // The candidates of the inputs before are not those of the inputs now.
    m_query.reset();
    m_candidates.clear();
    m_answer.reset();
    if (!query) {
        // An earlier search must not write its result over the refusal. With m_startPending
        // emptied as well, a due signal still to come starts nothing.
        m_run->supersede();
        m_startPending = {};
        m_status->setText(refusal);
        fillTable();
        // A refusal counts as an outcome too: the signal follows on each way a search can end, not
        // just on success.
        emit answerShown();
        return;
    }
    m_status->setText(QStringLiteral("搜索中…"));
    fillTable();
    // The search is stored, not run, and holds its own copy of the query, since the local one is
    // gone by the time a delay ends.
    m_startPending = [this, q = *query] {
        using Searched = std::shared_ptr<const Result<DesignAnswer>>;
        // The work function captures the query alone and touches no member or widget. Its answer
        // travels in a shared_ptr, so passing it along copies a pointer and not the candidate
        // list. A null pointer in place of the answer reaches showAnswer as nullptr.
        m_run->start<Searched>(
            [q] { return std::make_shared<const Result<DesignAnswer>>(DesignSearch(q, AsmTableBytes)); },
            [this, q](Searched *answer) { showAnswer(q, answer ? answer->get() : nullptr); });
    };
    // With `soon` the start is left to the due signal. Otherwise it is taken out and called now,
    // and a delay still running then finds m_startPending empty.
    if (soon)
        m_run->changeSoon();
    else
        std::exchange(m_startPending, {})();
}

// Handles three outcomes: no answer at all, a search that was refused, and an answer. The first
// two leave m_query and the candidates as refresh emptied them, so fillTable then shows no rows.
void DesignDialog::showAnswer(const DesignQuery &query, const Result<DesignAnswer> *answer)
{
    if (!answer) {
        m_status->setText(QStringLiteral("内存不足，无法搜索。"));
        fillTable();
        emit answerShown();
        return;
    }
    if (!*answer) {
        // The fields are checked above; what is left is a search too large to run at once,
        // a counter beyond what the stage takes, or a filter 输出仿真 refuses.
        m_status->setText(answer->failure().fault == Fault::CountOutOfRange
                              ? QStringLiteral("候选太多，一次搜索算不完：请缩小容差或 PWM 频率范围%1%2。")
                                    .arg(query.dutyRule == DutyRule::TargetRms
                                             ? QStringLiteral("，或清空目标输出有效值改按占空比")
                                             : QString(),
                                         query.correct ? QStringLiteral("，或取消“校正数表”") : QString())
                              : QStringLiteral("无法搜索：PWM计数器频率过大，或“输出仿真”中的滤波器参数超出范围。"));
        fillTable();
        emit answerShown();
        return;
    }
    // The query is stored together with its answer, so the rows, the status and a later apply go
    // by the inputs that were searched, whatever the shared state says by then.
    m_query = query;
    m_answer = answer->value();
    m_candidates = m_answer->candidates;
    const QString target = figures::hertz(m_query->targetHz);
    // What was left out and why, in the words of what the user can change here.
    QString leftOut;
    // Each kind of omission adds a sentence of its own, and several can occur together. The
    // collected text is appended to whichever main sentence is chosen further down.
    if (const int flat = m_answer->aboveDutyRegister; flat > 0)
        leftOut += m_query->dutyRule == DutyRule::TargetRms
            ? QStringLiteral("另有 %1 组只有 DCRHL = ATRHL（数表没有高度）才接近%2，未列出；可调高目标输出有效值。")
                  .arg(flat)
                  .arg(dutyWords(*m_query))
            : QStringLiteral("另有 %1 个 ATRHL 在%2下脉冲不足一个计数（数表没有高度），未列出；可调高占空比。")
                  .arg(flat)
                  .arg(dutyWords(*m_query));
    if (const int silent = m_answer->silent; silent > 0)
        leftOut += QStringLiteral("另有 %1 组的输出没有可比较的基波（压降抵消了脉冲，或输出小到无法计算），未列出。")
                       .arg(silent);
    if (const int uncorrectable = m_answer->uncorrectable; uncorrectable > 0)
        leftOut +=
            QStringLiteral(
                "另有 %1 组的数表无法按此电路校正（死区下二极管的导通方式来回变化，或基波超出寄存器的范围），未列出。")
                .arg(uncorrectable);
    if (const int unsettled = m_answer->unsettled; unsettled > 0)
        leftOut += QStringLiteral("另有 %1 组的 H 桥二极管导通方式未能收敛（电流在许多死区中接近零），未列出；"
                                  "可减小死区时间或加重负载。")
                       .arg(unsettled);
    // Kept in a variable because it is needed twice: for its own sentence, and to word an empty
    // result differently when the budget ruled the solutions out.
    const int overBudget = m_answer->overBudget;
    if (overBudget > 0)
        leftOut += QStringLiteral("另有 %1 组在容差内的 ATRHL 与采样点数未列出：%2；可放宽最大CPU占用、提高CPU频率、"
                                  "减少中断周期数、加大 K 或降低 PWM 频率上限。")
                       .arg(overBudget)
                       .arg(overBudgetWords(*m_query, *m_answer));
    if (m_candidates.empty()) {
        // Registers in the band, but none gives the target with a count the table takes.
        QString text;
        // The order matters, as each sentence assumes the earlier cases do not hold: no register
        // in the PWM range at all, then solutions that exist but exceed the budget, then no sample
        // count that reaches the target.
        if (m_answer->consideredRegisters == 0)
            text = QStringLiteral("PWM频率范围内没有可用的 ATRHL。");
        else if (overBudget > 0)
            text = QStringLiteral("%1 个 ATRHL 中，容差内的解都超出 CPU 预算。").arg(m_answer->consideredRegisters);
        else
            text = QStringLiteral("%1 个 ATRHL 都无法以 %2 至 %3 个采样点得到 %4 Hz。")
                       .arg(m_answer->consideredRegisters)
                       .arg(SampleCount::kSmallestKept)
                       .arg(int(SampleCount::kLargest))
                       .arg(target);
        // leftOut is appended after the arg calls are done, so a percent sign inside it cannot be
        // taken for a placeholder.
        m_status->setText(text + leftOut);
    } else if (m_candidates.front().outside) {
        // The first candidate alone decides this case: when it lies outside the tolerance, the
        // status presents it as the nearest solution and not as the head of a ranking.
        m_status->setText(
            QStringLiteral("%1 个 ATRHL 中没有容差 %2 ppm 以内的解；下表是最接近 %3 Hz 的一个（容差外）。")
                .arg(m_answer->consideredRegisters)
                .arg(figures::plain(m_query->tolerancePpm), target)
            + leftOut);
    } else {
        QString text =
            QStringLiteral("查了 %1 个 ATRHL，有 %2 组 ATRHL 与采样点数在 %3 Hz ± %4 ppm 以内，按%5输出 THD 排序")
                .arg(m_answer->consideredRegisters)
                .arg(m_answer->withinTolerance)
                .arg(target, figures::plain(m_query->tolerancePpm),
                     m_query->correct ? QStringLiteral("校正后的数表的") : QString());
        // withinTolerance counts the solutions found, while the list may hold fewer of them: 120
        // found with 50 listed adds 显示前 50 个.
        if (m_answer->withinTolerance > int(m_candidates.size()))
            text += QStringLiteral("，显示前 %1 个").arg(m_candidates.size());
        m_status->setText(text + QStringLiteral("；%1。").arg(dutyWords(*m_query)) + leftOut);
    }
    fillTable();
    emit answerShown();
}

// Rebuilds the rows from m_candidates and takes the column choice from m_query, so callers must
// have set or cleared both before the call. It runs for empty results too, which removes the old
// rows and disables the apply button.
void DesignDialog::fillTable()
{
    // A header that fits its columns to their contents measures them again at every cell
    // put in (some 140 ms for 49 rows in the shown dialog): it fits them once, after the
    // fill, when its mode is set back. Holding the repaints back instead saves nothing.
    // Sorting waits for the fill too, or each cell put in would move its row.
    QHeaderView *header = m_candidateTable->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    m_candidateTable->setSortingEnabled(false);
    m_candidateTable->clearContents();
    m_candidateTable->setRowCount(int(m_candidates.size()));
    // The uncorrected THD is a column of corrected candidates only.
    const bool corrected = m_query && m_query->correct;
    m_candidateTable->setColumnHidden(UncorrectedThd, !corrected);
    const auto put = [this](int row, Column column, const QString &text, double key) {
        // The table owns the cell from here on and deletes it when the contents are cleared.
        m_candidateTable->setItem(row, column, new NumberCell(text, key));
    };
    for (int row = 0; row < int(m_candidates.size()); ++row) {
        const DesignCandidate &c = m_candidates[std::size_t(row)];
        // The rank counts from 1 in the order of m_candidates. candidateAt turns this key back
        // into the index, so the two have to change together.
        put(row, Rank, QString::number(row + 1), row + 1);
        // The cast keeps the low 16 bits, though a value above 32767 turns negative: 49999 becomes
        // -15537. The sort key is the value before the cast, so the order of the rows is
        // unaffected.
        put(row, AtrHex, hexInteger(int16_t(c.atrValue)), c.atrValue);
        m_candidateTable->item(row, AtrHex)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        put(row, AtrDecimal, QString::number(c.atrValue), c.atrValue);
        put(row, Samples, QString::number(c.samples), c.samples);
        put(row, DutyRegister, hexInteger(int16_t(c.dcrValue)), c.dcrValue);
        m_candidateTable->item(row, DutyRegister)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        put(row, PwmHz, figures::hertz(c.pwmFrequency), c.pwmFrequency);
        put(row, SineHz, QString::number(c.sineFrequency, 'f', 6), c.sineFrequency);
        // The suffix for a solution outside the tolerance is in the text alone; sorting still goes
        // by the number.
        put(row, ErrorPpm, QString::number(c.errorPpm, 'f', 3) + (c.outside ? QStringLiteral("（容差外）") : QString()),
            c.errorPpm);
        // A THD that is not finite, infinity included, gets a NaN key, so in ascending order it
        // comes after the rows that have a figure.
        put(row, Thd, figures::percentColumn(c.thdPercent),
            std::isfinite(c.thdPercent) ? c.thdPercent : std::numeric_limits<double>::quiet_NaN());
        if (corrected)
            put(row, UncorrectedThd, figures::percentColumn(c.uncorrectedThdPercent),
                std::isfinite(c.uncorrectedThdPercent) ? c.uncorrectedThdPercent
                                                       : std::numeric_limits<double>::quiet_NaN());
        // A harmonic that is not finite shows a dash but keeps its own key: minus infinity sorts
        // below the figures, NaN after them.
        put(row, H3, std::isfinite(c.h3Db) ? QString::number(c.h3Db, 'f', 2) : QStringLiteral("—"), c.h3Db);
        put(row, Ripple, significantForm(c.ripplePeakToPeak, 3), c.ripplePeakToPeak);
        put(row, DutyLevels, QString::number(c.dutyLevels), c.dutyLevels);
        put(row, Validity, QString::number(c.validityPercent, 'f', 2), c.validityPercent);
        // Sorted as 0 and 1, so ascending order puts the rows that fail the check on top.
        put(row, Plausible, plausibleText(c), c.plausible ? 1 : 0);
        // The cell has a single word for each warning; the tooltip gives the full texts, one a
        // line.
        m_candidateTable->item(row, Plausible)->setToolTip(c.warnings.join(u'\n'));
        put(row, CpuShare, QString::number(c.cpuSharePercent, 'f', 2), c.cpuSharePercent);
        put(row, TableBytes,
            QStringLiteral("%1 (%2)").arg(c.tableBytes).arg(c.wordRows ? QStringLiteral("DW") : QStringLiteral("DB")),
            c.tableBytes);
        // The cell is blank when the carrier is not audible, and its key of 0 puts such rows first
        // in ascending order.
        put(row, Audible, c.audible ? QStringLiteral("可闻") : QString(), c.audible ? 1 : 0);
    }
    m_candidateTable->setSortingEnabled(true); // in the order the header's indicator asks
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Off first, which is where an empty table leaves it. Selecting a row below turns it on again
    // through itemSelectionChanged.
    m_applyButton->setEnabled(false);
    // Sorting is on again by now, so row 0 is the top row in the chosen order. It holds rank 1
    // only if that order puts it there, as ascending rank does.
    if (!m_candidates.empty())
        m_candidateTable->selectRow(0);
}

int DesignDialog::candidateAt(int row) const
{
    // The rank cell holds the candidate's place in m_candidates, whatever the sorting.
    const QTableWidgetItem *rank = m_candidateTable->item(row, Rank);
    // A row number outside the table, or a row without a rank cell, yields no item.
    if (!rank)
        return -1;
    // Undoes the count from 1: the row of rank 3 has the key 3 and gives index 2. The range check
    // then keeps a key that fits no candidate from being used as an index.
    const int index = int(rank->data(kSortKey).toDouble()) - 1;
    return index >= 0 && index < int(m_candidates.size()) ? index : -1;
}

void DesignDialog::applySelected()
{
    const QList<QTableWidgetItem *> selected = m_candidateTable->selectedItems();
    // The table selects a single whole row, so the selected cells share one row and the first of
    // them is enough.
    if (!selected.isEmpty())
        applyRow(selected.first()->row());
}

// The button, Enter and a double click all end here. `row` is a place in the table as sorted,
// which need not be the place in m_candidates, so it goes through candidateAt before it is used as
// an index.
void DesignDialog::applyRow(int row)
{
    const int index = candidateAt(row);
    if (index < 0)
        return;
    // Makes the applied row the selected one as well when the call came from Enter or a double
    // click.
    m_candidateTable->selectRow(row);
    const DesignCandidate &c = m_candidates[std::size_t(index)];
    // The other dialogs play the table with the hold it was designed for.
    if (m_query)
        m_state->setHold(m_query->hold);
    // The registers and the sample count go out through the signal; this dialog does not set them
    // in the main window itself.
    emit applyRequested(c.atrValue, c.samples, c.dcrValue);
}

int DesignDialog::shownHold() const
{
    // Prefers the hold the rows on show were computed with, and takes the shared one when no
    // answer is held.
    return m_query ? m_query->hold : m_state->hold();
}

// Words the outcome of an apply. atrValue, samples and dcrValue are what was asked for, while held
// is what the main window's registers contain, and the two can differ when the window limits the
// duty register. The percentage shown belongs to the held values.
void DesignDialog::showApplied(int atrValue, int samples, int dcrValue, const registers::RegisterValues &held)
{
    const double windowCounterHz = m_state->counterHz();
    QString text = QStringLiteral("已采用：ATRHL %1，N %2，DCRHL %3（占空比 %4）。")
                       .arg(hexInteger(int16_t(held.atrValue)))
                       .arg(samples)
                       .arg(hexInteger(held.dcrValue))
                       .arg(registers::dutyLabelText(held.dutyPercent));
    // Names one register only: ATRHL when that one differs, even if DCRHL differs too, and DCRHL
    // otherwise.
    if (held.atrValue != atrValue || held.dcrValue != dcrValue)
        text += QStringLiteral("主窗口未取所选行的 %1：“小于50%”已勾选，占空比寄存器限在其范围的一半以下，"
                               "输出将低于本表所算；取消勾选后再采用即可。")
                    .arg(held.atrValue != atrValue ? QStringLiteral("ATRHL %1").arg(hexInteger(int16_t(atrValue)))
                                                   : QStringLiteral("DCRHL %1").arg(hexInteger(int16_t(dcrValue))));
    else if (m_query && m_query->dutyRule == DutyRule::TargetRms)
        text += QStringLiteral("DCRHL 按%1选定。").arg(dutyWords(*m_query));
    text += QStringLiteral("请重新检验数据合理性并生成数据。");
    // 采用 hands over the registers; the corrected table the row was ranked by is made again
    // from them where the window's table is corrected.
    if (m_query && m_query->correct)
        text += QStringLiteral("本表的 THD 是校正后的数表的；主窗口仍用计算所得的数表，生成数据后在“输出仿真”中"
                               "勾选“校正数表”并点“采用校正”即改用校正后的数表。");
    // With K = 1 each entry lasts one PWM period, so the firmware needs no extra instruction.
    if (shownHold() > 1)
        text += QStringLiteral("固件须让每个数表值保持 K = %1 个 PWM 周期；“谐波分析”与“输出仿真”的 K 已随之设定。")
                    .arg(shownHold());
    // The counter field of this dialog can be edited apart from the main window's. The frequency
    // in the row then does not hold for the window, so it is worked out again from the window's
    // counter, the row's ATRHL and sample count, and the query's K.
    if (m_query && windowCounterHz != m_query->counterHz)
        text += QStringLiteral("注意：主窗口的 PWM计数器频率为 %1 Hz，与此处不同，正弦频率将为 %2 Hz。")
                    .arg(QString::number(windowCounterHz, 'g', 12),
                         figures::hertz(timer::sineFrequency(windowCounterHz, atrValue, samples, m_query->hold)));
    m_status->setText(text);
}
