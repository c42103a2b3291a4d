#include "files/processguard.h"
#include "ui/fonts.h"
#include "ui/form1.h"
#include "ui/translations.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // A reader of an exported pipe going away, or a file-size limit, is a failed write
    // the window reports, not the end of the program.
    vantrel::guardProcessStreams();
    // Answered before any display is opened, so that it also works without one.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vantrel %s\n", VANTREL_VERSION);
            return 0;
        }
    }
    QApplication app(argc, argv);
    vantrel::installFontSubstitutions();
    vantrel::installChineseTranslations(app);
    Form1 window;
    window.showStarted();
    return app.exec();
}
