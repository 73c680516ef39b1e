/*
 * Keeps the document number of a print run: it draws the next number from the company counters,
 * checks a number against earlier part invoices, other projects and the journal, and hands unused
 * draws back. The methods share the run's NumberText, with NumberBefore as the value to fall back
 * on. NumberBefore must therefore be set, by entering the field or by a draw, before
 * CheckDocumentNumber runs. Each draw is remembered in FDrawn until ReturnDrawnNumbers settles it
 * at the close of the dialog.
 */
#include "DocNumbering.h"

#include "DocPrintRun.h"
#include "DocPrintTypes.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "TVAccess.h"
#include "btrapi.h"

using namespace docprint;

namespace {

const QString kInvoiceLabel = QStringLiteral("Rechnungsnummer:");

QString NumberingText(const TVAccess& a, const char* field) { return a.FieldValue(QLatin1String(field)).trimmed(); }

}  // namespace

TDocNumbering::TDocNumbering(TDocPrintRun& run, TGetFir_Para* para) : FRun(run), FPara(para) {}

// Looked up at each call, so without an injected instance the global one may be created after this
// object.
TGetFir_Para* TDocNumbering::Para() const { return FPara ? FPara : GetFir_Para; }

QString TDocNumbering::CounterField(const QString& docType) {
  if (IsInvoiceType(docType)) return QStringLiteral("RechnNr");
  if (docType == QLatin1String("Auftrag")) return QStringLiteral("AuftrNr");
  if (docType == QLatin1String("Angebot")) return QStringLiteral("AngebNr");
  if (docType == QLatin1String("Gutschrift")) return QStringLiteral("GutschrNr");
  return QString();
}

void TDocNumbering::NrEinEnter() {
  FRun.NumberEdited = true;
  NumberBefore = FRun.NumberText;
}

bool TDocNumbering::SBNaechstNrClick() {
  if (!ButtonEnabled) return false;
  NumberBefore = FRun.NumberText;
  // The question comes before the button is put to rest: answering no returns false with counter,
  // field and button unchanged.
  if ((FRun.DocType == QLatin1String("Rechnung") || FRun.DocType == QLatin1String("SchlussRech")) &&
      !FRun.DBFKT.FieldValue(QStringLiteral("RECHNNR")).trimmed().isEmpty() &&
      Messages::MessageDlg(QStringLiteral("Diese Rechnung hat schon eine Nummer!\rMöchten Sie wirklich eine neue "
                                          "Nummer\rvergeben?"),
                           TMsgDlgType::mtWarning, mbYesNo) != mrYes)
    return false;
  const QString field = CounterField(FRun.DocType);
  TGetFir_Para* para = Para();
  if (field.isEmpty() || !para) return false;
  // The button rests from here on, whatever the draw gives.
  ButtonEnabled = false;
  FRun.NumberEdited = true;
  const QString number = para->NextNumber(true, field).trimmed();
  if (number.isEmpty()) {
    Messages::ShowInformation(
        QStringLiteral("Firmenstammdaten werden bearbeitet!\rAuf Freigabe warten oder Nummer manuell vergeben!"));
    return true;
  }
  if (number == QLatin1String("00/0000")) {
    Messages::ShowError(QStringLiteral("Die nächste Nummer kann nicht gebildet werden."));
    return true;
  }
  // Noted before the check, so that a number refused below can still go back to its counter.
  FDrawn.push_back({field, number, para->CounterBeforeDraw()});
  FRun.NumberText = number.left(10);
  CheckDocumentNumber();
  return true;
}

bool TDocNumbering::PartNumberUsedInProject(const QString& number) {
  TVAccess chain;
  if (!FormControll || !FormControll->OpenTable(25, &chain) || !chain.IsOpen()) return false;
  const QString project = FRun.ProjectKey.trimmed();
  chain.ClearBuffer();
  chain.SetIndexNumber(0);
  // LOSNR stays blank in the key, so the search starts before the first lot of the project; the
  // loop ends at the first entry with another project or KZ.
  chain.SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(project, 10));
  chain.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  bool used = false;
  // The lots are stored left-justified, so part 10 sorts before part 2: every entry of the
  // project is looked at and its part number compared as a number.
  for (int status = chain.GetGreaterOrEqual(); status == B_NO_ERROR; status = chain.GetNext()) {
    if (NumberingText(chain, "KOMMNR") != project || NumberingText(chain, "KZ") != QLatin1String("Z")) break;
    bool isNumber = false;
    const int part = NumberingText(chain, "LOSNR").toInt(&isNumber);
    // Only strictly earlier parts count: for part 3, lots 1 and 2 are compared, while 3 and 10 are
    // passed over, as is a lot that is not a number.
    if (isNumber && part < FRun.PartNumber && NumberingText(chain, "RECHNNR") == number) {
      used = true;
      break;
    }
  }
  chain.Close();
  return used;
}

bool TDocNumbering::CheckDocumentNumber() {
  const QString number = FRun.NumberText.trimmed();
  if (number != FRun.NumberText) FRun.NumberText = number;
  if (number.isEmpty()) return true;
  if (FRun.NumberLabel != kInvoiceLabel) return true;
  // An unchanged number passes without a search. The exception is one refused before and left in
  // the field: entering the field again makes it NumberBefore, and without FKeptRefused it would
  // then pass as unchanged.
  if (number == NumberBefore.trimmed() && number != FKeptRefused) return true;
  if (PartNumberUsedInProject(number)) {
    FKeptRefused = number;
    Messages::ShowError(QStringLiteral("Die Rechnungsnummer \"") + number +
                        QStringLiteral("\" ist in einer früheren Rechnung schon vergeben!\rVergeben Sie eine neue Nummer!"));
    return false;
  }
  if (!FormControll) return true;
  bool refused = false;
  TVAccess heads;
  if (FormControll->OpenTable(17, &heads) && heads.IsOpen()) {
    heads.ClearBuffer();
    heads.SetIndexNumber(3);
    heads.SetFieldValue(QStringLiteral("RECHNNR"), number);
    if (heads.GetEqual() == B_NO_ERROR) {
      const QString key = NumberingText(heads, "KEY");
      // A head of the same project may carry the number already. The journal is searched only when
      // no head has it at all.
      if (key != FRun.ProjectKey.trimmed()) {
        Messages::ShowError(QStringLiteral("Die Rechnungsnummer ist bereits im Projekt \"") + key +
                            QStringLiteral("\" vergeben!"));
        refused = true;
      }
    } else {
      TVAccess journal;
      if (FormControll->OpenTable(37, &journal) && journal.IsOpen() && JournalHasOldLayout(journal)) {
        journal.Close();
        FormControll->OpenTable(36, &journal);
      }
      if (journal.IsOpen()) {
        journal.ClearBuffer();
        journal.SetIndexNumber(1);
        journal.SetFieldValue(QStringLiteral("NrKey"), number);
        if (journal.GetEqual() == B_NO_ERROR && NumberingText(journal, "NrKey") == number) {
          Messages::ShowError(QStringLiteral("Die Rechnungsnummer ist bereits im Journal vorhanden!"));
          refused = true;
        }
        journal.Close();
      }
    }
    heads.Close();
  }
  if (!refused) {
    FKeptRefused.clear();
    return true;
  }
  // Unlike the part-invoice refusal, this one puts the earlier number back. After a draw that is
  // the text the field held before the button was pressed.
  FRun.NumberText = NumberBefore;
  Messages::ShowInformation(QStringLiteral("Die Rechnungsnummer wurde NICHT geändert."));
  return false;
}

void TDocNumbering::ReturnDrawnNumbers() {
  TGetFir_Para* para = Para();
  if (FDrawn.empty() || !para) return;
  // The list is emptied first, so a second call finds nothing to return.
  const auto drawn = std::move(FDrawn);
  FDrawn.clear();
  QString stored;
  const TDocTypeInfo& info = DocTypeInfo(FRun.DocType);
  TVAccess head;
  if (*info.NumberField && FormControll && FormControll->OpenTable(17, &head) && head.IsOpen()) {
    head.SetPosition(FRun.HeadPosition);
    if (head.GetDirect() == B_NO_ERROR) stored = head.FieldValue(QString::fromLatin1(info.NumberField)).trimmed();
    head.Close();
  }
  // Backwards, because each entry holds the counter value before its own draw: after drawing 101
  // and then 102, 102 must go back before 101 can. The number stored in the head is kept.
  for (auto it = drawn.rbegin(); it != drawn.rend(); ++it)
    if (it->Number != stored) para->ReturnNumber(it->Field, it->Number, it->Previous);
}
