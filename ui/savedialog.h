#pragma once
// The save dialog CD: Qt's own file dialog with the four file types of the export.
// A name typed without an extension gets the extension of the selected type ("TXT文件"
// adds .txt, "ST7文件" .ST7, "INC文件" .INC); with "所有文件" it is kept as typed. The
// extension is added before the dialog looks for an existing file, so the question about
// replacing a file is asked about the file that will be written.

#include <QFileDialog>

class ExportDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit ExportDialog(QWidget *parent = nullptr);

    // The extension a name without one gets under the given type filter: the pattern's
    // extension, or none where the pattern takes every name.
    static QString extensionFor(const QString &nameFilter);

public slots:
    void accept() override;
};
