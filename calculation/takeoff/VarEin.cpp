/*
 * Prompts for one value inside a text: showing the dialog selects the name at SelStart, typing
 * replaces it, and Enter cuts out what stands between that start and the caret. The caller sets
 * Mode, the text, SelStart and SelLength before showing it, because showEvent reads them.
 */
#include "VarEin.h"

#include "ZRMemo.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

TFormelEin::TFormelEin(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog) {
  setObjectName(QStringLiteral("FormelEin"));
  setWindowTitle(QStringLiteral("FormelEin"));
  setFixedSize(372, 85);
  const QString hint = QStringLiteral("Variable ersetzen!|Variable durch Wert ersetzen und mit RETURN bestätigen! ");
  Edit1 = new QLineEdit(this);
  Edit1->setFixedWidth(370);
  Edit1->setMaxLength(60);
  Memo1 = new TZRMemo(this);
  Edit1->setGeometry(0, 0, 370, Edit1->sizeHint().height());
  Memo1->setGeometry(0, 0, 372, 85);
  for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Memo1)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QColor(255, 255, 223));  // 14680063
    w->setPalette(p);
    w->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
    w->setStatusTip(hint.section(QLatin1Char('|'), 1));
    w->installEventFilter(this);
  }
}

void TFormelEin::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Cancelled = false;
  FStart = SelStart;
  if (Mode == u'E') {
    Memo1->hide();
    Edit1->show();
    Edit1->setSelection(SelStart, SelLength);
    Edit1->setFocus();
  } else {
    Edit1->hide();
    Memo1->show();
    QTextCursor c = Memo1->textCursor();
    // The last valid position is characterCount() - 1, as the closing paragraph mark counts too;
    // setPosition rejects anything beyond it.
    c.setPosition(std::min<int>(SelStart, Memo1->document()->characterCount() - 1));
    c.setPosition(std::min<int>(SelStart + SelLength, Memo1->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(c);
    Memo1->setFocus();
  }
}

void TFormelEin::Take(const QString& text, int caret) {
  if (text.isEmpty()) return;
  // With the name at 2 and the caret at 4, "2*10" gives "10"; a caret at or before the start gives
  // an empty value.
  Value = caret > FStart ? text.mid(FStart, caret - FStart) : QString();
}

bool TFormelEin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == Edit1) Take(Edit1->text(), Edit1->cursorPosition());
      else Take(Memo1->toPlainText(), Memo1->textCursor().position());
      accept();
      // Swallowing the key keeps the memo from adding a line break.
      return true;
    }
    if (key == Qt::Key_Escape) {
      Cancelled = true;
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
