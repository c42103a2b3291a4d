// vantrel-gen's readers of numbers as typed: whole numbers (leading zeros are decimal) and
// real numbers with a range, with and without an exponent, as option rows use them.

#include "cli/firmwareargs.h"

#include <QTest>

#include <optional>

using namespace vantrel::cli;

class TestCliArgs : public QObject {
    Q_OBJECT

private slots:
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("minus");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<qlonglong>("value"); // -1: refused (no row expects -1 itself)
        QTest::newRow("leading zeros") << "0000000021" << false << false << 21LL;
        QTest::newRow("twenty zeros and 7") << "000000000000000000007" << false << false << 7LL;
        QTest::newRow("zero alone") << "0" << false << false << 0LL;
        QTest::newRow("minus refused") << "-5" << false << true << -1LL;
        QTest::newRow("minus and zeros") << "-0002" << true << false << -2LL;
        QTest::newRow("hex with zeros") << "0x000F00" << false << true << 3840LL;
        QTest::newRow("hex not allowed") << "0x15" << false << false << -1LL;
        QTest::newRow("zero before 0x") << "00x15" << false << true << -1LL;
        QTest::newRow("largest of 63 bits") << "9223372036854775807" << false << false << 9223372036854775807LL;
        QTest::newRow("beyond 63 bits") << "9223372036854775808" << false << false << -1LL;
        QTest::newRow("plus") << "+5" << false << false << -1LL;
        QTest::newRow("blank") << " 5" << false << false << -1LL;
        QTest::newRow("point") << "5.0" << false << false << -1LL;
        QTest::newRow("empty") << "" << false << true << -1LL;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, minus);
        QFETCH(bool, hex);
        QFETCH(qlonglong, value);
        const std::optional<long long> read = wholeArgument(text, minus, hex);
        QCOMPARE(read.has_value(), value != -1);
        if (read)
            QCOMPARE(qlonglong(*read), value);
    }

    void realNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exponent");
        QTest::addColumn<double>("value"); // 0: refused; the range is above 0, at most 1000
        QTest::newRow("2e-3") << "2e-3" << true << 0.002;
        QTest::newRow("2e-3 without exponents") << "2e-3" << false << 0.0;
        QTest::newRow("2.5E+2") << "2.5E+2" << true << 250.0;
        QTest::newRow("leading zeros") << "0002.5" << false << 2.5;
        QTest::newRow("leading zeros, exponent") << "0002.5e0" << true << 2.5;
        QTest::newRow("the upper bound itself") << "1000" << false << 1000.0;
        QTest::newRow("the upper bound as 1e3") << "1e3" << true << 1000.0;
        QTest::newRow("just above the bound") << "1000.000001" << false << 0.0;
        QTest::newRow("1.000001e3") << "1.000001e3" << true << 0.0;
        QTest::newRow("beyond a double") << "1e400" << true << 0.0;
        QTest::newRow("below the smallest double: 0") << "1e-400" << true << 0.0;
        QTest::newRow("0") << "0" << false << 0.0;
        QTest::newRow("0.0") << "0.0" << false << 0.0;
        QTest::newRow("0e5") << "0e5" << true << 0.0;
        QTest::newRow("smallest step above 0") << "0.000001" << false << 0.000001;
        QTest::newRow("no digit before the point") << ".5" << true << 0.0;
        QTest::newRow("no digit after the point") << "5." << true << 0.0;
        QTest::newRow("exponent without digits") << "1e" << true << 0.0;
        QTest::newRow("exponent alone") << "e3" << true << 0.0;
        QTest::newRow("minus") << "-1" << true << 0.0;
        QTest::newRow("plus") << "+1" << true << 0.0;
        QTest::newRow("blank before") << " 1" << true << 0.0;
        QTest::newRow("blank after") << "1 " << true << 0.0;
        QTest::newRow("decimal comma") << "1,5" << true << 0.0;
        QTest::newRow("hex") << "0x10" << true << 0.0;
        QTest::newRow("inf") << "inf" << true << 0.0;
        QTest::newRow("nan") << "nan" << true << 0.0;
        QTest::newRow("empty") << "" << true << 0.0;
    }
    void realNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, exponent);
        QFETCH(double, value);
        const std::optional<double> read = realArgument(text, 0, 1000, exponent);
        QCOMPARE(read.has_value(), value != 0);
        if (read)
            QCOMPARE(*read, value); // the nearest double to the decimal, as the literal is
    }
};

QTEST_GUILESS_MAIN(TestCliArgs)
#include "tst_cliargs.moc"
