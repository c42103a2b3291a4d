// The stage's RMS, fundamental, THD and staircase THD to 1e-9 relative, across the corners
// of its inputs (loads 1e-3 to 1e9 ohm, windings to 1e9 ohm, Q 0.01 to 1000, N 3 to 32767,
// K 1 to 1000), against a long double computation written here from the circuit: the
// periodic state from the segments' exponentials (tests/core/ladderreference.h), the
// fundamental from the pulses' Fourier integral times the ladder's transfer function, and
// the ripple's energy as the integral of (v - v_1)^2 over the half wave by Gauss-Legendre,
// v and v_1 evaluated in long double at each node; the inductor's and the capacitor's RMS
// currents the same way. Pieces are short against the filter and
// the sine; where a fast real mode has decayed below e^-40 they grow geometrically (the
// integrand is smooth on the slow scale there). Besides: a seeded run over random accepted
// inputs that the figures obey their definitions.

#include "core/sampletable.h"
#include "core/stage.h"
#include "core/timer.h"
#include "tests/core/ladderreference.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <map>
#include <random>

using namespace vantrel;
using ladder::Real;

namespace {

using LComplex = std::complex<Real>;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

struct ExactCase {
    int atr;
    int dcr;
    int samples;
    int hold;
    double counterHz;
    StageParams params;
};

struct Segment {
    Real length;
    Real height;
};

SampleTable tableOf(const ExactCase &c)
{
    return *BuildSampleTable(TableInputs{.atrValue = int16_t(c.atr),
                                         .dcrValue = int16_t(c.dcr),
                                         .count = double(c.samples),
                                         .periodLength = 2000,
                                         .symmetric = true});
}

// The first half wave as segments of constant input: the pulses, or the staircase (each
// period's average over the whole period).
std::vector<Segment> halfWave(const ExactCase &c, const SampleTable &table, bool staircase)
{
    const int P = 4096 - c.atr;
    const Real T = Real(P) / Real(c.counterHz);
    const Real height = Real(c.params.busVolts) * Real(c.params.turns);
    std::vector<Segment> out;
    for (std::size_t j = 0; j + 1 < table.size(); ++j) {
        const int ticks = std::clamp(int(table[j]) - c.atr, 0, P);
        for (int m = 0; m < c.hold; ++m) {
            if (staircase) {
                out.push_back({T, height * Real(ticks) / Real(P)});
                continue;
            }
            if (ticks > 0)
                out.push_back({Real(ticks) / Real(c.counterHz), height});
            if (ticks < P)
                out.push_back({Real(P - ticks) / Real(c.counterHz), 0});
        }
    }
    return out;
}

struct Figures {
    Real fundamental = 0; // peak volts
    Real rms = 0;
    Real thdPercent = 0;
    Real inductorRms = 0;    // A
    Real capacitorRms = 0;   // A, i - v / R
    Real largestCurrent = 0; // the largest |i| at the nodes and the segments' ends
    Real pulseCharge = 0;    // the integrals of i and i^2 over the half wave's pulses
    Real pulseSquares = 0;
};

// exp(G t) - I in the energy coordinates, G the ladder's matrix there: its power series
// without the identity at t / 2^n (|G t| / 2^n <= 1/2), doubled back by
// E(2 t) = E(t) (E(t) + 2 I), so that no entry is the small difference of near-equal ones.
ladder::Matrix minusIdentity(const StageParams &p, Real t)
{
    const Real L = p.inductance, C = p.capacitance, R = p.load, RL = p.winding;
    const Real w0 = 1 / std::sqrt(L * C);
    const ladder::Matrix G{-RL / L, -w0, w0, -1 / (R * C)};
    const Real norm = std::max(std::abs(G.a) + std::abs(G.b), std::abs(G.c) + std::abs(G.d)) * t;
    int halvings = 0;
    while (norm / std::ldexp(Real(1), halvings) > 0.5L)
        ++halvings;
    const Real h = std::ldexp(t, -halvings);
    const ladder::Matrix step{G.a * h, G.b * h, G.c * h, G.d * h};
    ladder::Matrix term = step;
    ladder::Matrix sum = step;
    for (int k = 2; k <= 40; ++k) {
        term = term * step;
        const Real inv = 1 / Real(k);
        term = {term.a * inv, term.b * inv, term.c * inv, term.d * inv};
        sum = {sum.a + term.a, sum.b + term.b, sum.c + term.c, sum.d + term.d};
    }
    for (int k = 0; k < halvings; ++k)
        sum = sum * ladder::Matrix{sum.a + 2, sum.b, sum.c, sum.d + 2};
    // Back to (i, v): S^-1 E S with S = diag(sqrt L, sqrt C).
    const Real sL = std::sqrt(L), sC = std::sqrt(C);
    return {sum.a, sum.b * sC / sL, sum.c * sL / sC, sum.d};
}

class Exact {
public:
    explicit Exact(const StageParams &p) : m_params(p), m_ladder(p) { }

    Figures of(const std::vector<Segment> &segments)
    {
        Real half = 0;
        for (const Segment &s : segments)
            half += s.length;
        const Real w = kPi / half;
        // The periodic state: x(T_s / 2) = -x(0).
        ladder::State x;
        ladder::Matrix phi;
        for (const Segment &s : segments) {
            const ladder::Matrix &e = minus(s.length);
            x = advance(x, s.height, e);
            phi = ladder::Matrix{1 + e.a, e.b, e.c, 1 + e.d} * phi;
        }
        const ladder::Matrix sum{1 + phi.a, phi.b, phi.c, 1 + phi.d};
        const Real sumDet = sum.a * sum.d - sum.b * sum.c;
        const ladder::State x0{-(sum.d * x.i - sum.b * x.v) / sumDet, -(-sum.c * x.i + sum.a * x.v) / sumDet};
        // c_1 of the whole sine period (the second half wave adds the same for odd orders).
        LComplex c1(0, 0);
        Real start = 0;
        for (const Segment &s : segments) {
            c1 += s.height * (std::polar(1.0L, -w * start) - std::polar(1.0L, -w * (start + s.length)));
            start += s.length;
        }
        c1 = 2.0L * c1 / LComplex(0, w) / (2 * half);
        const LComplex v1 = m_ladder.transfer(w) * c1; // v_1 = 2 Re(v1 e^{j w t})
        // The currents' fundamentals from the circuit: i_C = C dv/dt, i_L = i_C + v / R.
        const LComplex c1cap = v1 * LComplex(0, w * m_ladder.C);
        const LComplex i1 = c1cap + v1 / m_ladder.R;
        // The ripple's energy over the half wave.
        const Real fastest = m_ladder.fastest();
        const Real det = m_ladder.RL / m_ladder.L / (m_ladder.R * m_ladder.C) + 1 / (m_ladder.L * m_ladder.C);
        const Real trace = m_ladder.RL / m_ladder.L + 1 / (m_ladder.R * m_ladder.C);
        const bool real = trace * trace / 4 >= det;
        // The free response has decayed below e^-40 after 40 / rate: its fast part first.
        const Real fastGone = 40 / (real ? fastest : trace / 2);
        const Real allGone = 40 / (real ? det / fastest : trace / 2);
        const Real slowRate = real ? det / fastest : fastest;
        Real squares = 0;
        Real currentSquares = 0;
        Real largestCurrent = std::abs(x0.i);
        Real pulseCharge = 0;
        Real pulseSquares = 0;
        Real capacitorSquares = 0;
        x = x0;
        start = 0;
        for (const Segment &s : segments) {
            const ladder::State p = m_ladder.rest(s.height);
            const ladder::State d{x.i - p.i, x.v - p.v};
            const Real quick = std::max(fastest, w);
            const Real n = std::ceil(s.length * quick * 2);
            // Equal pieces where they are few, so that their exponentials repeat.
            const bool uniform = n <= 4096 || s.length <= fastGone;
            Real tau = 0;
            while (tau < s.length) {
                Real h = s.length / n;
                if (!uniform) {
                    if (tau < fastGone)
                        h = 0.5L / quick;
                    else
                        h = std::min(std::max(0.5L / quick, tau), 0.5L / std::max(tau < allGone ? slowRate : 0, w));
                }
                if (tau + h > s.length * (1 - 1e-15L))
                    h = s.length - tau;
                for (int k = 0; k < 4; ++k)
                    for (const Real side : {-1.0L, 1.0L}) {
                        const Real at = h * (0.5L + side * kNodes[k] / 2);
                        const ladder::State e = minus(tau + at) * d;
                        const Real v = x.v + e.v;
                        const Real i = x.i + e.i;
                        const LComplex turn = std::polar(1.0L, w * (start + tau + at));
                        const Real dv = v - 2 * (v1 * turn).real();
                        const Real di = i - 2 * (i1 * turn).real();
                        const Real dc = i - v / m_ladder.R - 2 * (c1cap * turn).real();
                        squares += kWeights[k] * h / 2 * dv * dv;
                        currentSquares += kWeights[k] * h / 2 * di * di;
                        largestCurrent = std::max(largestCurrent, std::abs(i));
                        if (s.height != 0) {
                            pulseCharge += kWeights[k] * h / 2 * i;
                            pulseSquares += kWeights[k] * h / 2 * i * i;
                        }
                        capacitorSquares += kWeights[k] * h / 2 * dc * dc;
                    }
                tau += h;
            }
            x = advance(x, s.height, minus(s.length));
            largestCurrent = std::max(largestCurrent, std::abs(x.i));
            start += s.length;
        }
        Figures f;
        f.fundamental = 2 * std::abs(v1);
        const Real v1ms = 2 * std::norm(v1);
        f.rms = std::sqrt(v1ms + squares / half);
        f.thdPercent = 100 * std::sqrt(squares / half / v1ms);
        f.inductorRms = std::sqrt(2 * std::norm(i1) + currentSquares / half);
        f.capacitorRms = std::sqrt(2 * std::norm(c1cap) + capacitorSquares / half);
        f.largestCurrent = largestCurrent;
        f.pulseCharge = pulseCharge / half;
        f.pulseSquares = pulseSquares / half;
        return f;
    }

private:
    static constexpr Real kNodes[4] = {0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
                                       0.796666477413626739591553936475830L, 0.960289856497536231683560868569473L};
    static constexpr Real kWeights[4] = {0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
                                         0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};

    // x + (exp(A t) - I)(x - x_p) for the input u.
    ladder::State advance(const ladder::State &x, Real u, const ladder::Matrix &e) const
    {
        const ladder::State p = m_ladder.rest(u);
        const ladder::State d = e * ladder::State{x.i - p.i, x.v - p.v};
        return {x.i + d.i, x.v + d.v};
    }

    const ladder::Matrix &minus(Real t)
    {
        auto at = m_cache.find(t);
        if (at == m_cache.end()) {
            if (m_cache.size() > 200000)
                m_cache.clear();
            at = m_cache.emplace(t, minusIdentity(m_params, t)).first;
        }
        return at->second;
    }

    StageParams m_params;
    ladder::Ladder m_ladder;
    std::map<Real, ladder::Matrix> m_cache;
};

double relative(double got, Real want)
{
    return double(std::abs(Real(got) - want) / std::abs(want));
}

} // namespace

Q_DECLARE_METATYPE(ExactCase)

class TestStageExact : public QObject {
    Q_OBJECT
private slots:
    void againstLongDouble_data();
    void againstLongDouble();
    void figuresObeyTheirDefinitions();
};

void TestStageExact::againstLongDouble_data()
{
    QTest::addColumn<ExactCase>("c");
    // false: the output lies so far below the source (1e-11, 4e-9) that the rounding bound
    // passes a part in 1e6 of the ripple's energy; the result must say so, and its voltages
    // still be within 1e-7.
    QTest::addColumn<bool>("resolvable");
    // false: the capacitor's current is below the inductor's rounding (i_C = i_L - v / R).
    QTest::addColumn<bool>("capacitorResolvable");
    const auto filter = [](double L, double C, double R, double RL = 0) { return StageParams{12, 1, L, C, R, RL}; };
    QTest::newRow("16 kHz, 50 Hz into 2 mH 10 uF 10 ohm")
        << ExactCase{3596, 4095, 161, 1, 8e6, filter(2e-3, 10e-6, 10)} << true << true;
    QTest::newRow("0.01 ohm: a fast mode beside a slow one")
        << ExactCase{3846, 4095, 321, 1, 8e6, filter(2e-3, 10e-6, 0.01)} << true << true;
    QTest::newRow("load 1e-3 ohm") << ExactCase{3596, 4095, 161, 1, 8e6, filter(2e-3, 10e-6, 1e-3)} << true << true;
    QTest::newRow("load 1e9 ohm: Q 7e7") << ExactCase{3596, 4095, 161, 1, 8e6, filter(2e-3, 10e-6, 1e9)} << true
                                         << true;
    QTest::newRow("winding 1e9 ohm") << ExactCase{3596, 4095, 161, 1, 8e6, filter(2e-3, 10e-6, 10, 1e9)} << true
                                     << true;
    QTest::newRow("winding 1 ohm, turns 2.5")
        << ExactCase{3596, 4000, 81, 2, 8e6, StageParams{24, 2.5, 5e-3, 47e-6, 22, 1}} << true << true;
    QTest::newRow("Q 0.01: 1 H 1 uF 10 ohm") << ExactCase{3596, 4095, 161, 1, 8e6, filter(1, 1e-6, 10)} << true << true;
    QTest::newRow("Q 1000: 2 mH 10 uF 14142 ohm")
        << ExactCase{3596, 4095, 161, 1, 8e6, filter(2e-3, 10e-6, 14142)} << true << true;
    QTest::newRow("N 3: a 667 kHz sine far above the corner")
        << ExactCase{4093, 4095, 3, 1, 8e6, filter(2e-3, 10e-6, 10)} << true << true;
    QTest::newRow("N 32767 at 16 kHz") << ExactCase{3596, 4095, 32767, 1, 8e6, filter(2e-3, 10e-6, 10)} << true << true;
    QTest::newRow("K 10, N 161") << ExactCase{3596, 4095, 161, 10, 8e6, filter(2e-3, 10e-6, 10)} << true << true;
    QTest::newRow("K 1000, N 21") << ExactCase{3596, 4095, 21, 1000, 8e6, filter(2e-3, 10e-6, 10)} << true << true;
    QTest::newRow("1000 H 1000 F: 1e-11 of the source")
        << ExactCase{0, 4095, 21, 1, 8e6, filter(1000, 1000, 10)} << false << true;
    QTest::newRow("0.5 H 0.1 F, N 101") << ExactCase{0, 4095, 101, 1, 8e6, filter(0.5, 0.1, 10)} << true << true;
    QTest::newRow("1.49 H 1.27e-14 F 0.00205 ohm, ATRHL 4090")
        << ExactCase{4090, 4095, 21, 1, 8e6, filter(1.49, 1.27e-14, 0.00205)} << false << false;
    QTest::newRow("1 pH 1 fF 10 ohm") << ExactCase{3596, 4095, 21, 1, 8e6, filter(1e-12, 1e-15, 10)} << true << false;
    // Periods of 2 to 5 times the filter's fastest time.
    QTest::newRow("7.3 kHz: ATRHL 3000, N 73")
        << ExactCase{3000, 4095, 73, 1, 8e6, filter(2e-3, 10e-6, 10)} << true << true;
    QTest::newRow("3.9 kHz: ATRHL 2048, N 41, Q 7")
        << ExactCase{2048, 4095, 41, 1, 8e6, filter(2e-3, 10e-6, 100)} << true << true;
    QTest::newRow("2 mH 1 fF 10 ohm: the slow mode 2.6 times a period")
        << ExactCase{0, 4095, 21, 1, 8e6, filter(2e-3, 1e-15, 10)} << true << false;
    QTest::newRow("1 Hz counter") << ExactCase{0, 4095, 21, 1, 1, filter(2e-3, 10e-6, 10)} << true << true;
}

void TestStageExact::againstLongDouble()
{
    QFETCH(ExactCase, c);
    QFETCH(bool, resolvable);
    QFETCH(bool, capacitorResolvable);
    const SampleTable table = tableOf(c);
    const auto sim = SimulateStage(table, StageTiming{c.atr, c.counterHz, c.hold}, c.params,
                                   StageWants{.harmonics = true, .waveform = false, .spectrum = {0, 0}});
    QVERIFY(sim.ok());
    Exact exact(c.params);
    const Figures pulses = exact.of(halfWave(c, table, false));
    const Figures stairs = exact.of(halfWave(c, table, true));
    const double tolerance = resolvable ? 1e-9 : 1e-7;
    const auto check = [&](const char *what, double got, Real want) {
        QVERIFY2(relative(got, want) <= tolerance,
                 qPrintable(QStringLiteral("%1 %2 against %3")
                                .arg(QLatin1String(what))
                                .arg(got, 0, 'g', 15)
                                .arg(double(want), 0, 'g', 15)));
    };
    check("fundamental", sim->fundamental, pulses.fundamental);
    check("RMS", sim->rms, pulses.rms);
    check("THD", sim->thdPercent, pulses.thdPercent);
    check("staircase THD", sim->staircaseThdPercent, stairs.thdPercent);
    check("inductor current RMS", sim->inductorCurrentRms, pulses.inductorRms);
    // i - v / R from the state: where the capacitor carries 5e-6 of the inductor's current
    // or less, that is what the result's flag covers.
    if (capacitorResolvable)
        check("capacitor current RMS", sim->capacitorCurrentRms, pulses.capacitorRms);
    QCOMPARE(sim->capacitorResolved, capacitorResolvable);
    check("load current RMS", sim->loadCurrentRms, pulses.rms / Real(c.params.load));
    check("load power", sim->loadPower, pulses.rms * pulses.rms / Real(c.params.load));
    // On the bus side: n i_L while a pulse is on.
    const Real n = c.params.turns;
    // The reference's own integral of i over the pulses cancels where the current is all but
    // reactive (the 1000 H row's mean is 1e-12 of its RMS).
    if (resolvable)
        check("source current mean", sim->sourceCurrentMean, n * pulses.pulseCharge);
    check("source current RMS", sim->sourceCurrentRms, n * std::sqrt(pulses.pulseSquares));
    // The current's peak: no sample above it, and the samples (eight a piece, the pieces short
    // against the filter) come within their spacing's error of it.
    QVERIFY2(Real(sim->inductorCurrentPeak) >= pulses.largestCurrent * (1 - 1e-12L)
                 && Real(sim->inductorCurrentPeak) <= pulses.largestCurrent * (1 + 1e-3L),
             qPrintable(QStringLiteral("current peak %1 against the samples' %2")
                            .arg(sim->inductorCurrentPeak, 0, 'g', 15)
                            .arg(double(pulses.largestCurrent), 0, 'g', 15)));
    QCOMPARE(sim->resolved, resolvable);
}

void TestStageExact::figuresObeyTheirDefinitions()
{
    // Random accepted inputs, log-uniform over each parameter's range.
    std::mt19937_64 random(20270104);
    const auto logUniform = [&](double lo, double hi) {
        return std::exp(std::uniform_real_distribution<double>(std::log(lo), std::log(hi))(random));
    };
    int unresolved = 0;
    for (int run = 0; run < 3000; ++run) {
        const int atr = std::uniform_int_distribution<int>(0, 4093)(random);
        const int dcr = std::uniform_int_distribution<int>(atr + 1, 4095)(random);
        int samples = 2 * std::uniform_int_distribution<int>(1, 40)(random) + 1;
        const int hold = std::uniform_int_distribution<int>(1, 4)(random);
        const StageParams p{logUniform(1e-3, 1e3),  1,
                            logUniform(1e-12, 1e3), logUniform(1e-15, 1e3),
                            logUniform(1e-6, 1e9),  random() % 4 == 0 ? 0.0 : logUniform(1e-6, 1e9)};
        const double counter = logUniform(1, 1e9);
        const auto table = BuildSampleTable(TableInputs{.atrValue = int16_t(atr),
                                                        .dcrValue = int16_t(dcr),
                                                        .count = double(samples),
                                                        .periodLength = 2000,
                                                        .symmetric = true});
        QVERIFY(table.ok());
        const auto sim = SimulateStage(*table, StageTiming{atr, counter, hold}, p,
                                       StageWants{.harmonics = true, .waveform = true, .spectrum = {0, 0}});
        const QString what = QStringLiteral("run %1: ATRHL %2 DCRHL %3 N %4 K %5 counter %6 L %7 C %8 R %9 R_L %10")
                                 .arg(run)
                                 .arg(atr)
                                 .arg(dcr)
                                 .arg(samples)
                                 .arg(hold)
                                 .arg(counter)
                                 .arg(p.inductance)
                                 .arg(p.capacitance)
                                 .arg(p.load)
                                 .arg(p.winding);
        QVERIFY2(sim.ok(), qPrintable(what));
        const StageResult &r = *sim;
        for (const double v : {r.rms, r.fundamental, r.thdPercent, r.thd50Percent, r.peak, r.staircaseThdPercent,
                               r.inductorCurrentRms, r.capacitorCurrentRms, r.loadCurrentRms, r.loadPower})
            QVERIFY2(std::isfinite(v) && v >= 0, qPrintable(what));
        QVERIFY2(r.fundamental > 0, qPrintable(what));
        // RMS holds every harmonic listed; THD holds THD 2-50.
        double listed = 0;
        for (const double a : r.harmonics)
            listed += a * a / 2;
        QVERIFY2(r.rms >= std::sqrt(listed) * (1 - 1e-15), qPrintable(what));
        QVERIFY2(r.rms >= r.fundamentalRms, qPrintable(what));
        QVERIFY2(r.thdPercent >= r.thd50Percent, qPrintable(what));
        bool anyHarmonic = false;
        for (std::size_t h = 1; h < r.harmonics.size(); ++h)
            anyHarmonic = anyHarmonic || r.harmonics[h] > 0;
        QVERIFY2(r.thdPercent > 0 || !anyHarmonic, qPrintable(what));
        // The peak is the largest |v|: at v_1's crest |v| is at least the fundamental's peak
        // less the ripple there, and no other instant lies above it either.
        const double Ts = 1 / r.sineFrequency;
        const double crest = std::fmod((90 - r.phaseDegrees) / 360.0 + 1.0, 1.0) * Ts;
        for (int k = 0; k < 64; ++k) {
            const double t = k == 0 ? crest : crest + Ts * k / 64;
            const double v = std::abs(OutputAt(r, p, t));
            QVERIFY2(r.peak >= v * (1 - 1e-9),
                     qPrintable(what + QStringLiteral(": peak %1, |v| %2 at %3 s").arg(r.peak).arg(v).arg(t)));
        }
        unresolved += r.resolved ? 0 : 1;
    }
    qInfo("%d of 3000 runs below double precision's resolution", unresolved);
}

QTEST_APPLESS_MAIN(TestStageExact)
#include "tst_stageexact.moc"
