// Pasting into the output box once a double-click made it editable: a clipboard that
// holds nothing (a fresh X server, a desktop where nothing was copied yet) inserts
// nothing and the window goes on; a clipboard with text inserts that text. Run offscreen
// and, where an X server can be started, on one whose clipboard has no owner.

#include "tests/ui/windowfixture.h"

#include <QClipboard>
#include <QMimeData>

class TestPaste : public QObject {
    Q_OBJECT

private slots:
    void pasteKeys_data();
    void pasteKeys();
    void pasteOfText();
};

namespace {

QPlainTextEdit *editableOutputBox(Window &w)
{
    auto *box = w.get<QPlainTextEdit>("Text3");
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, box->viewport()->rect().center());
    if (box->isReadOnly())
        qFatal("the double-click left the output box read-only");
    box->setFocus(Qt::MouseFocusReason);
    return box;
}

} // namespace

void TestPaste::pasteKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("clipboard"); // "none": nothing ever copied; "empty": cleared; "nomime": no text
    for (const char *state : {"none", "empty", "nomime"}) {
        QTest::addRow("Ctrl+V, clipboard %s", state) << int(Qt::Key_V) << int(Qt::ControlModifier) << state;
        QTest::addRow("Shift+Insert, clipboard %s", state) << int(Qt::Key_Insert) << int(Qt::ShiftModifier) << state;
    }
}

void TestPaste::pasteKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, clipboard);
    Window w;
    w.runUpTo("Command2");
    QPlainTextEdit *box = editableOutputBox(w);
    const QString before = box->toPlainText();
    if (clipboard == QLatin1String("empty"))
        QGuiApplication::clipboard()->clear();
    else if (clipboard == QLatin1String("nomime"))
        QGuiApplication::clipboard()->setMimeData(new QMimeData);
    QTest::keyClick(box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->toPlainText(), before);
    QVERIFY(w.form.isVisible());
}

void TestPaste::pasteOfText()
{
    Window w;
    w.runUpTo("Command2");
    QPlainTextEdit *box = editableOutputBox(w);
    QGuiApplication::clipboard()->setText(QStringLiteral("; pasted"));
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QVERIFY2(box->toPlainText().endsWith(QStringLiteral("; pasted")), qPrintable(box->toPlainText().right(40)));
}

QTEST_MAIN(TestPaste)
#include "tst_paste.moc"
