#pragma once
// The parameters of the PWM stage, one row each: what the command line, its help and manual
// page, the simulation dialog's fields and the refusals say of a parameter all come from its
// row. A new parameter is a row here, a member of StageParams and its physics.

#include "core/defaults.h"

#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

// The source and the filter, SI units. Every value must lie in its row's range (the rows
// with zeroAllowed may also be 0); StageRefusal names the first one that does not.
struct StageParams {
    double busVolts;    // V, the bus voltage
    double turns;       // n, the transformer's turns ratio (output side / bus side)
    double inductance;  // L, henry
    double capacitance; // C, farad
    double load;        // R, ohm
    double winding;     // R_L, ohm: winding and switch resistance in series with L
    // The H-bridge (core/deadtime.h): 0, 0, 0 is the ideal source of +-V n pulses.
    double deadTime = 0;   // t_d, s: every turn-on of a switch comes this long after its command
    double diodeDrop = 0;  // V_d, V: across a body diode while it conducts
    double switchDrop = 0; // V_s, V: across a switch while it conducts
};

struct StageParameter {
    const char *name;            // as a refusal names it, and the option without its "--": "inductance"
    const char *valueName;       // the option's value in --help: "H"
    const char *unitWord;        // in a refusal's range: "a number of henry from ..."
    const char *unitSymbol;      // after a figure: "H" ("" for a ratio)
    const char *help;            // --help's line, %1 the default
    const char16_t *label;       // the dialog's field, with its access key and shown unit
    const char16_t *description; // the field's tooltip and accessible description
    double shownUnit;            // SI value of one of the field's units: 1e-3 for mH
    double minimum;              // SI
    double maximum;              // SI
    bool zeroAllowed;            // 0 is a value of its own below the range ("no winding")
    double defaultValue;         // SI
    double StageParams::*member;
    const char *fieldName; // the dialog field's objectName
    // The dialog's range text gives the lower end as "大于 0" rather than the minimum, which
    // there only keeps the figures finite.
    bool aboveZeroInDialog = false;
};

inline constexpr std::array kStageParameters{
    StageParameter{"bus", "V", "volts", "V", "The bus voltage in V (default %1).", u"母线电压 &V (V)",
                   u"推挽或 H 桥的直流母线电压", 1, defaults::kStageVoltsMinimum, defaults::kStageVoltsMaximum, false,
                   defaults::kBusVolts, &StageParams::busVolts, "simBus", true},
    StageParameter{"turns", "n", "turns", "", "The transformer's turns ratio, output side over bus side (default %1).",
                   u"变压器匝比 &n", u"输出侧对母线侧的匝比；滤波器在输出侧", 1, defaults::kTurnsMinimum,
                   defaults::kTurnsMaximum, false, defaults::kTurns, &StageParams::turns, "simTurns"},
    StageParameter{"inductance", "H", "henry", "H", "The filter's series inductance in H (default %1).",
                   u"滤波电感 &L (mH)", u"与负载串联的滤波电感", 1e-3, defaults::kInductanceMinimum,
                   defaults::kInductanceMaximum, false, defaults::kInductance, &StageParams::inductance,
                   "simInductance"},
    StageParameter{"capacitance", "F", "farad", "F", "The filter's shunt capacitance in F (default %1).",
                   u"滤波电容 &C (µF)", u"与负载并联的滤波电容", 1e-6, defaults::kCapacitanceMinimum,
                   defaults::kCapacitanceMaximum, false, defaults::kCapacitance, &StageParams::capacitance,
                   "simCapacitance"},
    StageParameter{"load", "OHM", "ohm", "ohm", "The load resistance across the capacitance in ohm (default %1).",
                   u"负载电阻 &R (Ω)", u"并联在电容上的电阻负载", 1, defaults::kResistanceMinimum,
                   defaults::kResistanceMaximum, false, defaults::kLoad, &StageParams::load, "simLoad"},
    StageParameter{"winding", "OHM", "ohm", "ohm",
                   "The resistance in series with the inductance (winding, switches) in ohm (default %1).",
                   u"绕组电阻 R_L (Ω)(&W)", u"与电感串联的电阻：绕组与开关管，可为 0", 1, defaults::kResistanceMinimum,
                   defaults::kResistanceMaximum, true, defaults::kWinding, &StageParams::winding, "simWinding"},
    StageParameter{"dead-time", "S", "seconds", "s",
                   "The bridge's dead time in s: each switch turns on this long after its command, its leg's body "
                   "diodes carry the current meanwhile; at most a quarter of the PWM period (default %1).",
                   u"死区时间 t_d (µs)(&D)",
                   u"H 桥每次开通前两管皆关断的时间，其间由体二极管按电流方向导通；至多 PWM 周期的四分之一", 1e-6,
                   defaults::kDeadTimeMinimum, defaults::kDeadTimeMaximum, true, 0, &StageParams::deadTime,
                   "simDeadTime"},
    StageParameter{"diode-drop", "V", "volts", "V", "The forward drop of the bridge's body diodes in V (default %1).",
                   u"二极管压降 V_D (V)(&I)", u"体二极管导通时的正向压降，可为 0", 1, defaults::kDropMinimum,
                   defaults::kDropMaximum, true, 0, &StageParams::diodeDrop, "simDiodeDrop"},
    StageParameter{"switch-drop", "V", "volts", "V",
                   "The drop across a conducting switch of the bridge in V (default %1).", u"开关管压降 V_S (V)(&S)",
                   u"开关管导通时的压降（与电流方向相反），可为 0", 1, defaults::kDropMinimum, defaults::kDropMaximum,
                   true, 0, &StageParams::switchDrop, "simSwitchDrop"},
};

// The row of the parameter called `name`, or nullptr.
constexpr const StageParameter *stageParameter(std::string_view name)
{
    for (const StageParameter &row : kStageParameters)
        if (name == row.name)
            return &row;
    return nullptr;
}

// The parameters at their defaults.
constexpr StageParams defaultStageParams()
{
    StageParams p{};
    for (const StageParameter &row : kStageParameters)
        p.*row.member = row.defaultValue;
    return p;
}

// Why `value` is no value of `row`, nullopt when it is: the first of "not finite", "negative"
// (zeroAllowed rows) or "not above 0", "outside the range".
enum class ParameterFault { NotFinite, Negative, NotPositive, OutOfRange };
std::optional<ParameterFault> parameterFault(const StageParameter &row, double value);

// The timing of the playback.
struct StageTiming {
    int atrValue;     // ATRHL, 0..4093
    double counterHz; // the PWM counter clock
    int hold;         // K, PWM periods per table entry, 1..1000
};

// The parameter a refusal names ("inductance", "load", ...; "timing" for the timing) and
// why; nullopt when all are usable. The limits keep the steady state well defined and the
// figures finite: see core/defaults.h.
struct StageFault {
    const char *parameter; // a row's name ("inductance", "dead-time", ...) or "timing"
    QString detail;
};
std::optional<StageFault> StageRefusal(const StageParams &params, const StageTiming &timing);

} // namespace vantrel
