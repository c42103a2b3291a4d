#pragma once
// "频率设计": which frequency register and sample count give a target sine frequency. The
// inputs are the target, the counter frequency (taken from Text9 when the dialog opens),
// the hold K, the PWM band and the tolerance; the candidates (core/design.h) fill a table
// ranked by the output's THD through the filter of "输出仿真". "采用" hands the chosen
// row's ATRHL and N to the window, which applies them as a user's edit would.
// Non-modal; every change of an input searches again.

#include "core/sampletable.h"
#include "core/design.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

class DesignDialog : public QDialog {
    Q_OBJECT
public:
    // What the window's table would be made with besides ATRHL and N: the ranking and the
    // table's bytes depend on them. Read at each search.
    struct WindowTable {
        int dcrValue;
        double periodLength;
        bool symmetric;
        vantrel::StageParams stage;
    };
    // Columns of the candidate table.
    enum Column { AtrHex, AtrDecimal, Samples, PwmHz, SineHz, ErrorPpm, Thd, TableBytes, ColumnCount };
    // Rows the table shows at most.
    static constexpr int kRowsShown = 100;

    explicit DesignDialog(QWidget *parent = nullptr);

    void setWindowTable(std::function<WindowTable()> windowTable);
    // Called each time the window opens the dialog: the counter frequency of Text9.
    void setCounter(double counterHz);
    // Searches now with the inputs as they are (the fields do it as they change).
    void search();
    // Searches once the inputs have rested a moment: the window's duty register, period or
    // symmetry changed, or a field is being typed into.
    void searchSoon();

    // The candidates on show, in the table's order.
    const std::vector<vantrel::DesignCandidate> &candidates() const { return m_candidates; }
    // The query of the candidates on show; nullopt when an input was refused.
    const std::optional<vantrel::DesignQuery> &query() const { return m_query; }

    // Shown after the window applied a row: what changed, and what did not.
    void showApplied(int atrValue, int samples, double windowCounterHz);
    // The hold K of the candidates on show.
    int hold() const;

signals:
    // "采用": the window sets ATRHL through its slider and N into Text4.
    void applyRequested(int atrValue, int samples);

private:
    void createLayout();
    std::optional<vantrel::DesignQuery> readQuery(QString *refusal) const;
    void fillTable();
    void applySelected();

    QLineEdit *m_target = nullptr;
    QLineEdit *m_counter = nullptr;
    QSpinBox *m_hold = nullptr;
    QLineEdit *m_pwmMin = nullptr;
    QLineEdit *m_pwmMax = nullptr;
    QLineEdit *m_tolerance = nullptr;
    QLabel *m_status = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_apply = nullptr;
    QTimer *m_delay = nullptr;
    std::function<WindowTable()> m_windowTable;
    std::vector<vantrel::DesignCandidate> m_candidates;
    std::optional<vantrel::DesignQuery> m_query;
    std::optional<vantrel::DesignAnswer> m_answer;
};
