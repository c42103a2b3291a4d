#pragma once
// What a picture of the 分析 dialogs can be saved as: its image, and the data it shows as CSV.
//
// - PNG: the picture as the screen shows it, pixel for pixel (its grab()).
// - SVG: the picture drawn again as vectors at its size on the screen (Qt SVG's generator),
//   the view box in the screen's pixels, 96 of them to the inch as a browser counts them.
// - CSV: a header line of column names with their units, then one row per point; every
//   line ends with CR LF, as every file the program writes for other tools. Numbers carry
//   12 significant digits, beyond what any figure the dialogs compute is good for, so a
//   value read back is the value shown; counts and orders are whole numbers; a value that
//   is not finite (the dB of a harmonic that is exactly 0) is an empty field. The text is
//   ASCII, and so the same bytes in GBK and UTF-8, whatever the reader assumes.
//
// The files go through the window's own save dialog and its writer (PlotSaving), which say
// the failures as they do for the window's exports; the window hands them to its dialogs.

#include <QByteArray>
#include <QImage>
#include <QPicture>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>

class QWidget;

struct PlotSaving {
    // Asks for the file to save to, over the window `over`, proposing `name` and offering
    // `types` ("PNG 图像 (*.png)"); nullopt when cancelled.
    std::function<std::optional<QString>(QWidget *over, const QString &name, const QStringList &types)> askPath;
    // Writes the bytes that `bytes` forms (on the writer's thread, so a long table does not
    // stop the window) into `path`, as they stand; says a failure itself, over `over`.
    // True when the file was written.
    std::function<bool(QWidget *over, const QString &path, std::function<QByteArray()> bytes)> write;

    bool usable() const { return askPath && write; }
};

namespace vantrel::plotfiles {

// The types the save dialog offers for a picture and for its data, the first chosen first.
QStringList imageTypes();
QStringList dataTypes();

// A name ending in .svg (in any case) is saved as SVG; any other as PNG.
bool namesSvg(const QString &path);

// The PNG file of an image.
QByteArray pngOf(const QImage &image);
// The SVG file of a picture of `size` pixels, recorded as its painting (which the window
// records, and the writer's thread turns into text), with its title and description.
QByteArray svgOf(const QPicture &painting, QSize size, const QString &title, const QString &description);

// A CSV text, formed as its fields are added.
class CsvText {
public:
    explicit CsvText(std::initializer_list<std::string_view> columns);
    CsvText &add(double value);
    CsvText &add(long long value);
    CsvText &add(int value) { return add(static_cast<long long>(value)); }
    CsvText &addEmpty();
    void endRow();
    // The bytes, the last row ended.
    QByteArray take();

private:
    void separate();
    QByteArray m_bytes;
    bool m_rowStarted = false;
};

} // namespace vantrel::plotfiles
