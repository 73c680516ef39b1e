/*
 * Builds a dialog with the report lines in a read-only, unwrapped fixed-width text field and runs
 * it modally, or logs the lines when there is no widget application.
 */
#include "BTRVAnalysisWindow.h"

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace btrv {

QDialog* CreateAnalysisReportWindow(const QString& caption, const QStringList& lines) {
  // Has no parent, so the caller must delete it; layout and text field are its children and go
  // with it.
  auto* dialog = new QDialog;
  dialog->setWindowTitle(caption);
  dialog->resize(600, 400);
  dialog->setModal(true);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* memo = new QPlainTextEdit(dialog);
  memo->setObjectName(QStringLiteral("Memo"));
  memo->setReadOnly(true);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setFont(QFont(QStringLiteral("Courier New")));
  memo->setPlainText(lines.join(QLatin1Char('\n')));
  layout->addWidget(memo);
  return dialog;
}

void ShowAnalysisReport(const QString& caption, const QStringList& lines) {
  // The cast also gives null when no application object exists at all.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    for (const QString& l : lines) qInfo("%s", qUtf8Printable(l));
    return;
  }
  std::unique_ptr<QDialog> dialog(CreateAnalysisReportWindow(caption, lines));
  dialog->exec();
}

}  // namespace btrv
