// The window's speed where a user waits for it: the Click of "生成数据" at the largest count
// the window allows, until the output box has painted the listing, and the start-up of the
// window until its first paint.

#include "tests/ui/windowfixture.h"

#include "output/listing.h"
#include "core/sampletable.h"

#include <QPlainTextEdit>

class BenchWindow : public QObject {
    Q_OBJECT
private slots:
    void generateLargest();
    void showLargestListing();
    void startUpToFirstPaint();
};

void BenchWindow::generateLargest()
{
    Window w;
    w.typeInto("Text4", QStringLiteral("32767"));
    w.click("Option1");
    w.click("Command1"); // takes the focus from Text4, whose rule keeps 32767; enables Command2
    QPushButton *generate = w.get<QPushButton>("Command2");
    QPlainTextEdit *output = w.get<QPlainTextEdit>("Text3");
    QVERIFY(generate->isEnabled());

    QBENCHMARK
    {
        generate->setEnabled(true); // as "检验数据合理性" leaves it before every generation
        QTest::mouseClick(generate, Qt::LeftButton);
        output->viewport()->repaint();
    }
    QCOMPARE(output->document()->blockCount(), 32767 + 1); // every row and the empty end
    QVERIFY(w.form.outputText().startsWith(QStringLiteral("FA00  000  0.0000  0000  0\r\n")));
}

// The output box's share of the click: the listing of 32767 rows put into Text3 and painted.
void BenchWindow::showLargestListing()
{
    const vantrel::TableInputs in{
        .atrValue = 0, .dcrValue = 4095, .count = 32767, .periodLength = 2000, .symmetric = true};
    const auto table = vantrel::BuildSampleTable(in);
    const QString listing = *vantrel::BuildDataListing(*table, vantrel::listingInputsFor(in, 64000));

    Window w;
    QPlainTextEdit *output = w.get<QPlainTextEdit>("Text3");
    QBENCHMARK
    {
        output->setPlainText(listing);
        output->viewport()->repaint();
    }
    QCOMPARE(output->document()->blockCount(), 32767 + 1);
}

namespace {

class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

void BenchWindow::startUpToFirstPaint()
{
    vantrel::installFontSubstitutions();
    QBENCHMARK
    {
        FirstPaint watcher;
        Form1 form;
        form.installEventFilter(&watcher);
        form.showStarted();
        QDeadlineTimer deadline(5000);
        while (!watcher.painted && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QVERIFY(watcher.painted);
    }
}

QTEST_MAIN(BenchWindow)
#include "bench_window.moc"
