// The purity figures as text and JSON: the twelve digits, the ranking of the harmonics,
// an undefined THD, and the sweep ranges the command line accepts.

#include "output/harmonicsreport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

using namespace vantrel;

namespace {

// Builds an analysis by hand, so the report tests choose their own figures. Index 0 holds order 1,
// index 1 order 2 and so on; the list must not be empty, because its first entry is read.
HarmonicAnalysis analysisOf(std::vector<double> harmonics, double thd)
{
    HarmonicAnalysis a;
    a.samples = 21;
    a.intervalsPerPeriod = 40;
    // The first harmonic is also the fundamental of the purity figures. It has to be read before
    // the next statement moves the list away.
    a.purity = {harmonics.front(), thd};
    a.harmonics = std::move(harmonics);
    return a;
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data fills the rows that
// the slot of the same name then runs through, one call per row. The class holds no fields, so no
// result passes from one test to the next.
class TestHarmonicsReport : public QObject {
    Q_OBJECT
private slots:
    void twelveDigits_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("a third") << 1.0 / 3 << QByteArray("0.333333333333");
        QTest::newRow("tiny, with exponent") << 2.379720044951234e-05 << QByteArray("2.37972004495e-05");
        // Fourteen nines rounded to twelve digits carry all the way up, and the result is written
        // as a bare 1 with no trailing zeros.
        QTest::newRow("rounds up into a new digit") << 0.99999999999999 << QByteArray("1");
        QTest::newRow("exact zero") << 0.0 << QByteArray("0");
        QTest::newRow("negative") << -4.57967e-17 << QByteArray("-4.57967e-17");
    }
    void twelveDigits()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, json);
        const QByteArray text = sweepJson({SweepPoint{3, Purity{value, 1}}});
        // The figure is looked for in the raw text, since parsing would hide how many digits were
        // written. The key before it and the comma after it pin both ends, so 0.3333333333333
        // would not pass for 0.333333333333.
        QVERIFY2(text.contains("\"fundamental\":" + json + ","), text.constData());
    }

    // The sweep's JSON is formed without the JSON writer: byte for byte what Qt's writer
    // makes of the same array, also when taken in small pieces.
    void sweepJsonIsTheWritersForm_data()
    {
        QTest::addColumn<QList<double>>("values");
        const double inf = std::numeric_limits<double>::infinity();
        // 0.000123 and 1.23e-05 both take eight characters, and 2500000 is as long as 2.5e+06, so
        // choosing the shorter form does not settle these cases.
        QTest::newRow("fixed and exponent of equal length")
            << QList<double>{0.000123, 1.23e-05, 2500000, 100000, 1e-04, 0.1};
        QTest::newRow("whole numbers up to 2^53 and above")
            << QList<double>{1, 1e15, 9007199254740992.0, 1e17, 1e20, -0.0, -7};
        QTest::newRow("twelve digits rounding") << QList<double>{1.0 / 3, 0.99999999999999, 123456789012.6, 2.5e-300};
        // JSON has no number for an infinity or NaN; the ordinary 48.34 shares a point with the
        // NaN.
        QTest::newRow("not finite") << QList<double>{inf, -inf, std::numeric_limits<double>::quiet_NaN(), 48.34};
        QList<double> random;
        std::mt19937_64 rng(11);
        // The scale runs from 2^-100 to 2^99, with either sign, so both plain and exponent forms
        // turn up.
        for (int k = 0; k < 400; ++k)
            random << std::ldexp(std::uniform_real_distribution<double>(-1, 1)(rng), int(rng() % 200) - 100);
        QTest::newRow("random scales") << random;
    }
    void sweepJsonIsTheWritersForm()
    {
        QFETCH(QList<double>, values);
        std::vector<SweepPoint> points;
        QJsonArray array;
        // Values are taken in pairs, fundamental then THD. With k at 0, 2, 4 the counts become 3,
        // 7, 11.
        for (qsizetype k = 0; k + 1 < values.size(); k += 2) {
            points.push_back(SweepPoint{int(3 + 2 * k), Purity{values[k], values[k + 1]}});
            QJsonObject o;
            // QJsonObject keeps its keys sorted, so the order of these inserts does not matter:
            // the writer puts fundamental before samples, and sweepJson has to do the same.
            o.insert(QStringLiteral("samples"), int(3 + 2 * k));
            o.insert(QStringLiteral("fundamental"), jsonNumber(values[k]));
            o.insert(QStringLiteral("thd_percent"), jsonNumber(values[k + 1]));
            array.append(o);
        }
        // The compact writer ends without a line break, while sweepJson ends with one.
        const QByteArray writer = QJsonDocument(array).toJson(QJsonDocument::Compact) + '\n';
        QCOMPARE(sweepJson(points), writer);
        SweepRows rows(points, true);
        QByteArray pieces;
        // Room for the longest row plus a few bytes lets the rows come out over several calls; a
        // return of zero ends the loop.
        std::vector<char> room(std::size_t(rows.longestRow()) + 7);
        while (const qsizetype n = rows.next(room.data(), qsizetype(room.size())))
            pieces.append(room.data(), n);
        QCOMPARE(pieces, writer);
    }

    // With no fundamental the THD has no value, and each output says so in its own way: null in
    // the JSON, words in the report, and inf in the sweep line, as printf would write it.
    void undefinedThdIsNull()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const HarmonicAnalysis a = analysisOf({0, 0, 0}, inf);
        const QJsonObject o = QJsonDocument::fromJson(analysisJson(a)).object();
        QVERIFY(o.value("thd_percent").isNull());
        QVERIFY(analysisReport(a).contains(QStringLiteral("THD:                    undefined (no fundamental)\n")));
        QVERIFY(analysisReport(a).contains(QStringLiteral("  none\n")));
        QCOMPARE(sweepLines({SweepPoint{5, Purity{0, inf}}}), QStringLiteral("5 0 inf\n"));
    }

    // Each sweep line is "%d %.6g %.6g\n" of the count and its figures: checked against the
    // C library's printf for values where six-digit forms are easy to get wrong.
    void sweepLinesArePrintfForms_data()
    {
        QTest::addColumn<QList<double>>("values");
        QList<double> halves; // d.ddddd5 at many scales, exact or the nearest double, and neighbours
        for (int e = -20; e <= 20; ++e)
            for (const double digits : {1000005.0, 1234565.0, 9999995.0, 5000005.0, 1000015.0}) {
                // For e = 0 the digits 1000005 give 1.000005, whose seventh digit is the 5 that
                // decides the rounding; 9999995 gives 9.999995, where rounding up carries into 10.
                // The neighbouring doubles fall just below and just above.
                const double v = digits * std::pow(10.0, e - 6);
                halves << v << std::nextafter(v, 0.0) << std::nextafter(v, 1e300);
            }
        halves << 0.125 << 1.0000005 << 2.5e-5 << 0.0001000005;
        QList<double> boundaries; // around powers of ten and the switch to the exponent form
        for (int e = -25; e <= 25; ++e) {
            const double p = std::pow(10.0, e);
            // At six digits 0.9999995 is the halfway case, 0.99999949 rounds down to 0.999999, and
            // 0.9999996 rounds up to the power itself.
            boundaries << p << std::nextafter(p, 0.0) << std::nextafter(p, 1e300) << p * 0.9999995 << p * 0.99999949
                       << p * 0.9999996;
        }
        // The %g form is chosen by the exponent after rounding: 999999.4 prints as 999999 but
        // 999999.6 as 1e+06, and 0.0001 stays plain while 0.000099999949 prints as 9.99999e-05.
        boundaries << 999999.4 << 999999.5 << 999999.6 << 100000.0 << 99999.95 << 0.0001 << 0.00009999995
                   << 0.000099999949;
        QList<double> edges{0.0,
                            -0.0,
                            5e-324,
                            2.2250738585072014e-308,
                            1.7976931348623157e308,
                            -1.5,
                            -0.000123456789,
                            -123456789.0,
                            1.0,
                            48.3425847609,
                            0.900316316157,
                            3.0,
                            1e19,
                            1e-17,
                            9.99999e18};
        QList<double> spread; // log-uniform over 1e-25 .. 1e25, a fixed sequence
        std::mt19937_64 random(20240101);
        std::uniform_real_distribution<double> exponent(-25.0, 25.0);
        for (int i = 0; i < 200000; ++i)
            spread << std::pow(10.0, exponent(random));
        QTest::newRow("halves of the sixth digit") << halves;
        QTest::newRow("powers of ten and the exponent form") << boundaries;
        QTest::newRow("zero, signs, the extremes") << edges;
        QTest::newRow("spread over fifty decades") << spread;
    }
    void sweepLinesArePrintfForms()
    {
        QFETCH(QList<double>, values);
        std::vector<SweepPoint> points;
        QByteArray want;
        for (qsizetype i = 0; i < values.size(); ++i) {
            const double a = values[i];
            // Reading the list backwards for the second figure puts every value through both
            // columns.
            const double thd = values[values.size() - 1 - i];
            // The count climbs from 3 to 32767 at i = 16382, then starts again at 3.
            points.push_back({int(3 + 2 * (i % 16383)), Purity{a, thd}});
            char line[128];
            std::snprintf(line, sizeof line, "%d %.6g %.6g\n", points.back().samples, a, thd);
            want += line;
        }
        const QByteArray got = sweepLines(points).toLatin1();
        // Comparing line by line first makes a failure show the first differing line instead of
        // two huge buffers. The whole comparison below still catches a missing or extra line.
        if (got != want) {
            const QList<QByteArray> g = got.split('\n'), w = want.split('\n');
            for (qsizetype i = 0; i < std::min(g.size(), w.size()); ++i)
                QCOMPARE(g[i], w[i]);
        }
        QCOMPARE(got, want);
    }

    // The lines in pieces of any room: whole lines only, together the lines formed at once.
    void sweepRowsInPieces()
    {
        std::vector<SweepPoint> points;
        // Counts divisible by 7, such as 7 and 21, get an infinite THD, so short inf lines are
        // mixed among the numeric ones.
        for (int n = 3; n <= 2001; n += 2)
            points.push_back({n, Purity{1.0 / n, n % 7 == 0 ? std::numeric_limits<double>::infinity() : 100.0 / n}});
        const QByteArray whole = sweepLines(points).toLatin1();
        // The line for 3, "3 0.333333 33.3333", takes 19 bytes with its line end, so the small
        // rooms hold only a few lines and fill up at differing points, while 4096 takes many at
        // once.
        for (const qsizetype room : {qsizetype(40), qsizetype(41), qsizetype(64), qsizetype(97), qsizetype(4096)}) {
            SweepRows rows(points);
            QByteArray joined;
            std::vector<char> piece(static_cast<std::size_t>(room));
            for (qsizetype n; (n = rows.next(piece.data(), room)) > 0;) {
                QVERIFY(n <= room);
                QCOMPARE(piece[std::size_t(n - 1)], '\n');
                joined.append(piece.data(), n);
            }
            QCOMPARE(joined, whole);
        }
    }

    void largestHarmonicsSkipZerosAndRank()
    {
        // Orders 3, 5, 7 and 9 are the nonzero ones above the fundamental. Against a fundamental
        // of 1, 0.1 is -20 dB and 0.01 is -40 dB. Asking for ten returns just these four, so
        // neither the zeros nor the fundamental are ranked.
        const HarmonicAnalysis a = analysisOf({1, 0, 0.01, 0, 0.1, 0, 0.001, 0, 0.1}, 14.2);
        const auto ranked = largestHarmonics(a, 3);
        QCOMPARE(int(ranked.size()), 3);
        QCOMPARE(ranked[0].order, 5); // a tie keeps the lower order first
        QCOMPARE(ranked[1].order, 9);
        QCOMPARE(ranked[2].order, 3);
        QCOMPARE(ranked[0].decibels, -20.0);
        QCOMPARE(ranked[2].decibels, -40.0);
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
        // This is 2^32 + 3: cut to 32 bits it would become 3, and 3:5 would wrongly pass.
        QTest::newRow("from beyond 32 bits") << "4294967299:5" << 0 << 0;
        QTest::newRow("even") << "3:20" << 0 << 0;
        QTest::newRow("reversed") << "21:3" << 0 << 0;
        QTest::newRow("below 3") << "1:3" << 0 << 0;
        // 32769 is odd, so only its size can be the reason for refusal; likewise 1:3 fails only
        // for being below 3.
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
        // A from of 0 can stand for refusal because no accepted range starts below 3. The ends are
        // read only when there is a result.
        QCOMPARE(bool(r), from != 0);
        if (r) {
            QCOMPARE(r->from, from);
            QCOMPARE(r->to, to);
        }
    }
};

// Supplies a main without a GUI, so no display is needed. The moc include has to follow the class,
// because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestHarmonicsReport)
#include "tst_harmonicsreport.moc"
