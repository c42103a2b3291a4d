#pragma once
// How the 分析 dialogs write their figures: frequencies with two decimals (as vantrel-gen
// --info prints them) and with significant digits below 1 Hz, where two decimals would
// show nothing; voltages and percentages to a few significant digits.

#include <QString>

class QDialog;
class QLabel;

namespace vantrel::figures {

// "48.83", "1953.13", "0.002984"; "—" for a value that is not finite.
QString hertz(double value);
// Significant digits without an exponent for ordinary magnitudes: "8.4853", "0.5561".
QString significant(double value, int digits = 5);

// Significant digits and never an exponent, for a figure the user typed: "10000000", "0.5".
QString plain(double value, int digits = 6);
// A column of percentages in one form, four decimals: "0.1700", "0.0625", "0.0307".
QString percentColumn(double value);

// A label that holds results for the user to read and copy: its text selectable with the
// mouse and the keyboard (Tab reaches it), told to a screen reader as its name, so that the
// reader hears the figures themselves and each new text, and `what` as its description.
void showAsResults(QLabel *label, const QString &what);

// Names the size grip in the dialog's corner, which a reader otherwise meets as an unnamed
// object at the dialog's end.
void nameSizeGrip(QDialog *dialog);

} // namespace vantrel::figures
