// The number forms under a process locale with a decimal comma. QCoreApplication sets the
// C library's locale from the environment, so a user with a German or French desktop runs
// the program under such a locale; the texts must still read and show a decimal point.

#include "tests/localefixture.h"
#include "core/numforms.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>

using namespace vantrel;

class TestNumLocale : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        const auto comma = fixture::commaLocale(m_dir.path());
        if (!comma)
            QSKIP("no locale with a decimal comma is available or can be compiled here");
        if (!comma->locPath.isEmpty())
            qputenv("LOCPATH", QFile::encodeName(comma->locPath));
        QVERIFY(std::setlocale(LC_ALL, comma->name.constData()));
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
    }

    void cleanupTestCase() { std::setlocale(LC_ALL, "C"); }

    void readsThePoint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("sample interval") << "204.75" << 204.75;
        QTest::newRow("exponent after a fraction") << "1.5e3" << 1500.0;
        QTest::newRow("comma ends the number") << "2,5" << 2.0;
    }
    void readsThePoint()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(textValue(text), value);
    }

    void showsThePoint_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain Double") << plainDouble(204.75) << "204.75";
        QTest::newRow("plain Double, exponent") << plainDouble(1.25e20) << "1.25E+20";
        QTest::newRow("plain Single") << plainSingle(24.5f) << "24.5";
        QTest::newRow("count after the odd rule") << plainDouble(21.5) << "21.5";
        QTest::newRow("picture 0.00, half up") << formatPicture(250.125, Picture::TwoDecimals) << "250.13";
        QTest::newRow("picture 0.0000") << formatPicture(0.9999997, Picture::FourDecimals) << "1.0000";
    }
    void showsThePoint()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }
};

QTEST_GUILESS_MAIN(TestNumLocale)
#include "tst_numlocale.moc"
