// The stage's figures at holds of 1 to 1000 periods an entry, every one to 1e-12 relative
// (the phase to 1e-12 of half a turn; a harmonic or a THD too small for doubles to carry to
// 1e-12 of itself, to a few ulps of the fundamental: see the checks), against the circuit
// stepped here period by period in long double: each entry's K periods
// one after the other, each period a pulse and a rest (or the staircase's whole period), every
// segment by its own exponential (the power series in the energy coordinates,
// tests/core/ladderreference.h). From that: the periodic state x(0) = -(I + Phi_h)^{-1} x_h;
// the source's Fourier coefficients as the sum over the segments of height times the integral
// of e^{-j w t}; the ripple's energies of v, i_L and i_C, and the pulses' integrals of i and
// i^2, by Gauss-Legendre on pieces short against the filter; the peaks of |v| and |i_L| as the
// largest of the nodes, the best ones refined by golden sections.

#include "core/sampletable.h"
#include "core/stage.h"
#include "tests/core/ladderreference.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <map>
#include <vector>

using namespace vantrel;
using ladder::Real;

namespace {

using LComplex = std::complex<Real>;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

struct HoldCase {
    int atr;
    int dcr;
    int samples;
    int hold;
    StageParams params;
};

constexpr double kCounter = 8e6;

struct Segment {
    Real length;
    Real height;
    bool pulse;      // the bus drives it
    long long ticks; // its length in counter ticks
};

struct Figures {
    Real fundamental = 0;
    Real phaseDegrees = 0;
    std::vector<Real> harmonics; // peak volts of orders 1 to 49, odd ones
    std::vector<Real> gains;     // |H(j w_h)| / |H(j w_1)| for the same orders
    Real rms = 0;
    Real thdPercent = 0;
    Real thd50Percent = 0;
    Real inductorRms = 0;
    Real capacitorRms = 0;
    Real pulseCharge = 0;  // mean over the half wave
    Real pulseSquares = 0; // mean
    Real peak = 0;
    Real currentPeak = 0;
};

const Real kNodes[4] = {0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
                        0.796666477413626739591553936475830L, 0.960289856497536231683560868569473L};
const Real kWeights[4] = {0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
                          0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};

class Stepped {
    // A segment's node where |v| (or |i|) is largest: refined at the end where it counts.
    struct Best {
        Real value;
        std::size_t segment;
        ladder::State start;
        Real at;
        Real span;
    };

public:
    explicit Stepped(const StageParams &p) : m_ladder(p), m_sL(std::sqrt(m_ladder.L)), m_sC(std::sqrt(m_ladder.C)) { }

    // The first half wave's segments, period after period.
    static std::vector<Segment> halfWave(const HoldCase &c, const SampleTable &table, bool staircase)
    {
        const int P = 4096 - c.atr;
        const Real height = Real(c.params.busVolts) * Real(c.params.turns);
        std::vector<Segment> out;
        for (std::size_t j = 0; j + 1 < table.size(); ++j) {
            const int ticks = std::clamp(int(table[j]) - c.atr, 0, P);
            for (int m = 0; m < c.hold; ++m) {
                if (staircase) {
                    out.push_back({Real(P) / Real(kCounter), height * Real(ticks) / Real(P), false, P});
                    continue;
                }
                if (ticks > 0)
                    out.push_back({Real(ticks) / Real(kCounter), height, true, ticks});
                if (ticks < P)
                    out.push_back({Real(P - ticks) / Real(kCounter), 0, false, P - ticks});
            }
        }
        return out;
    }

    Figures of(const std::vector<Segment> &segments)
    {
        Real half = 0;
        for (const Segment &s : segments)
            half += s.length;
        const Real w = kPi / half;
        ladder::State x;
        ladder::Matrix phi;
        for (const Segment &s : segments) {
            const ladder::Matrix e = minusIdentity(s.length);
            x = step(x, s.height, e);
            phi = ladder::Matrix{1 + e.a, e.b, e.c, 1 + e.d} * phi;
        }
        const ladder::Matrix sum{1 + phi.a, phi.b, phi.c, 1 + phi.d};
        const Real det = sum.a * sum.d - sum.b * sum.c;
        const ladder::State x0{-(sum.d * x.i - sum.b * x.v) / det, -(-sum.c * x.i + sum.a * x.v) / det};

        // c_h = (2 / T_s) integral over the half wave of u e^{-j w_h t}, both half waves alike
        // for the odd orders; w_h t = 2 pi h n / D at tick n of the sine period's D, the
        // product reduced modulo D in integers.
        long long D = 0;
        for (const Segment &s : segments)
            D += 2 * s.ticks;
        const auto phase = [&](long long h, long long n) {
            return std::polar(1.0L, -2 * kPi * Real((h * n) % D) / Real(D));
        };
        Figures f;
        LComplex c1;
        Real rest = 0;
        for (int h = 1; h < 50; h += 2) {
            LComplex c(0, 0);
            long long start = 0;
            const Real wh = w * h;
            for (const Segment &s : segments) {
                if (s.height != 0)
                    c += s.height * (phase(h, start) - phase(h, start + s.ticks));
                start += s.ticks;
            }
            c = 2.0L * c / LComplex(0, wh) / (2 * half);
            const LComplex out = m_ladder.transfer(wh) * c;
            f.harmonics.push_back(2 * std::abs(out));
            f.gains.push_back(std::abs(m_ladder.transfer(wh)) / std::abs(m_ladder.transfer(w)));
            if (h == 1)
                c1 = out;
            else
                rest += 4 * std::norm(out);
        }
        const LComplex v1 = c1; // v_1 = 2 Re(v1 e^{j w t})
        f.fundamental = 2 * std::abs(v1);
        f.phaseDegrees = std::arg(v1) * 180 / kPi + 90;
        if (f.phaseDegrees > 180)
            f.phaseDegrees -= 360;
        f.thd50Percent = 100 * std::sqrt(rest) / f.fundamental;
        const LComplex cap = v1 * LComplex(0, w * m_ladder.C);
        const LComplex ind = cap + v1 / m_ladder.R;

        Real squares = 0, inductor = 0, capacitor = 0, charge = 0, pulseSquares = 0;
        const Real quick = std::max(m_ladder.fastest(), w);
        std::vector<Best> bestV, bestI;
        Real topV = std::abs(x0.v), topI = std::abs(x0.i);
        x = x0;
        Real start = 0;
        for (std::size_t n = 0; n < segments.size(); ++n) {
            const Segment &s = segments[n];
            const Nodes &nodes = nodesOf(s.length, quick, w);
            const ladder::State p = m_ladder.rest(s.height);
            const ladder::State d{x.i - p.i, x.v - p.v};
            const LComplex turn0 = std::polar(1.0L, w * start);
            Best segV{-1, n, x, 0, nodes.piece}, segI{-1, n, x, 0, nodes.piece};
            for (std::size_t k = 0; k < nodes.at.size(); ++k) {
                const ladder::State e = nodes.minus[k] * d;
                const Real v = x.v + e.v;
                const Real i = x.i + e.i;
                const LComplex turn = turn0 * nodes.turn[k];
                const Real dv = v - 2 * (v1 * turn).real();
                const Real di = i - 2 * (ind * turn).real();
                const Real dc = i - v / m_ladder.R - 2 * (cap * turn).real();
                const Real weight = nodes.weight[k];
                squares += weight * dv * dv;
                inductor += weight * di * di;
                capacitor += weight * dc * dc;
                if (s.pulse) {
                    charge += weight * i;
                    pulseSquares += weight * i * i;
                }
                if (std::abs(v) > segV.value)
                    segV = {std::abs(v), n, x, nodes.at[k], nodes.piece};
                if (std::abs(i) > segI.value)
                    segI = {std::abs(i), n, x, nodes.at[k], nodes.piece};
            }
            x = step(x, s.height, minusIdentity(s.length));
            topV = std::max({topV, segV.value, std::abs(x.v)});
            topI = std::max({topI, segI.value, std::abs(x.i)});
            bestV.push_back(segV);
            bestI.push_back(segI);
            start += s.length;
        }
        f.rms = std::sqrt(2 * std::norm(v1) + squares / half);
        f.thdPercent = 100 * std::sqrt(squares / half / (2 * std::norm(v1)));
        f.inductorRms = std::sqrt(2 * std::norm(ind) + inductor / half);
        f.capacitorRms = std::sqrt(2 * std::norm(cap) + capacitor / half);
        f.pulseCharge = charge / half;
        f.pulseSquares = pulseSquares / half;
        f.peak = refined(bestV, segments, topV, false);
        f.currentPeak = refined(bestI, segments, topI, true);
        return f;
    }

private:
    // A segment's Gauss-Legendre nodes on equal pieces with |lambda| h <= 1/2, with
    // exp(A tau) - I and e^{j w tau} at each; kept per segment length.
    struct Nodes {
        Real piece = 0;
        std::vector<Real> at, weight;
        std::vector<ladder::Matrix> minus;
        std::vector<LComplex> turn;
    };

    const Nodes &nodesOf(Real length, Real quick, Real w)
    {
        auto it = m_nodes.find(length);
        if (it != m_nodes.end())
            return it->second;
        Nodes n;
        const long pieces = std::max(1L, long(std::ceil(double(length * quick * 2))));
        n.piece = length / Real(pieces);
        for (long p = 0; p < pieces; ++p)
            for (int k = 0; k < 4; ++k)
                for (const Real side : {-1.0L, 1.0L}) {
                    const Real at = n.piece * (Real(p) + 0.5L + side * kNodes[k] / 2);
                    n.at.push_back(at);
                    n.weight.push_back(kWeights[k] * n.piece / 2);
                    n.minus.push_back(minusIdentity(at));
                    n.turn.push_back(std::polar(1.0L, w * at));
                }
        return m_nodes.emplace(length, std::move(n)).first->second;
    }

    // The largest |v| (or |i|): every segment whose best node lies within a thousandth of
    // the largest (the nodes lie a tenth of a piece apart at most, where the free response
    // turns by half a radian, so a node misses a crest by less) searched by golden sections
    // around that node.
    Real refined(const std::vector<Best> &best, const std::vector<Segment> &segments, Real top, bool current) const
    {
        Real out = top;
        for (const Best &b : best) {
            if (b.value < top * (1 - 1e-3L))
                continue;
            const Segment &s = segments[b.segment];
            const ladder::State p = m_ladder.rest(s.height);
            const ladder::State d{b.start.i - p.i, b.start.v - p.v};
            const auto value = [&](Real t) {
                const ladder::State e = minusIdentity(t) * d;
                return std::abs(current ? b.start.i + e.i : b.start.v + e.v);
            };
            Real lo = std::max(Real(0), b.at - b.span), hi = std::min(s.length, b.at + b.span);
            const Real g = (std::sqrt(5.0L) - 1) / 2;
            Real a = hi - g * (hi - lo), c = lo + g * (hi - lo);
            Real fa = value(a), fc = value(c);
            for (int it = 0; it < 120 && hi - lo > 1e-16L * s.length; ++it) {
                if (fa > fc) {
                    hi = c;
                    c = a;
                    fc = fa;
                    a = hi - g * (hi - lo);
                    fa = value(a);
                } else {
                    lo = a;
                    a = c;
                    fa = fc;
                    c = lo + g * (hi - lo);
                    fc = value(c);
                }
            }
            out = std::max({out, fa, fc, value(lo), value(hi)});
        }
        return out;
    }

    // exp(A t) - I: the power series without the identity at t / 2^n in the energy
    // coordinates, doubled back by E(2 t) = E(t) (E(t) + 2 I).
    ladder::Matrix minusIdentity(Real t) const
    {
        const Real L = m_ladder.L, C = m_ladder.C, R = m_ladder.R, RL = m_ladder.RL;
        const Real w0 = 1 / std::sqrt(L * C);
        const ladder::Matrix G{-RL / L, -w0, w0, -1 / (R * C)};
        const Real norm = std::max(std::abs(G.a) + std::abs(G.b), std::abs(G.c) + std::abs(G.d)) * t;
        int halvings = 0;
        while (norm / std::ldexp(Real(1), halvings) > 0.5L)
            ++halvings;
        const Real h = std::ldexp(t, -halvings);
        const ladder::Matrix s{G.a * h, G.b * h, G.c * h, G.d * h};
        ladder::Matrix term = s, sum = s;
        for (int k = 2; k <= 30; ++k) {
            term = term * s;
            const Real inv = 1 / Real(k);
            term = {term.a * inv, term.b * inv, term.c * inv, term.d * inv};
            sum = {sum.a + term.a, sum.b + term.b, sum.c + term.c, sum.d + term.d};
        }
        for (int k = 0; k < halvings; ++k)
            sum = sum * ladder::Matrix{sum.a + 2, sum.b, sum.c, sum.d + 2};
        return {sum.a, sum.b * m_sC / m_sL, sum.c * m_sL / m_sC, sum.d};
    }

    // x + (exp(A t) - I)(x - x_p) for the input u.
    ladder::State step(const ladder::State &x, Real u, const ladder::Matrix &e) const
    {
        const ladder::State p = m_ladder.rest(u);
        const ladder::State d = e * ladder::State{x.i - p.i, x.v - p.v};
        return {x.i + d.i, x.v + d.v};
    }

    ladder::Ladder m_ladder;
    Real m_sL, m_sC;
    std::map<Real, Nodes> m_nodes;
};

} // namespace

Q_DECLARE_METATYPE(HoldCase)

class TestStageHold : public QObject {
    Q_OBJECT
private slots:
    void againstSteppedPeriods_data();
    void againstSteppedPeriods();
};

void TestStageHold::againstSteppedPeriods_data()
{
    QTest::addColumn<HoldCase>("c");
    const auto filter = [](double L, double C, double R) { return StageParams{12, 1, L, C, R, 0}; };
    const struct {
        const char *name;
        StageParams params;
    } filters[] = {
        {"2 mH 10 uF 10 ohm", filter(2e-3, 10e-6, 10)},
        {"light load 1e3 ohm", filter(2e-3, 10e-6, 1e3)},
        {"heavy load 0.1 ohm", filter(2e-3, 10e-6, 0.1)},
        {"slow 20 mH 100 uF", filter(20e-3, 100e-6, 10)},
    };
    for (const auto &f : filters)
        for (const int K : {1, 10, 100, 1000}) {
            // 16 kHz: a period within the filter's fastest time twice.
            QTest::addRow("%s, 16 kHz, N 21, K %d", f.name, K) << HoldCase{3596, 4095, 21, K, f.params};
            // 1953 Hz: a period many times the filter's time, a table short of full width.
            QTest::addRow("%s, 1953 Hz, N 11, K %d", f.name, K) << HoldCase{0, 3000, 11, K, f.params};
        }
    QTest::newRow("winding 1 ohm, turns 2.5, N 41, K 100")
        << HoldCase{3596, 4000, 41, 100, StageParams{24, 2.5, 5e-3, 47e-6, 22, 1}};
}

void TestStageHold::againstSteppedPeriods()
{
    QFETCH(HoldCase, c);
    const SampleTable table = *BuildSampleTable(TableInputs{.atrValue = int16_t(c.atr),
                                                            .dcrValue = int16_t(c.dcr),
                                                            .count = double(c.samples),
                                                            .periodLength = 2000,
                                                            .symmetric = true});
    const auto sim = SimulateStage(table, StageTiming{c.atr, kCounter, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY(sim.ok());
    QVERIFY(sim->resolved);
    Stepped stepped(c.params);
    const Figures want = stepped.of(Stepped::halfWave(c, table, false));
    const Figures stairs = stepped.of(Stepped::halfWave(c, table, true));
    const auto check = [&](const QString &what, double got, Real expected, Real floor = 0) {
        const Real gap = std::abs(Real(got) - expected);
        QVERIFY2(gap <= 1e-12L * std::abs(expected) + floor,
                 qPrintable(QStringLiteral("%1 %2 against %3, %4 relative")
                                .arg(what)
                                .arg(got, 0, 'g', 17)
                                .arg(double(expected), 0, 'g', 17)
                                .arg(double(gap / std::abs(expected)), 0, 'g', 3)));
    };
    check(QStringLiteral("fundamental"), sim->fundamental, want.fundamental);
    // An angle: to 1e-12 of half a turn.
    check(QStringLiteral("phase"), sim->phaseDegrees, want.phaseDegrees, 180e-12L);
    // Each harmonic's source coefficient is a sum of N - 1 terms of the source's size, in
    // doubles: to 1e-12 of itself, or where it is that small to 8 ulps of the fundamental's
    // terms times the filter's gain there.
    QCOMPARE(int(sim->harmonics.size()), 50);
    constexpr Real eps = std::numeric_limits<double>::epsilon();
    for (int h = 1; h < 50; h += 2)
        check(QStringLiteral("harmonic %1").arg(h), sim->harmonics[std::size_t(h - 1)],
              want.harmonics[std::size_t(h / 2)], 8 * eps * want.fundamental * want.gains[std::size_t(h / 2)]);
    for (int h = 2; h <= 50; h += 2)
        QCOMPARE(sim->harmonics[std::size_t(h - 1)], 0.0);
    check(QStringLiteral("THD 2-50"), sim->thd50Percent, want.thd50Percent);
    check(QStringLiteral("RMS"), sim->rms, want.rms);
    // The ripple is v less v_1, each carried in doubles: its RMS holds a few ulps of the
    // output's size, so a THD far below 1 % is known to 4 eps of the fundamental (4e-14 %),
    // not to 1e-12 of itself (the slow filter's staircase: 3.4e-3 %).
    const Real thdFloor = 4 * eps * 100;
    check(QStringLiteral("THD"), sim->thdPercent, want.thdPercent, thdFloor);
    check(QStringLiteral("peak"), sim->peak, want.peak);
    check(QStringLiteral("inductor current RMS"), sim->inductorCurrentRms, want.inductorRms);
    check(QStringLiteral("inductor current peak"), sim->inductorCurrentPeak, want.currentPeak);
    check(QStringLiteral("capacitor current RMS"), sim->capacitorCurrentRms, want.capacitorRms);
    const Real R = c.params.load;
    check(QStringLiteral("load current RMS"), sim->loadCurrentRms, want.rms / R);
    check(QStringLiteral("load power"), sim->loadPower, want.rms * want.rms / R);
    const Real n = c.params.turns;
    check(QStringLiteral("source current mean"), sim->sourceCurrentMean, n * want.pulseCharge);
    check(QStringLiteral("source current RMS"), sim->sourceCurrentRms, n * std::sqrt(want.pulseSquares));
    check(QStringLiteral("staircase THD"), sim->staircaseThdPercent, stairs.thdPercent, thdFloor);
}

QTEST_APPLESS_MAIN(TestStageHold)
#include "tst_stagehold.moc"
