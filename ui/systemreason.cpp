#include "ui/systemreason.h"

#include <QCoreApplication>

#include <clocale>
#include <cstring>
#include <locale.h>

namespace vantrel {

namespace {

// Qt's own texts for errno values (QIODevice context of its catalogue).
constexpr const char *kQtReasons[] = {"Permission denied", "Too many open files", "No such file or directory",
                                      "No space left on device"};

bool isChinese(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

// The C library's own text for the errno whose English text is reason, in the first
// Chinese locale that is installed; empty when none is or the text is no C library's.
QString libcReason(const QString &reason)
{
    const QByteArray english = reason.toLocal8Bit();
    locale_t c = newlocale(LC_MESSAGES_MASK, "C", locale_t(0));
    if (!c)
        return {};
    locale_t zh = locale_t(0);
    // UTF-8 locales only: QString reads the C library's bytes as UTF-8.
    for (const char *name : {"zh_CN.UTF-8", "zh_CN.utf8"}) {
        if ((zh = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name, locale_t(0))))
            break;
    }
    QString found;
    if (zh) {
        for (int code = 1; code < 200 && found.isEmpty(); ++code) {
            if (english == strerror_l(code, c)) {
                const QString text = QString::fromLocal8Bit(strerror_l(code, zh));
                if (isChinese(text))
                    found = text;
            }
        }
        freelocale(zh);
    }
    freelocale(c);
    return found;
}

} // namespace

QString chineseReason(const QString &reason)
{
    if (reason.isEmpty() || isChinese(reason))
        return {};
    for (const char *text : kQtReasons) {
        if (reason == QLatin1String(text)) {
            const QString translated = QCoreApplication::translate("QIODevice", text);
            if (isChinese(translated))
                return translated;
        }
    }
    return libcReason(reason);
}

} // namespace vantrel
