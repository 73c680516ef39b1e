#include "NumberedBandWalk.h"

#include <QFile>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

#include "ConvertError.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "PosClipboard.h"
#include "TVAccess.h"
#include "Waiting.h"
#include "ZRBandEdits.h"

namespace NumberedBand {

void ApplyBandLook(QWidget* band, QWidget* page, const TZRPageSizeController* pageSize, const QString& key) {
  QPalette pal = band->palette();
  pal.setColor(QPalette::Window, PosBandForm::BandColorOf(pageSize, key));
  band->setPalette(pal);
  band->setAutoFillBackground(true);
  band->resize(page ? page->width() : band->width(), PosBandForm::BandHeightOf(pageSize, key));
}

void SetUpTextEdit(TZRRichEdit* edit, const QString& name, int maxLength) {
  edit->setObjectName(name);
  edit->ColorChangeOnEnterExit = true;
  edit->SetMaxLength(maxLength);
  edit->Linesmax = 2;
  // A narrow margin: one line in the form's font then fits the band the page layout reckons
  // with (the form's band height), as the printed line does.
  edit->document()->setDocumentMargin(1);
  edit->setFrameShape(QFrame::NoFrame);
  edit->setLineWrapMode(QTextEdit::NoWrap);
  edit->setTabChangesFocus(false);
  edit->Short = true;
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ApplyFieldPlace(QWidget* w, const PosBandForm::TFieldPlace& place) {
  w->setMinimumHeight(0);
  w->setMaximumHeight(QWIDGETSIZE_MAX);
  w->setGeometry(place.Rect);
  w->setFont(place.Font);
}

void TextLines(const TZRRichEdit* edit, QString& line1, QString& line2) {
  const QTextDocument* d = edit->document();
  line1 = d->blockCount() > 0 ? d->findBlockByNumber(0).text() : QString();
  line2 = d->blockCount() > 1 ? d->findBlockByNumber(1).text() : QString();
}

bool ParsePastedLine(const QString& line, TPosClipboardLine& clip) {
  // A field there that should be a number and is not refuses the whole line before anything
  // changes.
  try {
    return TPosClipboardLine::Parse(line, clip);
  } catch (const EConvertError&) {
    return false;
  }
}

void AppendPastedText(TZRRichEdit* edit, const TPosClipboardLine& clip) {
  QStringList lines;
  if (!edit->toPlainText().isEmpty()) lines << edit->toPlainText();
  lines << clip.Line1;
  if (!clip.Line2.isEmpty()) lines << clip.Line2;
  edit->setPlainText(lines.join(QLatin1Char('\n')));
}

BandNumbering::TRenumberResult RunWithWaitWindow(QWidget* page, int& waitShown, const TWalk& walk) {
  QWidget* workPage = page && page->parentWidget() ? page->parentWidget() : page;
  TWaitForm wait(workPage);
  // The wait window must not take the focus: leaving the band would save it again mid-walk.
  wait.setAttribute(Qt::WA_ShowWithoutActivating);
  wait.setLabelText(QStringLiteral("Umnummerierung, bitte warten..."));
  return walk([&](int count) {
    if (count > 10 && !wait.isVisible()) {
      // Without the animation in the program's resources the window shows its text alone:
      // a missing picture is no reason to interrupt the save with a message.
      if (QFile::exists(QStringLiteral(":/avi/avi_renumber"))) wait.ShowAnimation(QStringLiteral("res:avi_renumber"));
      wait.show();
      wait.repaint();
      if (workPage) workPage->repaint();
      ++waitShown;
    }
  });
}

TStoredSaveOutcome SaveStored(const TStoredSave& save, bool& renumber) {
  TStoredSaveOutcome out;
  TVAccess& t = *save.Table;
  out.Status = TLongTextStore::BeginTransaction();
  if (out.Status != 0) return out;
  save.PutFields();
  out.Status = t.Update();
  if (out.Status != 0) {
    TLongTextStore::AbortTransaction();
    Messages::ShowError(save.TakenMessage);
    save.Number->setText(save.StoredNumber);
    renumber = false;
    save.ReportSaveError();
    return out;
  }
  out.Walked = renumber;
  if (out.Walked) out.Walk = save.Walk();
  if (out.Walk.TooLong || out.Walk.Status != 0) {
    TLongTextStore::AbortTransaction();
    save.Number->setText(save.StoredNumber);
    // The rest of what was typed is kept, under the old number.
    t.SetPosition(save.RecordPos);
    out.Status = t.GetDirect();
    if (out.Status == 0) {
      save.PutFields();
      out.Status = t.Update();
    }
  } else {
    out.Status = TLongTextStore::EndTransaction();
    if (out.Status != 0) {
      save.Number->setText(save.StoredNumber);
      renumber = false;
      return out;
    }
  }
  out.Finished = true;
  return out;
}

}  // namespace NumberedBand
