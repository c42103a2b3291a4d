#pragma once
// A C library locale whose decimal point is a comma, as a German or French desktop gives
// the program: an installed one, or one compiled into a scratch folder.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <clocale>
#include <optional>

namespace fixture {

struct CommaLocale {
    QByteArray name; // for setlocale() and LC_ALL
    QString locPath; // the LOCPATH it needs, empty for an installed locale
};

// Leaves the process in the "C" locale and LOCPATH as it was; nullopt when there is none
// and none can be compiled here.
inline std::optional<CommaLocale> commaLocale(const QString &scratchFolder)
{
    const auto isComma = [](const char *name) {
        const bool comma = std::setlocale(LC_ALL, name) && std::localeconv()->decimal_point == QByteArray(",");
        std::setlocale(LC_ALL, "C");
        return comma;
    };
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"}) {
        if (isComma(name))
            return CommaLocale{name, QString()};
    }
    // None installed: compile one from the system's definitions.
    const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
    if (localedef.isEmpty() || !QFile::exists(QStringLiteral("/usr/share/i18n/locales/de_DE")))
        return std::nullopt;
    QProcess::execute(localedef,
                      {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                       QDir(scratchFolder).filePath(QStringLiteral("de_DE.UTF-8"))});
    const QByteArray saved = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(scratchFolder));
    const bool comma = isComma("de_DE.UTF-8");
    if (saved.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", saved);
    if (!comma)
        return std::nullopt;
    return CommaLocale{QByteArrayLiteral("de_DE.UTF-8"), scratchFolder};
}

} // namespace fixture
