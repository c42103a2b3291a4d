// Starts the real program on an X server of its own (Xvfb), takes a screenshot of the
// server with ImageMagick's import (which shows what is on the screen; xwd -root shows
// windows under a window manager, message boxes among them, as black) and checks that
// the window was drawn: the highlighted frequency register box (light cyan) and the many
// colours of its controls must be on the screen.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void windowIsDrawn();
};

void TestSmoke::windowIsDrawn()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString import = QStandardPaths::findExecutable(QStringLiteral("import"));
    if (xvfb.isEmpty() || import.isEmpty())
        QSKIP("Xvfb and ImageMagick's import are needed (scripts/deps --test installs them)");

    // Xvfb picks a free display itself and writes its number once it accepts clients.
    // Another server going away on this machine at the same moment has once left the
    // program unable to connect to the display just given; that, and only that, is tried
    // again with a new server.
    QProcess server;
    QProcess program;
    QString display;
    for (int attempt = 1;; ++attempt) {
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted());
        QByteArray number;
        while (!number.contains('\n') && server.waitForReadyRead(15000))
            number += server.readAllStandardOutput();
        QVERIFY2(!number.trimmed().isEmpty(), "Xvfb gave no display");
        display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VANTREL_BINARY), {});
        QVERIFY(program.waitForStarted());
        if (program.waitForFinished(1500) && attempt < 3
            && program.readAllStandardError().contains("could not connect to display")) {
            qWarning("could not connect to %s (server %s), trying again", qPrintable(display),
                     server.state() == QProcess::Running ? "running" : "gone");
            server.terminate();
            server.waitForFinished();
            continue;
        }
        break;
    }

    QImage screen;
    int cyan = 0;
    QSet<QRgb> colours;
    for (int attempt = 0; attempt < 60 && program.state() == QProcess::Running; ++attempt) {
        QProcess grab;
        grab.start(import, {"-display", display, "-window", "root", "png:-"});
        QVERIFY(grab.waitForFinished(10000));
        screen = QImage::fromData(grab.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
        cyan = 0;
        colours.clear();
        for (int y = 0; y < screen.height(); y += 1)
            for (int x = 0; x < screen.width(); x += 1) {
                const QRgb p = screen.pixel(x, y);
                colours.insert(p);
                cyan += p == qRgb(0, 255, 255);
            }
        if (cyan > 500 && colours.size() > 20)
            break;
        QTest::qWait(250);
    }
    const bool running = program.state() == QProcess::Running;
    program.kill();
    program.waitForFinished();
    server.terminate();
    server.waitForFinished();
    if (!screen.isNull())
        screen.save(QDir::temp().filePath(QStringLiteral("vantrel-smoke.png")));

    QVERIFY2(running, program.readAllStandardError().constData());
    QVERIFY(!screen.isNull());
    QVERIFY2(cyan > 500, qPrintable(QStringLiteral("%1 light cyan pixels").arg(cyan)));
    QVERIFY2(colours.size() > 20, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
