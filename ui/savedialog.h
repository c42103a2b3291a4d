#pragma once
// The save dialog CD: Qt's own file dialog with the four file types of the export.
// A name typed without an extension gets the extension of the selected type ("TXT文件"
// adds .txt, "ST7文件" .ST7, "INC文件" .INC); with "所有文件" it is kept as typed, and so is
// a name that already exists as typed (a file without an extension, /dev/stdout, a pipe). The
// extension is added before the dialog looks for an existing file, so the question about
// replacing a file is asked about the file that will be written.
// The folder and the type chosen last are kept between runs in the desktop's settings.
// The same dialog, plotFileDialog, saves the analysis pictures' images and data with the
// types they offer (askPlotFile), keeping its choices apart from the export's.

#include <QFileDialog>

#include <optional>

class ExportDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ExportDialog(QWidget *parent = nullptr);
    // The same dialog offering other types, with its folder and type kept under keys of
    // their own, apart from the export's.
    ExportDialog(QWidget *parent, const QStringList &types, const QString &folderKey, const QString &typeKey);

    // The extension a name without one gets under the given type filter: the pattern's
    // extension, or none where the pattern takes every name.
    static QString extensionFor(const QString &nameFilter);

    // Opens in the folder and with the type of the last accepted save, where there was one
    // (and the folder still exists).
    void restoreChoices();
    // Keeps the folder of the chosen file and the selected type for the next save.
    void rememberChoices() const;

public slots:
    void accept() override;

private:
    QString m_folderKey;
    QString m_typeKey;
};

// The save dialog of the analysis pictures' files over `over`, proposing `name`, offering
// `types`: it opens in the folder of the last picture or data saved and with the type
// chosen last among the same types; nullopt when cancelled.
std::optional<QString> askPlotFile(QWidget *over, const QString &name, const QStringList &types);
