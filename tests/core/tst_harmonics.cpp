// The purity model: every figure against a plain DFT of the staircase written here from
// its definition, the two waves whose answers are known (a finely sampled sine, a square),
// the sweep against the one-count analysis, and the refusals.

#include "core/harmonics.h"
#include "core/numforms.h"
#include "tests/tablefixture.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <numbers>
#include <quadmath.h>

using namespace vantrel;

namespace {

// The staircase of one period, interval by interval, and its series by brute force: no
// halving, no twiddle tables, every interval its own cos and sin.
struct Reference {
    double dc = 0;
    double rmsSquared = 0;
    // Index h - 1 holds A_h, the peak amplitude of harmonic h as a fraction of the span from atr
    // to dcr.
    std::vector<double> amplitudes; // A_1 ..
    double thdPercent = 0;
};

// Needs at least two entries, dcr different from atr and highest of at least 1: the sums divide by
// M and by the span, and the THD at the end reads A_1.
Reference plainDft(const SampleTable &e, int atr, int dcr, int highest)
{
    const int N = int(e.size());
    // N entries bound N - 1 intervals of a half wave, so a period has twice that: 21 entries give
    // 40 intervals. The last entry starts no interval and is never read.
    const int M = 2 * (N - 1);
    const double span = dcr - atr;
    std::vector<double> y(static_cast<std::size_t>(M));
    for (int k = 0; k < M; ++k) {
        const int j = k % (N - 1);
        // The second half wave replays the same entries with the sign turned. For N = 21, k = 20
        // reads entry 0 again, now negated. This cancels the mean and the even harmonics whatever
        // the table holds.
        const double s = k < N - 1 ? 1.0 : -1.0;
        // Scaled so that atr becomes 0 and dcr becomes 1. With dcr below atr both the numerator
        // and the span are negative, so 4000 down to 1000 still maps onto 0 to 1.
        y[std::size_t(k)] = s * (e[std::size_t(j)] - atr) / span;
    }
    Reference r;
    for (double v : y) {
        r.dc += v / M;
        r.rmsSquared += v * v / M;
    }
    for (int h = 1; h <= highest; ++h) {
        double re = 0, im = 0;
        for (int k = 0; k < M; ++k) {
            const double angle = 2 * std::numbers::pi * h * k / M;
            re += y[std::size_t(k)] * std::cos(angle);
            im -= y[std::size_t(k)] * std::sin(angle);
        }
        // The DFT sees points, but each value is held for a whole interval, which scales harmonic
        // h by sin(x) / x. For M = 40 and h = 1, x is 0.0785 and the factor 0.99897. Where h is a
        // multiple of M the sine is about zero, so the repeat of the spectrum there vanishes.
        const double x = std::numbers::pi * h / M;
        const double hold = std::sin(x) / x;
        // The factor 2 adds the equal share at the negative frequency, which turns the coefficient
        // into a peak amplitude.
        r.amplitudes.push_back(2 * std::hypot(re / M * hold, im / M * hold));
    }
    const double a1 = r.amplitudes[0];
    // Power left after the mean and the fundamental, as an RMS value relative to that of the
    // fundamental. A square wave has mean square 1 and A_1^2 / 2 = 0.8106, so sqrt(0.1894) /
    // 0.9003 gives 48.34 %. The max keeps a remainder that rounding pushed below zero out of the
    // square root.
    r.thdPercent = 100 * std::sqrt(std::max(0.0, r.rmsSquared - r.dc * r.dc - a1 * a1 / 2)) / (a1 / std::sqrt(2.0));
    return r;
}

// A_1 and THD of the staircase from their definition in quadruple precision (113-bit
// mantissa): the mean square less A_1^2 / 2 cancels about eight digits for a good table,
// which leaves this some twenty, where a double has none to spare.
struct Exact {
    __float128 fundamental = 0;
    __float128 thdPercent = 0;
};

// Plays the same staircase as plainDft but sums only the first harmonic: the THD comes from the
// mean square, so no higher harmonic is needed.
Exact quadDft(const SampleTable &e, int atr, int dcr)
{
    const int N = int(e.size());
    const int M = 2 * (N - 1);
    const __float128 span = dcr - atr;
    // pi is computed in quadruple precision because the double constant carries only 53 bits, and
    // its error would enter every angle.
    const __float128 pi = acosq(__float128(-1));
    __float128 re = 0, im = 0, dc = 0, squares = 0;
    for (int k = 0; k < M; ++k) {
        const int j = k % (N - 1);
        // The sign and the difference are multiplied as integers, so nothing is rounded before the
        // division by the quadruple-precision span.
        const __float128 y = (k < N - 1 ? 1 : -1) * (e[std::size_t(j)] - atr) / span;
        const __float128 angle = 2 * pi * k / M;
        re += y * cosq(angle);
        im -= y * sinq(angle);
        dc += y;
        squares += y * y;
    }
    const __float128 x = pi / M;
    const __float128 hold = sinq(x) / x;
    Exact r;
    r.fundamental = 2 * hypotq(re / M, im / M) * hold;
    const __float128 meanSquare = squares / M, mean = dc / M;
    const __float128 a1 = r.fundamental;
    // There is no clamp at zero here, unlike in plainDft: the extra digits keep the small
    // difference positive for the tables used below.
    r.thdPercent = 100 * sqrtq(meanSquare - mean * mean - a1 * a1 / 2) / (a1 / sqrtq(2));
    return r;
}

// The double is widened, which is exact, and the subtraction is done in quadruple precision; only
// the finished ratio is narrowed. The wanted value must not be zero.
double relativeError(double got, __float128 want)
{
    return double(fabsq((__float128(got) - want) / want));
}

TableInputs inputs(int atr, int dcr, double period, bool symmetric)
{
    // The count is the sweep's; 21 stands for the start-up count until then.
    return TableInputs{
        .atrValue = int16_t(atr),
        .dcrValue = int16_t(dcr),
        .count = 21,
        .periodLength = period,
        .symmetric = symmetric,
    };
}

} // namespace

class TestHarmonics : public QObject {
    Q_OBJECT

private slots:
    void agreesWithPlainDft_data()
    {
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("dcr");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("symmetric");
        QTest::addColumn<int>("period");
        QTest::newRow("start-up table, symmetric") << 0 << 4095 << 21 << true << 2000;
        QTest::newRow("start-up table, plain") << 0 << 4095 << 21 << false << 2000;
        // With 3 entries a period has 4 intervals, so harmonics 4, 8 and so on fall on multiples
        // of M, where the hold factor brings them to about zero.
        QTest::newRow("smallest table, plain (ends on 7)") << 0 << 4095 << 3 << false << 2000;
        QTest::newRow("smallest table, symmetric") << 0 << 4095 << 3 << true << 2000;
        QTest::newRow("raised base, plain") << 100 << 3000 << 101 << false << 2000;
        // The span is -3000 here, which checks that the sign of the span cancels in the model as
        // it does in plainDft.
        QTest::newRow("duty below frequency register") << 4000 << 1000 << 55 << true << 2500;
        QTest::newRow("plain table dipping below the base") << 0 << 4095 << 701 << false << 2000;
        // One count is a seventh of this span, so rounding to whole counts is a large share of the
        // wave and the THD is far from that of a smooth sine.
        QTest::newRow("small span, rounding dominates") << 2000 << 2007 << 201 << true << 9000;
    }
    void agreesWithPlainDft()
    {
        QFETCH(int, atr);
        QFETCH(int, dcr);
        QFETCH(int, count);
        QFETCH(bool, symmetric);
        QFETCH(int, period);
        const SampleTable table = fixture::tableOf(atr, dcr, count, symmetric, period);
        const Reference ref = plainDft(table, atr, dcr, kAnalysedHarmonics);

        const auto a = AnalyseHarmonics(table, atr, dcr);
        // QVERIFY returns from the slot on failure, so the result is not dereferenced when the
        // analysis refused the table.
        QVERIFY(a);
        QCOMPARE(a->samples, count);
        QCOMPARE(a->intervalsPerPeriod, 2 * (count - 1));
        QCOMPARE(int(a->harmonics.size()), kAnalysedHarmonics);
        QVERIFY(std::abs(a->dc - ref.dc) < 1e-12);
        QVERIFY(std::abs(a->rmsSquared - ref.rmsSquared) < 1e-12);
        // The limit is absolute because the even harmonics are zero by symmetry, and a relative
        // error would have no meaning there.
        for (int h = 1; h <= kAnalysedHarmonics; ++h) {
            const double got = a->harmonics[std::size_t(h - 1)];
            const double want = ref.amplitudes[std::size_t(h - 1)];
            if (std::abs(got - want) > 1e-11)
                QFAIL(qPrintable(
                    QStringLiteral("A_%1: %2, plain DFT %3").arg(h).arg(got, 0, 'g', 15).arg(want, 0, 'g', 15)));
        }
        QCOMPARE(a->purity.fundamental, a->harmonics[0]);
        // The limit grows with the THD above 1 % and stays at 1e-8 below that. It is looser than
        // for the amplitudes because the reference takes its THD from a difference of nearly equal
        // doubles.
        QVERIFY2(std::abs(a->purity.thdPercent - ref.thdPercent) < 1e-8 * std::max(1.0, ref.thdPercent),
                 qPrintable(QStringLiteral("THD %1, plain DFT %2")
                                .arg(a->purity.thdPercent, 0, 'g', 15)
                                .arg(ref.thdPercent, 0, 'g', 15)));

        // The purity on its own must match the purity reported with the full list of harmonics.
        const auto p = TablePurity(table, atr, dcr);
        QVERIFY(p);
        QCOMPARE(p->fundamental, a->purity.fundamental);
        QCOMPARE(p->thdPercent, a->purity.thdPercent);
    }

    // The figures the note and the README quote for the start-up table, pinned so that a
    // change of the model shows here first.
    void startUpTable()
    {
        const auto a = AnalyseHarmonics(fixture::tableOf(0, 4095, 21, true), 0, 4095);
        QVERIFY(a);
        // The pinned constant is written to 12 decimals, so its own rounding is at most 5e-13 and
        // well inside the limit. The THD below has 11 decimals and a limit ten times wider.
        QVERIFY2(std::abs(a->purity.fundamental - 0.998733116875) < 1e-11,
                 qPrintable(QString::number(a->purity.fundamental, 'g', 12)));
        QVERIFY2(std::abs(a->purity.thdPercent - 4.53732946372) < 1e-10,
                 qPrintable(QString::number(a->purity.thdPercent, 'g', 12)));
        QVERIFY(std::abs(a->dc) < 1e-15); // the second half wave cancels the first
        // QCOMPARE on doubles allows about one part in 10^12 relative to the smaller value, so
        // against 0.0 it passes only for an exact zero. The model must cancel the even harmonics
        // exactly, not merely closely.
        for (int h = 2; h <= kAnalysedHarmonics; h += 2)
            QCOMPARE(a->harmonics[std::size_t(h - 1)], 0.0);
    }

    // Two errors remain. Holding each value adds about pi / (M sqrt(3)), which is 0.0028 % for M =
    // 65532, and rounding to whole counts of 30000 adds about 0.0014 %. Together they stay well
    // below the 0.01 % allowed.
    void fineExactSineIsPure()
    {
        // Entries from the true pi, the largest span and count a table can have.
        const int N = 32767;
        const int span = 30000;
        SampleTable table(N);
        for (int j = 0; j < N; ++j)
            table[std::size_t(j)] = int16_t(std::lround(span * std::sin(std::numbers::pi * j / (N - 1))));
        const auto p = TablePurity(table, 0, span);
        QVERIFY(p);
        QVERIFY2(std::abs(p->fundamental - 1) < 1e-5, qPrintable(QString::number(p->fundamental, 'g', 12)));
        QVERIFY2(p->thdPercent < 0.01, qPrintable(QString::number(p->thdPercent, 'g', 12)));
    }

    void squareWave_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("startsAtBase");
        QTest::addColumn<double>("tolerance");
        // A table at the peak throughout is a square wave: A_1 = 4 / pi, THD sqrt(pi^2 / 8 - 1).
        QTest::newRow("every entry at the peak") << 1001 << false << 1e-9;
        // One interval in each half wave drops to zero, so the mean square falls to 0.999 while
        // A_1 hardly moves. The THD drops by about 0.13 points, within the 0.2 allowed. With 101
        // entries the mean square is 0.99 and the drop about 1.3 points.
        QTest::newRow("square-ish: first entry at the base") << 1001 << true << 0.2;
        QTest::newRow("square-ish, few samples") << 101 << true << 2.0;
    }
    void squareWave()
    {
        QFETCH(int, count);
        QFETCH(bool, startsAtBase);
        QFETCH(double, tolerance);
        // Parentheses are needed: they ask for count entries of 4095, where braces could be read
        // as a list of two entries.
        SampleTable table(std::size_t(count), 4095);
        if (startsAtBase)
            table.front() = table.back() = 0;
        const auto p = TablePurity(table, 0, 4095);
        QVERIFY(p);
        const double squareThd = 100 * std::sqrt(std::numbers::pi * std::numbers::pi / 8 - 1); // 48.34 %
        QVERIFY2(std::abs(p->thdPercent - squareThd) < tolerance, qPrintable(QString::number(p->thdPercent, 'g', 12)));
        if (!startsAtBase)
            QVERIFY(std::abs(p->fundamental - 4 / std::numbers::pi) < 1e-12);
    }

    void sweepEqualsOneCountAnalysis_data()
    {
        QTest::addColumn<bool>("symmetric");
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("dcr");
        QTest::newRow("start-up registers, symmetric") << true << 0 << 4095;
        QTest::newRow("start-up registers, plain") << false << 0 << 4095;
        QTest::newRow("raised base, plain") << false << 300 << 2500;
    }
    void sweepEqualsOneCountAnalysis()
    {
        QFETCH(bool, symmetric);
        QFETCH(int, atr);
        QFETCH(int, dcr);
        const auto sweep = SweepSampleCounts(inputs(atr, dcr, 2000, symmetric), 3, 401);
        QVERIFY(sweep);
        // The odd counts from 3 to 401 are (401 - 3) / 2 + 1 = 200.
        QCOMPARE(int(sweep->size()), 200);
        int expected = 3;
        for (const SweepPoint &point : *sweep) {
            QCOMPARE(point.samples, expected);
            const auto a = AnalyseHarmonics(fixture::tableOf(atr, dcr, expected, symmetric), atr, dcr);
            QVERIFY(a);
            QCOMPARE(point.purity.fundamental, a->purity.fundamental);
            QCOMPARE(point.purity.thdPercent, a->purity.thdPercent);
            expected += 2;
        }
        // One count is a sweep of its own.
        const auto single = SweepSampleCounts(inputs(atr, dcr, 2000, symmetric), 21, 21);
        QVERIFY(single);
        QCOMPARE(int(single->size()), 1);
        // Index 9 of the long sweep is the count 3 + 2 * 9 = 21, so a count gives the same figure
        // alone as among others.
        QCOMPARE(single->front().purity.thdPercent, (*sweep)[9].purity.thdPercent);
    }

    // Every count of a sweep and its one-count analysis, against the definition in quadruple
    // precision: THD to 12 significant digits and more. Among the counts are those where a
    // THD taken as mean square - A_1^2 / 2 in double lost its sixth digit (8005: 0.0150871
    // for 0.01508704987...).
    void thdToTwelveDigits_data()
    {
        QTest::addColumn<int>("atr");
        QTest::addColumn<int>("dcr");
        QTest::addColumn<int>("period");
        QTest::addColumn<bool>("symmetric");
        QTest::addColumn<QList<int>>("counts");
        const QList<int> wrongBefore{8005, 8011, 16709, 18177, 20011, 20015, 22219, 27585, 28589, 32767};
        QList<int> small;
        for (int n = 3; n <= 301; n += 2)
            small << n;
        QTest::newRow("start-up registers, symmetric, 3 to 301") << 0 << 4095 << 2000 << true << small;
        QTest::newRow("start-up registers, plain, 3 to 301") << 0 << 4095 << 2000 << false << small;
        QTest::newRow("start-up registers, symmetric, large counts") << 0 << 4095 << 2000 << true << wrongBefore;
        QTest::newRow("start-up registers, plain, large counts") << 0 << 4095 << 2000 << false << wrongBefore;
        QTest::newRow("raised base, period 9000, plain")
            << 700 << 3900 << 9000 << false << QList<int>{5, 999, 4095, 12001};
        QTest::newRow("duty below frequency register, symmetric")
            << 4000 << 1000 << 800 << true << QList<int>{7, 1001, 6001, 30001};
        QTest::newRow("small span, symmetric") << 2000 << 2007 << 2000 << true << QList<int>{9, 2047, 16001};
    }
    void thdToTwelveDigits()
    {
        QFETCH(int, atr);
        QFETCH(int, dcr);
        QFETCH(int, period);
        QFETCH(bool, symmetric);
        QFETCH(QList<int>, counts);
        // SweepCounts takes an explicit list, so the counts need not be evenly spaced. The results
        // are expected in the order of this list, one for each count.
        const std::vector<int> swept(counts.begin(), counts.end());
        const auto sweep = SweepCounts(inputs(atr, dcr, period, symmetric), swept);
        QVERIFY(sweep);
        // Checked before the loop, which indexes the sweep by position in swept.
        QCOMPARE(sweep->size(), swept.size());
        for (std::size_t i = 0; i < swept.size(); ++i) {
            const int n = swept[i];
            const SampleTable table = fixture::tableOf(atr, dcr, n, symmetric, period);
            const Exact want = quadDft(table, atr, dcr);
            const auto a = AnalyseHarmonics(table, atr, dcr);
            QVERIFY(a);
            const SweepPoint &p = (*sweep)[i];
            QCOMPARE(p.samples, n);
            QCOMPARE(p.purity.thdPercent, a->purity.thdPercent);
            QCOMPARE(p.purity.fundamental, a->purity.fundamental);
            const double thdError = relativeError(p.purity.thdPercent, want.thdPercent);
            const double fundamentalError = relativeError(p.purity.fundamental, want.fundamental);
            // Half a unit in the twelfth significant digit is between 5e-13 and 5e-12 of a value,
            // depending on its leading digit. The smaller bound therefore covers twelve digits for
            // every value.
            if (thdError > 5e-13 || fundamentalError > 5e-13)
                QFAIL(qPrintable(QStringLiteral("N = %1: THD %2 (off by %3 of it), A_1 %4 (off by %5)")
                                     .arg(n)
                                     .arg(p.purity.thdPercent, 0, 'g', 15)
                                     .arg(thdError, 0, 'g', 2)
                                     .arg(p.purity.fundamental, 0, 'g', 15)
                                     .arg(fundamentalError, 0, 'g', 2)));
        }
    }

    // The counts are spread over threads; how many changes no bit and no order.
    void sweepIndependentOfThreads_data()
    {
        QTest::addColumn<bool>("symmetric");
        QTest::newRow("symmetric") << true;
        QTest::newRow("plain") << false;
    }
    void sweepIndependentOfThreads()
    {
        QFETCH(bool, symmetric);
        const TableInputs in = inputs(0, 4095, 2000, symmetric);
        // The run on one thread is the yardstick. It covers 3000 counts, so several threads have
        // enough to share out.
        const auto one = SweepSampleCounts(in, 3, 6001, 1);
        QVERIFY(one);
        for (unsigned threads : {2u, 5u, 0u}) {
            const auto many = SweepSampleCounts(in, 3, 6001, threads);
            QVERIFY(many);
            QCOMPARE(many->size(), one->size());
            for (std::size_t i = 0; i < one->size(); ++i) {
                // The count is compared along with its figures, so a result stored in the slot of
                // another count shows up.
                QCOMPARE((*many)[i].samples, (*one)[i].samples);
                QCOMPARE((*many)[i].purity.fundamental, (*one)[i].purity.fundamental);
                QCOMPARE((*many)[i].purity.thdPercent, (*one)[i].purity.thdPercent);
            }
        }
    }

    // The registers are valid in every row, so only the range can cause the refusal. The last row
    // has an odd count above the first, which leaves the upper limit as its only fault.
    void refusals_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("even first count") << 4 << 21;
        QTest::newRow("even last count") << 3 << 20;
        QTest::newRow("first above last") << 23 << 21;
        QTest::newRow("count 1") << 1 << 21;
        QTest::newRow("beyond 32767") << 3 << 32769;
    }
    void refusals()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        const auto sweep = SweepSampleCounts(inputs(0, 4095, 2000, true), from, to);
        // The failure is read only once the sweep is known to have refused.
        QVERIFY(!sweep);
        QCOMPARE(sweep.failure().fault, Fault::CountOutOfRange);
    }

    // A zero span would divide by zero when the entries are scaled, and a table of one entry has 2
    // * (1 - 1) = 0 intervals. The sweep gets a valid range, 3 to 21, so its refusal must come
    // from the registers.
    void refusesZeroSpanAndTablesWithoutInterval()
    {
        const SampleTable flat(21, 1000);
        QVERIFY(!TablePurity(flat, 1000, 1000));
        QVERIFY(!AnalyseHarmonics(flat, 1000, 1000));
        QVERIFY(!SweepSampleCounts(inputs(1000, 1000, 2000, true), 3, 21));
        QVERIFY(!TablePurity(SampleTable(1, 4095), 0, 4095));
        QVERIFY(!AnalyseHarmonics(SampleTable(), 0, 4095));
    }

    // The sweep rounds each count's step in integers; the table rounds it through the "0.00"
    // text and reads that back. Both must give the same double, bit for bit, for every odd
    // count and every period the inputs take (800 to 9000), and for every 16-bit period at
    // the smallest, the largest and a spread of counts.
    void sweepStepMatchesTheTextRounding_data()
    {
        QTest::addColumn<int>("firstPeriod");
        QTest::addColumn<int>("lastPeriod");
        QTest::addColumn<int>("countStride"); // every stride-th odd count from 3
        QTest::newRow("periods the inputs take, every count") << 800 << 9000 << 1;
        QTest::newRow("every 16-bit period, every 97th count") << -32768 << 32767 << 97;
    }
    void sweepStepMatchesTheTextRounding()
    {
        QFETCH(int, firstPeriod);
        QFETCH(int, lastPeriod);
        QFETCH(int, countStride);
        // The step as the table has always made it: X / (N - 1) formatted with the "0.00"
        // picture and the text read back.
        const auto textStep = [](int X, int n) {
            return textValue(formatPicture(double(X) / double(n - 1), Picture::TwoDecimals));
        };
#if defined(__SANITIZE_ADDRESS__)
        // The digits are checked in full by the plain build; the sanitizer build, 30 times
        // slower at -O0, looks at the same code for memory faults with a sample of counts.
        countStride *= 16;
#endif
        std::vector<int> counts;
        for (int n = 3; n <= 32767; n += 2 * countStride)
            counts.push_back(n);
        counts.push_back(32767);
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
        std::atomic<std::size_t> next{0};
        std::atomic<long long> mismatches{0};
        std::mutex firstLock;
        QString first;
        const auto run = [&] {
            for (std::size_t c; (c = next.fetch_add(1)) < counts.size();) {
                const int n = counts[c];
                for (int X = firstPeriod; X <= lastPeriod; ++X) {
                    if (X == 0)
                        continue;
                    const double want = textStep(X, n);
                    const double got = SweepStep(X, n);
                    if (std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want)) {
                        ++mismatches;
                        const std::lock_guard lock(firstLock);
                        if (first.isEmpty())
                            first = QStringLiteral("X %1, N %2: %3 for %4")
                                        .arg(X)
                                        .arg(n)
                                        .arg(got, 0, 'g', 17)
                                        .arg(want, 0, 'g', 17);
                    }
                }
            }
        };
        std::vector<std::thread> helpers;
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(run);
        run();
        for (std::thread &t : helpers)
            t.join();
        QVERIFY2(mismatches == 0, qPrintable(first));
    }

    // The remaining power is zero as well, so the plain formula would give 0 / 0, which is NaN.
    // The model has to answer with infinity instead.
    void zeroFundamentalGivesInfiniteThd()
    {
        // Entries at the base: nothing of the span is played, so nothing is sine.
        const auto p = TablePurity(SampleTable(5, 0), 0, 4095);
        QVERIFY(p);
        QCOMPARE(p->fundamental, 0.0);
        QVERIFY(std::isinf(p->thdPercent));
    }
};

// Builds a main with a core application only, so the test runs without a display.
QTEST_GUILESS_MAIN(TestHarmonics)
#include "tst_harmonics.moc"
