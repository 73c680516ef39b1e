/*
 * Carries the behaviour shared by bands that show a record with a number and a short text; a kind
 * description supplies the field names, widths, messages and renumbering walk, and virtual hooks
 * supply the rest. SetRecord reads a record, or a prepared new one, through the table's buffer
 * into the two edits. Typing marks the band modified, and a changed number also raises FRenumber.
 * Save then writes the fields and, while that flag is up, carries the number to the dependent
 * records. The buffer belongs to the whole page, so the code goes back to FRecordPos before it
 * relies on the buffer's content.
 */
#include "ZRNumberedBand.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "DateTimeUtil.h"
#include "FormControll.h"
#include "Messages.h"
#include "PosClipboard.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"

TZRNumberedBand::TZRNumberedBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize,
                                 const TNumberedBandKind& kind)
    : TZRCustomBand(page, positionContr, pageSize), FKind(kind) {
  Kind = kind.Kind;
  NumberedBand::ApplyBandLook(this, page, pageSize, kind.BandKey);
  SetBandTop(2000);
  CreateEdits();
}

TZRNumberedBand::~TZRNumberedBand() {
  // An edit the form has no field for never got a parent, so Qt's object tree does not delete it;
  // the ones with a parent go with the band.
  for (QWidget* w : std::initializer_list<QWidget*>{FNumber, FText})
    if (w && !w->parentWidget()) delete w;
}

// Reached only by typing. Code that sets the number with setText has to raise FRenumber itself if
// the walk shall run.
void TZRNumberedBand::NumberChange() {
  FRenumber = true;
  MarkModified(FNumber);
}

void TZRNumberedBand::TextResize(int height) {
  FText->resize(FText->width(), height);
  // The band stays 4 pixels higher than its text: a text of 32 gives a band of 36.
  resize(width(), height + 4);
  update();
}

void TZRNumberedBand::HeightDragged(int) {}

void TZRNumberedBand::SetFocus() {
  setFocus();
  FText->setFocus();
}

void TZRNumberedBand::Deactivate(QObject* sender) {
  if (FRecordPos == 0) Renumbering = false;
  TZRCustomBand::Deactivate(sender);
}

// Scales from the places remembered at creation, not from the current geometry, so repeated
// zooming does not add up rounding errors. An edit without a place on the form takes the fixed
// rectangle. With factor 1.5 the number's 45, 1, 120, 16 becomes 68, 2, 180, 24.
void TZRNumberedBand::ScaleEdits(double factor, int fallbackNumberPixels, int fallbackTextPixels) {
  auto sc = [factor](double v) { return int(std::lround(v * factor)); };
  const int lines = std::max(1, FText->document()->blockCount());
  auto place = [&](QWidget* w, const TEditPlace& p, QRect fixed, int perLine, int fallbackPixels) {
    QFont font = w->font();
    if (!p.Rect.isEmpty()) {
      // One line's height is rounded first and then multiplied, so two lines of 16 at factor 1.5
      // give 48. The font is kept at 1 pixel or more because Qt refuses a pixel size of 0.
      w->setGeometry(sc(p.Rect.left()), sc(p.Rect.top()), sc(p.Rect.width()), sc(p.Rect.height()) * perLine);
      if (p.Font.pixelSize() > 0) font.setPixelSize(std::max(1, sc(p.Font.pixelSize())));
    } else {
      w->setGeometry(sc(fixed.left()), sc(fixed.top()), sc(fixed.width()), sc(fixed.height()) * perLine);
      if (fallbackPixels > 0) font.setPixelSize(std::max(1, sc(fallbackPixels)));
    }
    w->setFont(font);
  };
  place(FNumber, FNumberPlace, QRect(45, 1, 120, 16), 1, fallbackNumberPixels);
  place(FText, FTextPlace, QRect(170, 1, 250, 16), lines, fallbackTextPixels);
}

// --- What the lot and title bands do alike --------------------------------------------------

QString TZRNumberedBand::TypedNumber() const { return FNumber->text().trimmed(); }

void TZRNumberedBand::CreateEdits() {
  PosBandForm::TFieldPlace place;
  // Both edits are made even if the form lacks their field, so the other methods can use them
  // without a null check; only the parent and the place depend on the form.
  FNumber = new TZREdit(nullptr);
  FNumber->setObjectName(FKind.NumberName);
  FNumber->SetMaxLength(FKind.NumberLength);
  if (PosBandForm::FieldIn(PageSizeController(), FKind.BandKey, FKind.NumberName, place)) {
    FNumber->setParent(this);
    NumberedBand::ApplyFieldPlace(FNumber, place);
    FNumberPlace = {place.Rect, place.Font, place.FontPixels};
  }
  RouteBandKeys(FNumber);
  connect(FNumber, &QLineEdit::textEdited, this, [this] { NumberChange(); });

  FText = new TZRRichEdit(nullptr);
  NumberedBand::SetUpTextEdit(FText, FKind.TextName, FKind.TextLength);
  if (PosBandForm::FieldIn(PageSizeController(), FKind.BandKey, FKind.TextName, place)) {
    FText->setParent(this);
    NumberedBand::ApplyFieldPlace(FText, place);
    FTextPlace = {place.Rect, place.Font, place.FontPixels};
  }
  RouteEditKeys(FText);
  // textChanged also fires when code sets the text, so loading a record must hold the signal back
  // or the band would count as modified.
  connect(FText, &QTextEdit::textChanged, this, [this] { MarkModified(FText); });
  connect(FText, &TZRRichEdit::OnPageResize, this, [this](QObject*, int h) { TextResize(h); });
  // Qt can order only widgets of the same window, and an edit without a parent is a window of its
  // own.
  if (FNumber->parentWidget() && FText->parentWidget()) QWidget::setTabOrder(FNumber, FText);
}

void TZRNumberedBand::ScaleControls(int scaleY, int scaleX) {
  // Guards the division below; the edits then keep their present size. Otherwise 150 to 100 gives
  // the factor 1.5.
  if (scaleX == 0) return;
  ScaleEdits(double(scaleY) / double(scaleX), FKind.FallbackNumberPixels, FKind.FallbackTextPixels);
}

void TZRNumberedBand::CheckHeight() {
  TZRCustomBand::CheckHeight();
  const int formHeight = PosBandForm::BandHeightOf(PageSizeController(), FKind.BandKey);
  // The form's height is only a lower limit: a band made taller by its text keeps its height.
  if (height() < formHeight) resize(width(), formHeight);
}

QString TZRNumberedBand::RecordField(TVAccess* t, const char* name) {
  return t ? t->FieldValue(QString::fromLatin1(name)) : QString();
}

void TZRNumberedBand::PutField(TVAccess* t, const char* name, const QString& value) {
  if (t) t->SetFieldValue(QString::fromLatin1(name), value);
}

// The number must have the same form here as in the stored keys. The lot's kind is not justified
// and takes the two-character form; a justified kind takes ten.
QString TZRNumberedBand::KeyedNumber(const QString& number) const {
  return FKind.KeyJustified ? TForm_Controll::JustifyKey(number, 10) : TForm_Controll::LeftJustify(number, 2);
}

// --- Binding --------------------------------------------------------------------------------

void TZRNumberedBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  TZRCustomBand::SetRecord(table, pos, projectNumber);
  if (!table) return;
  if (pos == 0) {
    // The hook leaves the new record's number in the buffer, so the lines below fill the edits the
    // same way for new and stored records.
    PrepareNewRecord(*table, projectNumber);
  } else {
    table->SetPosition(pos);
    FLastStatus = table->GetDirect();
  }
  FLoadedNr = RecordField(table, FKind.NumberField).trimmed();
  {
    const QSignalBlocker quiet(FNumber);
    FNumber->setText(FLoadedNr);
  }
  ShowText(RecordField(table, FKind.TextFields[0]), RecordField(table, FKind.TextFields[1]));
  // The number shown now equals the record's, so a request left over from the record before must
  // not start a walk.
  FRenumber = false;
  ShowOwnFields(*table, pos);
}

void TZRNumberedBand::ShowText(const QString& line1, const QString& line2) {
  QStringList lines;
  // Blank lines are dropped and the rest move up: an empty first field and "Rohbau" in the second
  // show as one line.
  for (const QString& line : {line1, line2})
    if (!line.trimmed().isEmpty()) lines << line.trimmed();
  {
    const QSignalBlocker quiet(FText);
    FText->setPlainText(lines.join(QLatin1Char('\n')));
  }
  FText->TrimText();
  // A kind with a height of 0 here has no special size for an empty text and is measured like any
  // other; the lot's kind gives 21.
  if (lines.isEmpty() && FKind.HeightWithoutText > 0) {
    resize(width(), FKind.HeightWithoutText);
    return;
  }
  // The edit measured the loaded text while its signals were held back: its height is taken
  // here.
  FText->RequestResize();
  TextResize(FText->RequestedHeight());
}

// --- Writing --------------------------------------------------------------------------------

void TZRNumberedBand::WriteText(TVAccess* table, bool always) {
  QString line1, line2;
  NumberedBand::TextLines(FText, line1, line2);
  const BandNumbering::TTextFields f = BandNumbering::SplitText(line1, line2, FKind.TextWidth);
  // Without a warning a longer second line is cut by the field.
  if (f.Cut && FKind.TextCutWarning) Messages::ShowWarning(FKind.TextCutWarning());
  if (!f.Line1.isEmpty()) PutField(table, FKind.TextFields[0], f.Line1);
  // With always set, an empty second line is written too, so a text shortened from two lines to
  // one does not keep the old second line. InitRecord can pass false because it has just cleared
  // the buffer.
  if (always || f.WriteLine2) PutField(table, FKind.TextFields[1], f.Line2.left(FKind.TextWidth));
}

void TZRNumberedBand::PutFields(TVAccess& t) {
  PutField(&t, FKind.NumberField, KeyedNumber(TypedNumber()));
  PutField(&t, "POSNR", QString(10, QLatin1Char(' ')));
  WriteText(&t, true);
  // The band's own fields come last, so a hook may overwrite what was set above.
  PutOwnFields(t);
}

int TZRNumberedBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  t->ClearBuffer();
  PutField(t, "KZ", QString(FKind.Kind));
  PutField(t, "KENNUNG", QString());
  PutField(t, "ART", QStringLiteral("0"));
  PutField(t, "TDATUM", DateTimeUtil::CurrentDateTime().date().toString(QStringLiteral("dd.MM.yyyy")));
  PutField(t, FKind.NumberField, KeyedNumber(TypedNumber()));
  WriteText(t, false);
  return 0;
}

// The lead is put before the sentence, so one text serves the refused number, the failed insert
// and, with an empty lead, the stored record.
QString TZRNumberedBand::TakenText(const QString& lead) const {
  return lead + QStringLiteral("Die ") + FKind.NumberNoun + QStringLiteral(" \"") + TypedNumber() +
         QStringLiteral("\" ist bereits vorhanden.\r\nBitte vergeben Sie eine eindeutige ") + FKind.NumberNoun +
         QLatin1Char('.');
}

int TZRNumberedBand::Save() {
  int status = TZRCustomBand::Save();
  if (status != 0 || !FTable) return status;
  TVAccess& t = *FTable;
  QString stored = FLoadedNr;
  if (FRecordPos != 0) {
    // Other bands may have moved the shared view since loading. The number to fall back on is
    // therefore read from the file again, not taken from FLoadedNr.
    t.SetPosition(FRecordPos);
    status = t.GetDirect();
    if (status != 0) return FLastStatus = status;
    stored = RecordField(&t, FKind.NumberField).trimmed();
  }
  if (FRecordPos == 0) return FLastStatus = SaveNew(t, stored);

  // A stored record: its own record and the walk that carries a new number to its records are
  // one transaction, so a walk that fails leaves the old number too.
  NumberedBand::TStoredSave save;
  save.Table = &t;
  save.RecordPos = FRecordPos;
  save.Number = FNumber;
  save.StoredNumber = stored;
  save.TakenMessage = TakenText(QString());
  // The functions capture this method's locals and are meant for the SaveStored call below only.
  save.PutFields = [this, &t] { PutFields(t); };
  save.Walk = [this] { return RunWalk(); };
  save.ReportSaveError = [this] { SaveErrorReported(); };
  const NumberedBand::TStoredSaveOutcome out = NumberedBand::SaveStored(save, FRenumber);
  // The follow-up waits until SaveStored has returned, so its message boxes do not interrupt the
  // walk. Only a finished save makes the typed number the loaded one.
  if (out.Finished && out.Walked) FinishWalk(out.Walk);
  if (out.Finished) FLoadedNr = TypedNumber();
  return FLastStatus = out.Status;
}

// A typed number that exists already is refused first (the stored number comes back); a
// failed insert says so and writes the stored number back. An inserted record carries its
// number to what follows and is then stored as the band makes it.
int TZRNumberedBand::SaveNew(TVAccess& t, const QString& stored) {
  // The check is skipped while the proposed number stands unchanged. After a refusal the save goes
  // on and inserts the record under the number that was put back.
  if (TypedNumber() != stored && TypedNumberExists()) {
    Messages::ShowError(TakenText(FKind.RefusedLead));
    FNumber->setText(stored);
  }
  int status = InsertRecord(&t);
  if (status != 0) {
    FRenumber = true;
    Messages::ShowError(TakenText(FKind.FailedLead));
    PutField(&t, FKind.NumberField, KeyedNumber(stored));
    FNumber->setText(stored);
    if (FNumber->isVisibleTo(this)) FNumber->setFocus();
    SaveErrorReported();
    return status;
  }
  // Raised even if nobody typed a number, because RenumberNumbered returns at once without it and
  // the new record's number would not be carried on.
  FRenumber = true;
  RenumberNumbered();
  // The walk moved the view, so the new record is fetched again before the hook stores it; the
  // hook receives the fetch's status and has to check it before updating.
  t.SetPosition(FRecordPos);
  status = StoreInserted(t, t.GetDirect(), stored);
  FLoadedNr = RecordField(&t, FKind.NumberField).trimmed();
  return status;
}

// --- Renumbering ----------------------------------------------------------------------------

BandNumbering::TRenumberResult TZRNumberedBand::RunWalk() {
  // An unsaved band has no record to start from; the empty result then tells of no messages and no
  // overlong number.
  if (!FTable || !PositionContr() || FRecordPos == 0) return {};
  return NumberedBand::RunWithWaitWindow(Page(), FWaitShown, [this](const BandNumbering::TProgress& progress) {
    return FKind.Walk(*FTable, *PositionContr(), FRecordPos, TypedNumber(), progress);
  });
}

void TZRNumberedBand::FinishWalk(const BandNumbering::TRenumberResult& r) {
  // Cleared whatever the walk reported, so the same change does not start a second walk; the
  // record is then fetched again to put the buffer back on this band.
  FRenumber = false;
  WalkDone();
  if (FTable && FRecordPos != 0) {
    FTable->SetPosition(FRecordPos);
    FLastStatus = FTable->GetDirect();
  }
  for (const QString& m : r.Messages) Messages::ShowError(m);
}

// The walk outside SaveStored, for a fresh insert or a direct request; without a changed number it
// does nothing.
void TZRNumberedBand::RenumberNumbered() {
  if (!FRenumber) return;
  const BandNumbering::TRenumberResult r = RunWalk();
  // A walk that wrote nothing because a number grew too long leaves the record's number.
  if (r.TooLong && FTable && FRecordPos != 0) {
    FTable->SetPosition(FRecordPos);
    if (FTable->GetDirect() == 0) FNumber->setText(RecordField(FTable, FKind.NumberField).trimmed());
  }
  FinishWalk(r);
}

bool TZRNumberedBand::PasteNumberedLine(const QString& line, bool mark) {
  TPosClipboardLine clip;
  if (!NumberedBand::ParsePastedLine(line, clip)) return false;
  // With mark set, "03" becomes "03?". setText does not emit textEdited, so the renumbering flag
  // and the modified state are set by hand below.
  FNumber->setText(mark ? clip.PosNr.trimmed() + QLatin1Char('?') : clip.PosNr);
  NumberedBand::AppendPastedText(FText, clip);
  FRenumber = true;
  SetModified();
  return true;
}
