#include "ui/analysis/figuretext.h"

#include <QDialog>
#include <QLabel>
#include <QSizeGrip>

#include <algorithm>
#include <cmath>

namespace vantrel::figures {

QString hertz(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // Zero belongs to this branch and reads 0.00.
    if (std::abs(value) >= 1 || value == 0)
        return QString::number(value, 'f', 2);
    return QString::number(value, 'g', 4);
}

QString significant(double value, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    return QString::number(value, 'g', digits);
}

QString plain(double value, int digits)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    if (value == 0)
        return QStringLiteral("0");
    // As many decimals as the significant digits leave below the point, trailing zeros gone.
    const int leading = int(std::floor(std::log10(std::abs(value)))) + 1;
    QString text = QString::number(value, 'f', std::max(0, digits - leading));
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString percentColumn(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    return QString::number(value, 'f', 4);
}

void showAsResults(QLabel *label, const QString &what)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setFocusPolicy(Qt::StrongFocus); // the flags alone give the focus to a click only
    // No accessible name of its own: a label without one is named by its text, and each
    // new text is announced as a change of the name.
    label->setAccessibleName(QString());
    label->setAccessibleDescription(what);
}

void nameSizeGrip(QDialog *dialog)
{
    for (QSizeGrip *grip : dialog->findChildren<QSizeGrip *>(Qt::FindDirectChildrenOnly))
        grip->setAccessibleName(QStringLiteral("调整对话框大小"));
}

} // namespace vantrel::figures
