#include "preview/plane.h"

#include <QTest>

using vantrel::Plane;
using vantrel::PlaneKind;

class TestPlane : public QObject {
    Q_OBJECT
private slots:
    void edgesAndAxes_data();
    void edgesAndAxes();
};

void TestPlane::edgesAndAxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("W");
    QTest::addColumn<double>("H");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::addColumn<float>("right");
    QTest::addColumn<float>("bottom");

    QTest::newRow("half wave, laid-out size")
        << int(PlaneKind::HalfWave) << 9375.0 << 4575.0 << -500.0f << 2287.5f << 8875.0f << -2287.5f;
    QTest::newRow("full wave, laid-out size")
        << int(PlaneKind::FullWave) << 9375.0 << 4575.0 << -500.0f << 4075.0f << 8875.0f << -500.0f;
    QTest::newRow("half wave, odd height halves exactly")
        << int(PlaneKind::HalfWave) << 1000.0 << 301.0 << -500.0f << 150.5f << 500.0f << -150.5f;
    QTest::newRow("full wave, smaller than the margins")
        << int(PlaneKind::FullWave) << 300.0 << 450.0 << -500.0f << -50.0f << -200.0f << -500.0f;
}

void TestPlane::edgesAndAxes()
{
    QFETCH(int, kind);
    QFETCH(double, W);
    QFETCH(double, H);
    QFETCH(float, left);
    QFETCH(float, top);
    QFETCH(float, right);
    QFETCH(float, bottom);

    const Plane p = vantrel::planeFor(PlaneKind(kind), W, H);
    QCOMPARE(p.left, left);
    QCOMPARE(p.top, top);
    QCOMPARE(p.right, right);
    QCOMPARE(p.bottom, bottom);
    // The plane is always W units wide and H units tall.
    QCOMPARE(double(p.right - p.left), W);
    QCOMPARE(double(p.top - p.bottom), H);

    // LineY is the vertical axis from the top edge to the bottom edge, LineX the
    // horizontal axis from the left edge to the right edge.
    QCOMPARE(p.lineYFrom, QPointF(0, top));
    QCOMPARE(p.lineYTo, QPointF(0, bottom));
    QCOMPARE(p.lineXFrom, QPointF(-500, 0));
    QCOMPARE(p.lineXTo, QPointF(W - 500, 0));
}

QTEST_GUILESS_MAIN(TestPlane)
#include "tst_plane.moc"
