// The purity figures as text and JSON: the twelve digits, the ranking of the harmonics,
// an undefined THD, and the sweep ranges the command line accepts.

#include "output/harmonicsreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

using namespace vantrel;

namespace {

// The first entry is the fundamental, so the list must not be empty; entry i belongs to order i +
// 1. The THD is taken as given and not worked out from the list.
HarmonicAnalysis analysisOf(std::vector<double> harmonics, double thd)
{
    HarmonicAnalysis a;
    a.samples = 21;
    a.intervalsPerPeriod = 40;
    // Must come before the move below, which empties the list that front() reads.
    a.purity = {harmonics.front(), thd};
    a.harmonics = std::move(harmonics);
    return a;
}

} // namespace

class TestHarmonicsReport : public QObject {
    Q_OBJECT
private slots:
    void twelveDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("a third") << 1.0 / 3 << QByteArray("0.333333333333");
        // Twelve digits end at ...4495 and the next digit is 1, so the value is rounded down.
        QTest::newRow("tiny, with exponent") << 2.379720044951234e-05 << QByteArray("2.37972004495e-05");
        // Fourteen nines do not fit into twelve digits; the carry runs through to 1, written
        // without a point or zeros.
        QTest::newRow("rounds up into a new digit") << 0.99999999999999 << QByteArray("1");
        QTest::newRow("exact zero") << 0.0 << QByteArray("0");
        QTest::newRow("negative") << -4.57967e-17 << QByteArray("-4.57967e-17");
    }
    void twelveDigits()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, json);
        const QByteArray text = sweepJson({SweepPoint{3, Purity{value, 1}}});
        // The key before and the comma after pin the whole number, so 1 does not match 1.0 or 10.
        QVERIFY2(text.contains("\"fundamental\":" + json + ","), text.constData());
    }

    void undefinedThdIsNull()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const HarmonicAnalysis a = analysisOf({0, 0, 0}, inf);
        const QJsonObject o = QJsonDocument::fromJson(analysisJson(a)).object();
        // JSON has no infinity. A missing key would fail here too, because Qt reads it as
        // undefined and not as null.
        QVERIFY(o.value("thd_percent").isNull());
        QVERIFY(analysisReport(a).contains(QStringLiteral("THD:                    undefined (no fundamental)\n")));
        QVERIFY(analysisReport(a).contains(QStringLiteral("  none\n")));
        QCOMPARE(sweepLines({SweepPoint{5, Purity{0, inf}}}), QStringLiteral("5 0 inf\n"));
    }

    void largestHarmonicsSkipZerosAndRank()
    {
        // Orders 3, 5, 7 and 9 are not zero. Against the fundamental of 1, 0.1 is 20 * log10(0.1)
        // = -20 dB and 0.01 is -40 dB.
        const HarmonicAnalysis a = analysisOf({1, 0, 0.01, 0, 0.1, 0, 0.001, 0, 0.1}, 14.2);
        const auto ranked = largestHarmonics(a, 3);
        QCOMPARE(int(ranked.size()), 3);
        QCOMPARE(ranked[0].order, 5); // a tie keeps the lower order first
        QCOMPARE(ranked[1].order, 9);
        QCOMPARE(ranked[2].order, 3);
        QCOMPARE(ranked[0].decibels, -20.0);
        QCOMPARE(ranked[2].decibels, -40.0);
        // Ten are asked for and four come back: neither the zeros nor the fundamental fill up the
        // list.
        QCOMPARE(int(largestHarmonics(a, 10).size()), 4);
    }

    void sweepRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // 0: refused
        QTest::addColumn<int>("to");
        QTest::newRow("whole range") << "3:32767" << 3 << 32767;
        QTest::newRow("one count") << "21:21" << 21 << 21;
        QTest::newRow("leading zeros") << "003:021" << 3 << 21;
        // Leading zeros as the sample count takes them: any number of them.
        QTest::newRow("six digits with leading zeros") << "000021:21" << 21 << 21;
        QTest::newRow("ten digits with leading zeros") << "0000000003:0000032767" << 3 << 32767;
        QTest::newRow("beyond 32 bits") << "3:99999999999999999999" << 0 << 0;
        // This is 2^32 + 3, which cut to 32 bits would become 3 and make a valid 3:5.
        QTest::newRow("from beyond 32 bits") << "4294967299:5" << 0 << 0;
        QTest::newRow("even") << "3:20" << 0 << 0;
        QTest::newRow("reversed") << "21:3" << 0 << 0;
        QTest::newRow("below 3") << "1:3" << 0 << 0;
        // The first odd number above the limit, so only the limit can refuse it.
        QTest::newRow("above 32767") << "3:32769" << 0 << 0;
        QTest::newRow("six digits") << "3:100001" << 0 << 0;
        QTest::newRow("blank") << "3: 21" << 0 << 0;
        QTest::newRow("dash") << "3-21" << 0 << 0;
        QTest::newRow("signed") << "+3:21" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("trailing colon") << "3:21:" << 0 << 0;
    }
    void sweepRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        const auto r = parseSweepRange(text);
        // 0 can mark a refusal because no accepted range starts below 3.
        QCOMPARE(bool(r), from != 0);
        if (r) {
            QCOMPARE(r->from, from);
            QCOMPARE(r->to, to);
        }
    }
};

QTEST_GUILESS_MAIN(TestHarmonicsReport)
#include "tst_harmonicsreport.moc"
