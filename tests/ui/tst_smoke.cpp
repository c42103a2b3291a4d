// Starts the real program on an X server of its own (Xvfb), takes a screenshot of the
// server with xwd and checks that the window was drawn: the highlighted frequency
// register box (light cyan) and the many colours of its controls must be on the screen.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

namespace {

quint32 field(const QByteArray &data, int index)
{
    return qFromBigEndian<quint32>(data.constData() + 4 * index);
}

// An XWD dump of a 24- or 32-bit TrueColor screen, as xwd -root writes it.
QImage readXwd(const QByteArray &data)
{
    if (data.size() < 100)
        return {};
    const quint32 headerSize = field(data, 0), width = field(data, 4), height = field(data, 5),
                  byteOrder = field(data, 7), bitsPerPixel = field(data, 11), bytesPerLine = field(data, 12),
                  redMask = field(data, 14), greenMask = field(data, 15), blueMask = field(data, 16),
                  colours = field(data, 19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    // Rows may be padded beyond their pixels (24-bit pixels in 4096-byte rows).
    const quint32 bytesPerPixel = bitsPerPixel / 8;
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || bytesPerLine < width * bytesPerPixel || pixels + qint64(bytesPerLine) * height > data.size())
        return {};
    auto shiftOf = [](quint32 mask) { return mask ? qCountTrailingZeroBits(mask) : 0; };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const char *row = data.constData() + pixels + qint64(bytesPerLine) * y;
        for (quint32 x = 0; x < width; ++x) {
            const uchar *b = reinterpret_cast<const uchar *>(row + bytesPerPixel * x);
            quint32 p = 0;
            for (quint32 k = 0; k < bytesPerPixel; ++k)
                p |= quint32(b[k]) << (8 * (byteOrder == 0 ? k : bytesPerPixel - 1 - k));
            image.setPixel(int(x), int(y),
                           qRgb(int((p & redMask) >> shiftOf(redMask)), int((p & greenMask) >> shiftOf(greenMask)),
                                int((p & blueMask) >> shiftOf(blueMask))));
        }
    }
    return image;
}

} // namespace

class TestSmoke : public QObject {
    Q_OBJECT
private slots:
    void windowIsDrawn();
};

void TestSmoke::windowIsDrawn()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (xvfb.isEmpty() || xwd.isEmpty())
        QSKIP("Xvfb and xwd are needed (scripts/deps installs them)");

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
        grab.start(xwd, {"-root", "-silent", "-display", display});
        QVERIFY(grab.waitForFinished(10000));
        const QByteArray dump = grab.readAllStandardOutput();
        screen = readXwd(dump);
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
