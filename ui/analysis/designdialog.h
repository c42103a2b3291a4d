#pragma once
// "频率设计": which frequency register and sample count give a target sine frequency. The
// inputs are the target, the counter frequency (the window's, taken when the dialog opens
// and at each edit of Text9 while it is shown; it may be changed here to try another), the
// hold K of the window's AnalysisState, the PWM band and the tolerance; the candidates
// (core/design.h) fill a table ranked by the output's THD through the state's stage (the
// filter of "输出仿真"), each made as the window's next table would be. "采用" hands the
// chosen row's ATRHL and N to the window, which applies them as a user's edit would.
// Non-modal; every change of an input searches again once typing pauses, off the window's
// thread (latestrun.h): until the answer for the inputs as they are is in, the table is
// empty and the status says "搜索中…"; a refused input is said at once.

#include "core/sampletable.h"
#include "core/design.h"

#include <QDialog>
#include <functional>
#include <optional>

class AnalysisState;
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
    enum Column { AtrHex, AtrDecimal, Samples, PwmHz, SineHz, ErrorPpm, Thd, TableBytes, ColumnCount };
    // Rows the table shows at most.
    static constexpr int kRowsShown = 100;

    explicit DesignDialog(AnalysisState *state, QWidget *parent = nullptr);

    // The counter field takes the window's counter frequency: as the window opens the
    // dialog, and at each change of it while the dialog is shown.
    void takeWindowCounter();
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

    // Shown after the window applied a row: what changed, and what did not.
    void showApplied(int atrValue, int samples);

    // Fills the table with the candidates on show, as each answer does.
    void fillTable();

signals:
    // "采用": the window sets ATRHL through its slider and N into Text4 (K is set already).
    void applyRequested(int atrValue, int samples);
    // The answer for the inputs as they are is on show, or the refusal of one of them.
    void answerShown();

private:
    void createLayout();
    std::optional<vantrel::DesignQuery> readQuery(QString *refusal); // marks the refused fields
    // Says what refuses the inputs, or starts the search now or once they rest.
    void refresh(bool soon);
    void showAnswer(const vantrel::DesignQuery &query, const vantrel::Result<vantrel::DesignAnswer> *answer);
    void applySelected();

    // The hold K of the candidates on show, or the state's before a search.
    int shownHold() const;

    AnalysisState *m_state;
    QLineEdit *m_targetField = nullptr;
    QLineEdit *m_counterField = nullptr;
    QSpinBox *m_holdBox = nullptr;
    QLineEdit *m_pwmMinField = nullptr;
    QLineEdit *m_pwmMaxField = nullptr;
    QLineEdit *m_toleranceField = nullptr;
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
