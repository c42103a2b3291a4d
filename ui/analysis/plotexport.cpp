/*
 * Forms the bytes of the PNG, SVG and CSV files in memory and writes no file itself. For CSV, the
 * constructor writes the header line, the add calls append fields, endRow() closes each row, and
 * take() hands over the text at the end.
 */
#include "ui/analysis/plotexport.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

#include <charconv>
#include <cmath>

namespace vantrel::plotfiles {

namespace {

// The significant digits of every number of a CSV file.
constexpr int kDigits = 12;

// CSS pixels to the inch: the generator states the size in millimetres, which a browser
// then shows at the picture's size on the screen.
constexpr int kSvgResolution = 96;

} // namespace

QStringList imageTypes()
{
    return {QStringLiteral("PNG 图像 (*.png)"), QStringLiteral("SVG 图像 (*.svg)")};
}

QStringList dataTypes()
{
    return {QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("所有文件 (*.*)")};
}

bool namesSvg(const QString &path)
{
    return path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray svgOf(const QPicture &painting, QSize size, const QString &title, const QString &description)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setResolution(kSvgResolution);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(title);
    generator.setDescription(description);
    // The generator's device, size and view box must be set before a painter becomes active on it.
    QPainter painter(&generator);
    painter.drawPicture(0, 0, painting);
    // Ending the painter makes the generator write out the document, so it must come before the
    // bytes are returned.
    painter.end();
    return bytes;
}

// Names are written unquoted, so they must not contain a comma or a line break.
CsvText::CsvText(std::initializer_list<std::string_view> columns)
{
    for (std::string_view name : columns) {
        separate();
        m_bytes.append(name.data(), qsizetype(name.size()));
    }
    endRow();
}

void CsvText::separate()
{
    // The flag, not the text, decides on the comma, so an empty first field still counts as a
    // field.
    if (m_rowStarted)
        m_bytes.append(',');
    m_rowStarted = true;
}

CsvText &CsvText::add(double value)
{
    separate();
    // The separator is already written, so the field stays empty and later columns keep their
    // places.
    if (!std::isfinite(value))
        return *this;
    if (value == 0)
        value = 0; // no "-0"
    char text[32];
    // to_chars ignores the locale, so the decimal point is never a comma.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, kDigits).ptr;
    m_bytes.append(text, end - text);
    return *this;
}

CsvText &CsvText::add(long long value)
{
    separate();
    // The longest value, the most negative, takes 20 characters.
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    m_bytes.append(text, end - text);
    return *this;
}

CsvText &CsvText::addEmpty()
{
    separate();
    return *this;
}

void CsvText::endRow()
{
    m_bytes.append("\r\n");
    m_rowStarted = false;
}

QByteArray CsvText::take()
{
    if (m_rowStarted)
        endRow();
    // The text is moved out, so this is the last call on the object.
    return std::move(m_bytes);
}

} // namespace vantrel::plotfiles
