#include "ui/analysis/inputfield.h"

#include "core/defaults.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>

namespace vantrel::fields {

namespace {

QLabel *labelFor(QWidget *buddy, const QString &text)
{
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    // The name is the label without its access key: "容差 (ppm)(&T)" is "容差 (ppm)".
    QString name = text;
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    name.remove(QLatin1Char('&'));
    buddy->setAccessibleName(name);
    return label;
}

} // namespace

QLineEdit *addNumber(QGridLayout *grid, int row, int column, const char *objectName, const QString &label,
                     const QString &text, const QString &toolTip)
{
    auto *field = new QLineEdit(text, grid->parentWidget());
    field->setObjectName(QLatin1String(objectName));
    field->setToolTip(toolTip);
    field->setMinimumWidth(70);
    grid->addWidget(labelFor(field, label), row, column);
    grid->addWidget(field, row, column + 1);
    return field;
}

QSpinBox *addHold(QGridLayout *grid, int row, int column, const char *objectName)
{
    auto *spin = new QSpinBox(grid->parentWidget());
    spin->setObjectName(QLatin1String(objectName));
    spin->setRange(defaults::kHoldMinimum, defaults::kHoldMaximum);
    spin->setValue(defaults::kHold);
    spin->setToolTip(QStringLiteral("每个数表值保持的 PWM 周期数（1 = 每次溢出中断取下一个值）"));
    grid->addWidget(labelFor(spin, QStringLiteral("每点保持周期数 &K")), row, column);
    grid->addWidget(spin, row, column + 1);
    return spin;
}

std::optional<double> numberIn(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> valueOf(const QLineEdit *field)
{
    return numberIn(field->text());
}

void markRefused(QLineEdit *field, bool refused)
{
    // The tint is mixed into the palette the field has unrefused, not into its current one:
    // a field refused at every check keeps one tint instead of deepening it each time.
    field->setPalette(QPalette());
    if (!refused)
        return;
    QPalette palette = field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const QColor base = palette.color(group, QPalette::Base);
        const auto mix = [](int from, int to) { return (from * 6 + to * 4) / 10; };
        palette.setColor(group, QPalette::Base,
                         QColor(mix(base.red(), 255), mix(base.green(), 80), mix(base.blue(), 80)));
    }
    field->setPalette(palette);
}

QString plainLabel(const QLineEdit *field)
{
    return field->accessibleName();
}

} // namespace vantrel::fields
