#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace vantrel {

void installFontSubstitutions()
{
    // Debian's fonts-arphic-uming first (the scripts install it), then the Noto CJK serif
    // face where a system has that instead.
    const QStringList songFaces{QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("Noto Serif CJK"), QStringLiteral("AR PL UKai CN")};
    QFont::insertSubstitutions(QStringLiteral("宋体"), songFaces);
    QFont::insertSubstitutions(QStringLiteral("SimSun"), songFaces);
}

} // namespace vantrel
