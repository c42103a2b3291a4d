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
    // qFatal ends the program, so after connectControls no control pointer is null.
    if (!found)
        qFatal("the register panel has no %s", name);
    return found;
}

} // namespace

RegisterPanel::RegisterPanel(QWidget *parent) : QGroupBox(parent) { }

void RegisterPanel::connectControls()
{
    m_frequencyBox = child<SelectorBox>(this, "Text1");
    m_dutyBox = child<SelectorBox>(this, "Text2");
    m_slider = child<QSlider>(this, "Slider1");
    m_sliderLowLabel = child<QLabel>(this, "Label5");
    m_sliderHighLabel = child<QLabel>(this, "Label6");
    m_sketch = child<DutySketch>(this, "Picture1");
    m_dutyLabel = child<QLabel>(this, "Label2");
    m_counterFrequencyBox = child<QLineEdit>(this, "Text9");
    m_outputFrequencyBox = child<QLineEdit>(this, "Text10");

    connect(m_frequencyBox, &SelectorBox::gotFocus, this, &RegisterPanel::selectFrequency);
    connect(m_dutyBox, &SelectorBox::gotFocus, this, &RegisterPanel::selectDuty);
    connect(m_slider, &QSlider::valueChanged, this, &RegisterPanel::applySliderPosition);
    connect(m_counterFrequencyBox, &QLineEdit::textChanged, this, &RegisterPanel::showOutputFrequency);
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
    m_dutyLabel->setText(registers::dutyLabelText(m_values.dutyPercent));
    m_dutyLabel->adjustSize();
    emit valuesChanged(m_values);
}

void RegisterPanel::showOutputFrequency()
{
    m_outputFrequencyBox->setText(
        registers::outputFrequencyText(textValue(m_counterFrequencyBox->text()), m_values.atrValue));
}

void RegisterPanel::setHalfLimit(bool belowHalf)
{
    // Only stored here: a duty already above the limit stays until changeDuty next runs.
    m_belowHalf = belowHalf;
}

void RegisterPanel::releaseHalfLimit(bool belowHalf)
{
    setHalfLimit(belowHalf);
    if (isHighlighted(m_dutyBox) && m_belowHalf)
        m_slider->setValue(m_slider->minimum());
}

void RegisterPanel::selectFrequency()
{
    // The frequency range's ends are fixed captions, "000" with its leading zeros; the duty
    // range's left end is the frequency register in the boxes' hexadecimal, so 0 reads "0".
    m_sliderLowLabel->setText(QStringLiteral("000"));
    m_sliderHighLabel->setText(QStringLiteral("FFF"));
    m_slider->setMinimum(0);
    m_slider->setMaximum(defaults::kRegisterTop);
    setBackground(m_frequencyBox, kHighlight);
    setBackground(m_dutyBox, kPlain);
}

void RegisterPanel::selectDuty()
{
    m_sliderLowLabel->setText(hexInteger(m_values.atrValue));
    m_sliderHighLabel->setText(QStringLiteral("FFF"));
    m_slider->setMinimum(m_values.atrValue);
    m_slider->setMaximum(defaults::kRegisterTop);
    if (registers::dutyBelowFrequency(m_values.atrValue, m_values.dcrValue)) {
        m_slider->setValue(m_values.atrValue);
        store(m_values.atrValue, m_values.atrValue);
    }
    setBackground(m_dutyBox, kHighlight);
    setBackground(m_frequencyBox, kPlain);
    // Only now, in duty mode, does the thumb join dcrValue: moving it is a duty edit, so
    // the duty box, the thumb and dcrValue agree and the below-50% limit applies.
    m_slider->setValue(m_values.dcrValue);
    m_dutyBox->setText(hexInteger(m_values.dcrValue));
}

void RegisterPanel::applySliderPosition()
{
    if (isHighlighted(m_frequencyBox))
        changeFrequency();
    else
        changeDuty();
}

void RegisterPanel::changeFrequency()
{
    if (registers::frequencyPosition(m_slider->value()) != m_slider->value())
        m_slider->setValue(registers::frequencyPosition(m_slider->value())); // runs the change nested
    m_frequencyBox->setText(hexInteger(int16_t(m_slider->value())));
    store(int16_t(m_slider->value()), m_values.dcrValue);
}

void RegisterPanel::changeDuty()
{
    QSlider *slider = m_slider;
    const auto limited = registers::dutyLimit(slider->value(), slider->minimum(), slider->maximum(), m_belowHalf);
    if (limited && *limited != slider->value())
        slider->setValue(*limited); // runs the change nested
    m_dutyBox->setText(hexInteger(int16_t(slider->value())));
    store(m_values.atrValue, int16_t(slider->value()));
}

bool RegisterPanel::editsFrequency() const
{
    return isHighlighted(m_frequencyBox);
}
