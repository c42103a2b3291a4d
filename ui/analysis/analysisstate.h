#pragma once
// What the three dialogs of the menu 分析 share, apart from their widgets: the last table
// "生成数据" made with what it was made from, the window's counter frequency (Text9), the hold
// K, the source and filter entered in 输出仿真, and what the window's next table is made with
// besides its registers and N. The window owns it and writes the table, the counter and the
// next table's settings; the dialogs read all of it and write K (each K box shows and sets
// this one) and the stage. A setter signals only a change; the getters only read.
//
// It also holds the corrected table 采用校正 put in the place of the computed one: the
// window writes that one (its listing, source and files) while it is set, and drops it when
// an input it was corrected for changes.

#include "core/defaults.h"
#include "core/sampletable.h"
#include "core/stageparameters.h"

#include <QObject>
#include <optional>

class AnalysisState : public QObject {
    Q_OBJECT
public:
    // What the window's next table is made with besides its registers and N: the design
    // ranks its candidates (each with its own registers) by the tables they would give.
    struct NextTable {
        double periodLength = vantrel::defaults::kPeriodLength;
        bool symmetric = true;
        bool operator==(const NextTable &) const = default;
    };

    // A table corrected for the stage it plays through (core/correction.h), with what it
    // was corrected for besides the computed table: the counter, K and the stage.
    struct Correction {
        vantrel::SampleTable entries;
        double counterHz = 0;
        int hold = 0;
        vantrel::StageParams stage{};
        int movedEntries = 0; // entries that differ from the computed table
        int largestMove = 0;  // ticks
    };

    explicit AnalysisState(QObject *parent = nullptr);

    // The last table "生成数据" made, with its inputs; nullopt before the first.
    const std::optional<vantrel::GeneratedTable> &table() const { return m_table; }
    // A new table: signalled even when it equals the last, as each 生成数据 is news. A
    // correction stays: the window drops it when the table's inputs changed.
    void setTable(vantrel::GeneratedTable table);

    // The corrected table in the window's use; nullopt while the computed one is.
    const std::optional<Correction> &correction() const { return m_correction; }
    void setCorrection(std::optional<Correction> correction);
    // What the window writes: the corrected entries while a correction is set (with the
    // computed table's inputs), the computed table otherwise.
    const std::optional<vantrel::GeneratedTable> &windowTable() const
    {
        return m_correction ? m_correctedTable : m_table;
    }

    // The value of Text9, whatever it is (0 or not finite when it holds no usable number).
    double counterHz() const { return m_counterHz; }
    void setCounter(double counterHz);

    // PWM periods each entry is played for.
    int hold() const { return m_hold; }
    void setHold(int hold);

    // The source and filter as 输出仿真's fields hold them (SI units); nullopt while one of
    // them is refused. The defaults until that dialog is first opened.
    const std::optional<vantrel::StageParams> &stage() const { return m_stage; }
    // The stage the design ranks by: the one entered, or the defaults while a field is refused.
    vantrel::StageParams stageOrDefaults() const;
    void setStage(const std::optional<vantrel::StageParams> &stage);

    const NextTable &nextTable() const { return m_nextTable; }
    void setNextTable(const NextTable &next);

signals:
    void tableChanged();
    void counterChanged();
    void holdChanged();
    void stageChanged();
    void nextTableChanged();
    void correctionChanged();

private:
    std::optional<vantrel::GeneratedTable> m_table;
    double m_counterHz = vantrel::defaults::kCounterHz;
    int m_hold = vantrel::defaults::kHold;
    std::optional<vantrel::StageParams> m_stage = vantrel::defaultStageParams();
    NextTable m_nextTable;
    std::optional<Correction> m_correction;
    std::optional<vantrel::GeneratedTable> m_correctedTable; // its entries, the table's inputs
};
