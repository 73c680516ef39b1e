#pragma once
// The report window of the page-size analysis: a thin shell around the report lines.

#include <QString>
#include <QStringList>

class QDialog;

namespace btrv {

// The window with the lines (not yet shown); the caller owns it.
QDialog* CreateAnalysisReportWindow(const QString& caption, const QStringList& lines);
// Shows the window modally; without a widget application the lines go to the log.
void ShowAnalysisReport(const QString& caption, const QStringList& lines);

}  // namespace btrv
