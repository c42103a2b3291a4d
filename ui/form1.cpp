#include "form1.h"
#include "ui_form1.h"

#include "asmsource.h"
#include "checks.h"
#include "filewriter.h"
#include "inputrules.h"
#include "lineshape.h"
#include "listing.h"
#include "numforms.h"
#include "plane.h"
#include "registers.h"
#include "sampletable.h"
#include "waveform.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QMessageBox>

using namespace vantrel;

namespace {

// The selected register box carries the highlight colour; the slider reads it to know
// which register it edits.
const QColor kHighlight(0, 255, 255);
const QColor kPlain(255, 255, 255);

constexpr int kClientWidth = 892;  // 13380 twips at 15 twips a pixel
constexpr int kClientHeight = 590; // 8850 twips
const QPoint kWindowPosition(175, 75); // 2625, 1125 twips

void setBackground(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
}

bool isHighlighted(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base) == kHighlight;
}

double valueOf(const QLineEdit *box)
{
    return textValue(box->text());
}

} // namespace

Form1::Form1(QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Form1>())
{
    ui->setupUi(this);
    setupWindow();
    keepDefaultFonts();
    installEventFilters();
    connectRegisterPanel();
    connectWorkflow();
    connectChecksAndOutput();
    connectPreview();
    connectSaving();
    useRealDialogs();
    load();
}

Form1::~Form1() = default;

void Form1::setMessageSink(MessageSink sink) { m_warn = std::move(sink); }
void Form1::setSaveDialog(SaveDialog dialog) { m_askSavePath = std::move(dialog); }

void Form1::showStarted()
{
    show();
    activateWindow();
    ui->Text1->setFocus(Qt::OtherFocusReason);
    // A Wayland compositor decides itself whether a new window becomes active (and one
    // without a keyboard never does), so the focus-in that selects the frequency register
    // may come late or not at all; the slider must not edit an unselected register until
    // then. The focus-in, when it comes, selects the same register again.
    if (!ui->Text1->hasFocus())
        Text1_GotFocus();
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
    centralWidget()->setFixedSize(kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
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
    for (QWidget *frame : {static_cast<QWidget *>(ui->Frame1), static_cast<QWidget *>(ui->Frame2),
                           static_cast<QWidget *>(ui->Frame3)}) {
        for (QWidget *child : frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!child->testAttribute(Qt::WA_SetFont))
                child->setFont(standard);
        }
    }
    // These labels size themselves to their text, in the font they are shown in.
    for (QLabel *label : {ui->Label1, ui->Label3, ui->Label2})
        label->adjustSize();
}

void Form1::installEventFilters()
{
    // Every line edit: a read-only box must not take text from an input method either.
    for (QLineEdit *box : findChildren<QLineEdit *>())
        box->installEventFilter(this);
    ui->Text1->installEventFilter(this);
    ui->Text2->installEventFilter(this);
    ui->Text4->installEventFilter(this);
    ui->Text3->viewport()->installEventFilter(this);
}

void Form1::connectRegisterPanel()
{
    connect(ui->Slider1, &QSlider::valueChanged, this, &Form1::Slider1_Change);
    connect(ui->Check1, &ReleaseCheckBox::mouseReleased, this, &Form1::Check1_MouseUp);
    connect(ui->Text4, &QLineEdit::textChanged, this, &Form1::Text4_Change);
}

void Form1::connectWorkflow()
{
    connect(ui->Text7, &QLineEdit::textChanged, this, &Form1::Text7_Change);
    connect(ui->Check4, &ReleaseCheckBox::mouseReleased, this, &Form1::Check4_MouseUp);
    connect(ui->Check5, &ReleaseCheckBox::mouseReleased, this, &Form1::Check5_MouseUp);
    connect(ui->exitpro, &QAction::triggered, this, &Form1::exitpro_Click);
}

void Form1::connectChecksAndOutput()
{
    connect(ui->Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(ui->Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(ui->evaluate, &QAction::triggered, this, &Form1::evaluate_Click);
    connect(ui->Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
}

void Form1::connectPreview()
{
    connect(ui->Option1, &ReleaseRadioButton::mouseReleased, this, &Form1::Option1_MouseUp);
    connect(ui->Option2, &ReleaseRadioButton::mouseReleased, this, &Form1::Option2_MouseUp);
    connect(ui->Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(ui->HScroll1, &QScrollBar::valueChanged, this, &Form1::HScroll1_Change);
    connect(ui->VScroll1, &QScrollBar::valueChanged, this, &Form1::VScroll1_Change);
}

void Form1::connectSaving()
{
    connect(ui->EXPLOTDATA, &QAction::triggered, this, &Form1::EXPLOTDATA_Click);
    connect(ui->Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
}

void Form1::useRealDialogs()
{
    m_warn = [this](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
        box.exec();
    };
    m_askSavePath = [this](const QString &lastName) -> std::optional<QString> {
        QFileDialog dialog(this);
        dialog.setObjectName(QStringLiteral("CD"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The type list shows the descriptions alone; the patterns still filter.
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters({QStringLiteral("TXT文件 (*.txt)"), QStringLiteral("ST7文件 (*.ST7)"),
                               QStringLiteral("INC文件 (*.INC)"), QStringLiteral("所有文件 (*.*)")});
        if (!lastName.isEmpty())
            dialog.selectFile(lastName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

void Form1::load()
{
    m_state.atrValue = 0;
    m_state.dcrValue = 4095;
    m_state.amplitude = 2000;
    ui->Text4->setText(plainInteger(21)); // raises the change of Text4: the sample interval
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (rejectsInputMethod(watched, event))
        return true;
    if (watched == ui->Text1 && event->type() == QEvent::FocusIn)
        Text1_GotFocus();
    else if (watched == ui->Text2 && event->type() == QEvent::FocusIn)
        Text2_GotFocus();
    else if (watched == ui->Text4 && event->type() == QEvent::FocusOut
             && focusMovesToAnotherControl(static_cast<QFocusEvent *>(event)))
        Text4_LostFocus();
    else if (watched == ui->Text3->viewport() && event->type() == QEvent::MouseButtonDblClick)
        Text3_DblClick();
    return QMainWindow::eventFilter(watched, event);
}

bool Form1::rejectsInputMethod(QObject *watched, QEvent *event) const
{
    // A read-only QLineEdit still reports itself open to input methods and inserts what
    // they commit, so a Chinese input method could type into Text5, Text6 or Text10,
    // which later operations read. Read-only boxes answer that they take no input method
    // and drop what one sends anyway.
    const auto *box = qobject_cast<const QLineEdit *>(watched);
    if (!box || !box->isReadOnly())
        return false;
    if (event->type() == QEvent::InputMethod) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::InputMethodQuery) {
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if (query->queries() == Qt::ImEnabled) {
            query->setValue(Qt::ImEnabled, false);
            query->accept();
            return true;
        }
    }
    return false;
}

bool Form1::focusMovesToAnotherControl(const QFocusEvent *event) const
{
    // Opening the menu, a message box or another window takes the focus away from the
    // box without moving it to another control.
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::ActiveWindowFocusReason:
        return false;
    default:
        break;
    }
    const QWidget *next = QApplication::focusWidget();
    return next && next != ui->Text4 && isAncestorOf(next);
}

// ---------------------------------------------------------------------------------------
// Register panel

void Form1::Text1_GotFocus()
{
    ui->Label5->setText(QStringLiteral("000"));
    ui->Label6->setText(QStringLiteral("FFF"));
    ui->Slider1->setMinimum(0);
    ui->Slider1->setMaximum(panel::kRegisterTop);
    setBackground(ui->Text1, kHighlight);
    setBackground(ui->Text2, kPlain);
}

void Form1::Text2_GotFocus()
{
    ui->Label5->setText(hexInteger(m_state.atrValue));
    ui->Label6->setText(QStringLiteral("FFF"));
    ui->Slider1->setMinimum(m_state.atrValue);
    ui->Slider1->setMaximum(panel::kRegisterTop);
    if (m_state.dcrValue < m_state.atrValue) {
        ui->Slider1->setValue(m_state.atrValue);
        m_state.dcrValue = m_state.atrValue;
    }
    setBackground(ui->Text2, kHighlight);
    setBackground(ui->Text1, kPlain);
    // Only now, in duty mode, does the thumb join dcrValue: moving it is a duty edit, so
    // Text2, the thumb and dcrValue agree and the below-50% limit applies.
    ui->Slider1->setValue(m_state.dcrValue);
    ui->Text2->setText(hexInteger(m_state.dcrValue));
}

void Form1::Slider1_Change()
{
    QSlider *slider = ui->Slider1;
    if (isHighlighted(ui->Text1)) {
        if (panel::frequencyPosition(slider->value()) != slider->value())
            slider->setValue(panel::frequencyPosition(slider->value())); // runs this handler nested
        ui->Text1->setText(hexInteger(int16_t(slider->value())));
        m_state.atrValue = int16_t(slider->value());
    } else {
        const auto limited = panel::dutyLimit(slider->value(), slider->minimum(), slider->maximum(),
                                              ui->Check1->isChecked());
        if (limited && *limited != slider->value())
            slider->setValue(*limited); // runs this handler nested
        ui->Text2->setText(hexInteger(int16_t(slider->value())));
        m_state.dcrValue = int16_t(slider->value());
        ui->Picture1->updateSketch(slider->value(), slider->minimum(), slider->maximum());
        m_state.dutyPercent = panel::dutyPercentFor(slider->value(), slider->minimum(), slider->maximum());
        ui->Label2->setText(panel::dutyLabelText(m_state.dutyPercent));
        ui->Label2->adjustSize();
    }
    refreshSampleInterval();
    ui->Text10->setText(panel::outputFrequencyText(valueOf(ui->Text9), m_state.atrValue));
}

void Form1::Check1_MouseUp()
{
    if (isHighlighted(ui->Text2) && ui->Check1->isChecked())
        ui->Slider1->setValue(ui->Slider1->minimum());
}

void Form1::Text4_Change()
{
    refreshSampleInterval();
}

void Form1::refreshSampleInterval()
{
    if (const auto interval = panel::sampleIntervalText(m_state.dcrValue, m_state.atrValue, valueOf(ui->Text4)))
        ui->Text5->setText(*interval);
}

// ---------------------------------------------------------------------------------------
// Workflow and input rules

void Form1::Text4_LostFocus()
{
    for (const QString &replacement : rules::sampleCountReplacements(ui->Text4->text()))
        ui->Text4->setText(replacement);
}

void Form1::Text7_Change()
{
    ui->Text8->setText(rules::startAddressHex(ui->Text7->text()));
}

void Form1::Text3_DblClick()
{
    ui->Text3->setReadOnly(!ui->Text3->isReadOnly());
}

void Form1::Check4_MouseUp()
{
    if (!ui->Check4->isChecked() && !ui->Check5->isChecked())
        ui->Check4->setChecked(true);
}

void Form1::Check5_MouseUp()
{
    if (!ui->Check4->isChecked())
        ui->Check5->setChecked(true);
}

void Form1::exitpro_Click()
{
    close();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------
// Checks, table, listing and source

void Form1::Command1_Click()
{
    PlausibilityInputs in;
    in.dutyPercent = m_state.dutyPercent;
    in.periodLength = valueOf(ui->Text6);
    in.sampleInterval = valueOf(ui->Text5);
    in.halfWave = ui->Option1->isChecked();
    in.fullWave = ui->Option2->isChecked();
    in.count = valueOf(ui->Text4);
    const PlausibilityVerdict verdict = PlausibilityCheck(in);
    for (const QString &warning : verdict.warnings)
        m_warn(captions::notice, warning);
    if (verdict.enableGenerate)
        ui->Command2->setEnabled(true);
    else
        m_warn(captions::notice, verdict.refusal);
}

void Form1::Command2_Click()
{
    TableInputs in;
    in.atrValue = m_state.atrValue;
    in.dcrValue = m_state.dcrValue;
    in.count = valueOf(ui->Text4);
    in.periodText = valueOf(ui->Text6);
    in.symmetric = ui->Check6->isChecked();
    // Table and listing are both formed before anything changes, so that a refusal leaves
    // the old table and the box as they were.
    auto table = BuildSampleTable(in);
    if (!table) {
        refuse(table.failure().fault);
        return;
    }
    const auto listing = BuildDataListing(*table, listingInputsFor(in, valueOf(ui->Text7)));
    if (!listing) {
        refuse(listing.failure().fault);
        return;
    }
    m_state.sampleTable = std::move(table).value();
    ui->Text3->setPlainText(*listing); // the whole listing in one step
    ui->Command2->setEnabled(false);
    ui->Command3->setEnabled(true);
}

void Form1::evaluate_Click()
{
    if (!m_state.sampleTable) {
        m_warn(captions::notice, QStringLiteral("请先生成数据"));
        return;
    }
    const auto percent = ValidityPercent(*m_state.sampleTable, valueOf(ui->Text4));
    if (!percent) {
        refuse(percent.failure().fault);
        return;
    }
    m_warn(captions::message, validityMessage(*percent));
}

void Form1::Command4_Click()
{
    if (!m_state.sampleTable) {
        m_warn(captions::notice, QStringLiteral("请先生成数据"));
        return;
    }
    AsmInputs in;
    in.count = valueOf(ui->Text4);
    in.symmetric = ui->Check6->isChecked();
    in.startAddress = valueOf(ui->Text7);
    const auto source = BuildAsmSource(*m_state.sampleTable, in);
    if (!source) {
        refuse(source.failure().fault);
        return;
    }
    ui->Text3->setPlainText(*source);
    ui->Command4->setEnabled(false);
    ui->Command5->setEnabled(true);
}

void Form1::refuse(Fault fault)
{
    switch (fault) {
    case Fault::AddressOutOfRange:
        m_warn(captions::notice, QStringLiteral("内存起始地址超出范围"));
        return;
    case Fault::CountOutOfRange:
    case Fault::CountExceedsTable:
        m_warn(captions::notice, QStringLiteral("采样点数与数表不一致,请重新生成数据"));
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

void Form1::Option1_MouseUp()
{
    applyPlaneIfSet(ui->Option1, PlaneKind::HalfWave);
}

void Form1::Option2_MouseUp()
{
    applyPlaneIfSet(ui->Option2, PlaneKind::FullWave);
}

void Form1::applyPlaneIfSet(const QRadioButton *option, PlaneKind kind)
{
    ViewPic *view = ui->ViewPic;
    if (option->isChecked()) {
        const Plane plane = planeFor(kind, view->outerWidthTwips(), view->outerHeightTwips());
        view->setUserScale(plane.left, plane.top, plane.right, plane.bottom);
        LineShape *axisY = view->lineY();
        axisY->setX1(float(plane.lineYFrom.x()));
        axisY->setX2(float(plane.lineYTo.x()));
        axisY->setY1(float(plane.lineYFrom.y()));
        axisY->setY2(float(plane.lineYTo.y()));
        LineShape *axisX = view->lineX();
        axisX->setY1(float(plane.lineXFrom.y()));
        axisX->setY2(float(plane.lineXTo.y()));
        axisX->setX1(float(plane.lineXFrom.x()));
        axisX->setX2(float(plane.lineXTo.x()));
    }
    view->erase();
}

void Form1::Command3_Click()
{
    DrawWaveform();
    ui->Command3->setEnabled(false);
    ui->Command4->setEnabled(true);
    ui->VScroll1->show();
    ui->HScroll1->show();
}

void Form1::HScroll1_Change()
{
    ui->Text6->setText(plainInteger(ui->HScroll1->value()));
    DrawWaveform();
}

void Form1::VScroll1_Change()
{
    m_state.amplitude = int16_t(ui->VScroll1->value());
    ui->Text11->setText(plainInteger(m_state.amplitude));
    DrawWaveform();
}

void Form1::DrawWaveform()
{
    m_state.periodLength = int16_t(ui->HScroll1->value());
    WaveInputs in;
    in.periodLength = m_state.periodLength;
    in.singlePeriod = ui->Check2->isChecked();
    in.viewWidthTwips = ui->ViewPic->outerWidthTwips();
    in.count = valueOf(ui->Text4);
    in.kind = ui->Option4->isChecked() ? WaveKind::Ideal
            : ui->Option3->isChecked() ? WaveKind::Actual
                                       : WaveKind::None;
    in.rectified = ui->Check3->isChecked();
    in.dividers = ui->Check4->isChecked();
    in.envelope = ui->Check5->isChecked();
    in.amplitude = m_state.amplitude;
    in.atrValue = m_state.atrValue;
    in.dcrValue = m_state.dcrValue;
    in.table = m_state.sampleTable ? &*m_state.sampleTable : nullptr;
    ui->ViewPic->erase();
    ui->ViewPic->drawWaveform(in); // the lines of computeWaveform(in), merged per pixel column
}

// ---------------------------------------------------------------------------------------
// Saving

void Form1::EXPLOTDATA_Click()
{
    const auto path = m_askSavePath(m_state.exportPath);
    if (!path)
        return;
    m_state.exportPath = *path;
    writeOutputFile();
}

void Form1::Command5_Click()
{
    if (!m_state.exportPath.isEmpty())
        writeOutputFile();
    else
        ui->files->exec(QCursor::pos()); // its items act as from the menu bar
    ui->Command5->setEnabled(false);
}

void Form1::writeOutputFile()
{
    const auto written = WriteOutputFile(m_state.exportPath, outputText());
    if (!written) {
        // The file named, that it was not written, and the system's reason when it gave one.
        QString text = QStringLiteral("文件 %1 无法写入").arg(QDir::toNativeSeparators(m_state.exportPath));
        if (!written.failure().detail.isEmpty())
            text += QLatin1Char('\n') + written.failure().detail;
        m_warn(captions::notice, text);
    }
}
