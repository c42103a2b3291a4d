// The duty-cycle sketch: end points after an update, and lines painted above the white box.
#include "panel/dutysketch.h"
#include "widgets/lineshape.h"

#include <QTest>

namespace {

// The sketch's line shapes by the names the window's layout gives them, Line1 to Line5.
const LineShape *shape(const DutySketch &sketch, int number)
{
    const auto *found = sketch.findChild<LineShape *>(QStringLiteral("Line%1").arg(number));
    if (!found)
        qFatal("no line shape Line%d", number);
    return found;
}

} // namespace

class TestDutySketch : public QObject {
    Q_OBJECT
private slots:
    void startUpShape();
    void update_data();
    void update();
    void linesArePainted();
};

void TestDutySketch::startUpShape()
{
    DutySketch sketch;
    const QList<QLineF> expected{{240, 240, 255, 255},
                                 {240, 1080, 1440, 1080},
                                 {240, 240, 240, 1080},
                                 {240, 240, 240, 1080},
                                 {1440, 240, 1440, 1095}};
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(shape(sketch, n)->line(), expected[n - 1]);
}

void TestDutySketch::update_data()
{
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("M");
    QTest::addColumn<double>("edge"); // x of the falling edge, in twips

    QTest::newRow("2048 of 0..4095") << 2048 << 0 << 4095 << 840.1465;
    QTest::newRow("2548 of 1000..4095") << 2548 << 1000 << 4095 << 840.1938;
    QTest::newRow("p = m: no high level") << 0 << 0 << 4095 << 240.0;
    QTest::newRow("p = M: no low level") << 4095 << 1000 << 4095 << 1440.0;
    QTest::newRow("smallest range") << 4094 << 4093 << 4095 << 840.0;
}

void TestDutySketch::update()
{
    QFETCH(int, p);
    QFETCH(int, m);
    QFETCH(int, M);
    QFETCH(double, edge);
    DutySketch sketch;
    sketch.updateSketch(p, m, M);
    const LineShape *high = shape(sketch, 1), *low = shape(sketch, 2), *fall = shape(sketch, 3);

    QCOMPARE(high->x1(), 240.0f);
    QCOMPARE(high->y1(), 240.0f);
    QCOMPARE(high->y2(), 240.0f);
    QVERIFY2(qAbs(high->x2() - edge) < 1e-4, qPrintable(QString::number(high->x2(), 'f', 6)));
    QCOMPARE(low->x1(), high->x2());
    QCOMPARE(low->y1(), 1080.0f);
    QCOMPARE(low->y2(), 1080.0f);
    // The low level is measured from where the high level ends, as stored.
    QCOMPARE(low->x2(), float(double(high->x2()) + double((M - p) * 1200) / double(M - m)));
    QVERIFY(qAbs(low->x2() - 1440.0f) < 1e-3);
    QCOMPARE(fall->line(), QLineF(high->x2(), 240, high->x2(), 1080));
    // The rising edges never move.
    QCOMPARE(shape(sketch, 4)->line(), QLineF(240, 240, 240, 1080));
    QCOMPARE(shape(sketch, 5)->line(), QLineF(1440, 240, 1440, 1095));
}

void TestDutySketch::linesArePainted()
{
    DutySketch sketch;
    sketch.resize(121, 89);
    sketch.updateSketch(2048, 0, 4095);
    const QImage image = sketch.grab().toImage();
    // The high level runs at y = 240 twips (16 px) from x = 16 px to 56 px; the falling edge
    // stands at 56 px; inside the low part the box stays white.
    QCOMPARE(QColor(image.pixel(36, 16)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(56, 40)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(36, 40)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(76, 72)), QColor(Qt::black)); // low level at 1080 twips
}

QTEST_MAIN(TestDutySketch)
#include "tst_dutysketch.moc"
