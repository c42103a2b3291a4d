// The sample count: which counts a table is read or built with, and the indices each
// formula takes from the count, rounded ties to even and saturated far outside the table.
#include "core/samplecount.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace vantrel;

class TestSampleCount : public QObject {
    Q_OBJECT
private slots:
    void indices_data();
    void indices();
};

void TestSampleCount::indices_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<bool>("builds");
    QTest::addColumn<int>("L");
    QTest::addColumn<int>("H");
    QTest::addColumn<int>("M");
    QTest::addColumn<int>("firstCopied"); // K of index M
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("h");

    constexpr int top = std::numeric_limits<int>::max();
    QTest::newRow("21, the start-up count") << 21.0 << true << true << 20 << 10 << 11 << 9 << 21 << 11;
    // L = 20.5 and H = 10.25 round down, K = 9.5 rounds up to the even 10; n = 21.5 and
    // h = 11.25 go to 22 and 11.
    QTest::newRow("21.5, not whole") << 21.5 << true << true << 20 << 10 << 11 << 10 << 22 << 11;
    QTest::newRow("3, the smallest odd count") << 3.0 << true << true << 2 << 1 << 2 << 0 << 3 << 2;
    // H = 0.5 rounds to 0, h = 1.5 to 2: the mirror would start past the last index.
    QTest::newRow("2") << 2.0 << true << true << 1 << 0 << 2 << -1 << 2 << 2;
    QTest::newRow("1: read, but no step") << 1.0 << true << false << 0 << 0 << 1 << -1 << 1 << 1;
    QTest::newRow("32767, the largest") << 32767.0 << true << true << 32766 << 16383 << 16384 << 16382 << 32767
                                        << 16384;
    QTest::newRow("32768, one too many") << 32768.0 << false << false << 32767 << 16384 << 16384 << 16383 << 32768
                                         << 16384;
    QTest::newRow("1e300 saturates") << 1e300 << false << false << top << top << top << top << top << top;
    // A NaN counts as 0 wherever it is rounded.
    QTest::newRow("NaN") << std::nan("") << false << false << 0 << 0 << 0 << 0 << 0 << 0;
}

void TestSampleCount::indices()
{
    QFETCH(double, count);
    QFETCH(bool, fits);
    QFETCH(bool, builds);
    QFETCH(int, L);
    QFETCH(int, H);
    QFETCH(int, M);
    QFETCH(int, firstCopied);
    QFETCH(int, n);
    QFETCH(int, h);
    const SampleCount N(count);
    QCOMPARE(N.fitsTable(), fits);
    QCOMPARE(N.buildsTable(), builds);
    QCOMPARE(N.last(), L);
    QCOMPARE(N.middle(), H);
    QCOMPARE(N.mirrorStart(), M);
    QCOMPARE(N.mirrorOf(M), firstCopied);
    QCOMPARE(N.sourceValues(), n);
    QCOMPARE(N.sourceHalf(), h);
}

QTEST_GUILESS_MAIN(TestSampleCount)
#include "tst_samplecount.moc"
