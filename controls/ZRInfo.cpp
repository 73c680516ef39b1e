/*
 * Shows lines of text in a small tool window that stays on top and can print them or copy them to
 * the clipboard. Callers add their lines first, then call ShowModal, which runs a nested event
 * loop and returns once closeEvent has ended that loop through the shared FLoop pointer.
 */
#include "ZRInfo.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

TInfo::TInfo(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Info"));
  setWindowTitle(QStringLiteral("Hinweis"));
  // Closing only hides the window, so the object and its text outlive ShowModal and remain its
  // owner's to delete.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setMinimumSize(320, 100);
  resize(450, 200);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  InfoBox = new QTextEdit(this);
  InfoBox->setLineWrapMode(QTextEdit::NoWrap);
  InfoBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  InfoBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(InfoBox, 1);
  auto* bar = new QHBoxLayout;
  auto button = [this, bar](const QString& text) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addWidget(b);
    return b;
  };
  BtnDrucken = button(QStringLiteral("&Drucken"));
  BtnZwischenablage = button(QStringLiteral("&Zwischenablage"));
  BtnSpacer = button(QString());
  BtnSpacer->setEnabled(false);
  BtnBeenden = button(QStringLiteral("&Beenden"));
  layout->addLayout(bar);
  connect(BtnDrucken, &QToolButton::clicked, this, &TInfo::DruckenClick);
  connect(BtnZwischenablage, &QToolButton::clicked, this, &TInfo::ZwischenablageClick);
  connect(BtnBeenden, &QToolButton::clicked, this, &QWidget::close);
  // Needs the size set above: on a 1920x1080 screen at the origin, (959,539) minus (224,99) puts
  // the 450x200 window at (735,440).
  if (const QScreen* s = QApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void TInfo::AddLine(const QString& line) { InfoBox->append(line); }

void TInfo::ShowModal() {
  // Set before show(), because a change of modality has no effect on a window already visible.
  setWindowModality(Qt::ApplicationModal);
  // The lines are read from their start, not from where the last one was appended.
  InfoBox->moveCursor(QTextCursor::Start);
  InfoBox->ensureCursorVisible();
  show();
  QEventLoop loop;
  FLoop = &loop;
  loop.exec();
  // The loop lives on this stack frame, so a later close must find null here.
  FLoop = nullptr;
}

void TInfo::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (FLoop) FLoop->quit();
}

void TInfo::DruckenClick() {
  QPrinter printer;
  printer.setDocName(windowTitle());
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) InfoBox->document()->print(&printer);
}

void TInfo::ZwischenablageClick() {
  // copy() takes only the selection, so everything is selected first and stays selected
  // afterwards.
  InfoBox->selectAll();
  InfoBox->copy();
}

void TInfo::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int buttons = BtnDrucken->width() + BtnZwischenablage->width() + BtnBeenden->width();
  const int w = SpacerWidth(event->size().width(), buttons);
  // A result of zero or less leaves the spacer at its previous width.
  if (w > 0) BtnSpacer->setFixedWidth(w);
}
