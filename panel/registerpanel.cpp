#include "panel/registerpanel.h"

#include "panel/dutysketch.h"
#include "core/numforms.h"
#include "core/registers.h"
#include "core/timer.h"
#include "widgets/textbox.h"

#include <QLabel>
#include <QSlider>
#include <algorithm>

using namespace vantrel;

namespace {

// The selected register box carries the highlight colour; the slider reads it to know
// which register it edits.
const QColor kHighlight(0, 255, 255);
const QColor kPlain(255, 255, 255);

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Text, registers::kFixedGroundText);
    widget->setPalette(palette);
}

bool isHighlighted(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base) == kHighlight;
}

template <typename T> T *child(const QObject *parent, const char *name)
{
    T *found = parent->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("the register panel has no %s", name);
    return found;
}

} // namespace

RegisterPanel::RegisterPanel(QWidget *parent) : QGroupBox(parent) { }

void RegisterPanel::connectControls()
{
    m_text1 = child<SelectorBox>(this, "Text1");
    m_text2 = child<SelectorBox>(this, "Text2");
    m_slider = child<QSlider>(this, "Slider1");
    m_label5 = child<QLabel>(this, "Label5");
    m_label6 = child<QLabel>(this, "Label6");
    m_sketch = child<DutySketch>(this, "Picture1");
    m_label2 = child<QLabel>(this, "Label2");
    m_text9 = child<QLineEdit>(this, "Text9");
    m_text10 = child<QLineEdit>(this, "Text10");

    connect(m_text1, &SelectorBox::gotFocus, this, &RegisterPanel::Text1_GotFocus);
    connect(m_text2, &SelectorBox::gotFocus, this, &RegisterPanel::Text2_GotFocus);
    connect(m_slider, &QSlider::valueChanged, this, &RegisterPanel::Slider1_Change);
    connect(m_text9, &QLineEdit::textChanged, this, &RegisterPanel::showOutputFrequency);
}

void RegisterPanel::setRegisters(int16_t atrValue, int16_t dcrValue)
{
    store(atrValue, dcrValue);
}

void RegisterPanel::store(int16_t atrValue, int16_t dcrValue)
{
    m_values.atrValue = atrValue;
    m_values.dcrValue = dcrValue;
    m_values.dutyPercent = registers::dutyPercentFor(atrValue, dcrValue);
    showOutputFrequency();
    // The sketch draws one period of 4096 - ATRHL ticks, high for DCRHL - ATRHL of them;
    // a duty register below the frequency register draws no high part.
    const int period = timer::kOverflow;
    m_sketch->updateSketch(std::clamp(int(dcrValue), int(atrValue), period), atrValue, period);
    m_label2->setText(registers::dutyLabelText(m_values.dutyPercent));
    m_label2->adjustSize();
    emit valuesChanged(m_values);
}

void RegisterPanel::showOutputFrequency()
{
    m_text10->setText(registers::outputFrequencyText(textValue(m_text9->text()), m_values.atrValue));
}

void RegisterPanel::setHalfLimit(bool belowHalf)
{
    m_belowHalf = belowHalf;
}

void RegisterPanel::releaseHalfLimit(bool belowHalf)
{
    setHalfLimit(belowHalf);
    if (isHighlighted(m_text2) && m_belowHalf)
        m_slider->setValue(m_slider->minimum());
}

void RegisterPanel::Text1_GotFocus()
{
    m_label5->setText(QStringLiteral("000"));
    m_label6->setText(QStringLiteral("FFF"));
    m_slider->setMinimum(0);
    m_slider->setMaximum(defaults::kRegisterTop);
    setBackground(m_text1, kHighlight);
    setBackground(m_text2, kPlain);
}

void RegisterPanel::Text2_GotFocus()
{
    m_label5->setText(hexInteger(m_values.atrValue));
    m_label6->setText(QStringLiteral("FFF"));
    m_slider->setMinimum(m_values.atrValue);
    m_slider->setMaximum(defaults::kRegisterTop);
    if (registers::dutyBelowFrequency(m_values.atrValue, m_values.dcrValue)) {
        m_slider->setValue(m_values.atrValue);
        store(m_values.atrValue, m_values.atrValue);
    }
    setBackground(m_text2, kHighlight);
    setBackground(m_text1, kPlain);
    // Only now, in duty mode, does the thumb join dcrValue: moving it is a duty edit, so
    // Text2, the thumb and dcrValue agree and the below-50% limit applies.
    m_slider->setValue(m_values.dcrValue);
    m_text2->setText(hexInteger(m_values.dcrValue));
}

void RegisterPanel::Slider1_Change()
{
    if (isHighlighted(m_text1))
        changeFrequency();
    else
        changeDuty();
}

void RegisterPanel::changeFrequency()
{
    if (registers::frequencyPosition(m_slider->value()) != m_slider->value())
        m_slider->setValue(registers::frequencyPosition(m_slider->value())); // runs the change nested
    m_text1->setText(hexInteger(int16_t(m_slider->value())));
    store(int16_t(m_slider->value()), m_values.dcrValue);
}

void RegisterPanel::changeDuty()
{
    QSlider *slider = m_slider;
    const auto limited = registers::dutyLimit(slider->value(), slider->minimum(), slider->maximum(), m_belowHalf);
    if (limited && *limited != slider->value())
        slider->setValue(*limited); // runs the change nested
    m_text2->setText(hexInteger(int16_t(slider->value())));
    store(m_values.atrValue, int16_t(slider->value()));
}

bool RegisterPanel::editsFrequency() const
{
    return isHighlighted(m_text1);
}
