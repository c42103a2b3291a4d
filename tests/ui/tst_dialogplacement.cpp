// Where the 分析 dialogs open: windows of their own that the main window may come above,
// beside the main window where the screen has room, else clear of its buttons, and on a
// 1024x600 screen inside it with every field, figure and plot within reach. Runs on the
// screen a fixture gives (1280x800 or 1024x600).

#include "ui/analysis/analysisplots.h"
#include "ui/analysis/designdialog.h"
#include "ui/analysis/placedialog.h"
#include "ui/analysis/simulationdialog.h"
#include "tests/ui/windowfixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QWindow>

namespace {

// The item of the 分析 menu chosen with the mouse; the dialog once shown and its figures in.
QWidget *openDialog(Window &w, const char *action, const char *name)
{
    QMenuBar *bar = w.form.menuBar();
    auto *menu = w.get<QMenu>("analysis");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    if (!QTest::qWaitForWindowExposed(menu))
        return nullptr;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w.get<QAction>(action)).center());
    auto *dialog = w.form.findChild<QWidget *>(QLatin1String(name));
    if (!dialog || !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    const bool settled = QTest::qWaitFor(
        [&] {
            const auto *design = qobject_cast<DesignDialog *>(dialog);
            const auto *sim = qobject_cast<SimulationDialog *>(dialog);
            return (!design || !design->isSearching()) && (!sim || !sim->isComputing());
        },
        60000);
    return settled ? dialog : nullptr;
}

// The scroll area of the dialog that `control` lies in, if any.
QScrollArea *scrolledIn(QWidget *control, const QWidget *dialog)
{
    for (QWidget *p = control->parentWidget(); p && p != dialog; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            return area;
    return nullptr;
}

QRect onScreen(const QWidget *widget)
{
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

QString text(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestDialogPlacement : public QObject {
    Q_OBJECT
private slots:
    void placementRule_data();
    void placementRule();
    void dialogsAreOwnWindows_data();
    void dialogsAreOwnWindows();
    void dialogsLeaveTheButtonsInSight_data();
    void dialogsLeaveTheButtonsInSight();
    void everyControlOfADialogReachable_data();
    void everyControlOfADialogReachable();
};

void TestDialogPlacement::placementRule_data()
{
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QSize>("smallest");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("keepClear");
    QTest::addColumn<QRect>("expected");
    const QRect owner(175, 75, 892, 640);
    const QRect buttons(692, 260, 106, 120);
    QTest::newRow("room on the right: beside it, tops in line")
        << owner << QSize(700, 600) << QSize(350, 300) << QRect(0, 0, 1920, 1080) << buttons
        << QRect(1067, 75, 700, 600);
    QTest::newRow("narrower room on the right: narrowed to it")
        << owner << QSize(940, 720) << QSize(470, 360) << QRect(0, 0, 1920, 1080) << buttons
        << QRect(1067, 75, 853, 720);
    QTest::newRow("room only below: below, left edges in line")
        << owner << QSize(800, 300) << QSize(400, 150) << QRect(0, 0, 1280, 1024) << buttons
        << QRect(175, 715, 800, 300);
    QTest::newRow("room only on the left: ends at the owner")
        << QRect(600, 0, 680, 800) << QSize(500, 400) << QSize(250, 200) << QRect(0, 0, 1280, 800) << QRect()
        << QRect(100, 0, 500, 400);
    // 1280x800: nothing fits beside; right of the buttons, at the bottom, covers the owner least.
    QTest::newRow("no room beside: clear of the buttons")
        << owner << QSize(940, 720) << QSize(470, 360) << QRect(0, 0, 1280, 800) << buttons << QRect(798, 80, 482, 720);
    // Over the buttons either way: as far right as the screen goes, off the owner's left part.
    QTest::newRow("no room clear of the buttons: full size, covering them and the owner least")
        << QRect(0, 0, 892, 600) << QSize(1000, 580) << QSize(900, 560) << QRect(0, 0, 1024, 600)
        << QRect(517, 130, 106, 120) << QRect(24, 0, 1000, 580);
    QTest::newRow("larger than the screen: the screen")
        << QRect(0, 0, 892, 600) << QSize(2000, 2000) << QSize(600, 400) << QRect(0, 0, 1024, 600)
        << QRect(517, 130, 106, 120) << QRect(0, 0, 1024, 600);
}

void TestDialogPlacement::placementRule()
{
    QFETCH(QRect, owner);
    QFETCH(QSize, frame);
    QFETCH(QSize, smallest);
    QFETCH(QRect, available);
    QFETCH(QRect, keepClear);
    QFETCH(QRect, expected);
    const QRect placed = placeBeside(owner, frame, smallest, available, keepClear);
    QVERIFY2(placed == expected, qPrintable(text(placed)));
}

void TestDialogPlacement::dialogsAreOwnWindows_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("谐波分析") << "harmonics"
                              << "analysisDialog";
    QTest::newRow("频率设计") << "design"
                              << "designDialog";
    QTest::newRow("输出仿真") << "simulation"
                              << "simulationDialog";
}

// Not a dialog kept above its parent: an ordinary window without a transient parent, which
// window managers stack like any other, and the main window can be brought above it.
void TestDialogPlacement::dialogsAreOwnWindows()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    Window w;
    w.runUpTo("Command2");
    QWidget *shown = openDialog(w, action.toLatin1().constData(), dialog.toLatin1().constData());
    QVERIFY(shown);
    QCOMPARE(shown->windowType(), Qt::Window);
    QVERIFY(shown->windowHandle());
    QCOMPARE(shown->windowHandle()->transientParent(), nullptr);
    QVERIFY(!shown->isModal());
    // Closed and opened again, it is still one.
    shown->close();
    openDialog(w, action.toLatin1().constData(), dialog.toLatin1().constData());
    QCOMPARE(shown->windowHandle()->transientParent(), nullptr);
    // The main window comes to the front when asked.
    w.form.raise();
    w.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
}

void TestDialogPlacement::dialogsLeaveTheButtonsInSight_data()
{
    dialogsAreOwnWindows_data();
}

// The dialog lies inside the screen's free area and covers neither 预览波形 nor 生成代码: on
// 1280x800 and on 1024x600 the screen has room for it beside them.
void TestDialogPlacement::dialogsLeaveTheButtonsInSight()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    Window w;
    w.runUpTo("Command2");
    QWidget *shown = openDialog(w, action.toLatin1().constData(), dialog.toLatin1().constData());
    QVERIFY(shown);
    const QRect available = w.form.screen()->availableGeometry();
    const QRect frame = shown->frameGeometry();
    QVERIFY2(available.contains(frame), qPrintable(text(frame)));
    // Narrower than 1024 (853x533 at a scale of 1.5) a dialog of its least size may not fit
    // beside them.
    if (available.width() < 1024)
        return;
    for (const char *button : {"Command3", "Command4"}) {
        const QRect covered = onScreen(w.get(button));
        QVERIFY2(!frame.intersects(covered),
                 qPrintable(QStringLiteral("%1 over %2 at %3").arg(text(frame), QLatin1String(button), text(covered))));
    }
}

void TestDialogPlacement::everyControlOfADialogReachable_data()
{
    dialogsAreOwnWindows_data();
}

// Every field, figure, table, button and plot can be brought into the dialog's window:
// directly, or scrolled to where the dialog's content scrolls.
void TestDialogPlacement::everyControlOfADialogReachable()
{
    QFETCH(QString, action);
    QFETCH(QString, dialog);
    Window w;
    w.runUpTo("Command2");
    QWidget *shown = openDialog(w, action.toLatin1().constData(), dialog.toLatin1().constData());
    QVERIFY(shown);
    QVERIFY(w.form.screen()->availableGeometry().contains(shown->frameGeometry()));
    QCoreApplication::processEvents();
    int checked = 0;
    for (QWidget *control : shown->findChildren<QWidget *>()) {
        const bool wanted = qobject_cast<QLineEdit *>(control) || qobject_cast<QAbstractSpinBox *>(control)
            || qobject_cast<QComboBox *>(control) || qobject_cast<QAbstractButton *>(control)
            || qobject_cast<QTableWidget *>(control) || qobject_cast<AnalysisPlot *>(control)
            || (qobject_cast<QLabel *>(control) && !qobject_cast<QLabel *>(control)->text().isEmpty());
        if (!wanted || !control->isVisibleTo(shown) || control->objectName().startsWith(QLatin1String("qt_")))
            continue;
        // Inside spin boxes and combo boxes: their own parts.
        if (qobject_cast<QAbstractSpinBox *>(control->parentWidget())
            || qobject_cast<QComboBox *>(control->parentWidget()))
            continue;
        if (QScrollArea *area = scrolledIn(control, shown)) {
            // Within the scrolled content, and shown when the bars are moved to it.
            const QRect inContent(control->mapTo(area->widget(), QPoint(0, 0)), control->size());
            QVERIFY2(area->widget()->rect().contains(inContent),
                     qPrintable(control->objectName() + QStringLiteral(" at ") + text(inContent)));
            area->horizontalScrollBar()->setValue(inContent.left());
            area->verticalScrollBar()->setValue(inContent.top());
            QCoreApplication::processEvents();
            const QRect seen(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
            // A plot larger than the view is reached part by part, from its top-left corner.
            const QRect view = area->viewport()->rect();
            const bool fits = seen.width() <= view.width() && seen.height() <= view.height();
            QVERIFY2(fits ? view.contains(seen) : view.contains(seen.topLeft()),
                     qPrintable(control->objectName() + QStringLiteral(" at ") + text(seen)));
        }
        const QRect inDialog(control->mapTo(shown, QPoint(0, 0)), control->size());
        QVERIFY2(shown->rect().intersects(inDialog),
                 qPrintable(control->objectName() + QLatin1Char(' ') + text(inDialog)));
        QVERIFY2(control->isVisible(), qPrintable(control->objectName()));
        ++checked;
    }
    QVERIFY(checked >= 5);
    // The plots keep a height their labels fit in: a label line, the title and the x axis's
    // two lines at least three label lines apart.
    const int line = shown->fontMetrics().height();
    for (AnalysisPlot *plot : shown->findChildren<AnalysisPlot *>())
        QVERIFY2(plot->height() >= 6 * line, qPrintable(plot->objectName() + QString::number(plot->height())));
}

QTEST_MAIN(TestDialogPlacement)
#include "tst_dialogplacement.moc"
