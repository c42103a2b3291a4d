#pragma once
// The register panel, the frame Frame1 "频率/占空比 设置": the frequency box Text1 and the
// duty box Text2 select the register that the one slider Slider1 edits, and the panel
// shows the registers, the ends of the slider's range, the duty sketch Picture1 with its
// label Label2, and the PWM output frequency Text10 from the counter frequency Text9.
//
// The panel owns the two registers and the duty percentage; the rest of the window reads
// them from values(). The figures derived from them (Text10, the sketch, Label2) are shown
// again whenever a register or Text9 changes, so they always tell the current registers.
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
    // GotFocus of Text1 and of Text2, the Change of Slider1 and of Text9. Called once they
    // exist.
    void connectControls();

    // What the focus-in of Text1 does: selects the frequency register. For a window system
    // that gives the window no focus at start-up (a Wayland compositor may not).
    void selectFrequency() { Text1_GotFocus(); }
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
    void Text1_GotFocus();
    void Text2_GotFocus();
    void Slider1_Change();
    void changeFrequency();
    void changeDuty();
    // Stores the registers, shows what follows from them and tells the window.
    void store(int16_t atrValue, int16_t dcrValue);
    void showOutputFrequency();

    SelectorBox *m_text1 = nullptr;
    SelectorBox *m_text2 = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_label5 = nullptr;
    QLabel *m_label6 = nullptr;
    DutySketch *m_sketch = nullptr;
    QLabel *m_label2 = nullptr;
    QLineEdit *m_text9 = nullptr;
    QLineEdit *m_text10 = nullptr;

    vantrel::registers::RegisterValues m_values{.atrValue = vantrel::defaults::kFrequencyRegister,
                                                .dcrValue = vantrel::defaults::kDutyRegister,
                                                .dutyPercent = 0.0f};
    bool m_belowHalf = false;
};
