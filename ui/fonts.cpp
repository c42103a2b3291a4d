#include "ui/fonts.h"

#include <QFont>
#include <QGuiApplication>
#include <QStringList>

namespace vantrel {

void installFontSubstitutions()
{
    // The Latin letters and digits come from one fixed-pitch face of its own: UMing's Latin
    // glyphs are of two designs (0, 3, 6 and 8 plain, the other digits, the point and the
    // letters with slab serifs), which would set "8000000" and "204.75" in different faces.
    // Qt takes each character from the first face in this list that has it, so the Chinese
    // characters still come from the Song face: Debian's fonts-arphic-uming (the scripts
    // install it), else the Noto CJK serif face where a system has that instead.
    const QStringList songFaces{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("AR PL UMing CN"),
                                QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                                QStringLiteral("AR PL UKai CN")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), songFaces);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), songFaces);

    // The default face of the small texts (labels, buttons, the listing) likewise: in a
    // Chinese locale fontconfig answers the default family with the Song face, so "(HZ)",
    // "50.01%" and the whole listing came out in its thin Latin glyphs. DejaVu Sans, the
    // face other locales get, takes the Latin letters and digits; the default family the
    // Chinese characters.
    QFont standard = QGuiApplication::font();
    const QString latinFace = QStringLiteral("DejaVu Sans");
    if (standard.families().value(0) != latinFace) {
        standard.setFamilies(QStringList{latinFace} + standard.families());
        QGuiApplication::setFont(standard);
    }
}

} // namespace vantrel
