#include "ui/analysis/inputfield.h"

#include "core/defaults.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QSpinBox>
#include <QToolTip>

#include <cmath>

namespace vantrel::fields {

namespace {

QLabel *labelFor(QWidget *buddy, const QString &text)
{
    auto *label = new QLabel(text, buddy->parentWidget());
    label->setBuddy(buddy);
    // The name is the label without its access key: "容差 (ppm)(&T)" is "容差 (ppm)".
    QString name = text;
    // This group must go before the single ampersands: with the & already removed the pattern
    // would not match, and "(T)" would stay in the name.
    name.remove(QRegularExpression(QStringLiteral("\\(&.\\)$")));
    name.remove(QLatin1Char('&'));
    buddy->setAccessibleName(name);
    return label;
}

// What the K box says of a text outside its range, beside its tint.
QString holdRefusal()
{
    return QStringLiteral("“每点保持周期数 K”须为 %1 至 %2 之间的整数。")
        .arg(defaults::kHoldMinimum)
        .arg(defaults::kHoldMaximum);
}

// A K box that lets a whole number outside its range be typed and shown, refused, instead of
// dropping the keystroke (1001 would read 100) or taking 0 without a sign. K follows the
// texts in range as they are typed; a refused text, when the box is left or Return pressed,
// gives back the K the box held before that edit, not the last prefix in range (100 of 1001).
class HoldBox : public QSpinBox {
public:
    explicit HoldBox(QWidget *parent) : QSpinBox(parent)
    {
        // The line edit's own change: the box signals only texts in its range. Its value set
        // from outside (the K of another dialog) rewrites the text with the edit's signals
        // blocked.
        connect(lineEdit(), &QLineEdit::textChanged, this, &HoldBox::showRefusal);
        connect(this, &QSpinBox::valueChanged, this, &HoldBox::showRefusal);
    }
    QLineEdit *edit() const { return lineEdit(); }
    bool refusedText() const
    {
        bool whole = false;
        const int typed = text().trimmed().toInt(&whole);
        return !whole || typed < minimum() || typed > maximum();
    }

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        static const QRegularExpression wholeNumber(QStringLiteral("^\\s*[-+]?[0-9]{0,7}\\s*$"));
        if (!wholeNumber.match(input).hasMatch())
            return QValidator::Invalid;
        const QValidator::State inRange = QSpinBox::validate(input, pos);
        return inRange == QValidator::Acceptable ? inRange : QValidator::Intermediate;
    }
    void focusInEvent(QFocusEvent *event) override
    {
        m_before = value();
        QSpinBox::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        const bool refused = refusedText();
        QSpinBox::focusOutEvent(event);
        if (refused)
            giveBack();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return ends an edit: a refused text gives K back, one in range is the new K to go
        // back to.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (refusedText())
                giveBack();
            else
                m_before = value();
        }
        QSpinBox::keyPressEvent(event);
    }

private:
    void giveBack()
    {
        setValue(m_before);
        lineEdit()->setText(textFromValue(m_before)); // also when the value was m_before all along
        showRefusal();
    }
    // Tints the box and says its range while its text is no K in range; clears both once it is.
    void showRefusal()
    {
        const bool refused = refusedText();
        markRefused(lineEdit(), refused);
        setAccessibleDescription(refused ? holdRefusal() : QString());
        if (refused && hasFocus())
            QToolTip::showText(mapToGlobal(QPoint(0, height())), holdRefusal(), this);
        else if (!refused && QToolTip::text() == holdRefusal())
            QToolTip::hideText();
    }
    int m_before = 0;
};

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
    auto *spin = new HoldBox(grid->parentWidget());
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
    // The C locale comes first, so "1.5" reads the same on every desktop; a text it rejects, such
    // as "1,5", is tried again in the user's locale.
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
    // A screen reader is told as well: the tint alone reaches no one who does not see it.
    field->setAccessibleDescription(refused ? QStringLiteral("此值无效") : QString());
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
