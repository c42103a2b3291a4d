// vantrel-gen --info against the window: the user sets the registers with the slider, the
// counter frequency and the sample count, runs the plausibility check, generates the table
// and asks for its validity; every figure the window then shows is what --info prints for
// the same inputs. The frequencies are the timer's own, f_pwm = f_counter / (4096 - ATRHL)
// (the window's Text10) and f_sine = f_pwm / (2 (N - 1)), also worked out here in long double
// and rounded to two decimals, halves away from zero.

#include "tests/ui/windowfixture.h"

#include <QProcess>

#include <cmath>

namespace {

QString twoDecimals(long double value)
{
    const long double hundredths = std::floor(value * 100 + 0.5L);
    return QString::number(double(hundredths / 100), 'f', 2);
}

} // namespace

class TestInfoFigures : public QObject {
    Q_OBJECT

private slots:
    void infoShowsTheWindowsFigures_data();
    void infoShowsTheWindowsFigures();
};

void TestInfoFigures::infoShowsTheWindowsFigures_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<QString>("samples");
    QTest::addColumn<QString>("counter");

    QTest::newRow("start-up registers, full duty") << 0 << 4095 << "21"
                                                   << "8000000";
    QTest::newRow("1000..2548, 101 samples, 7.3728 MHz") << 1000 << 2548 << "101"
                                                         << "7372800";
    QTest::newRow("byte-row table, interval below 10") << 3840 << 4095 << "41"
                                                       << "8000000";
    QTest::newRow("duty in range, interval below 10") << 2000 << 3000 << "201"
                                                      << "16000000";
    QTest::newRow("narrowest duty range") << 4093 << 4094 << "3"
                                          << "1000000";
    QTest::newRow("span 0: every entry repeats") << 0 << 0 << "21"
                                                 << "3686400";
    QTest::newRow("fractional counter") << 100 << 2047 << "11"
                                        << "32768.5";
}

void TestInfoFigures::infoShowsTheWindowsFigures()
{
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(QString, samples);
    QFETCH(QString, counter);

    Window w;
    w.typeInto("Text9", counter);
    // Frequency register: the first move lands wherever the slider stood, the second on atr.
    w.click("Text1");
    w.moveSlider(atr == 1 ? 2 : 1);
    w.moveSlider(atr);
    w.click("Check1"); // unticked, so the duty register may pass half of its range
    QVERIFY(!w.checked("Check1"));
    w.click("Text2");
    w.moveSlider(dcr == 4095 ? 4094 : 4095);
    w.moveSlider(dcr);
    w.typeInto("Text4", samples);
    w.click("Option1"); // takes the focus from Text4 as well

    w.messages.clear();
    w.click("Command1");
    const bool passed = w.enabled("Command2");
    const long double pwm = counter.toDouble() / (4096.0L - atr);
    QCOMPARE(w.text("Text10"), twoDecimals(pwm));
    QStringList expected{QStringLiteral("pwm frequency: ") + w.text("Text10"),
                         QStringLiteral("sine frequency: ") + twoDecimals(pwm / (2 * (samples.toInt() - 1))),
                         QStringLiteral("sample interval: ") + w.text("Text5"),
                         QStringLiteral("duty: ") + w.caption("Label2")};
    const QStringList warnings = w.messages;
    w.messages.clear();
    QVERIFY(passed);
    w.click("Command2");
    w.chooseMenu("evaluate");
    QCOMPARE(w.messages.size(), 1);
    const QString validityPrefix = QStringLiteral("消息|数据有效性为");
    QVERIFY2(w.messages.first().startsWith(validityPrefix), qPrintable(w.messages.first()));
    expected << QStringLiteral("validity: ") + w.messages.first().mid(validityPrefix.size());
    for (const QString &warning : warnings) {
        QVERIFY2(warning.startsWith(QStringLiteral("提示|")), qPrintable(warning));
        expected << QStringLiteral("warning: ") + warning.mid(3);
    }
    expected << QStringLiteral("verdict: passed");

    QProcess gen;
    gen.start(QStringLiteral(VANTREL_GEN),
              {"--info", "--atr", QString::number(atr), "--dcr", QString::number(dcr), "--samples", samples,
               "--counter", counter});
    QVERIFY(gen.waitForFinished(30000));
    QCOMPARE(gen.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(gen.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(gen.readAllStandardOutput()), expected.join(u'\n') + u'\n');
}

QTEST_MAIN(TestInfoFigures)
#include "tst_infofigures.moc"
