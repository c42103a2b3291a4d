// The periodic solver against the filter run from rest until it settles, written out again
// here in long double (tests/core/ladderreference.h): pulse by pulse, the exact segment
// solution of the power series, both half waves (the second one negated), sine period after
// sine period until a whole sine period no longer moves the state. From that settled orbit:
// the state at the sine period's start, every PWM period's start state, the integral of v^2
// over the half wave (Gauss-Legendre on pieces short against the filter's fastest rate) and
// the largest |v| (dense sampling of every segment, then the best sample refined). The
// solver's quadrature of v^2, its fallback where the closed form cancels, is checked the same
// way on every row; one row is a filter so far below the sine that the fallback is taken.

#include "core/periodicsolver.h"
#include "tests/core/ladderreference.h"

#include <QTest>

#include <cmath>
#include <map>
#include <numbers>

using namespace vantrel;
using ladder::Real;

namespace {

struct SolverCase {
    StageParams params;
    int periodTicks; // P
    double counterHz;
    int hold;
    std::vector<int> ticks; // per entry of the first half wave
    double tolerance;       // relative
};

// A half sine of `entries` pulses from 0 to P wide, rounded to ticks.
std::vector<int> halfSine(int entries, int P)
{
    std::vector<int> t;
    for (int j = 0; j < entries; ++j)
        t.push_back(int(std::lround(P * std::sin(std::numbers::pi * j / entries))));
    return t;
}

// The reference orbit: the filter stepped pulse by pulse with its own exponentials.
class Reference {
public:
    Reference(const SolverCase &c) : m_c(c), m_ladder(c.params), m_height(c.params.busVolts * c.params.turns)
    {
        m_T = Real(c.periodTicks) / Real(c.counterHz);
    }

    Real pulse(int ticks) const { return Real(ticks) / Real(m_c.counterHz); }

    // One PWM period of input sign * height for `ticks`, then 0.
    ladder::State period(const ladder::State &x, int ticks, int sign)
    {
        const ladder::State p = m_ladder.rest(sign * m_height);
        ladder::State y = x;
        if (ticks > 0) {
            const ladder::State d = exp(pulse(ticks)) * ladder::State{x.i - p.i, x.v - p.v};
            y = {p.i + d.i, p.v + d.v};
        }
        if (ticks < m_c.periodTicks)
            y = exp(m_T - pulse(ticks)) * y;
        return y;
    }

    // The state after one sine period from x; `visit` sees every PWM period's start.
    template <typename Visit> ladder::State sinePeriod(ladder::State x, Visit visit)
    {
        for (const int sign : {1, -1})
            for (const int ticks : m_c.ticks)
                for (int m = 0; m < m_c.hold; ++m) {
                    visit(x, ticks, sign);
                    x = period(x, ticks, sign);
                }
        return x;
    }

    // From rest until a sine period moves the state by less than 1e-17 of its size.
    std::optional<ladder::State> settle(long long maxSinePeriods)
    {
        ladder::State x;
        for (long long k = 0; k < maxSinePeriods; ++k) {
            const ladder::State y = sinePeriod(x, [](const ladder::State &, int, int) {});
            const Real moved = m_ladder.energyNorm({y.i - x.i, y.v - x.v});
            x = y;
            if (k > 2 && moved <= 1e-17L * m_ladder.energyNorm(y))
                return x;
        }
        return std::nullopt;
    }

    // The integral of v^2 and the largest |v| over the first half wave from x0.
    std::pair<Real, Real> halfWave(ladder::State x)
    {
        Real squares = 0;
        Real peak = 0;
        for (const int ticks : m_c.ticks)
            for (int m = 0; m < m_c.hold; ++m) {
                const ladder::State p = m_ladder.rest(m_height);
                const ladder::State start = x;
                ladder::State end = x;
                if (ticks > 0) {
                    segment(x, p, pulse(ticks), squares, peak);
                    const ladder::State d = exp(pulse(ticks)) * ladder::State{x.i - p.i, x.v - p.v};
                    end = {p.i + d.i, p.v + d.v};
                }
                if (ticks < m_c.periodTicks)
                    segment(end, ladder::State{}, m_T - pulse(ticks), squares, peak);
                x = period(start, ticks, 1);
            }
        return {squares, peak};
    }

    Real energyNorm(const ladder::State &x) const { return m_ladder.energyNorm(x); }

private:
    const ladder::Matrix &exp(Real t)
    {
        auto at = m_cache.find(t);
        if (at == m_cache.end())
            at = m_cache.emplace(t, m_ladder.exponential(t)).first;
        return at->second;
    }

    // v = p.v + (exp(A s) (x0 - p)).v for s in 0..t: its square by Gauss-Legendre on pieces
    // with |lambda| h <= 1/2, its largest magnitude from samples 1/40 of the fastest time
    // apart, the best one refined by golden sections.
    void segment(const ladder::State &x0, const ladder::State &p, Real t, Real &squares, Real &peak)
    {
        const ladder::State d{x0.i - p.i, x0.v - p.v};
        const auto v = [&](Real s) { return p.v + (m_ladder.exponential(s) * d).v; };
        static constexpr Real nodes[4] = {0.183434642495649804939476142360184L, 0.525532409916328985817739049189246L,
                                          0.796666477413626739591553936475830L, 0.960289856497536231683560868569473L};
        static constexpr Real weights[4] = {0.362683783378361982965150449277196L, 0.313706645877887287337962201986601L,
                                            0.222381034453374470544355994426241L, 0.101228536290376259152531354309962L};
        const long pieces = std::max(4L, long(std::ceil(double(m_ladder.fastest() * t) * 2)));
        const Real h = t / Real(pieces);
        const ladder::Matrix &step = exp(h);
        ladder::State y = d;
        for (long k = 0; k < pieces; ++k) {
            for (int n = 0; n < 4; ++n)
                for (const Real side : {-1.0L, 1.0L}) {
                    const Real vv = p.v + (exp(h * (0.5L + side * nodes[n] / 2)) * y).v;
                    squares += weights[n] * h / 2 * vv * vv;
                }
            y = step * y;
        }
        const long samples = std::max(64L, long(std::ceil(double(m_ladder.fastest() * t) * 40)));
        const Real hs = t / Real(samples);
        const ladder::Matrix &sampleStep = exp(hs);
        y = d;
        long best = 0;
        Real bestV = 0;
        for (long k = 0; k <= samples; ++k) {
            const Real vv = std::abs(p.v + y.v);
            if (vv > bestV) {
                bestV = vv;
                best = k;
            }
            y = sampleStep * y;
        }
        Real lo = std::max(0.0L, (Real(best) - 1) * hs);
        Real hi = std::min(t, (Real(best) + 1) * hs);
        const Real g = (std::sqrt(5.0L) - 1) / 2;
        for (int it = 0; it < 80; ++it) {
            const Real a = hi - g * (hi - lo);
            const Real b = lo + g * (hi - lo);
            if (std::abs(v(a)) > std::abs(v(b)))
                hi = b;
            else
                lo = a;
        }
        peak = std::max({peak, bestV, std::abs(v((lo + hi) / 2))});
    }

    const SolverCase &m_c;
    ladder::Ladder m_ladder;
    Real m_height;
    Real m_T;
    std::map<Real, ladder::Matrix> m_cache;
};

stage::Playback playbackOf(const SolverCase &c)
{
    stage::Playback pb;
    pb.periodTicks = c.periodTicks;
    pb.counterHz = c.counterHz;
    pb.hold = c.hold;
    pb.period = double(c.periodTicks) / c.counterHz;
    for (const int t : c.ticks)
        pb.drives.push_back({t, c.params.busVolts * c.params.turns});
    return pb;
}

} // namespace

Q_DECLARE_METATYPE(SolverCase)

class TestPeriodicSolver : public QObject {
    Q_OBJECT
private slots:
    void againstRunFromRest_data();
    void againstRunFromRest();
};

void TestPeriodicSolver::againstRunFromRest_data()
{
    QTest::addColumn<SolverCase>("c");
    QTest::addColumn<long long>("sinePeriods"); // at most, to settle

    QTest::newRow("16 kHz into 2 mH 10 uF 10 ohm, 20 entries from 0 to full width")
        << SolverCase{{12, 1, 2e-3, 10e-6, 10, 0}, 500, 8e6, 1, halfSine(20, 500), 1e-10} << 200LL;
    QTest::newRow("held 3 periods, winding 0.5 ohm, turns 2.5, uneven widths")
        << SolverCase{{24, 2.5, 5e-3, 47e-6, 22, 0.5}, 1096, 4e6, 3, {0, 37, 1096, 500, 1, 1095, 800, 300}, 1e-10}
        << 2000LL;
    QTest::newRow("overdamped: 20 mH 100 uF 1 ohm, held 10 periods")
        << SolverCase{{12, 1, 0.02, 1e-4, 1, 0}, 2048, 8e6, 10, halfSine(10, 2048), 1e-10} << 2000LL;
    QTest::newRow("rings at 5 kHz with Q 32: 1 mH 1 uF 1 kohm")
        << SolverCase{{12, 1, 1e-3, 1e-6, 1e3, 0}, 500, 8e6, 1, halfSine(20, 500), 1e-10} << 2000LL;
    QTest::newRow("stiff: 1 H 1 uF 1 ohm, modes 1e6 and 1 per second")
        << SolverCase{{12, 1, 1, 1e-6, 1, 0}, 500, 8e6, 1, halfSine(20, 500), 1e-10} << 20000LL;
    // A 667 kHz sine into a 112 Hz corner: the output is 2e-8 of the source, where the closed
    // form of the integral of v^2 cancels to nothing and the quadrature takes over. The run
    // from rest carries its long double rounding for 2e5 PWM periods: 1e-6 is its accuracy.
    QTest::newRow("output far below the source: P 3, two entries")
        << SolverCase{{12, 1, 0.02, 1e-4, 10, 0}, 3, 8e6, 1, {0, 2}, 1e-6} << 100000LL;
}

void TestPeriodicSolver::againstRunFromRest()
{
    QFETCH(SolverCase, c);
    QFETCH(long long, sinePeriods);
    const stage::Filter filter(c.params);
    const stage::Playback pb = playbackOf(c);
    stage::Solver solver(filter, pb);
    const stage::PeriodicState st = solver.solve();

    Reference ref(c);
    const auto settled = ref.settle(sinePeriods);
    QVERIFY2(settled, "the run from rest did not settle");
    // The orbit's size: the largest state over the sine period, in energy terms.
    Real size = 0;
    std::vector<ladder::State> starts;
    std::vector<int> signs;
    ref.sinePeriod(*settled, [&](const ladder::State &x, int, int sign) {
        size = std::max(size, ref.energyNorm(x));
        starts.push_back(x);
        signs.push_back(sign);
    });
    const auto gap = [&](const stage::Vec &x, const ladder::State &y) {
        return ref.energyNorm({Real(x.i) - y.i, Real(x.v) - y.v}) / size;
    };
    QVERIFY2(gap(st.start, *settled) <= c.tolerance,
             qPrintable(QStringLiteral("start (%1 A, %2 V) against (%3 A, %4 V)")
                            .arg(st.start.i, 0, 'g', 15)
                            .arg(st.start.v, 0, 'g', 15)
                            .arg(double(settled->i), 0, 'g', 15)
                            .arg(double(settled->v), 0, 'g', 15)));

    // Every PWM period's start, both half waves, in order, with its drive and sign.
    std::size_t k = 0;
    bool inOrder = true;
    double worst = 0;
    solver.periodStarts(st, [&](const stage::Vec &x, const stage::Drive &d, double sign) {
        if (k >= starts.size()) {
            inOrder = false;
            return;
        }
        const std::size_t entry = (k / std::size_t(c.hold)) % c.ticks.size();
        inOrder = inOrder && d.ticks == c.ticks[entry] && int(sign) == signs[k];
        worst = std::max(worst, double(gap(x, starts[k])));
        ++k;
    });
    QVERIFY(inOrder);
    QCOMPARE(k, starts.size());
    QVERIFY2(worst <= c.tolerance, qPrintable(QStringLiteral("worst period start %1").arg(worst)));

    const auto [squares, peak] = ref.halfWave(*settled);
    const auto relative = [](double got, Real want) { return double(std::abs(got - want) / want); };
    QVERIFY2(relative(st.squareIntegral, squares) <= c.tolerance,
             qPrintable(QStringLiteral("integral of v^2 %1 against %2")
                            .arg(st.squareIntegral, 0, 'g', 15)
                            .arg(double(squares), 0, 'g', 15)));
    const double quadrature = solver.quadratureSquares(st.start);
    QVERIFY2(relative(quadrature, squares) <= c.tolerance,
             qPrintable(QStringLiteral("quadrature of v^2 %1 against %2")
                            .arg(quadrature, 0, 'g', 15)
                            .arg(double(squares), 0, 'g', 15)));
    const double got = solver.peak(st);
    QVERIFY2(relative(got, peak) <= c.tolerance,
             qPrintable(QStringLiteral("peak %1 against %2").arg(got, 0, 'g', 15).arg(double(peak), 0, 'g', 15)));
    QVERIFY(st.peakEndpoints <= got);
}

QTEST_APPLESS_MAIN(TestPeriodicSolver)
#include "tst_periodicsolver.moc"
