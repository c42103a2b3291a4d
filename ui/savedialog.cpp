#include "ui/savedialog.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

QSettings settings()
{
    return QSettings(QStringLiteral("vantrel"), QStringLiteral("vantrel"));
}

} // namespace

ExportDialog::ExportDialog(QWidget *parent)
    : ExportDialog(parent,
                   {QStringLiteral("TXT文件 (*.txt)"), QStringLiteral("ST7文件 (*.ST7)"),
                    QStringLiteral("INC文件 (*.INC)"), QStringLiteral("所有文件 (*.*)")},
                   QStringLiteral("export/folder"), QStringLiteral("export/type"))
{
    setObjectName(QStringLiteral("CD"));
}

ExportDialog::ExportDialog(QWidget *parent, const QStringList &types, const QString &folderKey, const QString &typeKey)
    : QFileDialog(parent), m_folderKey(folderKey), m_typeKey(typeKey)
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog, also where a platform theme offers the desktop's (qt6-gtk-platformtheme,
    // which Debian recommends with Qt): that one speaks the process locale rather than the
    // program's Chinese, and accepts without passing through accept() below, so the type's
    // extension would not be added.
    setOption(QFileDialog::DontUseNativeDialog);
    // The type list shows the descriptions alone; the patterns still filter.
    setOption(QFileDialog::HideNameFilterDetails);
    setNameFilters(types);
}

QString ExportDialog::extensionFor(const QString &nameFilter)
{
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)\\)$"));
    const auto match = pattern.match(nameFilter);
    return match.hasMatch() ? match.captured(1) : QString();
}

void ExportDialog::accept()
{
    // Qt adds the default suffix to a typed name that has no point in it, when it gathers
    // the chosen file; the selected type decides which suffix that is.
    // With the patterns hidden, Qt names the selected type by its description alone.
    const QString selected = selectedNameFilter();
    QString suffix;
    for (const QString &filter : nameFilters())
        if (filter == selected || filter.startsWith(selected + QStringLiteral(" (")))
            suffix = extensionFor(filter);
    // A name that already stands for something as typed (a file without an extension, a
    // device such as /dev/stdout, a pipe, a link) is that thing: it keeps its name, and
    // gets no extension that would make a new file beside it.
    setDefaultSuffix(QString());
    for (const QString &name : selectedFiles()) {
        const QFileInfo typed(name);
        if (typed.exists() || typed.isSymLink())
            suffix.clear();
    }
    setDefaultSuffix(suffix);
    QFileDialog::accept();
}

void ExportDialog::restoreChoices()
{
    const QSettings saved = settings();
    const QString folder = saved.value(m_folderKey).toString();
    if (!folder.isEmpty() && QDir(folder).exists())
        setDirectory(folder);
    const QString type = saved.value(m_typeKey).toString();
    if (nameFilters().contains(type))
        selectNameFilter(type);
}

void ExportDialog::rememberChoices() const
{
    QSettings saved = settings();
    if (!selectedFiles().isEmpty())
        saved.setValue(m_folderKey, QFileInfo(selectedFiles().constFirst()).absolutePath());
    // The type by its full filter, as nameFilters() lists it.
    const QString selected = selectedNameFilter();
    for (const QString &filter : nameFilters())
        if (filter == selected || filter.startsWith(selected + QStringLiteral(" (")))
            saved.setValue(m_typeKey, filter);
}

std::optional<QString> askPlotFile(QWidget *over, const QString &name, const QStringList &types)
{
    // One folder for every picture and its data; the type kept per offer (the images',
    // the data's), which its first type names.
    const QString offer = ExportDialog::extensionFor(types.value(0)).toLower();
    ExportDialog dialog(over, types, QStringLiteral("plots/folder"), QStringLiteral("plots/type-") + offer);
    dialog.setObjectName(QStringLiteral("plotFileDialog"));
    dialog.restoreChoices();
    dialog.selectFile(name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    dialog.rememberChoices();
    return dialog.selectedFiles().constFirst();
}
