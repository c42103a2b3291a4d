/*
 * Checks the numbers behind the drawn waves without drawing them: computeWaveform turns a
 * WaveInputs into points and lines, and traceWaveform hands lines to a sink. Each test takes the
 * same start-up inputs, changes the fields it is about and checks the result. Those inputs give a
 * step of 100 (period 2000 over 21 - 1 steps), a peak of 2000 and a right limit of 9375. The
 * inputs hold only a pointer to the sample table, so a table must outlive the calls that read it.
 * The last two tests take the computed lines as the reference for the traced ones.
 */
#include "tests/tablefixture.h"
#include "tests/preview/wavefixture.h"
#include "preview/waveform.h"

#include <QTest>

#include <cmath>
#include <map>

using namespace vantrel;

namespace {

// Built on the first call and kept until the program ends, so the pointer that startup() puts into
// the inputs stays valid in every test. The tests share this table; one that needs other entries
// points `table` at its own.
const SampleTable &startupTable()
{
    static const SampleTable table = fixture::tableOf(0, 4095, 21, true);
    return table;
}

// The start-up values of the window with a table generated from them.
WaveInputs startup(WaveKind kind)
{
    return fixture::startupWave(kind, &startupTable());
}

// Collects what traceWaveform hands over.
struct Collector final : WaveLineSink {
    std::vector<WaveLine> lines;
    // Appends, so the result does not depend on how many lines arrive in one call.
    void addLines(const WaveLine *l, size_t n) override { lines.insert(lines.end(), l, l + n); }
};

// Exact comparison on purpose: traced lines must carry the very same floats, not merely close
// ones. Only the two zeros, 0.0 and -0.0, count as equal although they differ.
bool sameLine(const WaveLine &a, const WaveLine &b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// For expected values written with two decimals, which are off by up to 0.005 from rounding alone:
// 640 * 2000 / 4095 = 312.576 is listed as 312.58. A result that is not a number fails, since the
// comparison is then false.
bool near2(double actual, double expected)
{
    return std::fabs(actual - expected) < 0.005;
}

} // namespace

// Qt Test finds the slots by name and runs a test once for each row of the slot with the same name
// plus `_data`. Rename both together, or QFETCH finds no data.
class TestWaveform : public QObject {
    Q_OBJECT
private slots:
    void workedExample_data();
    void workedExample();
    void workedExampleEnds_data();
    void workedExampleEnds();
    void pointsBecomeDividersThenEnvelope();
    void singlePeriod();
    void roundedStep();
    void rectifiedWithBase();
    void neitherWave();
    void onlyEnvelope_data();
    void onlyEnvelope();
    void noLineKindKeepsNothingDrawn();
    void longerPeriodSpreadsTheSameEntries();
    void amplitudeScalesThePeak();
    void indexWrap_data();
    void indexWrap();
    void noTable_data();
    void noTable();
    void nothingWithoutPositiveStep_data();
    void nothingWithoutPositiveStep();
    void zeroSpan();
    void viewWidthHeldToAnInteger();
    void tracedLinesAreTheComputedOnes_data();
    void tracedLinesAreTheComputedOnes();
    void tracingPerColumnKeepsEveryColumnsReach_data();
    void tracingPerColumnKeepsEveryColumnsReach();
};

// The plain ideal values agree with 2000 * sin(3.14 * k / 20). Because 3.14 is a little less than
// pi, the wave has not quite returned to the axis at k = 20 and stands at 3.19 there, where the
// actual wave reads entry 0 and is exactly 0.
void TestWaveform::workedExample_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");

    // The ideal waves start at k = 1, so their point j has k = j + 1; the actual wave
    // starts at k = 0.
    const int ideal = int(WaveKind::Ideal), actual = int(WaveKind::Actual);
    const struct {
        int k;
        // The rectified column is not just the absolute value of the plain one: its angle comes
        // from a register value rounded to a whole number. For k = 1 that is 4095 / 20 = 204.75,
        // rounded to 205, and 2000 * sin(3.14 * 205 / 4095) = 313.09 against 312.71.
        double plain, rect, act;
    } rows[] = {
        {1, 312.71, 313.09, 312.58},    {2, 617.73, 618.46, 617.83},    {3, 907.56, 907.21, 907.45},
        {4, 1175.06, 1175.06, 1175.09}, {19, 315.86, 316.24, 312.58},   {20, 3.19, 3.19, 0.0},
        {21, -309.57, 309.94, -312.58}, {22, -614.70, 613.97, -617.83},
    };
    for (const auto &r : rows) {
        const double x = 100.0 * r.k;
        QTest::addRow("ideal k=%d", r.k) << ideal << false << r.k << x << r.plain;
        QTest::addRow("ideal rectified k=%d", r.k) << ideal << true << r.k << x << r.rect;
        QTest::addRow("actual k=%d", r.k) << actual << false << r.k << x << r.act;
    }
    QTest::newRow("actual k=0 on the origin") << actual << false << 0 << 0.0 << 0.0;
}

void TestWaveform::workedExample()
{
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    QFETCH(int, k);
    QFETCH(double, x);
    QFETCH(double, y);

    WaveInputs in = startup(WaveKind(kind));
    in.rectified = rectified;
    const WaveDrawing d = computeWaveform(in);
    // Turns k into a position in `points`: k = 1 is the first ideal point but the second actual
    // one.
    const size_t index = WaveKind(kind) == WaveKind::Ideal ? size_t(k - 1) : size_t(k);
    QVERIFY(index < d.points.size());
    QCOMPARE(d.points[index].x, x);
    QVERIFY2(near2(d.points[index].y, y), qPrintable(QString::number(d.points[index].y, 'f', 4)));
}

// Both waves have 94 points, but not the same ones: the ideal wave runs from k = 1 to 94, the
// actual one from k = 0 to 93. At x = 9300 the ideal wave is still below 9375, so it takes one
// more step, to 9400.
void TestWaveform::workedExampleEnds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("lastX");

    // The ideal wave tests before it counts on, so it ends past the limit 9375; the
    // actual wave ends at the last multiple of the step not above it.
    QTest::newRow("ideal") << int(WaveKind::Ideal) << false << 94 << 9400.0;
    QTest::newRow("ideal rectified") << int(WaveKind::Ideal) << true << 94 << 9400.0;
    QTest::newRow("actual") << int(WaveKind::Actual) << false << 94 << 9300.0;
}

void TestWaveform::workedExampleEnds()
{
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    QFETCH(int, count);
    QFETCH(double, lastX);

    WaveInputs in = startup(WaveKind(kind));
    in.rectified = rectified;
    const WaveDrawing d = computeWaveform(in);
    QCOMPARE(int(d.points.size()), count);
    QCOMPARE(d.points.back().x, lastX);
    if (WaveKind(kind) == WaveKind::Actual) {
        // k = 93: entry 13 (3648) of the fifth half wave, above the axis again.
        QVERIFY(near2(d.points.back().y, 1781.68));
    }
}

// With both line kinds on, `lines` alternates: the divider of point j at 2 * j, its envelope piece
// at 2 * j + 1. `dividers` and `envelope` hold the same lines sorted by kind.
void TestWaveform::pointsBecomeDividersThenEnvelope()
{
    const WaveDrawing d = computeWaveform(startup(WaveKind::Actual));
    QCOMPARE(d.dividers.size(), d.points.size());
    QCOMPARE(d.envelope.size(), d.points.size());
    QCOMPARE(d.lines.size(), 2 * d.points.size());
    // The envelope starts from the origin, not from the first point. The first actual point is the
    // origin itself, so its envelope piece has no length.
    float px = 0, py = 0;
    for (size_t j = 0; j < d.points.size(); ++j) {
        // Points are doubles and lines are floats, so the expected value has to be narrowed before
        // comparing.
        const float x = float(d.points[j].x), y = float(d.points[j].y);
        const WaveLine &div = d.lines[2 * j];
        const WaveLine &env = d.lines[2 * j + 1];
        QCOMPARE(div.x1, x);
        QCOMPARE(div.y1, 0.0f);
        QCOMPARE(div.x2, x);
        QCOMPARE(div.y2, y);
        QCOMPARE(env.x1, px);
        QCOMPARE(env.y1, py);
        QCOMPARE(env.x2, x);
        QCOMPARE(env.y2, y);
        QCOMPARE(d.dividers[j].y2, y);
        QCOMPARE(d.envelope[j].x1, px);
        px = x;
        py = y;
    }
}

// With a single period the limit is the period length, 2000, instead of the view width. The ideal
// wave stops on reaching it, since 2000 is no longer below 2000; the actual wave includes it and
// also has the point at 0, hence 20 points against 21.
void TestWaveform::singlePeriod()
{
    WaveInputs ideal = startup(WaveKind::Ideal);
    ideal.singlePeriod = true;
    const WaveDrawing i = computeWaveform(ideal);
    QCOMPARE(int(i.points.size()), 20);
    QCOMPARE(i.points.front().x, 100.0);
    QCOMPARE(i.points.back().x, 2000.0);
    QVERIFY(near2(i.points.back().y, 3.19));

    WaveInputs actual = startup(WaveKind::Actual);
    actual.singlePeriod = true;
    const WaveDrawing a = computeWaveform(actual);
    QCOMPARE(int(a.points.size()), 21);
    QCOMPARE(a.points.back().x, 2000.0);
    QCOMPARE(a.points.back().y, 0.0);
}

void TestWaveform::roundedStep()
{
    // 2000 / 6 = 333.33 after rounding; 6 steps give 1999.98, still below the limit 2000.
    const SampleTable table = fixture::tableOf(0, 4095, 7, true);
    WaveInputs in = startup(WaveKind::Ideal);
    in.count = 7;
    in.singlePeriod = true;
    in.table = &table;
    const WaveDrawing i = computeWaveform(in);
    // The sixth point, at 1999.98, is still below 2000, so a seventh follows at 2333.31, past the
    // end of the period.
    QCOMPARE(int(i.points.size()), 7);
    QCOMPARE(i.points.back().x, 7 * 333.33);
    QCOMPARE(float(i.points.back().x), 2333.31f);

    in.kind = WaveKind::Actual;
    const WaveDrawing a = computeWaveform(in);
    // The actual wave has k = 0 to 6; the next point, at 2333.31, would lie above the limit.
    QCOMPARE(int(a.points.size()), 7);
    QCOMPARE(float(a.points.back().x), 1999.98f);
    // Entry 0 of the second half wave: on the axis, with the sign already turned.
    QCOMPARE(a.points.back().y, 0.0);
    // QCOMPARE takes -0.0 as equal to 0.0, so only the sign bit shows that the wave turned at k =
    // 6, where the index wrapped to 0.
    QVERIFY(std::signbit(a.points.back().y));
    QVERIFY(a.points[5].y > 0);
}

// The rectified ideal wave takes q = atrValue + R(span * k / (N - 1)), and the expected values
// agree with 2000 * |sin(3.14 * q / span)|. The base is part of q but not of the divisor, so a
// base other than 0 shifts the phase.
void TestWaveform::rectifiedWithBase()
{
    WaveInputs in = startup(WaveKind::Ideal);
    in.atrValue = 100; // span 3995
    in.rectified = true;
    const WaveDrawing d = computeWaveform(in);
    QVERIFY(d.points.size() >= 20);
    // 3.14 * 300 / 3995 = 0.2358, whose sine times 2000 is 467.23.
    QVERIFY(near2(d.points[0].y, 467.23));  // k = 1, q = 100 + R(199.75) = 300
    // 3.14 * 4095 / 3995 = 3.2186 is already past pi; the sine is negative and its absolute value
    // gives 153.86.
    QVERIFY(near2(d.points[19].y, 153.86)); // k = 20, q = 4095

    in.rectified = false;
    // The plain wave ignores the registers, so it keeps its start-up value.
    QVERIFY(near2(computeWaveform(in).points[0].y, 312.71));
}

void TestWaveform::neitherWave()
{
    const WaveDrawing d = computeWaveform(startup(WaveKind::None));
    QVERIFY(d.points.empty());
    QVERIFY(d.lines.empty());
    QVERIFY(d.dividers.empty());
    QVERIFY(d.envelope.empty());
}

void TestWaveform::onlyEnvelope_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("ideal") << int(WaveKind::Ideal);
    QTest::newRow("actual") << int(WaveKind::Actual);
}

// Without dividers the envelope must be one unbroken path from the origin: each piece starts where
// the one before it ended.
void TestWaveform::onlyEnvelope()
{
    QFETCH(int, kind);
    WaveInputs in = startup(WaveKind(kind));
    in.dividers = false;
    const WaveDrawing d = computeWaveform(in);
    QVERIFY(d.dividers.empty());
    QCOMPARE(d.lines.size(), d.points.size());
    QCOMPARE(d.envelope.size(), d.points.size());
    const WaveLine &first = d.lines.front();
    QCOMPARE(first.x1, 0.0f);
    QCOMPARE(first.y1, 0.0f);
    QCOMPARE(first.x2, float(d.points[0].x));
    QCOMPARE(first.y2, float(d.points[0].y));
    for (size_t j = 1; j < d.lines.size(); ++j) {
        QCOMPARE(d.lines[j].x1, d.lines[j - 1].x2);
        QCOMPARE(d.lines[j].y1, d.lines[j - 1].y2);
    }
}

void TestWaveform::noLineKindKeepsNothingDrawn()
{
    WaveInputs in = startup(WaveKind::Actual);
    in.dividers = false;
    in.envelope = false;
    const WaveDrawing d = computeWaveform(in);
    QVERIFY(d.lines.empty());
    QCOMPARE(int(d.points.size()), 94); // the points are still computed, only not drawn
}

// The period changes only the step, 2500 / 20 = 125; the index still wraps after 20 points, so the
// heights stay and their x positions spread.
void TestWaveform::longerPeriodSpreadsTheSameEntries()
{
    WaveInputs in = startup(WaveKind::Actual);
    in.periodLength = 2500; // step 125
    const WaveDrawing d = computeWaveform(in);
    QCOMPARE(d.points[1].x, 125.0);
    QVERIFY(near2(d.points[1].y, 312.58));
    QCOMPARE(d.points[20].x, 2500.0);
    QCOMPARE(d.points[20].y, 0.0);
    QVERIFY(near2(d.points[21].y, -312.58));
    // The actual wave keeps a point that lies exactly on the limit.
    QCOMPARE(d.points.back().x, 75 * 125.0); // 9375 is itself a multiple of 125
}

// An actual point is amplitude * (entry - atrValue) / (dcrValue - atrValue), so the entry equal to
// dcrValue gives the full amplitude. Point 30 is 20 + 10: entry 10 again, one half wave later.
void TestWaveform::amplitudeScalesThePeak()
{
    WaveInputs in = startup(WaveKind::Actual);
    in.amplitude = 3000;
    const WaveDrawing d = computeWaveform(in);
    QCOMPARE(d.points[10].y, 3000.0);  // entry 10 equals dcrValue
    QCOMPARE(d.points[30].y, -3000.0); // the same entry in the inverted half wave
    in.rectified = true;
    QCOMPARE(computeWaveform(in).points[30].y, 3000.0);
}

// The index returns to 0, and the sign turns, on reaching N - 1 or the end of the table, whichever
// comes first. A count of 4.5 gives N - 1 = 3.5, which no index equals, so only the table's end
// applies.
void TestWaveform::indexWrap_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("sequence"); // entry index and sign of the first points

    // Table of 5 entries 1000, 2000, 3000, 4000, 4095.
    QTest::newRow("count equals the table length: the last entry is never drawn")
        << 5.0 << "0+ 1+ 2+ 3+ 0- 1- 2- 3- 0+ 1+";
    QTest::newRow("count below the table length wraps at N - 1") << 3.0 << "0+ 1+ 0- 1- 0+ 1+";
    QTest::newRow("count above the table length wraps at its end") << 9.0 << "0+ 1+ 2+ 3+ 4+ 0- 1- 2- 3- 4- 0+";
    QTest::newRow("count that is not whole wraps at the table's end") << 4.5 << "0+ 1+ 2+ 3+ 4+ 0- 1- 2- 3- 4- 0+";
    // The step is 2000 here, which leaves just five points up to 9375, so a longer sequence would
    // not fit.
    QTest::newRow("count 2 repeats entry 0 with turning signs") << 2.0 << "0+ 0- 0+ 0-";
}

void TestWaveform::indexWrap()
{
    QFETCH(double, count);
    QFETCH(QString, sequence);

    // No entry is 0, so the sign can be told at every point.
    const SampleTable table{1000, 2000, 3000, 4000, 4095};
    WaveInputs in = startup(WaveKind::Actual);
    in.table = &table;
    in.count = count;
    in.amplitude = 4095; // y is then the entry itself, with its sign
    const WaveDrawing d = computeWaveform(in);
    const QStringList expected = sequence.split(' ');
    QVERIFY(d.points.size() >= size_t(expected.size()));
    for (int j = 0; j < expected.size(); ++j) {
        // Reads one digit, so a sequence can name entries 0 to 9 only.
        const int index = expected[j].left(1).toInt();
        const double sign = expected[j].endsWith('+') ? 1.0 : -1.0;
        QVERIFY2(std::fabs(d.points[j].y - sign * table[index]) < 1e-9,
                 qPrintable(QStringLiteral("point %1: %2").arg(j).arg(d.points[j].y)));
    }
}

void TestWaveform::noTable_data()
{
    QTest::addColumn<bool>("present");
    QTest::newRow("no table") << false;
    QTest::newRow("empty table") << true;
}

// A null pointer and an empty table must both give an empty drawing for the actual wave, not a
// read of an entry.
void TestWaveform::noTable()
{
    QFETCH(bool, present);
    const SampleTable empty;
    WaveInputs in = startup(WaveKind::Actual);
    in.table = present ? &empty : nullptr;
    const WaveDrawing d = computeWaveform(in);
    QVERIFY(d.points.empty());
    QVERIFY(d.lines.empty());
    // The ideal wave does not need a table.
    in.kind = WaveKind::Ideal;
    QCOMPARE(int(computeWaveform(in).points.size()), 94);
}

// Each row gives a step that is 0, negative or not a number, with which x would never advance to
// the limit. The step is rounded to two decimals: 2000 / 400001 is just under 0.005 and becomes 0.
void TestWaveform::nothingWithoutPositiveStep_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("periodLength");
    QTest::newRow("count 1: N - 1 is 0") << 1.0 << 2000;
    QTest::newRow("count below 1") << 0.5 << 2000;
    QTest::newRow("negative count") << -3.0 << 2000;
    QTest::newRow("step rounds to 0") << 400002.0 << 2000;
    QTest::newRow("infinite count") << double(INFINITY) << 2000;
    QTest::newRow("count not a number") << double(NAN) << 2000;
    QTest::newRow("period 0") << 21.0 << 0;
    QTest::newRow("negative period") << 21.0 << -2000;
}

void TestWaveform::nothingWithoutPositiveStep()
{
    QFETCH(double, count);
    QFETCH(int, periodLength);
    for (WaveKind kind : {WaveKind::Ideal, WaveKind::Actual}) {
        for (bool rectified : {false, true}) {
            WaveInputs in = startup(kind);
            in.count = count;
            in.periodLength = int16_t(periodLength);
            in.rectified = rectified;
            const WaveDrawing d = computeWaveform(in);
            QVERIFY(d.points.empty());
            QVERIFY(d.lines.empty());
        }
    }
}

// With equal registers the span to divide by is 0. The heights must then be 0 rather than not a
// number, while the x positions, which do not depend on the span, still give 94 points.
void TestWaveform::zeroSpan()
{
    // Both registers at 2000: the table holds 2000 everywhere.
    const SampleTable table = fixture::tableOf(2000, 2000, 21, true);
    WaveInputs in = startup(WaveKind::Actual);
    in.atrValue = 2000;
    in.dcrValue = 2000;
    in.table = &table;
    for (bool rectified : {false, true}) {
        in.rectified = rectified;
        in.kind = WaveKind::Actual;
        const WaveDrawing a = computeWaveform(in);
        QCOMPARE(int(a.points.size()), 94);
        for (const WavePoint &p : a.points)
            QCOMPARE(p.y, 0.0);
    }

    in.kind = WaveKind::Ideal;
    in.rectified = true;
    const WaveDrawing r = computeWaveform(in);
    QCOMPARE(int(r.points.size()), 94);
    for (const WavePoint &p : r.points)
        QCOMPARE(p.y, 0.0);

    // The plain ideal wave does not depend on the span.
    in.rectified = false;
    QVERIFY(near2(computeWaveform(in).points[0].y, 312.71));
}

void TestWaveform::viewWidthHeldToAnInteger()
{
    // The limit is a 16-bit Integer: a wider view counts as 32767.
    WaveInputs in = startup(WaveKind::Ideal);
    in.periodLength = 32767;
    // From x = 0 a single step of 32767 reaches the held limit, so one point is drawn. With a
    // limit of 1000000 there would be 31.
    in.count = 2; // step 32767
    in.viewWidthTwips = 1e6;
    const WaveDrawing d = computeWaveform(in);
    QCOMPARE(int(d.points.size()), 1);
    QCOMPARE(d.points[0].x, 32767.0);

    in.viewWidthTwips = -1e6; // a limit below 0: no ideal point passes the first test
    QVERIFY(computeWaveform(in).points.empty());
}

void TestWaveform::tracedLinesAreTheComputedOnes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::addColumn<double>("count");
    QTest::newRow("ideal, start-up") << int(WaveKind::Ideal) << false << 21.0;
    QTest::newRow("ideal rectified, step 1") << int(WaveKind::Ideal) << true << 2001.0;
    QTest::newRow("actual, start-up") << int(WaveKind::Actual) << false << 21.0;
    QTest::newRow("actual rectified, count above the table") << int(WaveKind::Actual) << true << 2001.0;
}

// Without pixel columns traceWaveform must leave nothing out and keep the order, so the lines are
// compared one by one by position.
void TestWaveform::tracedLinesAreTheComputedOnes()
{
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    QFETCH(double, count);
    WaveInputs in = startup(WaveKind(kind));
    in.rectified = rectified;
    in.count = count;
    const WaveDrawing d = computeWaveform(in);
    Collector traced;
    traceWaveform(in, traced);
    // Keeps the comparison from passing on two empty or very short lists.
    QVERIFY(d.lines.size() > 40);
    QCOMPARE(traced.lines.size(), d.lines.size());
    for (size_t j = 0; j < d.lines.size(); ++j)
        QVERIFY2(sameLine(traced.lines[j], d.lines[j]), qPrintable(QString::number(j)));
}

// A count of 32767 gives a step of 800 / 32766, rounded to 0.02, or 9000 / 32766, rounded to 0.27,
// so many points share one pixel column.
void TestWaveform::tracingPerColumnKeepsEveryColumnsReach_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("rectified");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("period");
    QTest::addColumn<bool>("symmetric");
    const int ideal = int(WaveKind::Ideal), actual = int(WaveKind::Actual);
    QTest::newRow("ideal, finest step") << ideal << false << 0 << 800 << true;
    QTest::newRow("ideal rectified, finest step") << ideal << true << 0 << 800 << true;
    QTest::newRow("ideal rectified with a base") << ideal << true << 100 << 800 << true;
    QTest::newRow("ideal, step 0.27") << ideal << false << 0 << 9000 << true;
    QTest::newRow("actual, finest step") << actual << false << 0 << 800 << true;
    QTest::newRow("actual rectified, finest step") << actual << true << 0 << 800 << true;
    QTest::newRow("actual, plain table dipping below the base") << actual << false << 100 << 800 << false;
    QTest::newRow("actual, step 0.27") << actual << false << 0 << 9000 << true;
}

// Given pixel columns, traceWaveform may drop dividers that others in the same column cover. The
// test compares the full and the reduced lines by the set of columns they touch and by the highest
// and lowest end in each.
void TestWaveform::tracingPerColumnKeepsEveryColumnsReach()
{
    QFETCH(int, kind);
    QFETCH(bool, rectified);
    QFETCH(int, atr);
    QFETCH(int, period);
    QFETCH(bool, symmetric);

    // 621 pixels across the 9375 units of the half-wave plane, x = 0 at 500 units.
    const PixelColumns columns(621.0 / 9375.0, 500.0 * 621.0 / 9375.0);
    const SampleTable table = fixture::tableOf(atr, 4095, 32767, symmetric, period);
    WaveInputs in = startup(WaveKind(kind));
    in.rectified = rectified;
    in.atrValue = int16_t(atr);
    in.periodLength = int16_t(period);
    in.count = 32767;
    in.table = &table;
    // Leaves dividers only. They all start on the axis, so reachOf can judge a line by its x1 and
    // y2 alone; envelope pieces would break that.
    in.envelope = false;
    const WaveDrawing full = computeWaveform(in);
    Collector cut;
    traceWaveform(in, cut, &columns);
    // A column is about 15.1 units wide and holds some 755 points at step 0.02 and 56 at step
    // 0.27, so a few kept per column stay well below a tenth.
    QVERIFY(cut.lines.size() * 10 < full.lines.size()); // most points are left out

    // Per pixel column, the highest and the lowest divider reach as far as before.
    struct Reach {
        // Start values far outside the wave, so the first line of a column replaces both.
        float high = -1e30f, low = 1e30f;
    };
    const auto reachOf = [&columns](const std::vector<WaveLine> &lines) {
        std::map<double, Reach> reach;
        for (const WaveLine &l : lines) {
            double c;
            // The 1e6 keeps these keys clear of the real column numbers, which stay in the
            // hundreds. Such a line must therefore survive the tracing on its own.
            if (!columns.columnOf(l.x1, c))
                c = 1e6 + l.x1; // its own entry: such lines are never merged
            Reach &r = reach[c];
            r.high = std::max(r.high, l.y2);
            r.low = std::min(r.low, l.y2);
        }
        return reach;
    };
    const auto before = reachOf(full.lines);
    const auto after = reachOf(cut.lines);
    // Equal sizes, together with finding each column below, mean that no column was lost and none
    // was added.
    QCOMPARE(after.size(), before.size());
    for (const auto &[column, r] : before) {
        const auto it = after.find(column);
        QVERIFY(it != after.end());
        // Exact comparison: the highest and lowest points themselves must be kept, not neighbours
        // close to them.
        QVERIFY2(it->second.high == r.high && it->second.low == r.low,
                 qPrintable(QStringLiteral("column %1").arg(column)));
    }
}

// Runs without a GUI application, which is enough because no widget or image is used here.
QTEST_GUILESS_MAIN(TestWaveform)
#include "tst_waveform.moc"
