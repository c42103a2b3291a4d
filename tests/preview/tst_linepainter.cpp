// LinePainter against QPainter itself: every pixel of the image, drawn once through the
// painter's vertical fills and once line by line with drawLine, must be the same value.

#include "preview/linepainter.h"
#include "preview/plane.h"
#include "tests/tablefixture.h"
#include "tests/preview/wavefixture.h"
#include "preview/waveform.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>
#include <random>

using namespace vantrel;

namespace {

using Lines = std::vector<QLineF>;

struct Surface {
    QSize pixels;
    qreal ratio;
    QTransform world; // line coordinates to logical pixels
};

QImage blank(const Surface &s, QImage::Format format)
{
    QImage image(s.pixels, format);
    image.setDevicePixelRatio(s.ratio);
    image.fill(Qt::white);
    return image;
}

// The reference: QPainter, one drawLine a line, as the picture box draws every line.
QImage byQPainter(const Surface &s, QImage::Format format, const Lines &lines, const QColor &color)
{
    QImage image = blank(s, format);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setTransform(s.world);
    painter.setPen(QPen(color, 0));
    for (const QLineF &l : lines)
        painter.drawLine(l);
    painter.end();
    return image;
}

QImage byLinePainter(const Surface &s, QImage::Format format, const Lines &lines, const QColor &color)
{
    QImage image = blank(s, format);
    std::vector<QLineF> pending;
    LinePainter painter(image, s.world, color, pending);
    for (const QLineF &l : lines)
        painter.add(float(l.x1()), float(l.y1()), float(l.x2()), float(l.y2()));
    painter.finish();
    return image;
}

// Empty when both images hold the same pixel values; otherwise the first difference.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QStringLiteral("sizes or formats differ");
    if (a == b)
        return {};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return {};
}

int inked(const QImage &image)
{
    if (image == blank(Surface{image.size(), image.devicePixelRatio(), {}}, image.format()))
        return 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) != 0xffffff;
    return n;
}

// A picture of 40 x 30 logical pixels at the preview's scale, around its origin: small, so
// that each line can be drawn on a picture of its own.
Surface smallSurface(qreal ratio)
{
    const double sx = 621 / 9375.0, sy = -301 / 4575.0;
    return Surface{(QSizeF(40, 30) * ratio).toSize(), ratio, QTransform(sx, 0, 0, sy, 20.25, 14.5)};
}

// The preview's plane on a picture of 621 x 301 logical pixels.
Surface previewSurface(qreal ratio)
{
    const Plane plane = planeFor(PlaneKind::HalfWave, 9375, 4575);
    const double sx = 621 / double(plane.right - plane.left);
    const double sy = 301 / double(plane.bottom - plane.top);
    return Surface{(QSizeF(621, 301) * ratio).toSize(), ratio,
                   QTransform(sx, 0, 0, sy, -plane.left * sx, -plane.top * sy)};
}

// Device pixel d (x or y) of a scale-only world transform back in line coordinates.
double userX(const Surface &s, double d)
{
    return (d / std::max(qreal(1), s.ratio) - s.world.dx()) / s.world.m11();
}
double userY(const Surface &s, double d)
{
    return (d / std::max(qreal(1), s.ratio) - s.world.dy()) / s.world.m22();
}

// Vertical lines whose ends lie on, just inside and just outside the edges of pixels and of
// the raster engine's 1/64-pixel grid, at the image's borders and beyond them, including
// lines shorter than a grid step and lines that reach far outside.
Lines edgeLines(const Surface &s)
{
    Lines lines;
    const double w = s.pixels.width(), h = s.pixels.height();
    const double xs[] = {-2.0, -1.0,           -0.99,          -0.5,     -1.0 / 128, 0.0,     1.0 / 128, 0.5,
                         3.0,  3.0 - 1.0 / 64, 3.0 + 1.0 / 64, 7.999999, 8.000001,   w - 1.0, w - 0.5,   w - 1.0 / 128,
                         w,    w + 0.5,        w + 1.0,        w + 1.5};
    const double ys[] = {-5.0,
                         -1.0,
                         -0.5,
                         -1.0 / 128,
                         0.0,
                         0.999,
                         1.0,
                         1.0 / 64,
                         1.0 / 64 - 1e-9,
                         10.5,
                         10.0 + 1.0 / 128,
                         10.0 + 3.0 / 64,
                         100.0,
                         h - 1.0,
                         h - 0.01,
                         h,
                         h + 0.5,
                         h + 3.0,
                         1e6};
    // Each coordinate also as the single-precision values either side of it, so that the
    // ends fall on both sides of each edge.
    const auto around = [](double v) {
        const float f = float(v);
        return std::vector<double>{std::nextafter(f, -INFINITY), f, std::nextafter(f, INFINITY)};
    };
    const auto add = [&](double dx, double a, double b, bool exactX) {
        const double ux = userX(s, dx), ua = userY(s, a), ub = userY(s, b);
        for (double x : exactX ? std::vector<double>{ux} : around(ux))
            for (double y1 : exactX ? around(ua) : std::vector<double>{ua})
                for (double y2 : exactX ? around(ub) : std::vector<double>{ub})
                    lines.emplace_back(x, y1, x, y2);
    };
    for (double dx : xs) {
        for (double a : ys) {
            for (double b : ys) {
                if (a < b) {
                    add(dx, a, b, true);
                    add(dx, a, b, false);
                }
            }
        }
    }
    // Dividers so short that their mapped ends differ only in the last digits, which the
    // engine takes for one point: the rectified ideal wave has them where it meets the axis.
    for (double tiny : {1e-13, 2.4e-13, 1e-11, 1e-9})
        for (double x : {-100.0, 0.0, 37.5, 123.4})
            lines.emplace_back(x, 0.0, x, tiny);
    // Lines not vertical, a line of no length and lines with no finite end.
    lines.emplace_back(userX(s, 10.2), userY(s, 20.3), userX(s, 11.7), userY(s, 60.9));
    lines.emplace_back(userX(s, 10.2), userY(s, 20.3), userX(s, 90.7), userY(s, 22.9));
    lines.emplace_back(userX(s, 40.6), userY(s, 40.6), userX(s, 40.6), userY(s, 40.6));
    const double inf = std::numeric_limits<double>::infinity();
    lines.emplace_back(userX(s, 50.5), 0.0, userX(s, 50.5), inf);
    lines.emplace_back(userX(s, 51.5), std::nan(""), userX(s, 51.5), 100.0);
    lines.emplace_back(inf, 0.0, inf, 100.0);
    return lines;
}

Lines randomLines(const Surface &s, unsigned seed)
{
    std::mt19937 gen(seed);
    const double w = s.pixels.width(), h = s.pixels.height();
    std::uniform_real_distribution<double> x(-3.0, w + 3.0), y(-20.0, h + 20.0);
    std::uniform_int_distribution<int> grid(-64 * 3, 64 * (int(h) + 3));
    std::uniform_int_distribution<int> kind(0, 3);
    Lines lines;
    for (int i = 0; i < 3000; ++i) {
        const double px = x(gen);
        switch (kind(gen)) {
        case 0: // anywhere
            lines.emplace_back(userX(s, px), userY(s, y(gen)), userX(s, px), userY(s, y(gen)));
            break;
        case 1: { // ends on the 1/64-pixel grid, give or take the rounding of the mapping
            const double a = grid(gen) / 64.0, b = grid(gen) / 64.0;
            lines.emplace_back(userX(s, px), userY(s, a), userX(s, px), userY(s, b));
            break;
        }
        case 2: { // short: within a few grid steps
            const double a = y(gen);
            lines.emplace_back(userX(s, px), userY(s, a), userX(s, px), userY(s, a + grid(gen) / 4096.0));
            break;
        }
        default: // slanted, for QPainter to draw among the fills
            lines.emplace_back(userX(s, px), userY(s, y(gen)), userX(s, px + x(gen) / 50.0), userY(s, y(gen)));
            break;
        }
    }
    return lines;
}

Lines waveLines(WaveKind kind, bool rectified)
{
    static const SampleTable table = fixture::tableOf(0, 4095, 4001, true, 800);
    WaveInputs in = fixture::startupWave(kind, &table);
    in.periodLength = 800;
    in.count = 4001;
    in.rectified = rectified;
    Lines lines;
    for (const WaveLine &l : computeWaveform(in).lines)
        lines.emplace_back(l.x1, l.y1, l.x2, l.y2);
    return lines;
}

} // namespace

class TestLinePainter : public QObject {
    Q_OBJECT
private slots:
    void sameAsQPainter_data();
    void sameAsQPainter();
};

void TestLinePainter::sameAsQPainter_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("format");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("lines"); // 0: edges, 1: random, 2: ideal wave, 3: rectified actual wave

    const struct {
        const char *name;
        int lines;
    } sets[] = {{"edges", 0}, {"random", 1}, {"ideal wave", 2}, {"actual wave rectified", 3}};
    for (const auto &set : sets) {
        for (qreal ratio : {1.0, 2.0, 1.5, 0.5}) {
            QTest::addRow("%s, pixel ratio %g", set.name, ratio)
                << ratio << int(QImage::Format_RGB32) << QColor(Qt::black) << set.lines;
        }
        QTest::addRow("%s, premultiplied ARGB, red", set.name)
            << 1.0 << int(QImage::Format_ARGB32_Premultiplied) << QColor(200, 10, 30) << set.lines;
    }
    // Colours and formats the fills leave to QPainter.
    QTest::addRow("edges, translucent") << 1.0 << int(QImage::Format_RGB32) << QColor(0, 0, 0, 100) << 0;
    QTest::addRow("random, 16-bit image") << 1.0 << int(QImage::Format_RGB16) << QColor(Qt::black) << 1;
}

void TestLinePainter::sameAsQPainter()
{
    QFETCH(qreal, ratio);
    QFETCH(int, format);
    QFETCH(QColor, color);
    QFETCH(int, lines);

    // Lines one by one, each on its own picture, where another line could hide a fault;
    // waveforms whole, as the preview draws them.
    const bool oneByOne = lines < 2;
    const Surface s = oneByOne ? smallSurface(ratio) : previewSurface(ratio);
    Lines set = lines == 0 ? edgeLines(s)
        : lines == 1       ? randomLines(s, 20261225u)
        : lines == 2       ? waveLines(WaveKind::Ideal, false)
                           : waveLines(WaveKind::Actual, true);
    // The painter takes single-precision coordinates, as the waveform's lines have them.
    for (QLineF &l : set)
        l = QLineF(float(l.x1()), float(l.y1()), float(l.x2()), float(l.y2()));
    if (oneByOne) {
        int drawn = 0;
        for (const QLineF &l : set) {
            const Lines one{l};
            const QImage expected = byQPainter(s, QImage::Format(format), one, color);
            drawn += inked(expected) > 0;
            const QString diff = firstDifference(byLinePainter(s, QImage::Format(format), one, color), expected);
            QVERIFY2(diff.isEmpty(),
                     qPrintable(QStringLiteral("line (%1, %2)-(%3, %4): %5")
                                    .arg(l.x1(), 0, 'g', 9)
                                    .arg(l.y1(), 0, 'g', 9)
                                    .arg(l.x2(), 0, 'g', 9)
                                    .arg(l.y2(), 0, 'g', 9)
                                    .arg(diff)));
        }
        // Most lines reach into the picture, some draw nothing at all.
        QVERIFY(drawn > int(set.size()) / 2);
        QVERIFY(drawn < int(set.size()));
    } else {
        const QImage expected = byQPainter(s, QImage::Format(format), set, color);
        QVERIFY(inked(expected) > 1000);
        const QString diff = firstDifference(byLinePainter(s, QImage::Format(format), set, color), expected);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }
}

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestLinePainter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_linepainter.moc"
