#pragma once
// Pixel comparisons of drawings: black lines on white.

#include <QImage>
#include <QString>

namespace pixels {

inline bool isInk(const QImage &image, int x, int y)
{
    return (image.pixel(x, y) & 0xffffff) != 0xffffff;
}

inline int inkCount(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += isInk(image, x, y);
    return n;
}

// Empty when every inked pixel of one image has an inked pixel of the other at most one
// pixel away (the eight neighbours or the pixel itself); otherwise the first offender. At
// the edge of the picture the neighbour may lie outside it, where the other drawing may
// have put its pixel unseen.
inline QString inkWithinOnePixel(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    const auto check = [](const QImage &from, const QImage &to, const char *name) -> QString {
        for (int y = 0; y < from.height(); ++y) {
            for (int x = 0; x < from.width(); ++x) {
                if (!isInk(from, x, y))
                    continue;
                bool found = false;
                for (int dy = -1; dy <= 1 && !found; ++dy)
                    for (int dx = -1; dx <= 1 && !found; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        found = nx < 0 || ny < 0 || nx >= to.width() || ny >= to.height() || isInk(to, nx, ny);
                    }
                if (!found)
                    return QStringLiteral("ink at (%1, %2) of the %3 drawing has no counterpart")
                        .arg(x)
                        .arg(y)
                        .arg(QLatin1String(name));
            }
        }
        return {};
    };
    const QString ab = check(a, b, "first");
    return ab.isEmpty() ? check(b, a, "second") : ab;
}

// Empty when both images are the same pixel for pixel; otherwise the first difference.
inline QString samePixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (isInk(a, x, y) != isInk(b, x, y))
                return QStringLiteral("pixel (%1, %2) differs").arg(x).arg(y);
    return {};
}

} // namespace pixels
