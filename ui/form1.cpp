#include "ui/form1.h"
#include "ui_form1.h"

#include "ui/analysis/analysisdialog.h"
#include "ui/analysis/analysisstate.h"
#include "ui/analysis/designdialog.h"
#include "ui/analysis/figuretext.h"
#include "ui/analysis/plotexport.h"
#include "ui/analysis/simulationdialog.h"
#include "ui/backgroundwrite.h"
#include "output/asmsource.h"
#include "core/checks.h"
#include "core/defaults.h"
#include "files/filewriter.h"
#include "files/gbktext.h"
#include "widgets/formboxes.h"
#include "core/inputrules.h"
#include "output/listing.h"
#include "core/numforms.h"
#include "ui/placement.h"
#include "ui/readertexts.h"
#include "preview/plane.h"
#include "panel/registerpanel.h"
#include "core/registers.h"
#include "ui/savedialog.h"
#include "core/samplecount.h"
#include "core/sampletable.h"
#include "ui/systemreason.h"
#include "widgets/accessibility.h"
#include "core/timer.h"
#include "preview/waveform.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace vantrel;

namespace {

const QColor kFormBoxGround(255, 255, 255);
constexpr int kClientWidth = 892;      // 13380 twips at 15 twips a pixel
constexpr int kClientHeight = 590;     // 8850 twips
const QPoint kWindowPosition(175, 75); // 2625, 1125 twips

void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// An editable output box: its usual background with a warm tint, light or dark alike.
QColor editableTint(const QColor &base)
{
    const QColor tint(255, 236, 140);
    const auto mix = [](int from, int to) { return (from * 7 + to * 3) / 10; };
    return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()), mix(base.blue(), tint.blue()));
}

double valueOf(const QLineEdit *box)
{
    return textValue(box->text());
}

// Whether the widget has its window's focus, active or not: hasFocus() is false in an
// inactive window (on a display without a window manager, until activateWindow()), yet a
// button of it that disables itself hands that focus on all the same.
bool holdsFocus(const QWidget *widget)
{
    return widget->window()->focusWidget() == widget;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Form1>()), m_analysisState(new AnalysisState(this))
{
    // Before the boxes exist: Qt keeps the accessible interface it first makes for each.
    vantrel::access::installBoxInterfaces();
    ui->setupUi(this);
    setupWindow();
    keepDefaultFonts();
    keepTextReadable();
    growToShowContents();
    connectRegisterPanel();
    connectWorkflow();
    connectChecksAndOutput();
    connectPreview();
    connectSaving();
    connectKeyboard();
    connectAnalysis();
    useRealDialogs();
    load();
    new WindowReaderTexts(*ui, this);
}

Form1::~Form1() = default;

const std::optional<GeneratedTable> &Form1::table() const
{
    return m_analysisState->windowTable();
}

const registers::RegisterValues &Form1::registers() const
{
    return ui->Frame1->values();
}

void Form1::setMessageSink(MessageSink sink)
{
    m_warn = std::move(sink);
}
void Form1::setSaveDialog(SaveDialog dialog)
{
    m_askPlotPath = [dialog](QWidget *, const QString &name, const QStringList &) { return dialog(name); };
    m_askSavePath = std::move(dialog);
}

void Form1::showStarted()
{
    placeOnScreen();
    show();
    activateWindow();
    ui->Text1->setFocus(Qt::OtherFocusReason);
    // A Wayland compositor decides itself whether a new window becomes active (and one
    // without a keyboard never does), so the focus-in that selects the frequency register
    // may come late or not at all; the slider must not edit an unselected register until
    // then. The focus-in, when it comes, selects the same register again.
    if (!ui->Text1->hasFocus())
        ui->Frame1->selectFrequency();
}

QString Form1::outputText() const
{
    return ui->Text3->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------
// Construction

void Form1::setupWindow()
{
    // A fixed single border without minimise and maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon(QStringLiteral(":/vantrel.svg")));
    m_title = windowTitle();
    // Unsaved hand edits in the output box mark the title, as desktop editors do.
    showTitle();
    // The sine frequency, the figure the registers, the count and K are chosen for, goes
    // below the form in a status line of its own: the form has no room beside Text10, and
    // its controls keep their places.
    m_sineFrequency = new QLabel(this);
    m_sineFrequency->setObjectName(QStringLiteral("sineFrequency"));
    m_sineFrequency->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_sineFrequency->setFocusPolicy(Qt::StrongFocus); // Tab reaches it, after the form's controls
    statusBar()->setSizeGripEnabled(false);           // the window has a fixed size
    statusBar()->addWidget(m_sineFrequency, 1);
    centralWidget()->setFixedSize(kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, kClientHeight + framingHeight());
    // Only a wish: a Wayland compositor places windows itself, and nothing here reads the
    // position back.
    move(kWindowPosition);

    // The register boxes use the larger font, 14.25 points; a .ui font takes whole points.
    for (QLineEdit *box : {ui->Text1, ui->Text2}) {
        QFont font = box->font();
        font.setPointSizeF(14.25);
        box->setFont(font);
    }
    ui->Combo1->setItemData(0, 0);
    ui->Combo1->setItemData(1, 1);
    ui->Combo1->setEditText(QStringLiteral(" 函数公式"));
}

void Form1::keepDefaultFonts()
{
    // The frames' titles use the large font; the controls inside keep the window's
    // default font (8 points, the dialog size this layout is measured for) unless they
    // name their own, rather than inherit the frame's.
    QFont standard = font();
    standard.setResolveMask(QFont::AllPropertiesResolved);
    for (QWidget *frame :
         {static_cast<QWidget *>(ui->Frame1), static_cast<QWidget *>(ui->Frame2), static_cast<QWidget *>(ui->Frame3)}) {
        for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->testAttribute(Qt::WA_SetFont))
                child->setFont(standard);
        }
    }
    // These labels size themselves to their text, in the font they are shown in.
    for (QLabel *label : {ui->Label1, ui->Label3, ui->Label2})
        label->adjustSize();
}

void Form1::keepTextReadable()
{
    // Text10 and Text5 have their grey background from the form, the register boxes get
    // theirs when selected (setBackground), and the duty sketch is always white.
    for (QWidget *box : {static_cast<QWidget *>(ui->Text10), static_cast<QWidget *>(ui->Text5)})
        setTextColour(box, QPalette::Text, registers::kFixedGroundText);
    setTextColour(ui->Label2, QPalette::WindowText, registers::kFixedGroundText);
    // The other boxes of the form take the white ground of the register boxes, whatever the
    // desktop's theme: under a dark palette they would go dark while the fixed grey read-only
    // boxes stay light, the reverse of the light theme, where read-only is the darker one.
    for (QWidget *box :
         {static_cast<QWidget *>(ui->Text9), static_cast<QWidget *>(ui->Text7), static_cast<QWidget *>(ui->Text8),
          static_cast<QWidget *>(ui->Text4), static_cast<QWidget *>(ui->Text6), static_cast<QWidget *>(ui->Text11),
          static_cast<QWidget *>(ui->Combo1)}) {
        setTextColour(box, QPalette::Base, kFormBoxGround);
        setTextColour(box, QPalette::Text, registers::kFixedGroundText);
    }
    keepSliderVisible();
}

void Form1::keepSliderVisible()
{
    // The style draws the slider's track and handle in the button colour, which a dark theme
    // makes the frame's own: under a dark palette they take a grey halfway to the text.
    QPalette palette = ui->Frame1->palette();
    const QColor button = palette.color(QPalette::Button);
    const QColor text = palette.color(QPalette::ButtonText);
    if (button.lightness() < text.lightness()) {
        const auto mix = [](int from, int to) { return (from * 4 + to * 6) / 10; };
        palette.setColor(
            QPalette::Button,
            QColor(mix(button.red(), text.red()), mix(button.green(), text.green()), mix(button.blue(), text.blue())));
    }
    ui->Slider1->setPalette(palette);
}

void Form1::growToShowContents()
{
    // The layout's sizes come from another toolkit's metrics; where Qt's indicator or
    // text needs more (严格对称 is 12 pixels tall for a 14-pixel indicator), the control
    // keeps its place and grows right and down just enough. Labels that are written
    // later (the slider's ends) are empty here and get the height of a line.
    const auto grow = [](QWidget *widget, QSize needed) { widget->resize(widget->size().expandedTo(needed)); };
    for (QAbstractButton *button : findChildren<QAbstractButton *>()) {
        if (!qobject_cast<QCheckBox *>(button) && !qobject_cast<QRadioButton *>(button))
            continue;
        const bool radio = qobject_cast<QRadioButton *>(button);
        const QStyle *style = button->style();
        const int indicatorWidth =
            style->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, button);
        const int indicatorHeight = style->pixelMetric(
            radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, nullptr, button);
        const int spacing = style->pixelMetric(
            radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
        const QFontMetrics metrics = button->fontMetrics();
        grow(button,
             QSize(indicatorWidth + spacing + metrics.horizontalAdvance(button->text()),
                   qMax(indicatorHeight, metrics.height())));
    }
    for (QLabel *label : findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            grow(label, QSize(0, label->fontMetrics().height()));
        else
            grow(label, label->sizeHint());
    }
}

void Form1::connectRegisterPanel()
{
    // The panel handles the GotFocus of Text1 and Text2 and the Change of Slider1 itself.
    ui->Frame1->connectControls();
    ui->Frame1->setHalfLimit(ui->Check1->isChecked());
    connect(ui->Frame1, &RegisterPanel::valuesChanged, this, &Form1::refreshSampleInterval);
    connect(ui->Check1, &QCheckBox::toggled, ui->Frame1, &RegisterPanel::setHalfLimit);
    connect(ui->Check1, &ReleaseCheckBox::mouseReleased, this, &Form1::halfLimitClicked);
    connect(ui->Text4, &QLineEdit::textChanged, this, &Form1::refreshSampleInterval);
}

void Form1::connectWorkflow()
{
    connect(ui->Text4, &CountBox::lostFocus, this, &Form1::applyCountRule);
    connect(ui->Text7, &QLineEdit::textChanged, this, &Form1::echoStartAddress);
    connect(ui->Text3, &OutputBox::doubleClicked, this, &Form1::toggleOutputEditing);
    connect(ui->Text3->document(), &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    connect(ui->Check4, &ReleaseCheckBox::mouseReleased, this, &Form1::dividersClicked);
    connect(ui->Check5, &ReleaseCheckBox::mouseReleased, this, &Form1::envelopeClicked);
    connect(ui->exitpro, &QAction::triggered, this, &Form1::exitProgram);
}

void Form1::connectChecksAndOutput()
{
    connect(ui->Command1, &QPushButton::clicked, this, &Form1::checkPlausibility);
    connect(ui->Command2, &QPushButton::clicked, this, &Form1::generateTable);
    connect(ui->evaluate, &QAction::triggered, this, &Form1::testValidity);
    connect(ui->Command4, &QPushButton::clicked, this, &Form1::generateSource);
}

void Form1::connectPreview()
{
    connect(ui->Option1, &ReleaseRadioButton::mouseReleased, this, &Form1::halfWaveClicked);
    connect(ui->Option2, &ReleaseRadioButton::mouseReleased, this, &Form1::fullWaveClicked);
    connect(ui->Command3, &QPushButton::clicked, this, &Form1::previewWaveform);
    connect(ui->HScroll1, &QScrollBar::valueChanged, this, &Form1::periodScrolled);
    connect(ui->VScroll1, &QScrollBar::valueChanged, this, &Form1::amplitudeScrolled);
}

void Form1::connectSaving()
{
    connect(ui->EXPLOTDATA, &QAction::triggered, this, &Form1::exportOutput);
    connect(ui->Command5, &QPushButton::clicked, this, &Form1::refreshCodeFile);
}

void Form1::connectKeyboard()
{
    // Keyboard changes of the option and check boxes get the reaction of a mouse release.
    connect(ui->Check1, &ReleaseCheckBox::keyChanged, this, &Form1::halfLimitClicked);
    connect(ui->Check4, &ReleaseCheckBox::keyChanged, this, &Form1::dividersClicked);
    connect(ui->Check5, &ReleaseCheckBox::keyChanged, this, &Form1::envelopeClicked);
    connect(ui->Option1, &ReleaseRadioButton::keyChanged, this, &Form1::halfWaveClicked);
    connect(ui->Option2, &ReleaseRadioButton::keyChanged, this, &Form1::fullWaveClicked);

    // The standard keys; the items keep their captions.
    ui->EXPLOTDATA->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ui->exitpro->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    for (QAction *action : {ui->EXPLOTDATA, ui->exitpro})
        action->setShortcutContext(Qt::WindowShortcut);
    // F10 opens the menu bar, as on the desktops this program runs on: the captions carry no
    // mnemonic, and Alt alone opens nothing in Qt's styles here, so F10 is the keyboard's
    // way to the items of 文件 and 分析 (数据有效性测试, 谐波分析).
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, &Form1::openMenuBar);

    // Return or Enter on a focused button presses it, as Space does.
    for (QPushButton *button : ui->Frame3->findChildren<QPushButton *>())
        button->installEventFilter(this);

    // These draw no sign of the focus themselves (the style's scroll bars neither); one frame
    // follows it among them.
    m_focusFrame = new QFocusFrame(this);
    m_focusFrame->hide();
    for (QWidget *framed : framedForFocus())
        framed->installEventFilter(this);
}

void Form1::shareWindowKeys(QWidget *window)
{
    // Ctrl+S, Ctrl+Q and F10 act the same from a window of this one (the analysis dialog)
    // as from the main window: the actions' window shortcuts hold in every window that has
    // them.
    window->addActions({ui->EXPLOTDATA, ui->exitpro});
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), window);
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this, &Form1::openMenuBar);
}

void Form1::openMenuBar()
{
    // The menu bar is the main window's: from another window it comes to the front first.
    if (!isActiveWindow()) {
        raise();
        activateWindow();
    }
    // The first menu opens; the arrow keys move along the bar and through its items.
    menuBar()->setActiveAction(ui->files->menuAction());
}

void Form1::placeOnScreen()
{
    const QScreen *where = screen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    // The window's own size within the room its frame leaves (no frame before it is mapped).
    fitClientInto(available.size() - (frameGeometry().size() - size()));
    move(windowPlacement(kWindowPosition, frameGeometry().size(), available));
}

void Form1::fitClientInto(QSize room)
{
    // On a screen lower or narrower than the window (a netbook's 1024x600) the controls keep
    // their places and sizes in a scrolled area, so the bottom row (the preview's scroll bar,
    // the output box's end) can still be reached; Tab scrolls the focused control into view.
    const QSize whole(kClientWidth, kClientHeight + framingHeight());
    if (room.isEmpty() || (room.width() >= whole.width() && room.height() >= whole.height()))
        return;
    if (!qobject_cast<QScrollArea *>(centralWidget())) {
        QWidget *client = takeCentralWidget();
        auto *area = new QScrollArea;
        area->setObjectName(QStringLiteral("clientArea"));
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(client);
        vantrel::access::nameScrollArea(area, QStringLiteral("主窗口"));
        setCentralWidget(area);
    }
    setFixedSize(std::min(whole.width(), room.width()), std::min(whole.height(), room.height()));
}

int Form1::framingHeight() const
{
    return menuBar()->sizeHint().height() + statusBar()->sizeHint().height();
}

void Form1::connectAnalysis()
{
    connect(ui->harmonics, &QAction::triggered, this, &Form1::openHarmonics);
    connect(ui->design, &QAction::triggered, this, &Form1::openDesign);
    connect(ui->simulation, &QAction::triggered, this, &Form1::openSimulation);
    // The dialogs follow the counter, and the design what the next table is made with.
    connect(ui->Text9, &QLineEdit::textChanged, this, [this] { m_analysisState->setCounter(valueOf(ui->Text9)); });
    connect(ui->Frame1, &RegisterPanel::valuesChanged, this, &Form1::nextTableToAnalysis);
    connect(ui->Text6, &QLineEdit::textChanged, this, &Form1::nextTableToAnalysis);
    connect(ui->Check6, &QCheckBox::toggled, this, &Form1::nextTableToAnalysis);
    // The sine frequency follows what Text10 follows, the count and the dialogs' K.
    connect(ui->Frame1, &RegisterPanel::valuesChanged, this, &Form1::showSineFrequency);
    connect(ui->Text9, &QLineEdit::textChanged, this, &Form1::showSineFrequency);
    connect(ui->Text4, &QLineEdit::textChanged, this, &Form1::showSineFrequency);
    connect(m_analysisState, &AnalysisState::holdChanged, this, &Form1::showSineFrequency);
    // A corrected table holds for what it was corrected for: any other drops it.
    connect(ui->Frame1, &RegisterPanel::valuesChanged, this, &Form1::dropStaleCorrection);
    connect(ui->Text4, &QLineEdit::textChanged, this, &Form1::dropStaleCorrection);
    connect(ui->Check6, &QCheckBox::toggled, this, &Form1::dropStaleCorrection);
    for (const auto changed : {&AnalysisState::counterChanged, &AnalysisState::holdChanged,
                               &AnalysisState::stageChanged, &AnalysisState::tableChanged})
        connect(m_analysisState, changed, this, &Form1::dropStaleCorrection);
    connect(m_analysisState, &AnalysisState::correctionChanged, this, &Form1::showTitle);
}

void Form1::useRealDialogs()
{
    m_warn = [this](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
        box.exec();
    };
    m_askSavePath = [this](const QString &lastName) -> std::optional<QString> {
        ExportDialog dialog(this);
        dialog.restoreChoices();
        if (!lastName.isEmpty())
            dialog.selectFile(lastName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        dialog.rememberChoices();
        return dialog.selectedFiles().constFirst();
    };
    m_askPlotPath = askPlotFile;
}

void Form1::load()
{
    ui->Text9->setText(plainDouble(defaults::kCounterHz));
    ui->Text7->setText(plainInteger(defaults::kStartAddress)); // and its echo Text8
    ui->Text6->setText(plainInteger(defaults::kPeriodLength));
    ui->HScroll1->setRange(defaults::kPeriodMinimum, defaults::kPeriodMaximum);
    ui->HScroll1->setValue(defaults::kPeriodLength);
    ui->VScroll1->setRange(defaults::kAmplitudeMinimum, defaults::kAmplitudeMaximum);
    ui->VScroll1->setValue(defaults::kAmplitude);
    // The registers with the output frequency, the duty percentage and the sketch.
    ui->Frame1->setRegisters(defaults::kFrequencyRegister, defaults::kDutyRegister);
    m_state.amplitude = defaults::kAmplitude;
    ui->Text4->setText(plainInteger(defaults::kSamples)); // raises the change of Text4: the sample interval
    nextTableToAnalysis();
    showSineFrequency();
}

bool Form1::event(QEvent *event)
{
    // A window manager frames the window only once it is mapped; by the first activation
    // the frame's size is known, and the whole frame must fit the screen as well.
    if (event->type() == QEvent::ApplicationPaletteChange)
        keepSliderVisible(); // the desktop's theme changed
    if (event->type() == QEvent::WindowActivate && !m_placedWithFrame) {
        m_placedWithFrame = true;
        placeOnScreen();
    }
    return QMainWindow::event(event);
}

void Form1::closeEvent(QCloseEvent *event)
{
    if (keepsHandEdits()) {
        event->ignore();
        return;
    }
    // Closing the window ends the program. The analysis dialog belongs to the window: left
    // open, it would keep the program running without its window, and once it is closed
    // too, running with no window at all.
    if (m_analysisDialog)
        m_analysisDialog->close();
    if (m_designDialog)
        m_designDialog->close();
    if (m_simulationDialog)
        m_simulationDialog->close();
    QMainWindow::closeEvent(event);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (pressesFocusedButton(watched, event))
        return true;
    followFocusWithFrame(watched, event);
    return QMainWindow::eventFilter(watched, event);
}

bool Form1::pressesFocusedButton(QObject *watched, QEvent *event) const
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (!button || (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // A held key presses the button once, not once per repeat.
    if (!key->isAutoRepeat() && button->isEnabled())
        button->click();
    return true;
}

QList<QWidget *> Form1::framedForFocus() const
{
    return {ui->Picture1, ui->Text3, ui->ViewPic, ui->HScroll1, ui->VScroll1};
}

void Form1::followFocusWithFrame(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !framedForFocus().contains(widget))
        return;
    if (event->type() == QEvent::FocusIn) {
        m_focusFrame->setWidget(widget);
        m_focusFrame->show();
    } else if (event->type() == QEvent::FocusOut && m_focusFrame->widget() == widget) {
        m_focusFrame->setWidget(nullptr);
        m_focusFrame->hide();
    }
}

// ---------------------------------------------------------------------------------------
// Register panel

void Form1::halfLimitClicked()
{
    ui->Frame1->releaseHalfLimit(ui->Check1->isChecked());
}

void Form1::refreshSampleInterval()
{
    const registers::RegisterValues &r = registers();
    if (const auto interval = registers::sampleIntervalText(r.dcrValue, r.atrValue, valueOf(ui->Text4)))
        ui->Text5->setText(*interval);
}

// ---------------------------------------------------------------------------------------
// Workflow and input rules

void Form1::applyCountRule()
{
    for (const QString &replacement : rules::sampleCountReplacements(ui->Text4->text()))
        ui->Text4->setText(replacement);
}

void Form1::echoStartAddress()
{
    ui->Text8->setText(rules::startAddressHex(ui->Text7->text()));
}

void Form1::toggleOutputEditing()
{
    QPlainTextEdit *box = ui->Text3;
    box->setReadOnly(!box->isReadOnly());
    // Editable, the box shows its text cursor and a tinted background; read-only again,
    // it takes the window's colours back.
    if (box->isReadOnly()) {
        box->setPalette(QPalette());
    } else {
        QPalette palette = box->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Base, editableTint(palette.color(group, QPalette::Base)));
        box->setPalette(palette);
    }
}

void Form1::dividersClicked()
{
    if (!ui->Check4->isChecked() && !ui->Check5->isChecked())
        ui->Check4->setChecked(true);
}

void Form1::envelopeClicked()
{
    if (!ui->Check4->isChecked())
        ui->Check5->setChecked(true);
}

void Form1::exitProgram()
{
    if (close()) // not when the question about hand edits was cancelled
        QCoreApplication::quit();
}

bool Form1::keepsHandEdits()
{
    if (!ui->Text3->document()->isModified())
        return false;
    QMessageBox box(QMessageBox::Question, captions::notice, QStringLiteral("输出框中的文本已修改,是否保存?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("handEditsQuestion"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Discard:
        return false;
    case QMessageBox::Save: {
        const auto path = m_askSavePath(m_state.exportPath);
        if (!path)
            return true;
        m_state.exportPath = *path;
        return !writeOutputFile();
    }
    default:
        return true;
    }
}

void Form1::showText(const QString &text)
{
    ui->Text3->setPlainText(text); // the whole text in one step; the box counts it unedited
}

void Form1::warnOutsideAddressSpace(double start, double lastOffset)
{
    // The addresses as the rows show them.
    const double first = roundEven(start);
    const double last = roundEven(start + lastOffset);
    if (first >= 0 && last <= double(defaults::kAddressSpaceTop))
        return;
    const auto shown = [](double address) { return hexDouble(address).value_or(QStringLiteral("?")); };
    m_warn(captions::notice,
           QStringLiteral("数表的地址从 %1 到 %2,超出 16 位地址空间 (0 到 FFFF)").arg(shown(first), shown(last)));
}

// ---------------------------------------------------------------------------------------
// Checks, table, listing and source

void Form1::checkPlausibility()
{
    const registers::RegisterValues &r = registers();
    const PlausibilityVerdict verdict = PlausibilityCheck(PlausibilityInputs{
        .atrValue = r.atrValue,
        .dcrValue = r.dcrValue,
        .dutyPercent = r.dutyPercent,
        .periodLength = valueOf(ui->Text6),
        .sampleInterval = valueOf(ui->Text5),
        .halfWave = ui->Option1->isChecked(),
        .fullWave = ui->Option2->isChecked(),
        .count = valueOf(ui->Text4),
        .symmetric = ui->Check6->isChecked(),
    });
    for (const QString &warning : verdict.warnings)
        m_warn(captions::notice, warning);
    if (verdict.enableGenerate)
        ui->Command2->setEnabled(true);
    // Registers that build no table also take back what an earlier check enabled.
    if (registers::dutyBelowFrequency(r.atrValue, r.dcrValue))
        ui->Command2->setEnabled(false);
    if (!verdict.enableGenerate)
        m_warn(captions::notice, verdict.refusal);
}

void Form1::generateTable()
{
    const registers::RegisterValues &r = registers();
    if (registers::dutyBelowFrequency(r.atrValue, r.dcrValue)) {
        m_warn(captions::notice, refusals::dutyBelowFrequency);
        return;
    }
    const TableInputs in{
        .atrValue = r.atrValue,
        .dcrValue = r.dcrValue,
        .count = valueOf(ui->Text4),
        .periodLength = valueOf(ui->Text6),
        .symmetric = ui->Check6->isChecked(),
    };
    // Table and listing are both formed before anything changes, so that a refusal leaves
    // the old table and the box as they were.
    auto table = BuildSampleTable(in);
    if (!table) {
        refuse(table.failure().fault);
        return;
    }
    // A corrected table in use stays while it was corrected for this table: the one made from
    // the same inputs. One made from other inputs (a period typed since) goes.
    const auto &correction = m_analysisState->correction();
    const bool corrected = correction && m_analysisState->table() && *table == m_analysisState->table()->entries;
    const SampleTable &listed = corrected ? correction->entries : *table;
    const ListingInputs listingIn = listingInputsFor(in, valueOf(ui->Text7));
    const auto listing = listingOf(listed, in, corrected);
    if (!listing) {
        refuse(listing.failure().fault);
        return;
    }
    if (keepsHandEdits())
        return;
    const auto playedBelow = FirstPlayedBelowFrequency(listed, in.count, in.atrValue);
    m_analysisState->setTable(GeneratedTable{.entries = std::move(table).value(), .inputs = in});
    if (correction && !corrected) {
        m_analysisState->setCorrection(std::nullopt);
        noticeWhenEditEnds(QStringLiteral("新的数表与校正时的数表不同,主窗口不再采用校正数表"));
    }
    showText(*listing);
    m_outputCorrected = corrected;
    ui->Command3->setEnabled(true);
    passFocus(ui->Command2, ui->Command3);
    ui->Command2->setEnabled(false);
    // The refresh writes a generated source into the file chosen for it; the box holds a
    // listing now, which no assembler takes, so the refresh waits for the next source.
    ui->Command5->setEnabled(false);
    // Rows 0 to 2H, two bytes apart.
    warnOutsideAddressSpace(listingIn.startAddress, 4.0 * listingIn.middleIndex);
    if (playedBelow)
        m_warn(captions::notice, playedBelowFrequencyNotice(*playedBelow, in.atrValue));
    emit sampleTableGenerated();
}

bool Form1::tableIsStale() const
{
    // The table holds as many entries as the count it was built with, and its halves and
    // mirror sit where that count put them: read with another count it gives a wrong wave
    // and a wrong source, not just an overrun.
    return !table() || valueOf(ui->Text4) != table()->inputs.count;
}

const GeneratedTable *Form1::tableForCount()
{
    if (!table()) {
        m_warn(captions::notice, refusals::noTable);
        return nullptr;
    }
    if (tableIsStale()) {
        m_warn(captions::notice, refusals::staleTable);
        return nullptr;
    }
    return &*table();
}

bool Form1::previewReadsStaleTable() const
{
    // The actual wave reads the table; the ideal wave and "no wave" do not.
    const bool actual = !ui->Option4->isChecked() && ui->Option3->isChecked();
    return actual && table() && tableIsStale();
}

void Form1::endMousePress(QScrollBar *bar)
{
    // The message box takes the mouse: the release of a held arrow or a dragged thumb
    // would never reach the bar, which would go on stepping behind the box, a message at
    // each step. The press ends here instead.
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
        if (!(held & button))
            continue;
        const QPointF inside = bar->mapFromGlobal(QCursor::pos());
        QMouseEvent release(QEvent::MouseButtonRelease, inside, bar->mapToGlobal(inside), button, held & ~button,
                            QGuiApplication::keyboardModifiers());
        QCoreApplication::sendEvent(bar, &release);
    }
}

void Form1::passFocus(QPushButton *from, QPushButton *to)
{
    // A button that disables itself would hand the focus on along the keyboard order, to
    // the formula box or the start address with their text selected: one keystroke would
    // overwrite it. The focus goes to the next step instead.
    if (holdsFocus(from))
        to->setFocus(Qt::OtherFocusReason);
}

void Form1::testValidity()
{
    const GeneratedTable *table = tableForCount();
    if (!table)
        return;
    const auto percent = ValidityPercent(table->entries, table->inputs.count);
    if (!percent) {
        refuse(percent.failure().fault);
        return;
    }
    m_warn(captions::message, validityMessage(*percent));
}

void Form1::generateSource()
{
    const GeneratedTable *table = tableForCount();
    if (!table)
        return;
    // A corrected table is not symmetric: every entry is written.
    const bool corrected = m_analysisState->correction().has_value();
    const AsmInputs in{
        .count = table->inputs.count,
        .symmetric = ui->Check6->isChecked() && !corrected,
        .startAddress = valueOf(ui->Text7),
    };
    const auto source = BuildAsmSource(table->entries, in);
    if (!source) {
        refuse(source.failure().fault);
        return;
    }
    if (keepsHandEdits())
        return;
    showText(*source);
    m_outputCorrected = corrected;
    ui->Command5->setEnabled(true);
    passFocus(ui->Command4, ui->Command5);
    ui->Command4->setEnabled(false);
    // The last address the source shows, in the comment of its last full row.
    if (const auto offset = AsmLastCommentOffset(table->entries, in); offset && *offset)
        warnOutsideAddressSpace(in.startAddress, **offset);
    // What the source holds, in the order the playback reads it.
    if (const auto image = AsmMemoryImage(table->entries, in)) {
        const int atr = table->inputs.atrValue;
        if (const auto played = FirstPlayedBelowFrequency(*image, in.count, atr))
            m_warn(captions::notice,
                   playedBelowFrequencyNotice(TableEntry{.index = played->entry, .value = played->duty}, atr));
        if (const auto outside = FirstValueOutsideByte(*image))
            m_warn(captions::notice, byteRowsNotice(*outside));
    }
}

void Form1::refuse(Fault fault)
{
    switch (fault) {
    case Fault::AddressOutOfRange:
        m_warn(captions::notice, QStringLiteral("内存起始地址超出范围"));
        return;
    case Fault::CountOutOfRange:
    case Fault::CountExceedsTable:
        m_warn(captions::notice, refusals::staleTable);
        return;
    case Fault::PeriodOutOfRange:
    case Fault::ValueOutOfRange:
        m_warn(captions::notice, QStringLiteral("数据超出范围"));
        return;
    case Fault::WriteFailed:
        m_warn(captions::notice, QStringLiteral("文件无法写入"));
        return;
    }
}

// ---------------------------------------------------------------------------------------
// Preview

void Form1::halfWaveClicked()
{
    applyPlaneIfSet(ui->Option1, PlaneKind::HalfWave);
}

void Form1::fullWaveClicked()
{
    applyPlaneIfSet(ui->Option2, PlaneKind::FullWave);
}

void Form1::applyPlaneIfSet(const QRadioButton *option, PlaneKind kind)
{
    ViewPic *view = ui->ViewPic;
    if (option->isChecked())
        view->setPlane(planeFor(kind, view->outerWidthTwips(), view->outerHeightTwips()));
    view->erase();
}

void Form1::previewWaveform()
{
    if (!drawWaveform())
        return;
    ui->Command4->setEnabled(true);
    passFocus(ui->Command3, ui->Command4);
    ui->Command3->setEnabled(false);
    ui->VScroll1->show();
    ui->HScroll1->show();
}

void Form1::periodScrolled()
{
    ui->Text6->setText(plainInteger(ui->HScroll1->value()));
    if (previewReadsStaleTable())
        endMousePress(ui->HScroll1);
    drawWaveform();
}

void Form1::amplitudeScrolled()
{
    m_state.amplitude = int16_t(ui->VScroll1->value());
    ui->Text11->setText(plainInteger(m_state.amplitude));
    if (previewReadsStaleTable())
        endMousePress(ui->VScroll1);
    drawWaveform();
}

bool Form1::drawWaveform()
{
    if (previewReadsStaleTable()) {
        m_warn(captions::notice, refusals::staleTable);
        return false; // the picture stays as it was
    }
    const registers::RegisterValues &r = registers();
    m_state.periodLength = int16_t(ui->HScroll1->value());
    const WaveInputs in{
        .periodLength = m_state.periodLength,
        .singlePeriod = ui->Check2->isChecked(),
        .viewWidthTwips = ui->ViewPic->outerWidthTwips(),
        .count = valueOf(ui->Text4),
        .kind = ui->Option4->isChecked() ? WaveKind::Ideal
            : ui->Option3->isChecked()   ? WaveKind::Actual
                                         : WaveKind::None,
        .rectified = ui->Check3->isChecked(),
        .dividers = ui->Check4->isChecked(),
        .envelope = ui->Check5->isChecked(),
        .amplitude = m_state.amplitude,
        .atrValue = r.atrValue,
        .dcrValue = r.dcrValue,
        .table = table() ? &table()->entries : nullptr,
    };
    ui->ViewPic->erase();
    ui->ViewPic->drawWaveform(in); // the lines of computeWaveform(in), merged per pixel column
    return true;
}

// ---------------------------------------------------------------------------------------
// Saving

void Form1::exportOutput()
{
    // An empty box (at start-up, or cleared by hand) would give a file of one CR LF, written
    // over whatever file was chosen: nothing of the user's is to be saved, so nothing is asked.
    if (ui->Text3->document()->isEmpty()) {
        m_warn(captions::notice, QStringLiteral("文本框中没有数据,无法导出"));
        return;
    }
    const auto path = m_askSavePath(m_state.exportPath);
    if (!path)
        return;
    m_state.exportPath = *path;
    writeOutputFile();
}

void Form1::refreshCodeFile()
{
    const bool focused = holdsFocus(ui->Command5);
    if (!m_state.exportPath.isEmpty())
        writeOutputFile();
    else
        ui->files->exec(QCursor::pos()); // its items act as from the menu bar
    // This step enables no other button; the next one is a new check. The menu or a
    // message box may still hold the focus, so whether the button had it is asked first.
    if (focused)
        ui->Command1->setFocus(Qt::OtherFocusReason);
    ui->Command5->setEnabled(false);
}

bool Form1::writeOutputFile()
{
    const QString text = outputText();
    // The file named, that it was not written, and why: the first character GBK has no
    // form for (nothing is written then, so the user's text is not lost to a "?"), or the
    // system's reason, worded here from its problem and code.
    QString reason;
    if (const auto bad = firstUnencodable(text)) {
        reason = QStringLiteral("第 %1 行的字符 \"%2\" 无法用 GBK 编码保存").arg(bad->line).arg(bad->character);
    } else {
        // Off the window's thread, with a progress dialog when it takes longer than a moment.
        const auto written = writeWithProgress(this, m_state.exportPath, text);
        if (written) {
            showWrittenFile();
            return true;
        }
        if (written.failure().problem == WriteProblem::Cancelled)
            return false; // stopped by the user, who knows it was not written
        reason = chineseReason(written.failure());
    }
    QString message = QStringLiteral("文件 %1 无法写入").arg(QDir::toNativeSeparators(m_state.exportPath));
    if (!reason.isEmpty())
        message += QLatin1Char('\n') + reason;
    m_warn(captions::notice, message);
    return false;
}

bool Form1::writePlotFile(QWidget *over, const QString &path, const std::function<QByteArray()> &bytes)
{
    // The progress keeps input from the dialog as well as from the window.
    const auto written = writeWithProgress(over ? over : this, path, bytes);
    if (written || written.failure().problem == WriteProblem::Cancelled)
        return bool(written);
    m_warn(
        captions::notice,
        QStringLiteral("文件 %1 无法写入\n%2").arg(QDir::toNativeSeparators(path), chineseReason(written.failure())));
    return false;
}

void Form1::showWrittenFile()
{
    // The box's text is in the file now; the title says which file, as desktop programs do.
    ui->Text3->document()->setModified(false);
    m_shownFile = QDir::toNativeSeparators(m_state.exportPath);
    showTitle();
}

void Form1::showTitle()
{
    QString program = m_title;
    if (m_analysisState->correction())
        program += QStringLiteral(" [校正数表]");
    if (m_shownFile.isEmpty()) {
        setWindowTitle(program + QStringLiteral("[*]"));
        return;
    }
    // "[*]" is the place of the edits' mark; one in the file's name is doubled to stay itself.
    QString file = m_shownFile;
    file.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(file, program));
}

// ---------------------------------------------------------------------------------------
// Analysis

void Form1::openHarmonics()
{
    if (!table()) {
        m_warn(captions::notice, refusals::noTable);
        return;
    }
    if (!m_analysisDialog) {
        m_analysisDialog = new AnalysisDialog(m_analysisState, this);
        shareWindowKeys(m_analysisDialog);
        m_analysisDialog->setPlotSaving(plotSaving());
    }
    m_analysisDialog->analyseTable();
    m_analysisDialog->show();
    m_analysisDialog->raise();
    m_analysisDialog->activateWindow();
}

void Form1::openDesign()
{
    if (!m_designDialog) {
        m_designDialog = new DesignDialog(m_analysisState, this);
        shareWindowKeys(m_designDialog);
        connect(m_designDialog, &DesignDialog::applyRequested, this, &Form1::applyDesign);
    }
    m_designDialog->takeWindowCounter();
    m_designDialog->takeWindowDuty(registers().dutyPercent);
    m_designDialog->search();
    m_designDialog->show();
    m_designDialog->raise();
    m_designDialog->activateWindow();
}

void Form1::applyDesign(int atrValue, int samples, int dcrValue)
{
    // As a user would: the frequency register selected and the slider moved to the value,
    // so that the panel's own steps write Text1, atrValue, Text5 and Text10; then, when the
    // row's duty register differs, the duty register selected and the slider moved to it
    // (the panel's limits, "小于50%" among them, apply as to a drag); then the count into
    // Text4, whose change refreshes the sample interval. A slider already standing at the
    // value raises no change: it is stepped off it first.
    ui->Frame1->selectFrequency();
    if (ui->Slider1->value() == atrValue)
        ui->Slider1->setValue(atrValue > 0 ? atrValue - 1 : atrValue + 1);
    ui->Slider1->setValue(atrValue);
    if (registers().dcrValue != dcrValue) {
        ui->Frame1->selectDuty();
        ui->Slider1->setValue(dcrValue);
    }
    ui->Text4->setText(plainInteger(samples));
    if (m_designDialog)
        m_designDialog->showApplied(atrValue, samples, dcrValue, registers());
}

void Form1::openSimulation()
{
    if (!table()) {
        m_warn(captions::notice, refusals::noTable);
        return;
    }
    if (!m_simulationDialog) {
        m_simulationDialog = new SimulationDialog(m_analysisState, this);
        shareWindowKeys(m_simulationDialog);
        m_simulationDialog->setPlotSaving(plotSaving());
        connect(m_simulationDialog, &SimulationDialog::correctionApplyRequested, this, &Form1::applyCorrection);
    }
    m_simulationDialog->simulate();
    m_simulationDialog->show();
    m_simulationDialog->raise();
    m_simulationDialog->activateWindow();
}

Result<QString> Form1::listingOf(const SampleTable &entries, const TableInputs &in, bool corrected) const
{
    // A corrected table is not symmetric over its half wave: its listing shows every entry,
    // with the plain sine it corrects beside it.
    TableInputs laidOut = in;
    laidOut.symmetric = in.symmetric && !corrected;
    return BuildDataListing(entries, listingInputsFor(laidOut, valueOf(ui->Text7)));
}

void Form1::applyCorrection(const AnalysisState::Correction &correction)
{
    // The corrected table takes the place of the computed one as 生成数据 would put it there:
    // the box shows its listing, and the next steps write it.
    const GeneratedTable *computed = tableForCount();
    if (!computed)
        return;
    if (const QString outdated = correctionOutdatedBy(correction); !outdated.isEmpty()) {
        m_warn(captions::notice, QStringLiteral("%1与数表不一致,请重新生成数据").arg(outdated));
        return;
    }
    const TableInputs in = computed->inputs;
    const auto listing = listingOf(correction.entries, in, true);
    if (!listing) {
        refuse(listing.failure().fault);
        return;
    }
    if (keepsHandEdits())
        return;
    m_analysisState->setCorrection(correction);
    showText(*listing);
    m_outputCorrected = true;
    ui->Command3->setEnabled(true);
    ui->Command2->setEnabled(false);
    ui->Command5->setEnabled(false);
    const ListingInputs listingIn = listingInputsFor(in, valueOf(ui->Text7));
    warnOutsideAddressSpace(listingIn.startAddress, 4.0 * listingIn.middleIndex);
}

QString Form1::correctionOutdatedBy(const AnalysisState::Correction &correction) const
{
    const auto &computed = m_analysisState->table();
    if (!computed)
        return QStringLiteral("数表");
    const TableInputs &in = computed->inputs;
    const registers::RegisterValues &r = registers();
    if (r.atrValue != in.atrValue)
        return QStringLiteral("频率寄存器");
    if (r.dcrValue != in.dcrValue)
        return QStringLiteral("占空比寄存器");
    if (valueOf(ui->Text4) != double(in.count))
        return QStringLiteral("采样点数");
    if (ui->Check6->isChecked() != in.symmetric)
        return QStringLiteral("严格对称");
    const double counterHz = m_analysisState->counterHz();
    if (counterHz != correction.counterHz && !(std::isnan(counterHz) && std::isnan(correction.counterHz)))
        return QStringLiteral("PWM计数器频率");
    if (m_analysisState->hold() != correction.hold)
        return QStringLiteral("每点保持周期数 K");
    const auto &stage = m_analysisState->stage();
    bool sameStage = stage.has_value();
    for (const StageParameter &row : kStageParameters)
        sameStage = sameStage && (*stage).*row.member == correction.stage.*row.member;
    if (!sameStage)
        return QStringLiteral("输出仿真的电路参数");
    return {};
}

void Form1::dropStaleCorrection()
{
    const auto &correction = m_analysisState->correction();
    if (!correction)
        return;
    const QString outdated = correctionOutdatedBy(*correction);
    if (outdated.isEmpty())
        return;
    m_analysisState->setCorrection(std::nullopt);
    QString text = QStringLiteral("%1已改变,主窗口不再采用校正数表,恢复为计算所得的数表").arg(outdated);
    if (m_outputCorrected)
        text += QStringLiteral(";输出框中仍是校正数表的数据");
    noticeWhenEditEnds(text);
}

void Form1::noticeWhenEditEnds(const QString &text)
{
    const auto typedInto = [](QWidget *widget) {
        return qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ? widget : nullptr;
    };
    if (m_pendingNotices.isEmpty())
        m_noticeEditor = typedInto(QApplication::focusWidget());
    m_pendingNotices << text;
    if (!m_noticeTimer) {
        m_noticeTimer = new QTimer(this);
        m_noticeTimer->setInterval(50);
        connect(m_noticeTimer, &QTimer::timeout, this, [this] {
            // The edit ends when the box typed into loses the focus, a drag when the button
            // is let go.
            if (QGuiApplication::mouseButtons() != Qt::NoButton
                || (m_noticeEditor && QApplication::focusWidget() == m_noticeEditor))
                return;
            m_noticeTimer->stop();
            for (const QString &notice : std::exchange(m_pendingNotices, {}))
                m_warn(captions::notice, notice);
        });
    }
    m_noticeTimer->start();
}

void Form1::showSineFrequency()
{
    // f_sine = f_counter / ((4096 - ATRHL) K 2(N - 1)), N the entries of the table the count
    // builds, in the dialogs' form of a frequency.
    const double counterHz = valueOf(ui->Text9);
    const SampleCount count(valueOf(ui->Text4));
    const int hold = m_analysisState->hold();
    QString text;
    if (!(counterHz > 0) || !std::isfinite(counterHz)) {
        text = QStringLiteral("正弦频率：PWM计数器频率不是正数，无法计算");
    } else if (!count.buildsTable()) {
        text = QStringLiteral("正弦频率：采样点数不能生成数表，无法计算");
    } else {
        const int samples = count.last() + 1;
        text = QStringLiteral("正弦频率 %1 Hz (K = %2, N = %3)")
                   .arg(figures::hertz(timer::sineFrequency(counterHz, registers().atrValue, samples, hold)))
                   .arg(hold)
                   .arg(samples);
    }
    m_sineFrequency->setText(text);
}

PlotSaving Form1::plotSaving()
{
    // Read as each file is asked for, so a save dialog set later is the one that answers.
    return {.askPath = [this](QWidget *over, const QString &name,
                              const QStringList &types) { return m_askPlotPath(over, name, types); },
            .write = [this](QWidget *over, const QString &path,
                            std::function<QByteArray()> bytes) { return writePlotFile(over, path, bytes); }};
}

void Form1::nextTableToAnalysis()
{
    m_analysisState->setNextTable({.periodLength = valueOf(ui->Text6), .symmetric = ui->Check6->isChecked()});
}
