#pragma once
// "频率设计": which frequency register and sample count give a target sine frequency. The
// inputs are the target, the counter frequency (the window's, taken when the dialog opens
// and at each edit of Text9 while it is shown; it may be changed here to try another), the
// hold K of the window's AnalysisState, the PWM band, the tolerance, the duty of the
// design's own (a percentage, the window's when the dialog opens, or an output RMS target)
// and the firmware's budget (CPU clock, the update handler's cycles, its largest share);
// the candidates (core/design.h) fill a table ranked by the output's THD through the
// state's stage (the filter of "输出仿真"), each made as the window's next table would be
// but with its own DCRHL. A click on a column's header sorts by it. "采用" (or Enter on a
// row) hands the chosen row's ATRHL, N and DCRHL to the window, which applies them as a
// user's edit would, and the status says what the window then holds.
// Non-modal; every change of an input searches again once typing pauses, off the window's
// thread (latestrun.h): until the answer for the inputs as they are is in, the table is
// empty and the status says "搜索中…"; a refused input is said at once.
// "校正数表" (off at first) corrects each candidate's table for the stage (as 输出仿真's
// 校正数表 does for the window's) and ranks by the corrected table's THD, the uncorrected
// THD in a column beside it; 采用 still hands over the registers only, and the status says
// how the corrected table is then taken (输出仿真's 采用校正).

#include "core/sampletable.h"
#include "core/design.h"
#include "core/registers.h"

#include <QDialog>
#include <functional>
#include <optional>

class AnalysisState;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class LatestRun;

class DesignDialog : public QDialog {
    Q_OBJECT
public:
    // Columns of the candidate table.
    enum Column {
        Rank,
        AtrHex,
        AtrDecimal,
        Samples,
        DutyRegister,
        PwmHz,
        SineHz,
        ErrorPpm,
        Thd,
        UncorrectedThd, // shown while the candidates on show are corrected
        H3,
        Ripple,
        DutyLevels,
        Validity,
        Plausible,
        CpuShare,
        TableBytes,
        Audible,
        ColumnCount
    };
    // Rows the table shows at most.
    static constexpr int kRowsShown = 100;

    explicit DesignDialog(AnalysisState *state, QWidget *parent = nullptr);

    // The counter field takes the window's counter frequency: as the window opens the
    // dialog, and at each change of it while the dialog is shown.
    void takeWindowCounter();
    // The duty field takes the window's duty percentage, as the window opens the dialog.
    void takeWindowDuty(double percent);
    // Starts a search now with the inputs as they are (the fields do it as they change).
    void search();
    // Searches once the inputs have rested a moment: the next table's settings, the stage
    // or K changed, or a field is being typed into.
    void searchSoon();
    // True while the answer for the inputs as they are is still to come.
    bool isSearching() const;

    // The candidates on show, in the table's order.
    const std::vector<vantrel::DesignCandidate> &candidates() const { return m_candidates; }
    // The query of the candidates on show; nullopt when an input was refused.
    const std::optional<vantrel::DesignQuery> &query() const { return m_query; }

    // Shown after the window applied a row: what it holds now (`held`), against the row
    // asked for (atrValue, samples, dcrValue).
    void showApplied(int atrValue, int samples, int dcrValue, const vantrel::registers::RegisterValues &held);

    // Fills the table with the candidates on show, as each answer does.
    void fillTable();

signals:
    // "采用": the window sets ATRHL and DCRHL through its slider and N into Text4 (K is set
    // already).
    void applyRequested(int atrValue, int samples, int dcrValue);
    // The answer for the inputs as they are is on show, or the refusal of one of them.
    void answerShown();

private:
    void createLayout();
    std::optional<vantrel::DesignQuery> readQuery(QString *refusal); // marks the refused fields
    // Says what refuses the inputs, or starts the search now or once they rest.
    void refresh(bool soon);
    void showAnswer(const vantrel::DesignQuery &query, const vantrel::Result<vantrel::DesignAnswer> *answer);
    void applySelected();
    void applyRow(int row);
    // The index in m_candidates of the table's row (its order may be sorted); -1: none.
    int candidateAt(int row) const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The hold K of the candidates on show, or the state's before a search.
    int shownHold() const;

    AnalysisState *m_state;
    QLineEdit *m_targetField = nullptr;
    QLineEdit *m_counterField = nullptr;
    QSpinBox *m_holdBox = nullptr;
    QLineEdit *m_pwmMinField = nullptr;
    QLineEdit *m_pwmMaxField = nullptr;
    QLineEdit *m_toleranceField = nullptr;
    QLineEdit *m_dutyField = nullptr;
    QLineEdit *m_targetRmsField = nullptr;
    QLineEdit *m_cpuField = nullptr;
    QLineEdit *m_isrCyclesField = nullptr;
    QLineEdit *m_maxShareField = nullptr;
    QCheckBox *m_correctBox = nullptr;
    QLabel *m_status = nullptr;
    QTableWidget *m_candidateTable = nullptr;
    QPushButton *m_applyButton = nullptr;
    LatestRun *m_run = nullptr;
    // The search the inputs as they are ask for, started when they have rested.
    std::function<void()> m_startPending;
    std::vector<vantrel::DesignCandidate> m_candidates;
    std::optional<vantrel::DesignQuery> m_query;
    std::optional<vantrel::DesignAnswer> m_answer;
};
