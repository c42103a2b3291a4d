// The filter's exact segment solution against the filter written out again in long double
// (tests/core/ladderreference.h): the matrix exponential against its power series, the
// integrals of v and v^2 over a segment against Gauss-Legendre quadrature of that series,
// the state a constant input holds against the circuit's equations at rest, and the
// transfer function against the ladder's impedances. Over a table of soft filters (corner
// far below the times asked) and stiff ones (modes a million times apart, or ringing
// thousands of times within a segment), on both sides of the point where the exponential
// switches from its series in the modes' spread to its closed form.

#include "core/stagefilter.h"
#include "tests/core/ladderreference.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vantrel;
using ladder::Real;

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

struct FilterCase {
    StageParams params;
    std::vector<double> times; // segment lengths, s
};

// The mode spread delta = ((a - d) / 2)^2 + b c of A = [[a b] [c d]]: the exponential is
// taken from its series where |delta| t^2 < 1e-3.
double spreadOf(const StageParams &p)
{
    const double a = -p.winding / p.inductance;
    const double d = -1 / (p.load * p.capacitance);
    return (a - d) * (a - d) / 4 - 1 / (p.inductance * p.capacitance);
}

} // namespace

Q_DECLARE_METATYPE(FilterCase)

class TestStageFilter : public QObject {
    Q_OBJECT
private slots:
    void segment_data();
    void exponentialAgainstPowerSeries();
    void exponentialAgainstPowerSeries_data() { segment_data(); }
    void integralsAgainstQuadrature();
    void integralsAgainstQuadrature_data() { segment_data(); }
    void restAndTransfer();
    void restAndTransfer_data() { segment_data(); }
};

void TestStageFilter::segment_data()
{
    QTest::addColumn<FilterCase>("c");
    const auto row = [](const char *name, StageParams p, std::vector<double> times) {
        // Both sides of the series' edge, |delta| t^2 = 1e-3.
        const double edge = std::sqrt(1e-3 / std::abs(spreadOf(p)));
        times.push_back(edge * (1 - 1e-9));
        times.push_back(edge * (1 + 1e-9));
        QTest::newRow(name) << FilterCase{p, times};
    };
    const std::vector<double> pwm{1e-7, 1.37e-5, 6.25e-5, 1.25e-4};
    // Soft: the corner well below the PWM frequency, rings or settles over milliseconds.
    row("inverter LC 2 mH 10 uF 10 ohm (Q 1.4)", {12, 1, 2e-3, 10e-6, 10, 0}, {1e-7, 6.25e-5, 1e-3, 1e-2});
    row("start-up 20 mH 100 uF 10 ohm (Butterworth)", {12, 1, 0.02, 1e-4, 10, 0}, {6.25e-5, 1e-2, 0.1});
    row("critically damped, Q 0.5", {12, 1, 0.02, 1e-4, 7.0710678118654755, 0}, {6.25e-5, 1e-2, 0.1});
    row("winding and load 0.5 ohm, overdamped", {24, 2.5, 5e-3, 47e-6, 0.5, 0.5}, {6.25e-5, 1e-3, 1e-2});
    row("nearly lossless: 1e9 ohm load", {12, 1, 2e-3, 10e-6, 1e9, 0}, {1e-7, 6.25e-5, 1e-3, 2e-2});
    row("100 H 1 mF, winding 3 ohm", {12, 1, 100, 1e-3, 10, 3}, {6.25e-5, 1e-2, 1.0});
    // Stiff: modes far apart, or far faster than the segment.
    row("1 mohm load: modes 1e8 and 0.5 per second", {12, 1, 2e-3, 10e-6, 1e-3, 0}, pwm);
    row("1 H 1 uF 1 ohm: modes 1e6 and 1 per second", {12, 1, 1, 1e-6, 1, 0}, pwm);
    row("winding 1 kohm, 1 mH 1 uF 1 kohm", {12, 1, 1e-3, 1e-6, 1e3, 1e3}, pwm);
    row("Q 3e4: 1 mH 1 uF 1 Mohm", {12, 1, 1e-3, 1e-6, 1e6, 0}, pwm);
    row("100 uH 100 nF 1 kohm: rings 300 times a period", {12, 1, 1e-4, 1e-7, 1e3, 0.01}, {1e-7, 1.37e-5, 6.25e-5});
}

void TestStageFilter::exponentialAgainstPowerSeries()
{
    QFETCH(FilterCase, c);
    const stage::Filter filter(c.params);
    const ladder::Ladder ref(c.params);
    for (const double t : c.times) {
        const stage::Mat m = filter.phi(t);
        // In the energy coordinates every entry is at most 1; the closed form's rounding
        // grows with the phase it turns through, the fastest rate times t.
        const Real sL = std::sqrt(Real(c.params.inductance));
        const Real sC = std::sqrt(Real(c.params.capacitance));
        const ladder::Matrix z = ref.energyExponential(t);
        const Real got[4] = {m.a, m.b * sL / sC, m.c * sC / sL, m.d};
        const Real want[4] = {z.a, z.b, z.c, z.d};
        const double tol = 32 * kEps * (1 + double(ref.fastest()) * t);
        for (int k = 0; k < 4; ++k)
            QVERIFY2(std::abs(got[k] - want[k]) <= tol,
                     qPrintable(QStringLiteral("t %1, entry %2: %3 against %4 (gap %5, tolerance %6)")
                                    .arg(t)
                                    .arg(k)
                                    .arg(double(got[k]), 0, 'g', 17)
                                    .arg(double(want[k]), 0, 'g', 17)
                                    .arg(double(std::abs(got[k] - want[k])))
                                    .arg(tol)));
    }
    // exp(A 0) = I.
    const stage::Mat zero = filter.phi(0);
    QCOMPARE(zero.a, 1.0);
    QCOMPARE(zero.b, 0.0);
    QCOMPARE(zero.c, 0.0);
    QCOMPARE(zero.d, 1.0);
}

void TestStageFilter::integralsAgainstQuadrature()
{
    QFETCH(FilterCase, c);
    const stage::Filter filter(c.params);
    const ladder::Ladder ref(c.params);
    // A free response from a state of 1 A and 3 V (scaled to equal energy in L and C), with
    // and without a constant part vp added to v.
    const double i0 = 1 / std::sqrt(c.params.inductance);
    const double v0 = -0.6 / std::sqrt(c.params.capacitance);
    for (const double t : c.times) {
        const long pieces = std::max(16L, long(std::ceil(double(ref.fastest()) * t * 2)));
        if (pieces > 40000)
            continue; // a quadrature that long says nothing the short ones do not
        const ladder::State d{i0, v0};
        const auto v = [&](Real s) { return (ref.exponential(s) * d).v; };
        const Real integralV = ladder::gaussLegendre(v, t, pieces);
        const Real freeSquares = ladder::gaussLegendre([&](Real s) { return v(s) * v(s); }, t, pieces);
        const stage::Vec dd{i0, v0};
        // The segment's end from the reference, so that only the integrals are under test.
        const ladder::State end = ref.exponential(t) * d;
        const stage::Vec y{double(end.i), double(end.v)};
        // The integral of v over the segment is the v of A^-1 (x(t) - x(0)): exact but for
        // the rounding of x(t) - x(0) at the level of x(0), times A^-1's row, which in the
        // circuit's terms is (-1/C, -R_L/L) over det A = (R + R_L) / (R L C).
        const double gotV = filter.inverseV(y - dd);
        const Real sizeV = ladder::gaussLegendre([&](Real s) { return std::abs(v(s)); }, t, pieces);
        const Real det = (ref.R + ref.RL) / (ref.R * ref.L * ref.C);
        const Real conditioning =
            (std::abs(Real(i0)) / ref.C + ref.RL / ref.L * std::abs(Real(v0))) / det * (1 + double(ref.fastest()) * t);
        QVERIFY2(std::abs(gotV - integralV) <= 1e-13 * sizeV + 16 * kEps * conditioning,
                 qPrintable(QStringLiteral("t %1: integral of v %2 against %3")
                                .arg(t)
                                .arg(gotV, 0, 'g', 17)
                                .arg(double(integralV), 0, 'g', 17)));
        for (const double vp : {0.0, 0.7 * std::abs(v0), -25 * std::abs(v0)}) {
            const Real want = Real(vp) * vp * t + 2 * Real(vp) * integralV + freeSquares;
            double size = 0;
            const double got = filter.squareIntegral(t, vp, dd, y, size);
            // Exact but for the rounding of the terms that cancel, a few ulps of their size and
            // of the cross term's conditioning (above); where nothing cancels (the size near
            // the value), within 1e-12 of it.
            const Real gap = std::abs(got - want);
            const Real scale = Real(vp) * vp * t + 2 * std::abs(Real(vp)) * sizeV + freeSquares;
            QVERIFY2(gap <= 64 * kEps * (size + 2 * std::abs(vp) * conditioning),
                     qPrintable(QStringLiteral("t %1, vp %2: %3 against %4, size %5")
                                    .arg(t)
                                    .arg(vp)
                                    .arg(got, 0, 'g', 17)
                                    .arg(double(want), 0, 'g', 17)
                                    .arg(size)));
            QVERIFY2(gap <= 1e-12 * scale || size + 2 * std::abs(vp) * conditioning > 10 * scale,
                     qPrintable(QStringLiteral("t %1, vp %2: %3 against %4")
                                    .arg(t)
                                    .arg(vp)
                                    .arg(got, 0, 'g', 17)
                                    .arg(double(want), 0, 'g', 17)));
        }
    }
}

void TestStageFilter::restAndTransfer()
{
    QFETCH(FilterCase, c);
    const stage::Filter filter(c.params);
    const ladder::Ladder ref(c.params);
    // At rest under a constant input nothing changes: u = R_L i + v and i = v / R.
    const stage::Vec rest = filter.particular(12);
    const ladder::State want = ref.rest(12);
    QVERIFY(std::abs(rest.i - want.i) <= 4 * kEps * std::abs(want.i));
    QVERIFY(std::abs(rest.v - want.v) <= 4 * kEps * std::abs(want.v));
    QVERIFY(std::abs(filter.slope(rest)) <= 4 * kEps * std::abs(rest.i));
    // The transfer function from below the corner to far above it.
    const double corner = 1 / std::sqrt(c.params.inductance * c.params.capacitance);
    for (const double w : {1e-3 * corner, 0.3 * corner, corner, 7 * corner, 1e4 * corner}) {
        const auto got = filter.transfer(w);
        const auto expected = ref.transfer(w);
        // Rounding of the denominator's terms, -w^2 L C + 1 + j w (L / R + R_L C) + R_L / R,
        // against what is left of them: large only at the corner of a filter of high Q.
        const std::complex<Real> j(0, 1);
        const Real wl = w;
        const Real terms = wl * wl * ref.L * ref.C + 1 + wl * (ref.L / ref.R + ref.RL * ref.C) + ref.RL / ref.R;
        const Real left =
            std::abs(-wl * wl * ref.L * ref.C + 1 + j * wl * (ref.L / ref.R + ref.RL * ref.C) + ref.RL / ref.R);
        QVERIFY2(std::abs(std::complex<Real>(got.real(), got.imag()) - expected)
                     <= 16 * kEps * terms / left * std::abs(expected),
                 qPrintable(QStringLiteral("w %1: |H| %2 against %3")
                                .arg(w)
                                .arg(std::abs(got), 0, 'g', 17)
                                .arg(double(std::abs(expected)), 0, 'g', 17)));
    }
}

QTEST_APPLESS_MAIN(TestStageFilter)
#include "tst_stagefilter.moc"
