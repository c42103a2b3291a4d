#pragma once
// The number fields of the 分析 dialogs: a line edit named for the tests and the user's
// tools, with its label as buddy (Alt + the underlined letter reaches it) and as its
// accessible name, and the value of what was typed: a decimal number with an optional
// exponent ("2e-3"), in the C locale or the desktop's.

#include <QString>
#include <optional>

class QGridLayout;
class QLineEdit;
class QSpinBox;
class QWidget;

namespace vantrel::fields {

// Adds label and field at (row, column) and (row, column + 1) of the grid.
QLineEdit *addNumber(QGridLayout *grid, int row, int column, const char *objectName, const QString &label,
                     const QString &text, const QString &toolTip = {});
QSpinBox *addHold(QGridLayout *grid, int row, int column, const char *objectName);

// The whole text as a finite number; nullopt for anything else (also an empty text).
std::optional<double> numberIn(const QString &text);
std::optional<double> valueOf(const QLineEdit *field);

// Marks a field whose value is refused (a tinted background, light or dark alike, the same
// however often it is marked, and "此值无效" as its accessible description) or clears the mark.
void markRefused(QLineEdit *field, bool refused);

// The label's text without its mnemonic: "滤波电感 L (mH)".
QString plainLabel(const QLineEdit *field);

} // namespace vantrel::fields
