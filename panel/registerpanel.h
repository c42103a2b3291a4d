#pragma once
// The register panel, the frame "频率/占空比 设置": the frequency register box and the duty
// register box select the register that the one slider edits, and the panel shows the
// registers, the ends of the slider's range, the duty sketch with its percentage label,
// and the PWM output frequency from the counter frequency.
//
// The panel owns the two registers and the duty percentage; the rest of the window reads
// them from values(). The figures derived from them (the output frequency, the sketch,
// the percentage) are shown again whenever a register or the counter frequency changes,
// so they always tell the current registers.
//
// The selected register is held in no variable: it is the highlight colour of the two
// boxes, which the slider's change looks at. A position set from code raises the slider's
// change at once (a direct connection), so the change can run nested inside itself, as
// the register limits need; each nested run ends before the outer one goes on.
//
// Outside the panel: valuesChanged() follows every change of a register, after values()
// holds the new ones (the window refreshes the sample interval then), and setHalfLimit()
// passes in the "小于50%" box, which lies outside the frame.

#include "core/defaults.h"
#include "core/registers.h"

#include <QColor>
#include <QGroupBox>
#include <cstdint>

class DutySketch;
class QLabel;
class QLineEdit;
class QSlider;
class SelectorBox;

namespace vantrel::registers {

// Boxes with a background of their own take black text with it, as a dark desktop palette
// would otherwise give them its light text on that light ground.
inline const QColor kFixedGroundText(0, 0, 0);

} // namespace vantrel::registers

class RegisterPanel : public QGroupBox {
    Q_OBJECT
public:
    explicit RegisterPanel(QWidget *parent = nullptr);

    // Finds the children that the layout gave the frame and connects their events: the
    // focus-in of either register box, the slider's change and the counter frequency's
    // edit. Called once they exist.
    void connectControls();

    // What the focus-in of the frequency box does: selects the frequency register. Called
    // by the window too, for a window system that gives the window no focus at start-up
    // (a Wayland compositor may not).
    void selectFrequency();
    // What the focus-in of the duty box does: selects the duty register (and raises it to the
    // frequency register when it lies below). Called by the window too, to apply a design.
    void selectDuty();
    // Whether the slider edits the frequency register (its box is highlighted).
    bool editsFrequency() const;

    const vantrel::registers::RegisterValues &values() const { return m_values; }
    // The start-up registers, with the figures they give; the register boxes keep their
    // texts until they are next written.
    void setRegisters(int16_t atrValue, int16_t dcrValue);
    // The limit of "小于50%": the duty register stays below half of its range.
    void setHalfLimit(bool belowHalf);
    // The release of "小于50%" (mouse or keyboard) with its value: the limit follows it,
    // and when it is on while the duty register is selected, the duty slider returns to
    // its minimum.
    void releaseHalfLimit(bool belowHalf);

signals:
    void valuesChanged(const vantrel::registers::RegisterValues &values);

private:
    void applySliderPosition();
    void changeFrequency();
    void changeDuty();
    // Stores the registers, shows what follows from them and tells the window.
    void store(int16_t atrValue, int16_t dcrValue);
    void showOutputFrequency();

    SelectorBox *m_frequencyBox = nullptr;
    SelectorBox *m_dutyBox = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_sliderLowLabel = nullptr;
    QLabel *m_sliderHighLabel = nullptr;
    DutySketch *m_sketch = nullptr;
    QLabel *m_dutyLabel = nullptr;
    QLineEdit *m_counterFrequencyBox = nullptr;
    QLineEdit *m_outputFrequencyBox = nullptr;

    vantrel::registers::RegisterValues m_values{.atrValue = vantrel::defaults::kFrequencyRegister,
                                                .dcrValue = vantrel::defaults::kDutyRegister,
                                                .dutyPercent = 0.0f};
    bool m_belowHalf = false;
};
