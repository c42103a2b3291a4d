// The output ripple's peak to peak (output minus fundamental) against the waveform computed
// again in the test. The ideal source: the filter run from rest in long double
// (ladderreference.h) until a sine period no longer moves it, then one more sine period
// stepped tick by tick (every pulse edge falls on a tick); its own fundamental from the
// Fourier integrals of v against cos and sin over that period (Gauss-Legendre on every tick);
// r = v - v_1 at every tick, and every sampled maximum of r and of -r near the best refined by
// golden sections. Peak to peak is max r - min r over the whole sine period, no symmetry
// assumed. The bridge with dead time: the stepped bridge (bridgemodel.h), its samples at
// every step's end less its own fundamental, the best ones refined by the parabola through
// their neighbours.

#include "bridgemodel.h"
#include "tests/core/ladderreference.h"

#include "core/periodicsolver.h"
#include "core/sampletable.h"
#include "core/stage.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <numbers>
#include <vector>

using namespace vantrel;
using ladder::Real;

namespace {

constexpr double kCounterHz = 8e6;

struct Case {
    int atr;
    int samples;
    int hold;
    StageParams params;
    double tolerance; // relative
};

SampleTable tableOf(const Case &c)
{
    return *BuildSampleTable(TableInputs{.atrValue = int16_t(c.atr),
                                         .dcrValue = 4095,
                                         .count = double(c.samples),
                                         .periodLength = 2000,
                                         .symmetric = true});
}

// The ideal source's pulse train as ticks: +-V n from each PWM period's start for
// (entry - ATRHL) ticks clamped to the period, entries 0 .. N - 2 each held K periods, the
// second half wave negated.
class IdealReference {
public:
    IdealReference(const Case &c, const SampleTable &table)
        : m_ladder(c.params), m_height(c.params.busVolts * c.params.turns), m_P(4096 - c.atr), m_tick(1.0L / kCounterHz)
    {
        for (std::size_t j = 0; j + 1 < table.size(); ++j)
            for (int m = 0; m < c.hold; ++m)
                m_widths.push_back(std::clamp(int(table[j]) - c.atr, 0, m_P));
    }

    // The ripple's peak to peak over the settled sine period; 0 if it did not settle.
    Real ripplePeakToPeak(long maxSinePeriods)
    {
        ladder::State x;
        bool settled = false;
        for (long k = 0; k < maxSinePeriods && !settled; ++k) {
            const ladder::State y = sinePeriod(x);
            const Real moved = m_ladder.energyNorm({y.i - x.i, y.v - x.v});
            x = y;
            settled = k > 2 && moved <= 1e-17L * m_ladder.energyNorm(y);
        }
        if (!settled)
            return 0;
        // Tick by tick: the state at every tick's start and the drive over it.
        const long ticks = long(m_widths.size()) * 2 * m_P;
        std::vector<ladder::State> states(static_cast<std::size_t>(ticks) + 1);
        std::vector<Real> drives(static_cast<std::size_t>(ticks));
        const ladder::Matrix step = m_ladder.exponential(m_tick);
        for (long n = 0; n < ticks; ++n) {
            states[std::size_t(n)] = x;
            const Real u = driveAt(n);
            drives[std::size_t(n)] = u;
            x = advance(x, u, step);
        }
        states[std::size_t(ticks)] = x;

        // v_1 = a cos(w t) + b sin(w t): a, b = (2 / T_s) integral of v cos, v sin.
        static constexpr Real nodes[4] = {0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
                                          0.796666477413626739591553936475830L, 0.960289856497536231683560868569473L};
        static constexpr Real weights[4] = {0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
                                            0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};
        std::vector<std::pair<Real, ladder::Matrix>> at; // node fraction, its exponential
        for (int k = 0; k < 4; ++k)
            for (const Real side : {-1.0L, 1.0L}) {
                const Real f = 0.5L + side * nodes[k] / 2;
                at.push_back({f, m_ladder.exponential(f * m_tick)});
            }
        const Real Ts = Real(ticks) * m_tick;
        const Real w = 2 * std::numbers::pi_v<Real> / Ts;
        Real a = 0;
        Real b = 0;
        for (long n = 0; n < ticks; ++n)
            for (std::size_t q = 0; q < at.size(); ++q) {
                const Real v = advance(states[std::size_t(n)], drives[std::size_t(n)], at[q].second).v;
                const Real t = (Real(n) + at[q].first) * m_tick;
                const Real weight = weights[q / 2] * m_tick / 2;
                a += weight * v * std::cos(w * t);
                b += weight * v * std::sin(w * t);
            }
        a *= 2 / Ts;
        b *= 2 / Ts;
        // r at s ticks into tick n (0 <= s <= 1), exactly from that tick's start.
        const auto ripple = [&](long n, Real s) {
            const Real v = advance(states[std::size_t(n)], drives[std::size_t(n)], m_ladder.exponential(s * m_tick)).v;
            const Real t = (Real(n) + s) * m_tick;
            return v - a * std::cos(w * t) - b * std::sin(w * t);
        };
        std::vector<Real> r(static_cast<std::size_t>(ticks));
        for (long n = 0; n < ticks; ++n) {
            const Real t = Real(n) * m_tick;
            r[std::size_t(n)] = states[std::size_t(n)].v - a * std::cos(w * t) - b * std::sin(w * t);
        }
        Real extremes[2] = {0, 0};
        for (const int sigma : {1, -1}) {
            Real best = -std::numeric_limits<Real>::infinity();
            for (const Real v : r)
                best = std::max(best, sigma * v);
            Real refined = best;
            for (long n = 0; n < ticks; ++n) {
                const Real here = sigma * r[std::size_t(n)];
                const Real before = sigma * r[std::size_t((n + ticks - 1) % ticks)];
                const Real after = sigma * r[std::size_t((n + 1) % ticks)];
                if (here < before || here < after || here < best - 1e-4L * std::abs(best))
                    continue;
                // Golden sections over the ticks either side, as a time from tick n - 1.
                const auto f = [&](Real t) {
                    const long m = (n - 1 + long(std::floor(t)) + ticks) % ticks;
                    return sigma * ripple(m, t - std::floor(t));
                };
                Real lo = 0;
                Real hi = 2;
                const Real g = (std::sqrt(5.0L) - 1) / 2;
                for (int it = 0; it < 90; ++it) {
                    const Real p = hi - g * (hi - lo);
                    const Real q = lo + g * (hi - lo);
                    if (f(p) > f(q))
                        hi = q;
                    else
                        lo = p;
                }
                refined = std::max(refined, f((lo + hi) / 2));
            }
            extremes[sigma > 0 ? 0 : 1] = refined;
        }
        return extremes[0] + extremes[1];
    }

private:
    Real driveAt(long n) const
    {
        const long perHalf = long(m_widths.size()) * m_P;
        const int sign = n < perHalf ? 1 : -1;
        const long within = n % perHalf;
        const int width = m_widths[std::size_t(within / m_P)];
        return within % m_P < width ? sign * m_height : 0;
    }

    ladder::State advance(const ladder::State &x, Real u, const ladder::Matrix &e) const
    {
        const ladder::State p = m_ladder.rest(u);
        const ladder::State d = e * ladder::State{x.i - p.i, x.v - p.v};
        return {p.i + d.i, p.v + d.v};
    }

    const ladder::Matrix &exp(int ticks)
    {
        auto at = m_cache.find(ticks);
        if (at == m_cache.end())
            at = m_cache.emplace(ticks, m_ladder.exponential(Real(ticks) * m_tick)).first;
        return at->second;
    }

    // One sine period, pulse by pulse.
    ladder::State sinePeriod(ladder::State x)
    {
        for (const int sign : {1, -1})
            for (const int width : m_widths) {
                if (width > 0)
                    x = advance(x, sign * m_height, exp(width));
                if (width < m_P)
                    x = advance(x, 0, exp(m_P - width));
            }
        return x;
    }

    ladder::Ladder m_ladder;
    Real m_height;
    int m_P;
    Real m_tick;
    std::vector<int> m_widths; // per PWM period of the first half wave
    std::map<int, ladder::Matrix> m_cache;
};

// The stepped bridge's ripple peak to peak from its samples.
double bridgeRipplePeakToPeak(const bridgemodel::Figures &m)
{
    const std::complex<double> c = m.phasors[0]; // v_1 = Re(c) cos(w t) + Im(c) sin(w t)
    const double w = 2 * std::numbers::pi / m.sineSeconds;
    std::vector<double> t;
    std::vector<double> r;
    for (const bridgemodel::Sample &s : m.samples) {
        if (!t.empty() && s.t <= t.back())
            continue;
        t.push_back(s.t);
        r.push_back(s.voltage - c.real() * std::cos(w * s.t) - c.imag() * std::sin(w * s.t));
    }
    double extremes[2] = {0, 0};
    for (const int sigma : {1, -1}) {
        double best = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 1; k + 1 < r.size(); ++k) {
            const double y0 = sigma * r[k - 1];
            const double y1 = sigma * r[k];
            const double y2 = sigma * r[k + 1];
            best = std::max(best, y1);
            if (y1 < y0 || y1 < y2)
                continue;
            // The parabola through the three samples, at its vertex.
            const double h0 = t[k] - t[k - 1];
            const double h1 = t[k + 1] - t[k];
            const double s0 = (y1 - y0) / h0;
            const double s1 = (y2 - y1) / h1;
            const double curvature = (s1 - s0) / (h0 + h1); // half the second derivative
            if (curvature >= 0)
                continue;
            const double slope = s0 + curvature * h0; // at t[k]
            best = std::max(best, y1 - slope * slope / (4 * curvature));
        }
        extremes[sigma > 0 ? 0 : 1] = best;
    }
    return extremes[0] + extremes[1];
}

StageParams withLoad(StageParams p, double load)
{
    p.load = load;
    return p;
}

StageParams withDeadTime(StageParams p, double deadTime)
{
    p.deadTime = deadTime;
    return p;
}

const StageParams kDefault{12, 1, 2e-3, 10e-6, 10, 0};

} // namespace

Q_DECLARE_METATYPE(Case)

class TestRipplePeak : public QObject {
    Q_OBJECT
private slots:
    void againstTheWaveform_data();
    void againstTheWaveform();
    void marksASearchThatRanOut_data();
    void marksASearchThatRanOut();
};

void TestRipplePeak::againstTheWaveform_data()
{
    QTest::addColumn<Case>("c");
    QTest::newRow("16 kHz, 50 Hz into 2 mH 10 uF 10 ohm") << Case{3596, 161, 1, kDefault, 1e-11};
    QTest::newRow("32 kHz, 50 Hz into 2 mH 10 uF 10 ohm") << Case{3846, 321, 1, kDefault, 1e-11};
    QTest::newRow("light load: 1 kohm") << Case{3596, 161, 1, withLoad(kDefault, 1e3), 1e-11};
    // Rings at 5 kHz with Q 32: the ripple is mostly the filter's own resonance.
    QTest::newRow("ringing: 1 mH 1 uF 1 kohm") << Case{3596, 161, 1, StageParams{12, 1, 1e-3, 1e-6, 1e3, 0}, 1e-11};
    // A 1.95 kHz PWM period of 4096 ticks: every pulse and rest holds several of the
    // resonance's cycles, so several extrema of r per piece.
    QTest::newRow("ringing within each piece: ATRHL 0, N 21, 1 mH 1 uF 1 kohm")
        << Case{0, 21, 1, StageParams{12, 1, 1e-3, 1e-6, 1e3, 0}, 1e-11};
    QTest::newRow("K 4: N 41 held 4 periods, winding 0.5 ohm")
        << Case{3596, 41, 4, StageParams{12, 1, 2e-3, 10e-6, 10, 0.5}, 1e-11};
    // Long holds: the periods of an entry are bounded around its width's periodic state, and
    // only those the bound leaves open are evaluated. The ringing filter's transient outlasts
    // many periods; with N 5 each entry spans a fifth of the half wave, so v_1 moves far
    // within it and the peak can fall anywhere inside.
    QTest::newRow("K 100: N 41, 16 kHz, 2 mH 10 uF 10 ohm") << Case{3596, 41, 100, kDefault, 1e-11};
    QTest::newRow("K 100, ringing: N 21, 1 mH 1 uF 1 kohm")
        << Case{3596, 21, 100, StageParams{12, 1, 1e-3, 1e-6, 1e3, 0}, 1e-11};
    QTest::newRow("K 1000: N 5, 32 kHz, winding 0.5 ohm")
        << Case{3846, 5, 1000, StageParams{12, 1, 2e-3, 10e-6, 10, 0.5}, 1e-11};
    QTest::newRow("K 1000, ringing: N 5, 32 kHz, 1 mH 1 uF 1 kohm")
        << Case{3846, 5, 1000, StageParams{12, 1, 1e-3, 1e-6, 1e3, 0}, 1e-11};
    QTest::newRow("dead time 1 us, 16 kHz, 10 ohm") << Case{3596, 161, 1, withDeadTime(kDefault, 1e-6), 1e-9};
    QTest::newRow("dead time 1 us, 32 kHz, K 2, 10 ohm") << Case{3846, 321, 2, withDeadTime(kDefault, 1e-6), 1e-9};
}

void TestRipplePeak::againstTheWaveform()
{
    QFETCH(Case, c);
    const SampleTable table = tableOf(c);
    const auto sim = SimulateStage(table, StageTiming{c.atr, kCounterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY2(sim.ok(), sim.ok() ? "" : qPrintable(sim.failure().detail));
    double want = 0;
    if (c.params.deadTime > 0) {
        bridgemodel::Playback play;
        play.entries.assign(table.begin(), table.end() - 1);
        play.atr = c.atr;
        play.counterHz = kCounterHz;
        play.hold = c.hold;
        const StageParams &p = c.params;
        const bridgemodel::Figures m = bridgemodel::simulate({p.busVolts, p.turns, p.inductance, p.capacitance, p.load,
                                                              p.winding, p.deadTime, p.diodeDrop, p.switchDrop},
                                                             play);
        QVERIFY(m.settled);
        want = bridgeRipplePeakToPeak(m);
    } else {
        IdealReference ref(c, table);
        want = double(ref.ripplePeakToPeak(20000));
        QVERIFY2(want > 0, "the run from rest did not settle");
    }
    const double gap = sim->ripplePeakToPeak / want - 1;
    qInfo("ripple %.12g V peak to peak against %.12g V (%+.2e), peak %.6g V", sim->ripplePeakToPeak, want, gap,
          sim->peak);
    QVERIFY2(std::abs(gap) <= c.tolerance,
             qPrintable(QStringLiteral("%1 against %2").arg(sim->ripplePeakToPeak, 0, 'g', 15).arg(want, 0, 'g', 15)));
    QVERIFY(sim->ripplePeakResolved);
}

void TestRipplePeak::marksASearchThatRanOut_data()
{
    QTest::addColumn<int>("hold");
    QTest::newRow("K 1") << 1;
    QTest::newRow("K 10") << 10;
}

// 1 nH and 1 nF ring at 159 MHz with Q 1e7 into 10 Mohm: tens of thousands of cycles in
// each long pulse and rest at ATRHL 0, each with two extrema of r of nearly one size, more
// than the search may evaluate in a piece. The figure is then only the largest found, and
// must say so.
void TestRipplePeak::marksASearchThatRanOut()
{
    QFETCH(int, hold);
    const Case c{0, 21, hold, StageParams{12, 1, 1e-9, 1e-9, 1e7, 0}, 0};
    const SampleTable table = tableOf(c);
    const double ring = 1 / (2 * std::numbers::pi * std::sqrt(c.params.inductance * c.params.capacitance));
    long longest = 0;
    for (std::size_t j = 0; j + 1 < table.size(); ++j) {
        const long on = std::clamp(long(table[j]) - c.atr, 0L, 4096L - c.atr);
        longest = std::max({longest, on, 4096 - c.atr - on});
    }
    const long long pieces = 2LL * (long long)(table.size() - 1) * hold;
    QVERIFY(2 * ring * double(longest) / kCounterHz > 4.0 * stage::Solver::rippleBudget(pieces));
    const auto sim = SimulateStage(table, StageTiming{c.atr, kCounterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY2(sim.ok(), sim.ok() ? "" : qPrintable(sim.failure().detail));
    QVERIFY(sim->ripplePeakToPeak > 0);
    QVERIFY(!sim->ripplePeakResolved);
}

QTEST_APPLESS_MAIN(TestRipplePeak)
#include "tst_ripplepeak.moc"
