/*
 * Lays out a subtotal band after the print form and keeps its sum up to date. LoadRecord takes
 * over range and record and computes the first sum; later a focus change or Save computes it anew.
 * All of them go through SumRange, which walks the positions in a private view and leaves the
 * engine status in Status. The sum then goes to the sum field and into GESAMT, but only Save and
 * the insert it starts are meant to store it.
 */
#include "ZRZwischenSumBand.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "DateTimeUtil.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"
#include "ZRPages.h"

namespace {

const QString kZwSumBandKey = QStringLiteral("ZwSummary");
const QString kZwSumHint = QStringLiteral("Rechte Mousetaste: Auswahl von - bis");

// The sum field is disabled and therefore painted with the colours of the Disabled group, so that
// group needs the colour as well.
void ZwSumSetColor(QWidget* w, const QColor& color) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, color);
  pal.setColor(QPalette::Disabled, QPalette::Base, color);
  w->setPalette(pal);
}

}  // namespace

TZRZwischenSumBand::TZRZwischenSumBand(QWidget* page, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, nullptr, pageSize) {
  Kind = QLatin1Char('Z');
  Renumbering = false;
  SetBandTop(2000);
  TZRFormController* form = PageSize::Form(pageSize);
  const report::TQRCustomBand* formBand = form ? form->ZwSummaryBand : nullptr;
  // Without the form's band the height is 0 and the band takes no room.
  resize(width(), formBand ? int(formBand->IntProp("Height")) : 0);

  if (form)
    for (int n = 1; n <= 100; ++n) {
      // Numbers without an element are skipped, so gaps do no harm. Labels and shapes are counted
      // apart: with labels 1 to 25 the last five are dropped, while shapes may still be added up
      // to number 100.
      if (int(Texts.size()) < kTexts)
        if (const FieldRecord* record = form->FindLabel(kZwSumBandKey, n)) {
          const QString caption = record->Element ? record->Element->StringProp("Caption") : QString();
          QLabel* text = FrameCopy::TextFromRecord(*record, caption, this);
          text->setObjectName(record->VarName);
          Texts.push_back(text);
        }
      if (int(Shapes.size()) < kShapes)
        if (TZRBandShape* shape = FrameCopy::CopyShape(*form, kZwSumBandKey, n, this)) Shapes.push_back(shape);
    }

  // Without this element FSumField stays null, and the code that uses it has to check for that.
  if (FieldRecord* record = form ? form->FindField(kZwSumBandKey, QStringLiteral("Zwischensumme")) : nullptr) {
    FSumField = new TZRNumEdit(this);
    FSumField->setObjectName(QStringLiteral("Zwischensumme"));
    FrameCopy::PlaceText(FSumField, *record);
    FSumField->SetDataType(ZRNumber::pftDouble);
    FSumField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!record->Format.isEmpty()) FSumField->SetPictureMask(record->Format);
    // The field only displays. The black disabled text and the white background keep it from
    // looking greyed out.
    FSumField->setEnabled(false);
    FSumField->SetDisabledTextColor(Qt::black);
    ZwSumSetColor(FSumField, Qt::white);
  }

  FFocusEdit = new QLineEdit(this);
  FFocusEdit->setObjectName(QStringLiteral("FocusEdit"));
  // The band has nothing to type in, so this edit of size zero holds the keyboard focus and passes
  // on the band's keys.
  FFocusEdit->setGeometry(0, 0, 0, 0);
  FFocusEdit->setStatusTip(kZwSumHint);
  RouteBandKeys(FFocusEdit);
}

TZRZwischenSumBand::~TZRZwischenSumBand() = default;

void TZRZwischenSumBand::LoadRecord(TVAccess* table, int32_t recordPos, TVAccess* headTable,
                                    const QString& projectKey, int32_t endPos) {
  // A new subtotal takes the range of the record the editor read last, which binding a band
  // without record clears from the buffer: read it first.
  if (table) {
    RangeFrom = {table->FieldValue(QStringLiteral("VP_LOSNR")), table->FieldValue(QStringLiteral("VP_TITELNR")),
                 table->FieldValue(QStringLiteral("VP_POSNR"))};
    RangeTo = {table->FieldValue(QStringLiteral("BP_LOSNR")), table->FieldValue(QStringLiteral("BP_TITELNR")),
               table->FieldValue(QStringLiteral("BP_POSNR"))};
  }
  SetRecord(table, recordPos, projectKey);
  HeadTable = headTable;
  // 0 stands for not set: a value given before, or by an earlier load, is kept. An empty ERSTEPOS
  // converts to 0 and leaves it unset.
  if (ErstePos == 0 && headTable) ErstePos = headTable->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
  if (EndPos == 0) EndPos = endPos;
  SetOwnGesamt(CalcSubtotal());
}

void TZRZwischenSumBand::SetOwnGesamt(double value) {
  // The table's buffer may hold another record (the one the editor read last).
  if (!FTable || FRecordPos == 0 || FTable->Position() != FRecordPos) return;
  // Changes the buffer only; nothing is written to the file here.
  FTable->SetFieldValue(QStringLiteral("GESAMT"), TVAFieldCodec::FormatNumber(value, 15));
}

// Opened at the first walk and reused while it is open. It takes the same file as the editor's
// table, or the form controller's table if that one has no location. After a failure the half-made
// view is dropped, so the next call tries again.
TVAccess* TZRZwischenSumBand::OwnChainView() {
  if (FOwnChain && FOwnChain->IsOpen()) return FOwnChain.get();
  FOwnChain = std::make_unique<TVAccess>();
  FOwnChain->SetRefreshLocations(false);
  if (FTable && !FTable->Location().isEmpty()) {
    FOwnChain->SetRequireOpen(true);
    FOwnChain->SetDdfPath(FTable->DdfPath());
    FOwnChain->SetTableName(QStringLiteral("POS_Table"));
    FOwnChain->SetLocation(FTable->Location());
    FOwnChain->SetDataCodePage(FTable->DataCodePage());
    if (FOwnChain->Open() == 0) return FOwnChain.get();
  } else if (FormControll && FormControll->OpenTable(20, FOwnChain.get()) && FOwnChain->IsOpen()) {
    return FOwnChain.get();
  }
  FOwnChain.reset();
  return nullptr;
}

double TZRZwischenSumBand::SumRange() {
  TVAccess* view = OwnChainView();
  if (!view) {
    Status = SumWalks::kWalkStopped;
    return 0;
  }
  int32_t first = ErstePos;
  // The head record's first position wins over the remembered one, because it may have changed
  // since loading; 0 there falls back to ErstePos.
  if (HeadTable) {
    const int32_t headFirst = HeadTable->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
    if (headFirst != 0) first = headFirst;
  }
  const SumWalks::TSubtotalWalk walk =
      SumWalks::SumRange(*view, FProjectNumber, RangeFrom, RangeTo, FRecordPos, first, EndPos);
  Status = walk.Status;
  // Takes effect from the next walk on; the sum just returned was still computed with the old
  // EndPos.
  if (walk.RangeStart && FRecordPos != 0) EndPos = FRecordPos;
  return walk.Sum;
}

double TZRZwischenSumBand::CalcSubtotal() {
  if (!FSumField) return 0;
  const QPalette before = FSumField->palette();
  ZwSumSetColor(FSumField, QColor(Qt::magenta));
  // repaint() draws at once. update() would wait for the event loop, and by then the walk would be
  // over and the colour never seen.
  FSumField->repaint();
  double sum = 0;
  try {
    sum = SumRange();
  } catch (...) {
    // An exception must not leave the field magenta or an old sum standing. FLastSum keeps its
    // former value.
    FSumField->setPalette(before);
    FSumField->SetAsFloat(0);
    throw;
  }
  FSumField->setPalette(before);
  FLastSum = sum;
  FSumField->SetAsFloat(sum);
  FSumField->repaint();
  return sum;
}

int TZRZwischenSumBand::InitRecord(TVAccess* table) {
  TVAccess* t = table ? table : FTable;
  if (!t) return 0;
  // Clears the range in the buffer too, which is why it is written back below from RangeFrom and
  // RangeTo.
  t->ClearBuffer();
  t->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  t->SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("Z"));
  t->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  t->SetFieldValue(QStringLiteral("TDATUM"),
                   DateTimeUtil::CurrentDateTime().date().toString(QStringLiteral("dd.MM.yyyy")));
  t->SetFieldValue(QStringLiteral("VP_LOSNR"), RangeFrom.LosNr);
  t->SetFieldValue(QStringLiteral("VP_TITELNR"), RangeFrom.TitelNr);
  t->SetFieldValue(QStringLiteral("VP_POSNR"), RangeFrom.PosNr);
  t->SetFieldValue(QStringLiteral("BP_LOSNR"), RangeTo.LosNr);
  t->SetFieldValue(QStringLiteral("BP_TITELNR"), RangeTo.TitelNr);
  t->SetFieldValue(QStringLiteral("BP_POSNR"), RangeTo.PosNr);
  t->SetFieldValue(QStringLiteral("GESAMT"), TVAFieldCodec::FormatNumber(FLastSum, 15));
  return 0;
}

int TZRZwischenSumBand::Save() {
  int status = TZRCustomBand::Save();
  if (status != 0) return status;
  // Computed before the insert, because InitRecord takes GESAMT from FLastSum.
  FLastSum = CalcSubtotal();
  if (!FTable) return 0;
  if (FRecordPos == 0) return InsertRecord(FTable);
  // The shared buffer may hold another record by now, so the band's own is read again before
  // GESAMT is set and updated.
  FTable->SetPosition(FRecordPos);
  status = FTable->GetDirect();
  if (status != 0) return FLastStatus = status;
  FTable->SetFieldValue(QStringLiteral("GESAMT"), TVAFieldCodec::FormatNumber(FLastSum, 15));
  status = FTable->Update();
  return FLastStatus = status;
}

void TZRZwischenSumBand::mousePressEvent(QMouseEvent* event) {
  TZRCustomBand::mousePressEvent(event);
  // Leads to focusInEvent, which computes the sum anew.
  setFocus();
}

void TZRZwischenSumBand::focusInEvent(QFocusEvent* event) {
  TZRCustomBand::focusInEvent(event);
  setStatusTip(kZwSumHint);
  FFocusEdit->setFocus();
  if (FSumField) {
    // Calls SumRange directly, so the field does not flash magenta on a focus change and FLastSum
    // stays as it was.
    const double sum = SumRange();
    FSumField->SetAsFloat(sum);
    SetOwnGesamt(sum);
  }
}

void TZRZwischenSumBand::HeightDragged(int) {}
