/*
 * Keeps the values the analysis dialogs share and signals their changes. The setters for the
 * counter, the hold, the stage and the next table return silently on an equal value, which lets a
 * widget that both writes and follows a value settle. A new table is signalled regardless. Both a
 * new table and a new correction rebuild the corrected table from the correction's entries and the
 * table's inputs.
 */
#include "ui/analysis/analysisstate.h"

#include <cmath>

using namespace vantrel;

namespace {

bool sameStage(const std::optional<StageParams> &a, const std::optional<StageParams> &b)
{
    if (!a || !b)
        return !a && !b;
    // The comparison walks kStageParameters, so a member without a row there would not count as a
    // change.
    for (const StageParameter &row : kStageParameters)
        if ((*a).*row.member != (*b).*row.member)
            return false;
    return true;
}

} // namespace

AnalysisState::AnalysisState(QObject *parent) : QObject(parent) { }

void AnalysisState::setTable(GeneratedTable table)
{
    m_table = std::move(table);
    if (m_correction)
        m_correctedTable = vantrel::GeneratedTable{.entries = m_correction->entries, .inputs = m_table->inputs};
    emit tableChanged();
}

void AnalysisState::setCorrection(std::optional<Correction> correction)
{
    if (!correction && !m_correction)
        return;
    m_correction = std::move(correction);
    // Dropped first, so that a cleared correction, or one set before there is a table, leaves no
    // old entries behind.
    m_correctedTable.reset();
    if (m_correction && m_table)
        m_correctedTable = GeneratedTable{.entries = m_correction->entries, .inputs = m_table->inputs};
    emit correctionChanged();
}

void AnalysisState::setCounter(double counterHz)
{
    // A counter that is no number stays one: NaN equals nothing, not even itself.
    if (counterHz == m_counterHz || (std::isnan(counterHz) && std::isnan(m_counterHz)))
        return;
    m_counterHz = counterHz;
    emit counterChanged();
}

void AnalysisState::setHold(int hold)
{
    if (hold == m_hold)
        return;
    m_hold = hold;
    emit holdChanged();
}

StageParams AnalysisState::stageOrDefaults() const
{
    return m_stage.value_or(defaultStageParams());
}

void AnalysisState::setStage(const std::optional<StageParams> &stage)
{
    if (sameStage(stage, m_stage))
        return;
    m_stage = stage;
    emit stageChanged();
}

void AnalysisState::setNextTable(const NextTable &next)
{
    if (next == m_nextTable)
        return;
    m_nextTable = next;
    emit nextTableChanged();
}
