// The sample-count rule and the hex echo of the start address, as functions of the texts.
#include "core/inputrules.h"

#include <QTest>

using namespace vantrel::rules;

// Each _data slot fills the rows for the slot of the same name; the rules are called directly,
// with no input field involved.
class TestInputRules : public QObject {
    Q_OBJECT
private slots:
    void sampleCount_data();
    void sampleCount();
    void startAddress_data();
    void startAddress();
};

// The second column lists the texts that replace the input, in order; an empty list means that the
// text stays.
void TestInputRules::sampleCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("replacements");

    QTest::newRow("even 20") << "20" << QStringList{"21"};
    QTest::newRow("odd 7 stays") << "7" << QStringList{};
    QTest::newRow("empty: 1 then 3") << "" << QStringList{"1", "3"};
    QTest::newRow("no number: 1 then 3") << "abc" << QStringList{"1", "3"};
    QTest::newRow("zero: 1 then 3") << "0" << QStringList{"1", "3"};
    QTest::newRow("2 becomes 3") << "2" << QStringList{"3"};
    QTest::newRow("1 becomes 3") << "1" << QStringList{"3"};
    // An even number first goes up by one to an odd one, -4 to -3, and only the next step lifts it
    // to the minimum of 3.
    QTest::newRow("-4: -3 then 3") << "-4" << QStringList{"-3", "3"};
    QTest::newRow("-3 becomes 3") << "-3" << QStringList{"3"};
    QTest::newRow("exponent 1e3") << "1e3" << QStringList{"1001"};
    QTest::newRow("trailing text kept when odd") << "21abc" << QStringList{};
    QTest::newRow("largest count stays") << "32767" << QStringList{};
    QTest::newRow("32766 becomes 32767") << "32766" << QStringList{"32767"};
    QTest::newRow("above the largest") << "40000" << QStringList{"32767"};
    QTest::newRow("far above") << "1e300" << QStringList{"32767"};
    // Adding one to a double of this size changes nothing, so the first replacement is the number
    // itself in its plain form.
    QTest::newRow("far below") << "-1e300" << QStringList{"-1E+300", "3"};
    // Fractions are rounded to a whole number (ties to even) and then made odd, at least 3.
    QTest::newRow("20.5 -> 21") << "20.5" << QStringList{"21"};
    // 21.5 rounds to the even 22 and then goes up to 23, whereas 20.5 rounds to 20 and becomes 21.
    QTest::newRow("21.5 -> 23") << "21.5" << QStringList{"23"};
    QTest::newRow("20.7 -> 21") << "20.7" << QStringList{"21"};
    QTest::newRow("2.4 -> 3") << "2.4" << QStringList{"3"};
    QTest::newRow("-0.5 -> 3") << "-0.5" << QStringList{"3"};
    QTest::newRow("32766.5 -> 32767") << "32766.5" << QStringList{"32767"};
}

void TestInputRules::sampleCount()
{
    QFETCH(QString, text);
    QFETCH(QStringList, replacements);
    QCOMPARE(sampleCountReplacements(text), replacements);
}

// Negative addresses appear as 32-bit two's complement. Numbers that do not fit 32 bits after
// rounding give a message in place of digits.
void TestInputRules::startAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");

    QTest::newRow("start-up") << "64000"
                              << "FA00";
    QTest::newRow("empty") << ""
                           << "0";
    QTest::newRow("minus one") << "-1"
                               << "FFFFFFFF";
    // 64000.5 lies halfway and goes to the even 64000, hence FA00 and not FA01.
    QTest::newRow("fraction to even") << "64000.5"
                                      << "FA00";
    QTest::newRow("largest Long") << "2147483647"
                                  << "7FFFFFFF";
    QTest::newRow("smallest Long") << "-2147483648"
                                   << "80000000";
    QTest::newRow("above a Long") << "2147483648"
                                  << "超出范围";
    QTest::newRow("below a Long") << "-2147483649"
                                  << "超出范围";
    QTest::newRow("huge") << "1e300"
                          << "超出范围";
}

// The comparison is exact, including the absence of leading zeros and of a prefix.
void TestInputRules::startAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    QCOMPARE(startAddressHex(text), hex);
}

QTEST_GUILESS_MAIN(TestInputRules)
#include "tst_inputrules.moc"
