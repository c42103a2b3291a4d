#pragma once
// Form1, the one window of the program.
//
// The controls keep the names of the form they were laid out in: they are their objectNames,
// by which tests and outside tools find them, and Ui::Form1 holds them under the same names.
// What each one is, and (in brackets) the member that answers it:
//  Frame1 频率/占空比 设置, the register panel (registers()):
//    Text1 频率寄存器(ATRHL), Text2 占空比寄存器(DCRHL), Slider1 the slider that edits the
//    highlighted one, Label5 / Label6 the slider's ends, Picture1 the duty sketch with its
//    label Label2, Text9 PWM计数器频率 (its edits go to m_analysisState), Text10
//    PWM输出频率; below the form the status line's sineFrequency, the sine frequency
//    (showSineFrequency);
//  beside Frame1: Check1 小于50% (halfLimitClicked), Text7 内存起始地址 (echoStartAddress) with
//    its hexadecimal echo Text8, Text3 the output box (toggleOutputEditing, outputText());
//  Frame2 精度设置: Option1 / Option2 半波 / 全波 (halfWaveClicked / fullWaveClicked),
//    Text4 采样点数 (refreshSampleInterval as it changes, applyCountRule as it loses the
//    focus), Text5 采样间隔, Combo1 函数公式;
//  Frame3 操作: Command1 检验数据合理性 (checkPlausibility), Command2 生成数据
//    (generateTable), Command3 预览波形 (previewWaveform), Command4 生成代码
//    (generateSource), Command5 刷新代码文件 (refreshCodeFile), Check2 单个周期, Check3
//    波形整流, Check4 分割线可见 (dividersClicked), Check5 包络线可见 (envelopeClicked),
//    Check6 严格对称, Option3 / Option4 实际波形 / 理想波形, Text6 X轴周期长度 with the
//    scroll bar HScroll1 (periodScrolled), Text11 Y轴周期长度 with VScroll1
//    (amplitudeScrolled), ViewPic the preview (drawWaveform);
//  menus: files 文件 (EXPLOTDATA 导出文本框数据: exportOutput, SDSSD a separator, exitpro
//    退出: exitProgram), analysis 分析 (evaluate 数据有效性测试: testValidity, harmonics
//    谐波分析...: openHarmonics, design 频率设计...: openDesign, simulation 输出仿真...:
//    openSimulation); CD is the save dialog.
//
// Map of the parts:
//  - controls: ui/form1.ui lays out every control; Ui::Form1 holds them;
//  - register panel: Frame1 is a RegisterPanel (panel/registerpanel.h), the one owner of
//    the two registers and the duty percentage, which the rest of the window reads with
//    registers(); its arithmetic is in core/registers.h;
//  - working state: m_state (core/state.h), the few other values that outlive a handler,
//    and m_analysisState (ui/analysis/analysisstate.h), the last table with what it was
//    made from and what the dialogs of 分析 share; everything else is read from the
//    controls when a handler runs;
//  - engine: core/ builds and checks the table, output/ lists it and turns it into assembler
//    source, files/ writes files; refusals become a message and change nothing;
//  - output box: Text3 holds the listing or the source; outputText() gives its text with
//    the CR LF line ends the engine produced, which is what saving writes. Hand edits in
//    it are not replaced or closed away without a question;
//  - preview: ViewPic (preview/viewpic.h) draws what computeWaveform (preview/waveform.h)
//    computes, in the plane (preview/plane.h) chosen with 半波 / 全波;
//  - analysis: the menu 分析 opens AnalysisDialog (ui/analysis/analysisdialog.h) on the
//    table and the inputs it was made with, SimulationDialog (ui/analysis/simulationdialog.h)
//    on the output through the filter, and DesignDialog (ui/analysis/designdialog.h), which
//    searches registers and counts for a sine frequency and applies one through the slider
//    and Text4. None reads another's widgets: they share m_analysisState, to which the
//    window hands each new table, every edit of the counter frequency Text9 and what the
//    next table is made with; all three follow it, and their K boxes are its one K.
//
// Handlers are named after what they do and are each one straight sequence; the connects
// of the constructor's steps are the whole table of events, and controls
// whose event Qt has no signal for raise one of their own (widgets/formboxes.h,
// widgets/releasebuttons.h, widgets/textbox.h).

#include "core/registers.h"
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
class AnalysisState;
class DesignDialog;
class SimulationDialog;
class QFocusFrame;
class QLabel;
class QPushButton;
class QScrollBar;
class QRadioButton;
namespace vantrel {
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
    // The registers and the duty percentage, as the register panel holds them.
    const vantrel::registers::RegisterValues &registers() const;
    // The last table "生成数据" made, with its inputs; nullopt before the first.
    const std::optional<vantrel::GeneratedTable> &table() const;
    // The text of Text3 with CR LF line ends: the box keeps paragraphs, not line ends.
    QString outputText() const;

signals:
    // A new table, after "生成数据".
    void sampleTableGenerated();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupWindow();
    void keepDefaultFonts();
    void keepTextReadable();
    void keepSliderVisible();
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
    void fitClientInto(QSize room);
    void load();

    // Register panel.
    void halfLimitClicked();
    void refreshSampleInterval();

    // Workflow and input rules.
    void applyCountRule();
    void echoStartAddress();
    void toggleOutputEditing();
    void dividersClicked();
    void envelopeClicked();
    void exitProgram();
    // Asks whether hand edits in the output box are saved before they go: true when they
    // stay (the question was cancelled, or saving them was cancelled or failed).
    bool keepsHandEdits();
    void showText(const QString &text);

    // Checks, table, listing and source.
    void checkPlausibility();
    void generateTable();
    void testValidity();
    void generateSource();
    // Warns when the addresses from start to start + lastOffset leave 0..0xFFFF.
    void warnOutsideAddressSpace(double start, double lastOffset);

    // Preview.
    void halfWaveClicked();
    void fullWaveClicked();
    void applyPlaneIfSet(const QRadioButton *option, vantrel::PlaneKind kind);
    void previewWaveform();
    void periodScrolled();
    void amplitudeScrolled();
    bool drawWaveform();

    // Saving.
    void exportOutput();
    void refreshCodeFile();
    // Writes the output box to exportPath; false, after the message, when it failed.
    bool writeOutputFile();
    void showWrittenFile();

    bool tableIsStale() const;
    // The table, when there is one made with the count Text4 holds now; otherwise the
    // refusal is shown and nullptr returned.
    const vantrel::GeneratedTable *tableForCount();
    bool previewReadsStaleTable() const;
    void endMousePress(QScrollBar *bar);
    void passFocus(QPushButton *from, QPushButton *to);
    // Analysis.
    void openHarmonics();
    void openDesign();
    void openSimulation();
    void applyDesign(int atrValue, int samples);
    // What the next table is made with besides ATRHL and N, for the design.
    void nextTableToAnalysis();
    // The status line's sine frequency, from the registers, Text9, Text4 and K.
    void showSineFrequency();
    // The menu bar's and the status line's heights, around the form.
    int framingHeight() const;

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
    // The table with what it was built from (it is read with no other sample count), the
    // counter, K and the stage, shared by the dialogs of 分析.
    AnalysisState *m_analysisState = nullptr;
    QString m_title; // the window's title before a file is named in it, without the edits' mark
    QLabel *m_sineFrequency = nullptr;
    QPointer<AnalysisDialog> m_analysisDialog;
    QPointer<DesignDialog> m_designDialog;
    QPointer<SimulationDialog> m_simulationDialog;
};
