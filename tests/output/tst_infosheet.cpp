// The figures sheet's warnings and verdict for a table whose played entries dip below the
// frequency register.

#include "output/infosheet.h"
#include "tests/tablefixture.h"

#include <QTest>

using namespace vantrel;

class TestInfoSheet : public QObject {
    Q_OBJECT

private slots:
    void verdict_data();
    void verdict();
};

void TestInfoSheet::verdict_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("symmetric");
    QTest::addColumn<QStringList>("ending"); // the sheet's last lines

    // Duty 100 % and an interval of 4095 / 950 or 4095 / 700 warn first.
    const QString duty = QStringLiteral("warning: 占空比太大或太小,不利于变压器充分工作 ");
    const QString interval = QStringLiteral("warning: 采样间隔太短,影响数据有效性,建议不要小于 10");
    // Entry 949 of the plain table: round-even(4095 sin(949 * 3.14 * 2.11 / 2000)) = -9.
    QTest::newRow("plain N 951: warned")
        << 951 << false
        << QStringList{duty, interval,
                       QStringLiteral("warning: 数表第 949 项为 -9,低于频率寄存器 ATRHL 的 0,播放到这一项时 PWM "
                                      "输出整个周期宽的脉冲;勾选“严格对称”(默认) 或换一个采样点数可以避免"),
                       QStringLiteral("verdict: warned")};
    QTest::newRow("symmetric N 951: passed")
        << 951 << true << QStringList{duty, interval, QStringLiteral("verdict: passed")};
    // Entry 700 dips to -6, but the half wave plays entries 0 to 699.
    QTest::newRow("plain N 701: passed") << 701 << false
                                         << QStringList{duty, interval, QStringLiteral("verdict: passed")};
}

void TestInfoSheet::verdict()
{
    QFETCH(int, samples);
    QFETCH(bool, symmetric);
    QFETCH(QStringList, ending);
    const TableInputs table{
        .atrValue = 0,
        .dcrValue = 4095,
        .count = double(samples),
        .periodLength = 2000,
        .symmetric = symmetric,
    };
    const auto sheet = BuildInfoSheet(fixture::tableOf(0, 4095, samples, symmetric),
                                      InfoInputs{.table = table, .counterHz = 8e6, .hold = 1});
    QVERIFY(sheet.ok());
    // A report: lines end with LF.
    QVERIFY(sheet->endsWith(QLatin1Char('\n')));
    QVERIFY(!sheet->contains(QLatin1Char('\r')));
    const QStringList lines = sheet->chopped(1).split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(lines.size() - ending.size()), ending);
    // The warnings follow the validity line, as before.
    QVERIFY(lines.at(lines.size() - ending.size() - 1).startsWith(QStringLiteral("validity: ")));
}

QTEST_GUILESS_MAIN(TestInfoSheet)
#include "tst_infosheet.moc"
