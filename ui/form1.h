#pragma once
// Form1, the one window of the program.
//
// Map of the parts:
//  - controls: ui/form1.ui lays out every control, named as the users' documentation
//    names it (Text1, Slider1, Command2, ...); Ui::Form1 holds them;
//  - working state: m_state (core/state.h), the only values that outlive a handler;
//    everything else is read from the controls when a handler runs;
//  - register panel: Frame1 is a RegisterPanel (panel/registerpanel.h), where the slider
//    edits the register whose box is highlighted; it hands the registers and the duty
//    percentage to m_state, its arithmetic is in panel/registers.h;
//  - engine: core/ builds and checks the table, output/ lists it, turns it into assembler
//    source and writes files; refusals become a message and change nothing;
//  - output box: Text3 holds the listing or the source; outputText() gives its text with
//    the CR LF line ends the engine produced, which is what saving writes;
//  - preview: ViewPic (preview/viewpic.h) draws what computeWaveform (preview/waveform.h)
//    computes, in the plane (preview/plane.h) chosen with 半波 / 全波;
//  - analysis: the menu 分析 opens AnalysisDialog (analysisdialog.h) on the table and the
//    inputs it was made with; it follows every new table. SimulationDialog
//    (simulationdialog.h) does the same for the output through the filter; DesignDialog
//    (designdialog.h) searches registers and counts for a sine frequency and applies one
//    through the slider and Text4. All three follow edits of the counter frequency Text9.
//
// Handlers are named after their control and event and are each one straight sequence;
// the connects of the constructor's steps are the whole table of events, and controls
// whose event Qt has no signal for raise one of their own (ui/formboxes.h,
// ui/releasebuttons.h, panel/textbox.h).

#include "core/sampletable.h"
#include "core/state.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class Form1;
}
class AnalysisDialog;
class DesignDialog;
class SimulationDialog;
class QFocusFrame;
class QPushButton;
class QScrollBar;
class QRadioButton;
namespace vantrel {
namespace panel {
struct RegisterValues;
}
enum class Fault;
enum class PlaneKind;
} // namespace vantrel

class Form1 : public QMainWindow {
    Q_OBJECT
public:
    // Shows a modal warning with a caption, a text and one OK button.
    using MessageSink = std::function<void(const QString &caption, const QString &text)>;
    // Asks for a file to save to, opening with lastName; nullopt when cancelled.
    using SaveDialog = std::function<std::optional<QString>(const QString &lastName)>;

    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    void setMessageSink(MessageSink sink);
    void setSaveDialog(SaveDialog dialog);

    // Shows the window, activates it (an X server without a window manager does not) and
    // gives Text1, first in the keyboard order, the focus; the frequency register is
    // selected even where the window system leaves the window inactive.
    void showStarted();

    const vantrel::WorkingState &state() const { return m_state; }
    // What the last "生成数据" made the table from; nullopt before the first.
    const std::optional<vantrel::TableInputs> &tableInputs() const { return m_tableInputs; }
    // The text of Text3 with CR LF line ends: the box keeps paragraphs, not line ends.
    QString outputText() const;

signals:
    // A new sampleTable, after "生成数据".
    void sampleTableGenerated();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupWindow();
    void keepDefaultFonts();
    void keepTextReadable();
    void growToShowContents();
    void connectRegisterPanel();
    void connectWorkflow();
    void connectChecksAndOutput();
    void connectPreview();
    void connectSaving();
    void connectKeyboard();
    void openMenuBar();
    void shareWindowKeys(QWidget *window);
    void connectAnalysis();
    void useRealDialogs();
    void placeOnScreen();
    void load();

    // Register panel.
    void Frame1_Change(const vantrel::panel::RegisterValues &values);
    void Check1_MouseUp();
    void Text4_Change();
    void refreshSampleInterval();

    // Workflow and input rules.
    void Text4_LostFocus();
    void Text7_Change();
    void Text3_DblClick();
    void Check4_MouseUp();
    void Check5_MouseUp();
    void exitpro_Click();

    // Checks, table, listing and source.
    void Command1_Click();
    void Command2_Click();
    void evaluate_Click();
    void Command4_Click();

    // Preview.
    void Option1_MouseUp();
    void Option2_MouseUp();
    void applyPlaneIfSet(const QRadioButton *option, vantrel::PlaneKind kind);
    void Command3_Click();
    void HScroll1_Change();
    void VScroll1_Change();
    bool DrawWaveform();

    // Saving.
    void EXPLOTDATA_Click();
    void Command5_Click();
    void writeOutputFile();

    bool tableIsStale() const;
    bool refusesStaleTable();
    bool previewReadsStaleTable() const;
    void endMousePress(QScrollBar *bar);
    void passFocus(QPushButton *from, QPushButton *to);
    // Analysis.
    void harmonics_Click();
    void showTableInAnalysis();
    void design_Click();
    void simulation_Click();
    void showTableInSimulation();
    void applyDesign(int atrValue, int samples);
    void counterToAnalysis();

    void refuse(vantrel::Fault fault);
    bool pressesFocusedButton(QObject *watched, QEvent *event) const;
    void followFocusWithFrame(QObject *watched, QEvent *event);
    QList<QWidget *> framedForFocus() const;

    std::unique_ptr<Ui::Form1> ui;
    vantrel::WorkingState m_state;
    QFocusFrame *m_focusFrame = nullptr;
    bool m_placedWithFrame = false;
    MessageSink m_warn;
    SaveDialog m_askSavePath;
    // What the table was built from; it is read with no other sample count.
    std::optional<vantrel::TableInputs> m_tableInputs;
    QPointer<AnalysisDialog> m_analysisDialog;
    QPointer<DesignDialog> m_designDialog;
    QPointer<SimulationDialog> m_simulationDialog;
};
