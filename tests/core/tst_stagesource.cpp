// The stage's source against a direct DFT of its pulse train, written here from the timer's
// definition: the pulse train is constant over each counter tick, so its Fourier coefficient
// is exactly c_h = (1 - e^{-j theta}) / (j theta) * (1 / D) sum_n u[n] e^{-j theta n}, with
// theta = 2 pi h / D and D the ticks of a sine period; u[n] is summed tick by tick over both
// half waves, in long double, its phases reduced in integers. The drive a table plays is
// checked against the same definition, and the spectrum's planning against the rule it
// states: every odd line when they fit, otherwise the baseband and the lines nearest each
// carrier.

#include "core/sampletable.h"
#include "core/stagesource.h"

#include <QTest>

#include <cmath>
#include <complex>

using namespace vantrel;

namespace {

using Real = long double;
using LComplex = std::complex<Real>;
constexpr Real kPi = 3.141592653589793238462643383279502884L;

struct Pulse {
    int ticks;
    Real height;
};

struct SourceCase {
    int periodTicks;
    int hold;
    std::vector<Pulse> entries; // the first half wave
};

// c_h of the pulse train for each order in `orders`, by the DFT over its D ticks.
std::vector<LComplex> dftOf(const SourceCase &c, const std::vector<long long> &orders)
{
    const long long P = c.periodTicks;
    const long long D = 2LL * (long long)c.entries.size() * c.hold * P;
    std::vector<LComplex> out;
    for (const long long h : orders) {
        LComplex sum(0, 0);
        long long n = 0;
        for (const int sign : {1, -1})
            for (const Pulse &p : c.entries)
                for (int m = 0; m < c.hold; ++m, n += P)
                    for (long long k = 0; k < p.ticks; ++k) {
                        const long long turn = (h % D) * ((n + k) % D) % D;
                        sum += Real(sign) * p.height * std::polar(1.0L, -2 * kPi * Real(turn) / Real(D));
                    }
        const Real theta = 2 * kPi * Real(h) / Real(D);
        const LComplex hold = (1.0L - std::polar(1.0L, -theta)) / LComplex(0, theta);
        out.push_back(hold * sum / Real(D));
    }
    return out;
}

// The entries a table plays by the timer's rule: the pulse is DCRHL - ATRHL ticks, within
// 0..P; the staircase holds each period's average over the whole period.
SourceCase fromTable(const SampleTable &table, int atr, int hold, Real height, bool staircase)
{
    SourceCase c{4096 - atr, hold, {}};
    for (std::size_t j = 0; j + 1 < table.size(); ++j) {
        const int w = std::clamp(int(table[j]) - atr, 0, c.periodTicks);
        if (staircase)
            c.entries.push_back({c.periodTicks, height * Real(w) / Real(c.periodTicks)});
        else
            c.entries.push_back({w, height});
    }
    return c;
}

stage::Playback playbackOf(const SourceCase &c, double counterHz)
{
    stage::Playback pb;
    pb.periodTicks = c.periodTicks;
    pb.counterHz = counterHz;
    pb.hold = c.hold;
    pb.period = c.periodTicks / counterHz;
    for (const Pulse &p : c.entries)
        pb.drives.push_back({p.ticks, double(p.height)});
    return pb;
}

SampleTable tableOf(int atr, int samples, bool symmetric)
{
    return *BuildSampleTable(TableInputs{.atrValue = int16_t(atr),
                                         .dcrValue = 4095,
                                         .count = double(samples),
                                         .periodLength = 2000,
                                         .symmetric = symmetric});
}

} // namespace

Q_DECLARE_METATYPE(SourceCase)

class TestStageSource : public QObject {
    Q_OBJECT
private slots:
    void driveOfTable_data();
    void driveOfTable();
    void coefficientsAgainstDft_data();
    void coefficientsAgainstDft();
    void edgeBoundAgainstDft_data();
    void edgeBoundAgainstDft();
    void partOfABlock();
    void planning_data();
    void planning();
};

void TestStageSource::driveOfTable_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("hold");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<bool>("staircase");
    QTest::newRow("16 kHz, N 21, held 3") << 3596 << 21 << 3 << true << false;
    QTest::newRow("its staircase") << 3596 << 21 << 3 << true << true;
    QTest::newRow("plain table at ATRHL 100") << 100 << 41 << 1 << false << false;
    QTest::newRow("top register, N 3") << 4093 << 3 << 1000 << true << false;
}

void TestStageSource::driveOfTable()
{
    QFETCH(int, atr);
    QFETCH(int, samples);
    QFETCH(int, hold);
    QFETCH(bool, symmetric);
    QFETCH(bool, staircase);
    const SampleTable table = tableOf(atr, samples, symmetric);
    const double counter = 8e6;
    const stage::Playback pb = stage::playbackOf(table, StageTiming{atr, counter, hold}, 12, staircase);
    const SourceCase want = fromTable(table, atr, hold, 12, staircase);
    QCOMPARE(pb.periodTicks, 4096 - atr);
    QCOMPARE(pb.hold, hold);
    QCOMPARE(pb.period, (4096 - atr) / counter);
    QCOMPARE(pb.entries(), samples - 1);
    QCOMPARE(pb.halfPeriods(), (long long)(samples - 1) * hold);
    for (int j = 0; j < pb.entries(); ++j) {
        QCOMPARE(pb.drives[std::size_t(j)].ticks, want.entries[std::size_t(j)].ticks);
        QVERIFY(std::abs(pb.drives[std::size_t(j)].height - double(want.entries[std::size_t(j)].height)) <= 1e-15 * 12);
    }
}

void TestStageSource::coefficientsAgainstDft_data()
{
    QTest::addColumn<SourceCase>("c");
    QTest::addColumn<long long>("h0");
    QTest::addColumn<long long>("h1");

    const auto table = [](int atr, int samples, int hold, bool staircase) {
        return fromTable(tableOf(atr, samples, true), atr, hold, 12, staircase);
    };
    // Harmonics 1 to 49, and a block of lines around the first carriers (M K = 2 (N - 1) K)
    // longer than the 256 orders between exact phases.
    QTest::newRow("16 kHz, N 21, held 3: baseband") << table(3596, 21, 3, false) << 1LL << 49LL;
    QTest::newRow("16 kHz, N 21, held 3: 1 to 3 f_pwm") << table(3596, 21, 3, false) << 101LL << 381LL;
    QTest::newRow("its staircase: around 2 f_pwm") << table(3596, 21, 3, true) << 221LL << 261LL;
    QTest::newRow("N 161: baseband") << table(3596, 161, 1, false) << 1LL << 49LL;
    QTest::newRow("N 161: around f_pwm") << table(3596, 161, 1, false) << 301LL << 341LL;
    QTest::newRow("top register, N 3, held 1000: around f_pwm") << table(4093, 3, 1000, false) << 3981LL << 4021LL;
    // Widths of 0 and of a whole period, one tick and one short of it, uneven heights.
    QTest::newRow("clamped and uneven widths, held 2")
        << SourceCase{50, 2, {{0, 5}, {1, 5}, {49, 7}, {50, 7}, {25, -3}, {50, 0.5}, {13, 12}}} << 1LL << 63LL;
}

void TestStageSource::coefficientsAgainstDft()
{
    QFETCH(SourceCase, c);
    QFETCH(long long, h0);
    QFETCH(long long, h1);
    const stage::Playback pb = playbackOf(c, 8e6);
    const std::vector<stage::Complex> twiddle = stage::twiddlesFor(pb);
    const stage::SourceSpectrum source(pb, twiddle);
    const std::vector<stage::Complex> got = source.coefficients(h0, h1);
    std::vector<long long> orders;
    for (long long h = h0; h <= h1; h += 2)
        orders.push_back(h);
    QCOMPARE(got.size(), orders.size());
    const std::vector<LComplex> want = dftOf(c, orders);
    Real height = 0;
    for (const Pulse &p : c.entries)
        height = std::max(height, std::abs(p.height));
    for (std::size_t k = 0; k < orders.size(); ++k) {
        const Real gap = std::abs(LComplex(got[k].real(), got[k].imag()) - want[k]);
        QVERIFY2(gap <= 1e-13L * height,
                 qPrintable(QStringLiteral("order %1: (%2, %3) against (%4, %5)")
                                .arg(orders[k])
                                .arg(got[k].real(), 0, 'g', 15)
                                .arg(got[k].imag(), 0, 'g', 15)
                                .arg(double(want[k].real()), 0, 'g', 15)
                                .arg(double(want[k].imag()), 0, 'g', 15)));
    }
    // The even orders the DFT holds are 0: the source is half-wave antisymmetric, which is
    // why only the odd ones are computed.
    for (const LComplex &even : dftOf(c, {2, 4, h0 + 1}))
        QVERIFY(std::abs(even) <= 1e-15L * height);
}

void TestStageSource::edgeBoundAgainstDft_data()
{
    QTest::addColumn<SourceCase>("c");
    QTest::addColumn<long long>("highest");

    const auto table = [](int atr, int samples, int hold, bool symmetric) {
        return fromTable(tableOf(atr, samples, symmetric), atr, hold, 12, false);
    };
    // Every odd order up to 3.5 carriers: the clusters, the lines between them and the
    // baseband, where the bound is loose but must still hold.
    QTest::newRow("16 kHz, N 21, held 3") << table(3596, 21, 3, true) << 441LL;
    QTest::newRow("N 41, plain table, held 1") << table(3000, 41, 1, false) << 281LL;
    QTest::newRow("ATRHL 0, N 15, held 2") << table(0, 15, 2, true) << 197LL;
    QTest::newRow("top register, N 3, held 7") << table(4093, 3, 7, true) << 97LL;
    QTest::newRow("clamped and uneven widths, held 2")
        << SourceCase{50, 2, {{0, 5}, {1, 5}, {49, 7}, {50, 7}, {25, -3}, {50, 0.5}, {13, 12}}} << 99LL;
}

void TestStageSource::edgeBoundAgainstDft()
{
    QFETCH(SourceCase, c);
    QFETCH(long long, highest);
    const stage::Playback pb = playbackOf(c, 8e6);
    std::vector<long long> orders;
    for (long long h = 1; h <= highest; h += 2)
        orders.push_back(h);
    const std::vector<LComplex> want = dftOf(c, orders);
    // One bound for every order up to `highest`, and one made for each order alone: both
    // hold, the second never looser.
    const stage::EdgeBound all(pb, highest);
    for (std::size_t k = 0; k < orders.size(); ++k) {
        const stage::EdgeBound alone(pb, orders[k]);
        const Real exact = std::abs(want[k]);
        QVERIFY2(Real(alone(orders[k])) >= exact * (1 - 1e-12L) && all(orders[k]) >= alone(orders[k]),
                 qPrintable(QStringLiteral("order %1: bound %2 (alone %3) under |c_h| %4")
                                .arg(orders[k])
                                .arg(all(orders[k]), 0, 'g', 15)
                                .arg(alone(orders[k]), 0, 'g', 15)
                                .arg(double(exact), 0, 'g', 15)));
    }
}

void TestStageSource::partOfABlock()
{
    // A part of a block, stepped from the block's anchor, has the whole block's bits: the
    // report's largest sidebands are printed with twelve digits from such parts.
    const SourceCase c = fromTable(tableOf(3596, 161, true), 3596, 2, 12, false);
    const stage::Playback pb = playbackOf(c, 8e6);
    const std::vector<stage::Complex> twiddle = stage::twiddlesFor(pb);
    const stage::SourceSpectrum source(pb, twiddle);
    const long long origin = 401;
    const std::vector<stage::Complex> whole = source.coefficients(origin, origin + 2 * 700);
    for (const auto &[h0, h1] : std::vector<std::pair<long long, long long>>{{origin, origin + 20},
                                                                             {origin + 2 * 97, origin + 2 * 140},
                                                                             {origin + 2 * 255, origin + 2 * 258},
                                                                             {origin + 2 * 300, origin + 2 * 700},
                                                                             {origin + 2 * 700, origin + 2 * 700}}) {
        const std::vector<stage::Complex> part = source.coefficients(h0, h1, origin);
        QCOMPARE(part.size(), std::size_t((h1 - h0) / 2 + 1));
        for (std::size_t k = 0; k < part.size(); ++k) {
            const stage::Complex &w = whole[std::size_t((h0 - origin) / 2) + k];
            QVERIFY2(part[k].real() == w.real() && part[k].imag() == w.imag(),
                     qPrintable(QStringLiteral("order %1").arg(h0 + 2 * (long long)k)));
        }
    }
}

void TestStageSource::planning_data()
{
    QTest::addColumn<double>("highest");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<long long>("carrier");

    QTest::newRow("everything fits: 3.5 carriers of 320") << 3.5 * 320 << 4096 << 320LL;
    QTest::newRow("exactly fits") << 39.0 << 20 << 40LL;
    QTest::newRow("one line short") << 41.0 << 20 << 40LL;
    QTest::newRow("budget of 100 at N 161") << 3.5 * 320 << 100 << 320LL;
    QTest::newRow("budget of 1024 at N 32767") << 3.5 * 65532 << 1024 << 65532LL;
    QTest::newRow("more carriers than lines") << 1e6 << 10 << 40LL;
    QTest::newRow("below the fundamental") << 0.5 << 100 << 40LL;
    QTest::newRow("no lines asked") << 1000.0 << 0 << 40LL;
}

void TestStageSource::planning()
{
    QFETCH(double, highest);
    QFETCH(int, maxLines);
    QFETCH(long long, carrier);
    const auto blocks = stage::planSpectrum(highest, maxLines, carrier);
    long long hmax = (long long)std::floor(highest);
    if (hmax % 2 == 0)
        --hmax;
    if (maxLines <= 0 || hmax < 1) {
        QVERIFY(blocks.empty());
        return;
    }
    // Odd orders, increasing, within 1..highest.
    std::vector<long long> orders;
    long long last = -1;
    for (const auto &[lo, hi] : blocks) {
        QVERIFY(lo % 2 == 1 && hi % 2 == 1 && lo <= hi && lo > last && hi <= hmax);
        for (long long h = lo; h <= hi; h += 2)
            orders.push_back(h);
        last = hi;
    }
    const long long all = (hmax + 1) / 2;
    if (all <= maxLines) {
        QCOMPARE((long long)orders.size(), all);
        return;
    }
    // The baseband from the fundamental on, without a gap, a quarter of the budget.
    const long long base = std::max(1, maxLines / 4);
    QCOMPARE(blocks.front().first, 1LL);
    QCOMPARE((blocks.front().second + 1) / 2, std::min(base, all));
    // Around each carrier the nearest lines first: a line kept at some distance from the
    // carrier means every odd order nearer to it (above the baseband, up to highest) is kept.
    const long long carriers = std::max(1LL, (hmax + carrier / 2) / carrier);
    const long long baseEnd = blocks.front().second;
    const auto has = [&](long long h) { return std::binary_search(orders.begin(), orders.end(), h); };
    for (long long m = 1; m <= carriers; ++m) {
        const long long centre = m * carrier;
        for (const long long h : orders) {
            const long long r = std::abs(h - centre);
            if (h <= baseEnd || r > carrier / 2)
                continue;
            for (long long nearer = centre - r + 2; nearer < centre + r; nearer += 2)
                if (nearer > baseEnd && nearer <= hmax)
                    QVERIFY2(has(nearer),
                             qPrintable(
                                 QStringLiteral("order %1 kept, %2 nearer to %3 not").arg(h).arg(nearer).arg(centre)));
        }
        if (centre + 1 <= hmax && centre - 1 > baseEnd)
            QVERIFY2(has(centre - 1) && has(centre + 1), qPrintable(QStringLiteral("carrier %1").arg(m)));
    }
    // About the budget: never more than it, but for the 2 lines a carrier always gets.
    QVERIFY((long long)orders.size() <= std::max<long long>(maxLines, base + 2 * carriers));
}

QTEST_APPLESS_MAIN(TestStageSource)
#include "tst_stagesource.moc"
