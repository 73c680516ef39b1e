/*
 * Puts free rich text on document pages as bands built round a TZRRichEdit and keeps that text in
 * record tables. A load call binds the band to a record and fills the edit from the RTF table or,
 * failing that, the line table; typing then marks the band as changed, and Save writes record and
 * text back. Size requests from the edit run through TextBandFollowHeight, which lets the band
 * grow down to the end of the page body and then makes the edit scroll. A TVAccess works on one
 * current record, so SetPosition and GetDirect have to come before fields are read or Update is
 * called. Status 0 stands for success; Save shows other values to the user and hands them back.
 */
#include "ZRTextBands.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DateTimeUtil.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"
#include "ZRPages.h"
#include "btrapi.h"

namespace {

const QString kTextBandKey = QStringLiteral("Text");
const QString kTextField = QStringLiteral("TxtTextZeile");
const QString kSupplementHint = QStringLiteral("|Nachtrag kennzeichnen = rechte Maustaste");
const QString kFormError = QStringLiteral("Formularfehler. Bitte prüfen Sie das Formular.");
const QString kLangtextHeightError = QStringLiteral("Es ist ein Problem aufgetreten.\r\nHöhe des Langtextes fehlerhaft.");
const QString kContinuationNotCopied =
    QStringLiteral("Die Textfortsetzung konnte nicht übernommen werden. Der Text bleibt unverändert.");

// A null table reads as an empty string, so callers can compare the result without checking the
// table first.
QString TextBandField(TVAccess* table, const char* name) {
  return table ? table->FieldValue(QString::fromLatin1(name)) : QString();
}
// Fills the record buffer; the value reaches the table with a later Insert or Update. A null table
// is passed over.
void TextBandPut(TVAccess* table, const char* name, const QString& value) {
  if (table) table->SetFieldValue(QString::fromLatin1(name), value);
}
QString TextBandToday() { return DateTimeUtil::CurrentDateTime().date().toString(QStringLiteral("dd.MM.yyyy")); }

// The measured height into DUMMY1 (low byte) and DUMMY2 (next byte).
void TextBandPutHeight(TVAccess* table, int height) {
  // A height of 300 is stored as 44 and 1, since 1 * 256 + 44 = 300. Two bytes hold up to 65535;
  // higher bits are dropped.
  TextBandPut(table, "DUMMY1", QString::number(height & 0xFF));
  TextBandPut(table, "DUMMY2", QString::number((height >> 8) & 0xFF));
}

void TextBandSetupEdit(TZRCustomBand* band, TZRRichEdit* edit) {
  edit->setFrameShape(QFrame::NoFrame);
  edit->ColorChangeOnEnterExit = true;
  // Lines wrap at the edit's own width, so line count and text height depend on it.
  // TZRLangtextBand cuts its text by lines, which is why the width has to be set before the lines
  // are counted.
  edit->setLineWrapMode(QTextEdit::WidgetWidth);
  band->RouteEditKeys(edit);
}

// The band's height follows the text up to the page body; beyond it the edit scrolls. Answers
// true when the text reaches past the body.
bool TextBandFollowHeight(TZRCustomBand* band, TZRRichEdit* edit, int requested, int margin, bool fixed) {
  // With a body of 1000, a top of 900 and a margin of 5, a request of 50 gives an edit of 50 in a
  // band of 55. A request of 200 is first cut to 99; that exceeds 95, so the band takes the
  // remaining 100, the edit becomes 95 and scrolls, and the answer is true.
  const int body = PageSize::BodyHeight(band->PageSizeController());
  const int top = band->y();
  // A band not yet placed on the page (a text loaded before the page lays it out) follows its
  // text: the page's layout decided already that it fits.
  if (body > 0 && top >= body && !fixed) {
    // The full requested height is granted here without a cut at the body; max keeps an empty
    // request from collapsing the edit to nothing.
    edit->resize(edit->width(), std::max(1, requested));
    band->resize(band->width(), edit->height() + 5);
    edit->ScrollMode = false;
    return false;
  }
  if (!fixed) edit->resize(edit->width(), std::min(requested, std::max(1, body - top - 1)));
  bool beyond = false;
  // The band stands 5 pixels higher than its edit. The heights are compared so that a call which
  // changes nothing does not resize again.
  if (band->height() != edit->height() + 5) {
    if (body > 0 && edit->height() > body - top - margin) {
      band->resize(band->width(), body - top);
      edit->resize(edit->width(), band->height() - 5);
      edit->ScrollMode = true;
      beyond = true;
    } else {
      band->resize(band->width(), edit->height() + 5);
      edit->ScrollMode = false;
    }
  } else {
    // The sizes already agree, so the result of the earlier call, kept in ScrollMode, still holds.
    beyond = edit->ScrollMode;
  }
  band->update();
  return beyond;
}

}  // namespace

// --- the chain walks ---------------------------------------------------------------------

namespace TextBandChain {

// Follows the links by reading record after record, so the table's current record is moved; a
// caller that needs its own record must read it again. With links 5 to 8 and 8 back to 5, the walk
// reads 5 and 8, finds 5 already seen and answers 8.
int32_t ChainEnd(TVAccess& chain, int32_t first, int* status) {
  if (status) *status = 0;
  QSet<int32_t> seen;
  int32_t last = 0;
  for (int32_t at = first; at > 0 && !seen.contains(at);) {
    seen.insert(at);
    chain.SetPosition(at);
    const int s = chain.GetDirect();
    if (s != 0) {
      if (status) *status = s;
      // The answer is the last record read without error, or 0 when the first read failed; the
      // status tells this apart from an empty chain.
      return last;
    }
    last = at;
    // An empty or non-numeric link turns into 0 and ends the walk like a regular chain end.
    const int32_t next = chain.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
    if (next == at) break;
    at = next;
  }
  return last;
}

TInvoiceTextEnd FindLastInvoiceText(TVAccess& chain, const QString& project, int partNumber) {
  TInvoiceTextEnd end;
  const QString part = QString::number(partNumber);
  // The key must be built exactly as WriteValues stores it: the part number is padded to two
  // characters, so part 3 is searched as "3 ".
  chain.SetIndexNumber(0);
  chain.ClearBuffer();
  chain.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
  chain.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
  chain.SetFieldValue(QStringLiteral("LOSNR"), part.leftJustified(2, QLatin1Char(' ')));
  const int s = chain.GetGreaterOrEqual();
  // Finding nothing is no error. Status stays 0 and Found false, which makes TZRFreeTextBand::Save
  // start a new chain.
  if (s == B_END_OF_FILE || s == B_KEY_VALUE_NOT_FOUND) return end;
  if (s != 0) {
    end.Status = s;
    return end;
  }
  // A greater-or-equal read lands on the next key when no exact one exists, so the record may
  // belong to another project, kind or part. Without this comparison a new text would be hung onto
  // a foreign chain.
  if (chain.FieldValue(QStringLiteral("KOMMNR")).trimmed() != ProjectKey(project).trimmed() ||
      chain.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("R") ||
      chain.FieldValue(QStringLiteral("LOSNR")).trimmed() != part)
    return end;
  const int32_t start = chain.Position();
  end.Last = ChainEnd(chain, start, &end.Status);
  // A walk that broke off with a read error does not count as found, although Last may hold a
  // record; Save must not append behind a point that is not known to be the end.
  end.Found = end.Status == 0 && end.Last != 0;
  return end;
}

// With four lines of 20 and 60 already shown, the limit is 44: the sums 0, 20 and 40 lie below it,
// so three lines are skipped and the answer is 3. A shown height of 16 or less skips nothing, and
// the answer never exceeds the number of lines.
int ContinuationFirstLine(const std::vector<int>& lineHeights, int shownHeight) {
  int sum = 0;
  int line = 0;
  while (line < int(lineHeights.size()) && sum < shownHeight - 16) sum += lineHeights[size_t(line++)];
  return line;
}

QString SaveFailedText(int status) {
  return QStringLiteral("Der Text konnte nicht gespeichert werden (Status %1).").arg(status);
}

}  // namespace TextBandChain

// --- TZRTextBand ---------------------------------------------------------------------------

TZRTextBand::TZRTextBand(QWidget* page, TZRPageSizeController* pageSize) : TZRCustomBand(page, nullptr, pageSize) {
  Kind = QLatin1Char('X');
  Renumbering = false;
  SetBandTop(2000);
  TZRFormController* form = PageSize::Form(pageSize);
  FEdit = new TZRRichEdit(this);
  FEdit->setObjectName(QStringLiteral("TextEdit"));
  TextBandSetupEdit(this, FEdit);
  FEdit->setTabChangesFocus(false);
  // The supplement label exists only when the form supplies the field, so FSupplementLabel may
  // stay null and is checked wherever it is used. The edit itself exists in either case.
  if (form && FrameCopy::PlaceField(*form, kTextBandKey, kTextField, FEdit)) {
    resize(width(), form->TextBand ? int(form->TextBand->IntProp("Height")) : FEdit->height() + 5);
    FSupplementLabel = new QLabel(QStringLiteral("N"), this);
    FSupplementLabel->setObjectName(QStringLiteral("SupplementLabel"));
    QFont f = FSupplementLabel->font();
    f.setPointSize(7);
    FSupplementLabel->setFont(f);
    QPalette pal = FSupplementLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    FSupplementLabel->setPalette(pal);
    FSupplementLabel->move(6, 0);
    FSupplementLabel->hide();
  }
  setToolTip(kSupplementHint);
  FEdit->setToolTip(kSupplementHint);
  // These connections drive the band: typing marks it as modified, a size request ends in
  // TextResized, and a moved cursor passes on the height the text asks for. LoadText blocks the
  // edit's signals while it fills the text, so that loading does not look like typing.
  connect(FEdit, &QTextEdit::textChanged, this, [this] { MarkModified(FEdit); });
  connect(FEdit, &TZRRichEdit::OnPageResize, this, [this](QObject*, int h) { TextResized(h); });
  connect(FEdit, &QTextEdit::cursorPositionChanged, this, [this] { NotifyTextHeight(FEdit->RequestedHeight()); });
  FMenu = new QMenu(this);
  FMenu->addAction(QStringLiteral("Nachtrag"), this, [this] { SetSupplement(true); });
  FMenu->addAction(QStringLiteral("Nachtrag rücksetzen"), this, [this] { SetSupplement(false); });
}

TZRTextBand::~TZRTextBand() = default;

void TZRTextBand::TextResized(int requested) {
  const bool beyond = TextBandFollowHeight(this, FEdit, requested, 5, false);
  if (beyond) {
    // The marker is created at the first overflow and afterwards just shown or hidden, so
    // ContinuationMarker() is null for a text that always fitted.
    if (!FMarker) {
      FMarker = new QLabel(QStringLiteral(">>"), this);
      FMarker->setObjectName(QStringLiteral("ContinuationMarker"));
      QFont f(QStringLiteral("Arial"), 8);
      f.setBold(true);
      FMarker->setFont(f);
      QPalette pal = FMarker->palette();
      pal.setColor(QPalette::WindowText, Qt::red);
      FMarker->setPalette(pal);
      FMarker->setToolTip(QStringLiteral("Textfortsetzung auf der nächsten Seite."));
      FMarker->adjustSize();
    }
    // QRect's right() and bottom() lie one pixel inside the edge, hence the + 1. The marker starts
    // 5 pixels right of the edit and 12 above its lower edge.
    FMarker->move(FEdit->geometry().right() + 1 + 5, FEdit->geometry().bottom() + 1 - 12);
    FMarker->show();
  } else if (FMarker) {
    FMarker->hide();
  }
  // Close to the body's end the remaining band height less 5 can reach zero or fall below it; the
  // edit then gets 21 pixels so that it stays visible.
  if (FEdit->height() < 1) FEdit->resize(FEdit->width(), 21);
}

// Builds the key for the line table from the table's current record, so that record must be the
// one meant by recordPos. If it is not of kind "T", or there is no table, the record position
// serves as key, with lot and title empty.
void TZRTextBand::ComputeKey(TVAccess* table, int32_t recordPos) {
  FLot.clear();
  FTitle.clear();
  FPos = QString::number(recordPos);
  if (table && TextBandField(table, "KENNUNG").trimmed() == QLatin1String("T")) {
    FLot = TextBandField(table, "LOSNR").trimmed();
    FTitle = TextBandField(table, "TITELNR").trimmed();
    FPos = TextBandField(table, "POSNR").trimmed();
    // A position number that begins with its title is replaced by the title's own text key: title
    // "01" with position "01.0010" gives "01.!00". An empty title must be excluded, because every
    // string starts with an empty one.
    if (!FTitle.isEmpty() && FPos.startsWith(FTitle)) FPos = FTitle + QStringLiteral(".!00");
  }
}

// Expects textTable to stand on the record already, since the key and the supplement mark are read
// from its current fields. A recordPos of 0 means a new text: the edit stays empty and the mark is
// off.
void TZRTextBand::LoadText(TVAccess* textTable, QChar kind, TVAccess* rtfTable, TVAccess* lineTable,
                           TVAccess* positionTable, TVAccess* headTable, const QString& projectKey, int32_t recordPos) {
  SetRecord(textTable, recordPos, projectKey);
  FRtfTable = rtfTable;
  FLineTable = lineTable;
  FPositionTable = positionTable;
  FHeadTable = headTable;
  FKind = kind;
  FEdit->KommNr = projectKey;
  FEdit->TextTyp = kind;
  ComputeKey(textTable, recordPos);
  {
    const QSignalBlocker quiet(FEdit);
    FEdit->clear();
  }
  if (recordPos != 0) {
    const QSignalBlocker quiet(FEdit);
    const QChar t = QLatin1Char('T');
    // The first hit wins and ends the search. The RTF table is asked by record position first,
    // which is the key StoreText writes, then by the computed key; after that comes the line
    // table.
    const bool found =
        (rtfTable && FEdit->LoadFromRTFTable(rtfTable, t, projectKey, QString::number(recordPos), QString(), QString())) ||
        (rtfTable && FEdit->LoadFromRTFTable(rtfTable, t, projectKey, FPos, FTitle, FLot)) ||
        (lineTable && FEdit->LoadFromLineTable(lineTable, t, projectKey, FPos, FTitle, FLot)) ||
        (lineTable && FEdit->LoadFromLineTable(lineTable, t, projectKey, FPos.trimmed(), FTitle, FLot));
    Q_UNUSED(found);  // a text found nowhere leaves the edit empty
  }
  if (FEdit->height() < 18) FEdit->resize(FEdit->width(), 18);
  FEdit->moveCursor(QTextCursor::Start);
  FSupplement = textTable && recordPos != 0 && TextBandField(textTable, "TXP_NACHTRAG").trimmed() == QLatin1String("True");
  if (FSupplementLabel) FSupplementLabel->setVisible(FSupplement);
  // Size requests made while the signals were blocked went unheard, so the height is asked for
  // again now that the blocker is gone.
  FEdit->RequestResize();
}

void TZRTextBand::SetSupplement(bool on) {
  FSupplement = on;
  FSupplementChanged = true;
  if (FSupplementLabel) FSupplementLabel->setVisible(on);
  // Save rewrites an existing record just when the band is marked as changed, so using the menu
  // without touching the text has to mark it too.
  SetModified();
}

void TZRTextBand::WriteSupplement(TVAccess* table) {
  // Only a use of the menu reaches the record; leaving the band alone never touches it.
  if (FSupplementChanged) TextBandPut(table, "TXP_NACHTRAG", FSupplement ? QStringLiteral("True") : QStringLiteral("False"));
}

int TZRTextBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  // Clearing first keeps fields of the record last read out of the new one. The text is not
  // written here, because its RTF key is the record position, which a new record does not have
  // yet.
  t->ClearBuffer();
  TextBandPut(t, "KZ", QString(FKind));
  TextBandPut(t, "KENNUNG", QStringLiteral("T"));
  TextBandPut(t, "ART", QStringLiteral("0"));
  TextBandPut(t, "TDATUM", TextBandToday());
  WriteSupplement(t);
  return 0;
}

// Writes the text twice: as RTF under the record position and as lines under position, title and
// lot. Saving that returns false with LastStatus 0 is not treated as an error. If the RTF write
// fails, the line table is left alone.
int TZRTextBand::StoreText() {
  const QChar t = QLatin1Char('T');
  if (!FEdit->SaveToRTFTable(FRtfTable, t, FProjectNumber, QString::number(FRecordPos), QString(), QString()) &&
      FEdit->LastStatus() != 0)
    return FEdit->LastStatus();
  if (!FEdit->SaveToLineTable(true, FLineTable, FProjectNumber, FPos, FTitle, FLot, t) && FEdit->LastStatus() != 0)
    return FEdit->LastStatus();
  return 0;
}

// Writes the text rather than reading it. The key is computed afresh because the position and key
// fields may differ from those at load time, as they do for a record just inserted.
int TZRTextBand::LoadData() {
  if (!FTable) return 0;
  ComputeKey(FTable, FRecordPos);
  return StoreText();
}

int TZRTextBand::Save() {
  // The inherited Save runs first, and its failure ends this one before a table is touched.
  // Position 0 then leads to an insert, a marked band to an update, and an unmarked one to no
  // write at all.
  int status = TZRCustomBand::Save();
  if (status != 0) return status;
  if (!FTable) return 0;
  if (FRecordPos == 0) {
    TZRCustomPage* page = Page();
    if (page && page->CurrentPos == -99) {
      // Left from the grand total: the text goes to the end of the document.
      int walk = 0;
      // Without a head table the page supplies the first record. An empty ERSTEPOS gives 0, for
      // which ChainEnd answers 0 with no error.
      const int32_t first = FHeadTable ? FHeadTable->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt()
                                       : page->GetErstePos();
      page->CurrentPos = TextBandChain::ChainEnd(*FTable, first, &walk);
      if (walk != 0) {
        Messages::ShowError(TextBandChain::SaveFailedText(walk));
        SaveErrorReported();
        return FLastStatus = walk;
      }
    }
    status = InsertRecord(FTable);
  } else if (FModified || FChanged) {
    // The shared table may have moved on since loading, and Update writes the current record, so
    // the band's own record is read again. The fields are set after that read, as it refills the
    // buffer. The text follows only if the update went through.
    FTable->SetPosition(FRecordPos);
    status = FTable->GetDirect();
    if (status == 0) {
      TextBandPut(FTable, "KENNUNG", QStringLiteral("T"));
      WriteSupplement(FTable);
      status = FTable->Update();
    }
    if (status == 0) status = StoreText();
    FLastStatus = status;
  }
  if (status != 0) {
    Messages::ShowError(TextBandChain::SaveFailedText(status));
    SaveErrorReported();
  } else {
    // Cleared only on success, so that a failed save does not by itself discard the pending
    // supplement mark.
    FSupplementChanged = false;
  }
  return status;
}

void TZRTextBand::NotifyTextHeight(int height) { TZRCustomBand::NotifyTextHeight(height); }

void TZRTextBand::mousePressEvent(QMouseEvent* event) {
  TZRCustomBand::mousePressEvent(event);
  if (event->button() != Qt::RightButton) return;
  FEdit->setFocus();
  FMenu->popup(event->globalPosition().toPoint() - QPoint(0, 50));
}

void TZRTextBand::focusInEvent(QFocusEvent* event) {
  TZRCustomBand::focusInEvent(event);
  // Each time the band itself receives focus, a menu use not yet saved is forgotten, and
  // WriteSupplement then leaves the stored mark as it is.
  FSupplementChanged = false;
  FEdit->setFocus();
}

// --- TZRFreeTextBand -----------------------------------------------------------------------

TZRFreeTextBand::TZRFreeTextBand(QWidget* page, TZRPageSizeController* pageSize, bool endText)
    : TZRCustomBand(page, nullptr, pageSize), FEndText(endText) {
  Kind = QLatin1Char('X');
  Renumbering = false;
  SetBandTop(2000);
  TZRFormController* form = PageSize::Form(pageSize);
  // FEdit then stays null, which LoadText, StoreText, WriteValues and TextResized allow for. Such
  // a band can still write its record, with a height of 0 and no text.
  if (!form || !form->FindField(kTextBandKey, kTextField)) return;  // no field, no edit
  FEdit = new TZRRichEdit(this);
  FEdit->setObjectName(QStringLiteral("TextEdit"));
  TextBandSetupEdit(this, FEdit);
  FrameCopy::PlaceField(*form, kTextBandKey, kTextField, FEdit);
  // Moving down by 1 and growing by 2 puts the lower edge 3 pixels further down; the 4 extra
  // pixels of the band below take that in.
  FEdit->setGeometry(FEdit->x(), FEdit->y() + 1, FEdit->width(), FEdit->height() + 2);
  resize(width(), (form->TextBand ? int(form->TextBand->IntProp("Height")) : FEdit->height()) + 4);
  connect(FEdit, &QTextEdit::textChanged, this, [this] { MarkModified(FEdit); });
  connect(FEdit, &TZRRichEdit::OnPageResize, this, [this](QObject*, int h) { TextResized(h); });
}

TZRFreeTextBand* TZRFreeTextBand::CreateEndText(QWidget* page, TZRPageSizeController* pageSize) {
  return new TZRFreeTextBand(page, pageSize, true);
}

TZRFreeTextBand::~TZRFreeTextBand() = default;

void TZRFreeTextBand::TextResized(int requested) {
  // The margin of 6 makes the edit scroll one pixel sooner than in TZRTextBand: with 100 pixels
  // left, a text of 95 already scrolls here, while a margin of 5 still lets it fit. The result is
  // not used, as this band has no marker.
  if (FEdit) TextBandFollowHeight(this, FEdit, requested, 6, false);
}

void TZRFreeTextBand::LoadText(TVAccess* textTable, int32_t recordPos, TVAccess* rtfTable, TVAccess* lineTable,
                               TVAccess* positionTable, TVAccess* headTable, const QString& projectKey) {
  SetRecord(textTable, recordPos, projectKey);
  FRtfTable = rtfTable;
  FLineTable = lineTable;
  FPositionTable = positionTable;
  FHeadTable = headTable;
  if (!FEdit) return;
  {
    const QSignalBlocker quiet(FEdit);
    FEdit->clear();
    // For a new text the edit is just emptied; leaving here also skips the size request below.
    if (recordPos == 0) return;
    const QString key = QString::number(recordPos);
    const QChar t = QLatin1Char('T');
    // Both tables are asked with the record position alone, the same key that StoreText writes.
    // The line table is tried only when the RTF table is absent or has no such text.
    if (!(rtfTable && FEdit->LoadFromRTFTable(rtfTable, t, projectKey, key, QString(), QString())) && lineTable)
      FEdit->LoadFromLineTable(lineTable, t, projectKey, key, QString(), QString());
  }
  FEdit->moveCursor(QTextCursor::Start);
  FEdit->RequestResize();
}

// Sets the fields that new records of this band share. TeilRecNr must hold the part invoice's
// number by then, since it decides which chain the record belongs to. KOMMNR is not set here; Save
// adds it when it inserts a first record itself.
void TZRFreeTextBand::WriteValues(TVAccess* t) {
  TextBandPut(t, "KZ", QStringLiteral("R"));
  TextBandPut(t, "KENNUNG", QStringLiteral("T"));
  TextBandPut(t, "ART", QStringLiteral("0"));
  TextBandPut(t, "LOSNR", QString::number(TeilRecNr).leftJustified(2, QLatin1Char(' ')));
  // The title number separates the two uses of the band: "A" marks the closing text, "00000" the
  // invoice text proper.
  TextBandPut(t, "TITELNR", TForm_Controll::JustifyKey(FEndText ? QStringLiteral("A") : QStringLiteral("00000"), 10));
  TextBandPut(t, "TDATUM", TextBandToday());
  TextBandPutHeight(t, FEdit ? FEdit->GetTextHeight() : 0);
}

int TZRFreeTextBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  t->ClearBuffer();
  WriteValues(t);
  return 0;
}

// Takes the position as a parameter and uses it as the key in both tables. As in
// TZRTextBand::StoreText, a false result counts as an error only with a nonzero LastStatus.
int TZRFreeTextBand::StoreText(int32_t position) {
  if (!FEdit) return 0;
  const QString key = QString::number(position);
  const QChar t = QLatin1Char('T');
  if (!FEdit->SaveToRTFTable(FRtfTable, t, FProjectNumber, key, QString(), QString()) && FEdit->LastStatus() != 0)
    return FEdit->LastStatus();
  if (!FEdit->SaveToLineTable(true, FLineTable, FProjectNumber, key, QString(), QString(), t) &&
      FEdit->LastStatus() != 0)
    return FEdit->LastStatus();
  return 0;
}

int TZRFreeTextBand::LoadData() { return StoreText(FRecordPos); }

int TZRFreeTextBand::Save() {
  int status = TZRCustomBand::Save();
  if (status != 0) return status;
  if (!FTable) return 0;
  if (FRecordPos == 0) {
    // The invoice texts of one part invoice form a chain of their own, outside the document's.
    const TextBandChain::TInvoiceTextEnd end = TextBandChain::FindLastInvoiceText(*FTable, FProjectNumber, TeilRecNr);
    status = end.Status;
    if (status == 0 && end.Found) {
      // InsertRecord works from the page's current position, so that is set to the chain's last
      // record first; otherwise the text would be placed by whatever record the user came from.
      if (TZRCustomPage* page = Page()) page->CurrentPos = end.Last;
      status = InsertRecord(FTable);
    } else if (status == 0) {
      // The first text of a part invoice has no predecessor to link to, so the record is inserted
      // directly.
      FTable->ClearBuffer();
      TextBandPut(FTable, "KOMMNR", ProjectKey(FProjectNumber));
      WriteValues(FTable);
      status = FTable->Insert();
      if (status == 0) {
        // The position is known only after the insert, yet the record has to carry it in POSNR and
        // SELBST; this takes a second write.
        const int32_t at = FTable->Position();
        TextBandPut(FTable, "POSNR", TForm_Controll::JustifyKey(QString::number(at), 10));
        TextBandPut(FTable, "SELBST", QString::number(at));
        status = FTable->Update();
        if (status == 0) {
          // The band is bound to the record before the text is stored. If the text then fails,
          // another Save does not insert a second record.
          FRecordPos = at;
          FNew = false;
          status = StoreText(at);
        }
      }
    }
  } else if (FModified || FChanged) {
    FTable->SetPosition(FRecordPos);
    status = FTable->GetDirect();
    if (status == 0) {
      TextBandPut(FTable, "KENNUNG", QStringLiteral("T"));
      TextBandPutHeight(FTable, FEdit ? FEdit->GetTextHeight() : 0);
      // The height is so far only in the buffer. Storing the text before Update means that a
      // failed text leaves the record unchanged.
      status = StoreText(FRecordPos);
    }
    if (status == 0) status = FTable->Update();
  }
  FLastStatus = status;
  if (status != 0) {
    Messages::ShowError(TextBandChain::SaveFailedText(status));
    SaveErrorReported();
  }
  return status;
}

void TZRFreeTextBand::NotifyTextHeight(int height) { TZRCustomBand::NotifyTextHeight(height); }

// --- TZRLangtextBand -----------------------------------------------------------------------

TZRLangtextBand::TLineHeights& TZRLangtextBand::LineHeights() {
  // Held as a replaceable function and returned by reference, so an assignment to LineHeights()
  // affects later loads. The result has one entry per laid-out line, in document order, as
  // ContinuationFirstLine expects. A 10 point font at 96 dpi gives 13.33, rounded to 13, plus 3 =
  // 16.
  static TLineHeights heights = [](TZRRichEdit* edit) {
    // Each line counts its font's height in screen pixels plus 3, as the layout thread counts it.
    std::vector<int> result;
    const int dpi = edit->logicalDpiY();
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
      QTextLayout* layout = b.layout();
      // A block without laid-out lines, such as one not yet laid out, counts as one line.
      // LoadContinuation counts in the same way, so line numbers match in both places.
      const int lines = layout ? std::max(1, layout->lineCount()) : 1;
      for (int i = 0; i < lines; ++i) {
        const int offset = layout && layout->lineCount() > i ? layout->lineAt(i).textStart() : 0;
        QTextCursor c(b);
        c.setPosition(b.position() + offset);
        // A cursor reports the format of the character before it, so it has to step over the
        // line's first character to get that character's font.
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        // Qt answers -1 for a font sized in pixels; the edit's own font size is used then.
        const double points = c.charFormat().font().pointSizeF() > 0 ? c.charFormat().font().pointSizeF()
                                                                     : edit->font().pointSizeF();
        result.push_back(int(std::lround(points * dpi / 72.0)) + 3);
      }
    }
    return result;
  };
  return heights;
}

TZRLangtextBand::TZRLangtextBand(QWidget* page, int continuationKind, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, nullptr, pageSize), FKindFlag(continuationKind) {
  Kind = QLatin1Char('X');
  SetBandTop(2000);
  resize(width(), 20);
  FEdit = new TZRRichEdit(this);
  FEdit->setObjectName(QStringLiteral("TextEdit"));
  TextBandSetupEdit(this, FEdit);
  FEdit->setToolTip(QStringLiteral("Textfunktionen = rechte Maustaste!"));
  TZRFormController* form = PageSize::Form(pageSize);
  const QString formBand = continuationKind == 1 ? QStringLiteral("Vortext") : QStringLiteral("Langtext");
  // A missing form field is shown by the red palette and the error hint, but the edit is kept, so
  // FEdit is never null in this class.
  if (!form || !FrameCopy::PlaceField(*form, formBand, kTextField, FEdit)) {
    FEdit->setToolTip(kFormError);
    setToolTip(kFormError);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::red);
    setPalette(pal);
  }
  connect(FEdit, &QTextEdit::textChanged, this, [this] {
    // Save writes only when FChanged is set. Filling and cutting the text during the load must not
    // set it, and FFixedHeight marks that time.
    if (!FFixedHeight) FChanged = true;
  });
  connect(FEdit, &TZRRichEdit::OnPageResize, this, [this](QObject*, int h) { TextResized(h); });
}

TZRLangtextBand::~TZRLangtextBand() = default;

void TZRLangtextBand::TextResized(int requested) {
  // While the continuation loads, the band still stands off the page (its top is not known
  // yet) and the load sizes it itself once the part is cut: a height taken here would be
  // nought and reported as a fault.
  if (FFixedHeight) return;
  TextBandFollowHeight(this, FEdit, requested, 5, FFixedHeight);
  if (FEdit->height() <= 0) Messages::ShowError(kLangtextHeightError);
}

// Used both for the edit and for the full copy in Save: the same search order is what lets FStart
// point to the same place in both texts. The kind is read from FTable's current record, so the
// caller must have read that record before.
bool TZRLangtextBand::LoadWhole(TZRRichEdit* edit, const QString& lot, const QString& title, const QString& pos) {
  const QString kennung = TextBandField(FTable, "KENNUNG");
  QChar kind = QLatin1Char('T');
  if (FKindFlag != 1) kind = kennung.isEmpty() ? QChar(QLatin1Char(' ')) : kennung.at(0);
  return (FRtfTable && edit->LoadFromRTFTable(FRtfTable, kind, FProjectNumber, QString::number(FRecordPos), QString(),
                                              QString())) ||
         (FRtfTable && edit->LoadFromRTFTable(FRtfTable, kind, FProjectNumber, pos.trimmed(), title, lot)) ||
         (FLineTable && edit->LoadFromLineTable(FLineTable, kind, FProjectNumber, pos, title, lot)) ||
         (FLineTable && edit->LoadFromLineTable(FLineTable, kind, FProjectNumber, pos.trimmed(), title, lot));
}

void TZRLangtextBand::LoadContinuation(TVAccess* table, const QByteArray& entry, TVAccess* lineTable,
                                       TVAccess* rtfTable, const QString& projectKey) {
  QApplication::processEvents();
  int32_t pos = 0, shown = 0;
  // A shorter entry leaves both values at 0: no record is read and no line is skipped. The bytes
  // are copied because the offsets in the array need not be aligned for an int32_t.
  if (entry.size() >= 100) {
    std::memcpy(&pos, entry.constData() + 4, 4);
    std::memcpy(&shown, entry.constData() + 96, 4);
  }
  // Bound to its record, but placed on the page once its part is known.
  FTable = table;
  FNumberTable = table;
  FRecordPos = pos;
  FProjectNumber = projectKey;
  FLineTable = lineTable;
  FRtfTable = rtfTable;
  QString lot, title, number;
  if (table && pos != 0) {
    table->SetPosition(pos);
    if (table->GetDirect() == 0) {
      lot = TextBandField(table, "LOSNR");
      title = TextBandField(table, "TITELNR");
      number = TextBandField(table, "POSNR");
    }
  }
  // Set until the part is cut and sized; meanwhile TextResized returns at once and text changes
  // are not taken for the user's.
  FFixedHeight = true;
  FEdit->show();
  FEdit->clear();
  LoadWhole(FEdit, lot, title, number);
  // The lines already shown on the previous page.
  const std::vector<int> heights = LineHeights()(FEdit);
  const int first = TextBandChain::ContinuationFirstLine(heights, shown);
  // Turns the number of skipped lines into a character position. If the first paragraph is "abc"
  // on one line and one line is skipped, FStart is 0 + 3 + 1 = 4, the start of the second
  // paragraph. A cut inside a wrapped paragraph adds no 1, as no paragraph end is passed.
  int line = 0;
  FStart = 0;
  for (QTextBlock b = FEdit->document()->begin(); b.isValid() && line < first; b = b.next()) {
    QTextLayout* layout = b.layout();
    const int count = layout ? std::max(1, layout->lineCount()) : 1;
    for (int i = 0; i < count && line < first; ++i, ++line) {
      const bool lastOfBlock = i == count - 1;
      const int end = layout && layout->lineCount() > i ? layout->lineAt(i).textStart() + layout->lineAt(i).textLength()
                                                        : b.length() - 1;
      // A paragraph's end goes with its line, so the part shown starts with the next line's text.
      FStart = b.position() + end + (lastOfBlock && b.next().isValid() ? 1 : 0);
    }
  }
  if (FStart > 0) {
    QTextCursor c(FEdit->document());
    c.setPosition(0);
    // characterCount() includes the final paragraph mark, behind which a cursor cannot stand, so
    // the last valid position is one less.
    c.setPosition(std::min(FStart, FEdit->document()->characterCount() - 1), QTextCursor::KeepAnchor);
    c.removeSelectedText();
  }
  const int body = PageSize::BodyHeight(PageSizeController());
  const int textHeight = FEdit->GetTextHeight();
  if (body > 0 && textHeight > body - y() - 5) {
    FEdit->resize(FEdit->width(), body - y() - 5);
    resize(width(), body - y());
    FEdit->ScrollMode = true;
  } else {
    FEdit->resize(FEdit->width(), std::max(1, textHeight));
    resize(width(), FEdit->height() + 5);
    FEdit->ScrollMode = false;
  }
  FEdit->moveCursor(QTextCursor::Start);
  FEdit->ensureCursorVisible();
  // Released after the last resize, so that from here on typing counts as a change and the height
  // follows the text again.
  FFixedHeight = false;
  FChanged = false;
  if (TZRCustomPage* page = Page()) page->AddBand(this);
}

int TZRLangtextBand::Save() {
  // Without a change nothing is written. Otherwise the edited part is put back into a full copy of
  // the text, since storing the edit alone would lose the lines shown on the previous page.
  if (!FChanged) return 0;
  int status = TZRCustomBand::Save();
  if (status != 0) return status;
  if (!FTable || FRecordPos == 0) return 0;
  // The shown part, as rich text.
  const QTextDocumentFragment part(FEdit->document());
  TZRRichEdit whole;
  whole.setFont(FEdit->font());
  whole.resize(FEdit->size());
  // LoadWhole and the key fields below depend on the current record, so it is read again before
  // either is used.
  FTable->SetPosition(FRecordPos);
  status = FTable->GetDirect();
  if (status != 0) {
    Messages::ShowError(TextBandChain::SaveFailedText(status));
    SaveErrorReported();
    return FLastStatus = status;
  }
  const QString lot = TextBandField(FTable, "LOSNR"), title = TextBandField(FTable, "TITELNR"),
                number = TextBandField(FTable, "POSNR");
  // Without the whole text the tail cannot be put back in its place: store nothing.
  const bool loaded = LoadWhole(&whole, lot, title, number);
  // An empty fragment is accepted if the edit is empty too: the user deleted the continuation, and
  // the text then ends at FStart. An empty fragment from a filled edit means the copy failed.
  if (!loaded || (part.isEmpty() && !FEdit->document()->isEmpty())) {
    Messages::ShowError(kContinuationNotCopied);
    SaveErrorReported();
    // No table access failed here, so a nonzero value is set by hand to let the caller see that
    // nothing was saved.
    return FLastStatus = 99;
  }
  QTextCursor tail(whole.document());
  // With FStart 40, characters 0 to 39 stay and everything after them is replaced by the edited
  // part, because insertFragment overwrites the selection. The limit keeps the cursor inside a
  // text shorter than FStart.
  tail.setPosition(std::min(FStart, whole.document()->characterCount() - 1));
  tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  tail.insertFragment(part);
  // The kind written has to match the one LoadWhole looks for: "T" when the flag is 1, otherwise
  // the first character of KENNUNG or a blank. With another kind the next load would not find this
  // text.
  if (FKindFlag == 1) {
    const QChar t = QLatin1Char('T');
    if (!whole.SaveToRTFTable(FRtfTable, t, FProjectNumber, QString::number(FRecordPos), QString(), QString()) &&
        whole.LastStatus() != 0)
      status = whole.LastStatus();
    if (status == 0 && !whole.SaveToLineTable(true, FLineTable, FProjectNumber, number.trimmed(), title.trimmed(),
                                              lot.trimmed(), t) &&
        whole.LastStatus() != 0)
      status = whole.LastStatus();
  } else {
    const QString kennung = TextBandField(FTable, "KENNUNG");
    const QChar kind = kennung.isEmpty() ? QLatin1Char(' ') : kennung.at(0);
    if (!whole.SaveToTables(FRtfTable, FLineTable, true, kind, FProjectNumber, number.trimmed(), title.trimmed(),
                            lot.trimmed()) &&
        whole.LastStatus() != 0)
      status = whole.LastStatus();
  }
  if (status == 0) {
    // Reached only when the text is stored. The record is read again so that Update changes
    // nothing but the two height fields.
    FTable->SetPosition(FRecordPos);
    status = FTable->GetDirect();
    if (status == 0) {
      TextBandPutHeight(FTable, FEdit->GetTextHeight());
      status = FTable->Update();
    }
  }
  if (status != 0) {
    Messages::ShowError(TextBandChain::SaveFailedText(status));
    SaveErrorReported();
  }
  return FLastStatus = status;
}

void TZRLangtextBand::NotifyTextHeight(int height) { TZRCustomBand::NotifyTextHeight(height); }
