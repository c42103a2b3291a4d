#include "ui/readertexts.h"
#include "ui_form1.h"

#include "widgets/accessibility.h"

#include <QEvent>

WindowReaderTexts::WindowReaderTexts(Ui::Form1 &form, QObject *window) : QObject(window), ui(form)
{
    nameByLabels();
    describeRegisterPanel();
}

void WindowReaderTexts::nameByLabels()
{
    // Without these, Qt names a box by the title of the frame it sits in.
    const std::pair<QLabel *, QWidget *> buddies[] = {
        {ui.Label11, ui.Text9}, {ui.Label12, ui.Text10}, {ui.Label1, ui.Text1},
        {ui.Label3, ui.Text2},  {ui.Label10, ui.Text7},  {ui.Label7, ui.Text4},
        {ui.Label8, ui.Text5},  {ui.Label9, ui.Text6},   {ui.Label13, ui.Text11},
    };
    for (const auto &[label, box] : buddies)
        label->setBuddy(box);

    // Controls that no label names.
    ui.Text8->setAccessibleName(ui.Label10->text() + QStringLiteral("(十六进制)"));
    ui.Text3->setAccessibleName(QStringLiteral("输出文本框"));
    // Its text area and each scroll bar with its holder, named after the box.
    vantrel::access::nameScrollArea(ui.Text3, ui.Text3->accessibleName());
    // The client that holds the frames and boxes, a filler a reader would meet unnamed.
    ui.centralwidget->setAccessibleName(QStringLiteral("主窗口"));
    ui.Combo1->setAccessibleName(QStringLiteral("函数公式"));
    // Named by the name, not by its text (" 函数公式", with the form's leading blank), which
    // Qt's own combo interface gives on Linux.
    vantrel::access::describe(ui.Combo1, QAccessible::ComboBox);
    if (QLineEdit *edit = ui.Combo1->lineEdit())
        edit->setAccessibleName(ui.Combo1->accessibleName());
    for (QWidget *option : {static_cast<QWidget *>(ui.Option1), static_cast<QWidget *>(ui.Option2)})
        option->setAccessibleDescription(ui.Label4->text());
    // The scroll bars set what the boxes beside them show, named without the colon.
    const auto withoutColon = [](const QLabel *label) { return label->text().remove(QStringLiteral("：")); };
    ui.HScroll1->setAccessibleName(withoutColon(ui.Label9));
    ui.VScroll1->setAccessibleName(withoutColon(ui.Label13));
    ui.ViewPic->setAccessibleName(QStringLiteral("波形预览"));
}

void WindowReaderTexts::describeRegisterPanel()
{
    // The register the slider edits is the one whose box is highlighted; its box shows the
    // register in hexadecimal.
    const auto selected = [this] { return ui.Frame1->editsFrequency() ? ui.Text1 : ui.Text2; };
    const auto selectedLabel = [this] { return ui.Frame1->editsFrequency() ? ui.Label1 : ui.Label3; };
    vantrel::access::describe(
        ui.Slider1, QAccessible::Slider,
        {
            .name = [=] { return selectedLabel()->text() + QLatin1Char(' ') + selected()->text(); },
            .description =
                [this] {
                    return QStringLiteral("范围 %1 至 %2（十六进制）").arg(ui.Label5->text(), ui.Label6->text());
                },
            .value = [=] { return selected()->text(); },
        });
    vantrel::access::describe(ui.Picture1, QAccessible::Graphic,
                              {
                                  .name = [] { return QStringLiteral("占空比示意图"); },
                                  .description = [this] { return QStringLiteral("占空比 ") + ui.Label2->text(); },
                                  .value = {},
                              });

    connect(ui.Slider1, &QSlider::valueChanged, this, &WindowReaderTexts::announceSoon);
    connect(ui.Slider1, &QSlider::rangeChanged, this, &WindowReaderTexts::announceSoon);
    for (QLineEdit *box : std::initializer_list<QLineEdit *>{ui.Text1, ui.Text2, ui.Text9, ui.Text10}) {
        connect(box, &QLineEdit::textChanged, this, &WindowReaderTexts::announceSoon);
        box->installEventFilter(this); // the highlight: a palette change
    }
}

bool WindowReaderTexts::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        announceSoon();
    return QObject::eventFilter(watched, event);
}

void WindowReaderTexts::announceSoon()
{
    // After the handler that changed the registers has written all of its controls (the
    // duty label comes after the register box), once.
    if (m_announcing)
        return;
    m_announcing = true;
    QMetaObject::invokeMethod(this, &WindowReaderTexts::announce, Qt::QueuedConnection);
}

void WindowReaderTexts::announce()
{
    m_announcing = false;
    vantrel::access::announceChanges(ui.Slider1);
    vantrel::access::announceChanges(ui.Picture1);
}
