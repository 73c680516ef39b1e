#include "ZRNumberedBand.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "DateTimeUtil.h"
#include "Messages.h"
#include "PosClipboard.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"

TZRNumberedBand::TZRNumberedBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, positionContr, pageSize) {}

TZRNumberedBand::~TZRNumberedBand() {
  for (QWidget* w : std::initializer_list<QWidget*>{FNumber, FText})
    if (w && !w->parentWidget()) delete w;
}

void TZRNumberedBand::NumberChange() {
  FRenumber = true;
  MarkModified(FNumber);
}

void TZRNumberedBand::TextResize(int height) {
  FText->resize(FText->width(), height);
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

void TZRNumberedBand::ScaleEdits(double factor, int fallbackNumberPixels, int fallbackTextPixels) {
  auto sc = [factor](double v) { return int(std::lround(v * factor)); };
  const int lines = std::max(1, FText->document()->blockCount());
  auto place = [&](QWidget* w, const TEditPlace& p, QRect fixed, int perLine, int fallbackPixels) {
    QFont font = w->font();
    if (!p.Rect.isEmpty()) {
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

void TZRNumberedBand::CreateTextEdit(const QString& bandKey, const QString& fieldName, int maxLength) {
  PosBandForm::TFieldPlace place;
  FText = new TZRRichEdit(nullptr);
  NumberedBand::SetUpTextEdit(FText, fieldName, maxLength);
  if (PosBandForm::FieldIn(PageSizeController(), bandKey, fieldName, place)) {
    FText->setParent(this);
    NumberedBand::ApplyFieldPlace(FText, place);
    FTextPlace = {place.Rect, place.Font, place.FontPixels};
  }
  RouteEditKeys(FText);
  connect(FText, &QTextEdit::textChanged, this, [this] { MarkModified(FText); });
  connect(FText, &TZRRichEdit::OnPageResize, this, [this](QObject*, int h) { TextResize(h); });
  if (FNumber->parentWidget() && FText->parentWidget()) QWidget::setTabOrder(FNumber, FText);
}

void TZRNumberedBand::CheckFormHeight(const QString& bandKey) {
  TZRCustomBand::CheckHeight();
  const int formHeight = PosBandForm::BandHeightOf(PageSizeController(), bandKey);
  if (height() < formHeight) resize(width(), formHeight);
}

void TZRNumberedBand::InitNumberedRecord(TVAccess* t, QChar kind) {
  t->ClearBuffer();
  t->SetFieldValue(QStringLiteral("KZ"), QString(kind));
  t->SetFieldValue(QStringLiteral("KENNUNG"), QString());
  t->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  t->SetFieldValue(QStringLiteral("TDATUM"),
                   DateTimeUtil::CurrentDateTime().date().toString(QStringLiteral("dd.MM.yyyy")));
}

bool TZRNumberedBand::PasteNumberedLine(const QString& line, bool mark) {
  TPosClipboardLine clip;
  if (!NumberedBand::ParsePastedLine(line, clip)) return false;
  FNumber->setText(mark ? clip.PosNr.trimmed() + QLatin1Char('?') : clip.PosNr);
  NumberedBand::AppendPastedText(FText, clip);
  FRenumber = true;
  SetModified();
  return true;
}

int TZRNumberedBand::InsertNewNumbered(TVAccess& t, const QString& stored, bool typedExists,
                                       const TNewRecordTexts& texts, const std::function<void()>& putStoredNumber) {
  if (typedExists) {
    Messages::ShowError(texts.Taken(texts.RefusedLead));
    FNumber->setText(stored);
  }
  const int status = InsertRecord(&t);
  if (status == 0) return 0;
  FRenumber = true;
  Messages::ShowError(texts.Taken(texts.FailedLead));
  putStoredNumber();
  FNumber->setText(stored);
  if (FNumber->isVisibleTo(this)) FNumber->setFocus();
  SaveErrorReported();
  return status;
}

NumberedBand::TStoredSaveOutcome TZRNumberedBand::SaveStoredNumbered(
    TVAccess& t, const QString& stored, const QString& takenMessage, std::function<void()> putFields,
    std::function<BandNumbering::TRenumberResult()> walk,
    const std::function<void(const BandNumbering::TRenumberResult&)>& finishWalk) {
  NumberedBand::TStoredSave save;
  save.Table = &t;
  save.RecordPos = FRecordPos;
  save.Number = FNumber;
  save.StoredNumber = stored;
  save.TakenMessage = takenMessage;
  save.PutFields = std::move(putFields);
  save.Walk = std::move(walk);
  save.ReportSaveError = [this] { SaveErrorReported(); };
  NumberedBand::TStoredSaveOutcome out = NumberedBand::SaveStored(save, FRenumber);
  if (out.Finished && out.Walked) finishWalk(out.Walk);
  return out;
}

BandNumbering::TRenumberResult TZRNumberedBand::RunNumberWalk(
    const std::function<BandNumbering::TRenumberResult(const BandNumbering::TProgress&)>& walk) {
  if (!FTable || !PositionContr() || FRecordPos == 0) return {};
  return NumberedBand::RunWithWaitWindow(Page(), FWaitShown, walk);
}
