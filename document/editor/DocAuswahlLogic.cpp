/*
 * Lists the documents that belong to one project as nodes and opens, starts or deletes one of
 * them. BuildTree has to run first: it turns the head's numbers and the payment entries into
 * FNodes, whose three-letter codes, with the printed number behind them, drive OpenNode and
 * Delete. A new document goes through PressType, which checks whether it may be started, and then
 * Accept, which puts number and date into the head. Accept changes the head only in its buffer,
 * while Delete also writes it. TRECHNR, the number of the next part invoice, ties these steps
 * together.
 */
#include "DocAuswahlLogic.h"

#include "CompanyStore.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "GetFirPara.h"
#include "JournalLayout.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "TVAccess.h"
#include "VAccessCompanyStore.h"
#include "btrapi.h"

#include <algorithm>
#include <cmath>

namespace {

QString Trim(const QString& s) { return s.trimmed(); }
QString Get(const TVAccess& c, const char* field) { return Trim(c.FieldValue(QLatin1String(field))); }
void Put(TVAccess& c, const char* field, const QString& value) { c.SetFieldValue(QLatin1String(field), value); }
double Number(const TVAccess& c, const QString& field) {
  double v = 0;
  return GermanFormat::TryStrToFloat(Trim(c.FieldValue(field)), v) ? v : 0;
}
QString NumberText(double v) { return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }
QString Amount(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }
QString Pad13(const QString& word) { return word.leftJustified(13, QLatin1Char(' ')); }
// Dates are kept as days since 30 December 1899: 1 January 2000 is 36526. DateText turns them
// back.
QString DayNumber(const QDate& date) { return QString::number(QDate(1899, 12, 30).daysTo(date)); }

const QString kBusy = QStringLiteral("Löschen fehlgeschlagen (Status %1).");

// The part number in front of a part-invoice node's text: one digit when its second character
// is ".", else two.
int PartNumberOfText(const QString& text) {
  // So "3. Teilrechnung" gives 3 and "12. Teilrechnung" gives 12. Text that does not start with a
  // number, such as "Schlussrechnung", gives 0.
  const int digits = text.size() > 1 && text[1] == QLatin1Char('.') ? 1 : 2;
  bool ok = false;
  const int n = text.left(digits).toInt(&ok);
  return ok ? n : 0;
}

// The document kind a node's code names.
enum TCodeKind { ckNone, ckProject, ckOffer, ckOrder, ckInvoice, ckPart, ckDownPayment, ckFinal, ckCredit };

TCodeKind KindOfCode(const QString& code) {
  const QString prefix = code.left(3);
  // A bare ANG is the node of a project without an offer. For the other kinds the code may stand
  // alone or carry a number, and OpenNode tells by its length which it is.
  if (prefix == QLatin1String("ANG")) return code.size() == 3 ? ckProject : ckOffer;
  if (prefix == QLatin1String("AUF")) return ckOrder;
  if (prefix == QLatin1String("REC") || prefix == QLatin1String("REP")) return ckInvoice;
  if (prefix == QLatin1String("TRE")) return ckPart;
  if (prefix == QLatin1String("ARE")) return ckDownPayment;
  if (prefix == QLatin1String("SRE")) return ckFinal;
  if (prefix == QLatin1String("GUT")) return ckCredit;
  return ckNone;
}

}  // namespace

// The four controls passed in belong to the caller. The six opened here are the object's own, so
// searching in them does not move the caller's records. A table that fails to open is not reported
// here; it shows later in IsOpen.
TDocAuswahlLogic::TDocAuswahlLogic(TVAccess& positions, TVAccess& titles, TVAccess& lots, TVAccess& head,
                                   TOpenTable open, TDrawNumber draw)
    : FPositions(positions), FTitles(titles), FLots(lots), FHead(head), FOpen(std::move(open)), FDraw(std::move(draw)) {
  if (!FOpen)
    FOpen = [](int number, TVAccess* control) { return FormControll && FormControll->OpenTable(number, control); };
  if (!FDraw)
    FDraw = [](const QString& field, const QString& def) {
      // The existing parameter object is used when there is one; otherwise a temporary one on the
      // same company tables draws the number. EnsureOrder takes an empty result as no number and
      // gives up.
      if (GetFir_Para) return GetFir_Para->NextCounterNumber(field, def);
      if (!FormControll) return QString();
      TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(*FormControll));
      para.FormCreate();
      return para.NextCounterNumber(field, def);
    };
  FZahl = std::make_unique<TVAccess>();
  FText = std::make_unique<TVAccess>();
  FFir = std::make_unique<TVAccess>();
  FPos = std::make_unique<TVAccess>();
  FHeads = std::make_unique<TVAccess>();
  FAdr = std::make_unique<TVAccess>();
  OpenOwn(25, *FZahl);
  OpenOwn(21, *FText);
  OpenOwn(0, *FFir);
  OpenOwn(20, *FPos);
  OpenOwn(17, *FHeads);
  OpenOwn(3, *FAdr);
  if (FFir->IsOpen()) {
    FFir->ClearBuffer();
    Put(*FFir, "FirNr", QStringLiteral("1"));
    if (FFir->GetEqual() == 0) {
      FEuroKonv = Get(*FFir, "EuroKonv") == QLatin1String("True");
      FTRMengen = Get(*FFir, "TR_Mengen") == QLatin1String("True");
    }
  }
}

TDocAuswahlLogic::~TDocAuswahlLogic() {
  for (auto* c : {FZahl.get(), FText.get(), FFir.get(), FPos.get(), FHeads.get(), FAdr.get()})
    if (c && c->IsOpen()) c->Close();
}

bool TDocAuswahlLogic::OpenOwn(int fileNumber, TVAccess& control) { return FOpen(fileNumber, &control) && control.IsOpen(); }

QString TDocAuswahlLogic::HeadText(const char* field) const { return Get(FHead, field); }
int TDocAuswahlLogic::HeadInt(const char* field) const { return HeadText(field).toInt(); }
void TDocAuswahlLogic::SetHead(const char* field, const QString& value) { Put(FHead, field, value); }
QString TDocAuswahlLogic::ProjectKeyText() const { return HeadText("KEY"); }

// The fraction of the day is cut off, so 36526,75 still gives 01.01.2000. Zero gives an empty
// text, which is how an order date set to 0 by Delete disappears.
QString TDocAuswahlLogic::DateText(const char* field) const {
  double days = 0;
  if (!GermanFormat::TryStrToFloat(HeadText(field), days) || days <= 0) return QString();
  return QDate(1899, 12, 30).addDays(qint64(std::floor(days))).toString(QStringLiteral("dd.MM.yyyy"));
}

bool TDocAuswahlLogic::HasOrder() const { return !HeadText("AUFTRAGSNR").isEmpty(); }

// ---- the tree ----

void TDocAuswahlLogic::AskProjectInformation() {
  QStringList lines;
  if (HeadText("AUSGELAGERT") == QLatin1String("True")) lines << QStringLiteral("- Das Projekt wurde ausgelagert.");
  if (HeadInt("Ausgeschrieben") > 0) lines << QStringLiteral("- Zu diesem Projekt wurde eine Ausschreibung erstellt.");
  if (HeadInt("AufmassMobil") == 1) lines << QStringLiteral("- Dieses Projekt wurde in das Tavrino übertragen.");
  // ShowExpImp is kept in the head: 0 shows the notes, and the 1 set below by the answer no
  // silences them for everyone. It is written at once and does not wait for another change to the
  // head.
  if (lines.isEmpty() || HeadInt("ShowExpImp") != 0) return;
  const QString crlf = QStringLiteral("\r\n");
  const QString text = QStringLiteral("Informationen zum Projekt \"") + ProjectKeyText() + QStringLiteral("\"") + crlf + crlf +
                       lines.join(crlf) + crlf + crlf + QStringLiteral("Informationen zu diesem Projekt weiterhin anzeigen?") +
                       QStringLiteral("\r") + QStringLiteral("[Nein] entfernt diesen Hinweis auch für alle anderen Kollegen.");
  if (Messages::MessageDlg(text, TMsgDlgType::mtInformation, mbYesNo) == mrNo) {
    SetHead("ShowExpImp", QStringLiteral("1"));
    const int status = FHead.Update();
    if (status != 0)
      Messages::ShowError(QStringLiteral("Der Hinweis konnte nicht gespeichert werden (Status %1).").arg(status));
  }
}

// BuildPartList takes a part with such a text for a down-payment invoice and one without for a
// part invoice. The part number stands in LOSNR. When the exact key is missing the search goes on
// to the next one, so a search for part 2 may land on part 3; project, kind and part are therefore
// compared afterwards. position may be null and is set only on a hit.
bool TDocAuswahlLogic::FindInvoiceText(int part, int32_t* position) {
  if (!FText->IsOpen()) return false;
  FText->ClearBuffer();
  FText->SetIndexNumber(0);
  SetChainKey(*FText, ProjectKeyText(), QString::number(part), QStringLiteral("00000"), QString());
  Put(*FText, "KZ", QStringLiteral("R"));
  if (FText->GetGreaterOrEqual() != 0) return false;
  const bool same = Get(*FText, "KOMMNR") == ProjectKeyText() && Get(*FText, "KZ") == QLatin1String("R") &&
                    Get(*FText, "LOSNR") == QString::number(part);
  if (same && position) *position = FText->Position();
  return same;
}

// Works in two passes: the head says how many parts there are, then the payment entries replace
// the plain entries with ones that carry date, number and amount. A part without a payment entry
// keeps its bare three-letter code, which marks it as not printed.
void TDocAuswahlLogic::BuildPartList() {
  FParts.clear();
  const bool final = HeadText("SCHLUSSRECHN") == QLatin1String("True");
  // TRECHNR is one ahead of the last part, and a final invoice uses up a part number too. With
  // TRECHNR 4 there are three parts, or two and a final invoice when SCHLUSSRECHN is True. An
  // empty field gives a negative count, so the loop does not run.
  int count = HeadInt("TRECHNR") - 1 - (final ? 1 : 0);
  for (int n = 1; n <= count; ++n) {
    if (FindInvoiceText(n, nullptr))
      FParts.push_back({QString::number(n) + QStringLiteral(". Abschlagsrechnung"), QStringLiteral("ARE")});
    else
      FParts.push_back({QString::number(n) + QStringLiteral(". Teilrechnung"), QStringLiteral("TRE")});
  }
  if (final) FParts.push_back({QStringLiteral("Schlussrechnung"), QStringLiteral("SRE")});
  FPartCount = std::max(0, count);

  // Compares the whole text, so an entry already replaced is not found again. A second payment
  // entry for the same part is then appended for kinds T and S and left out for kind A.
  auto find = [this](const QString& text) {
    for (int i = 0; i < FParts.size(); ++i)
      if (FParts[i].Text == text) return i;
    return -1;
  };
  FHasPartPayments = false;
  if (!FZahl->IsOpen()) return;
  const QString project = ProjectKeyText();
  FZahl->ClearBuffer();
  FZahl->SetIndexNumber(0);
  SetChainKey(*FZahl, project, QString(), QString(), QString());
  Put(*FZahl, "KZ", QStringLiteral("Z"));
  int read = 0;
  for (int status = FZahl->GetGreaterOrEqual(); status == 0; status = FZahl->GetNext()) {
    if (Get(*FZahl, "KOMMNR") != project || Get(*FZahl, "KZ") != QLatin1String("Z")) break;
    ++read;
    FHasPartPayments = true;
    const QString amount =
        Amount(Number(*FZahl, QStringLiteral("TEILBETRAG"))) + (FEuroKonv ? QStringLiteral(" EUR") : QStringLiteral("  DM"));
    const QString art = Get(*FZahl, "R_ART");
    const QString rechnNr = Get(*FZahl, "RECHNNR");
    const QString datum = Get(*FZahl, "REDATUM");
    const QString n = Get(*FZahl, "LOSNR");
    const QString tail = datum + QLatin1Char(' ') + rechnNr + QLatin1Char(' ') + amount;
    if (art == QLatin1String("S")) {
      const TPart p{QStringLiteral("Schlussrechnung ") + tail, QStringLiteral("SRE") + rechnNr};
      const int i = find(QStringLiteral("Schlussrechnung"));
      if (i >= 0) FParts[i] = p;
      else FParts.push_back(p);
    } else if (art == QLatin1String("T")) {
      // A payment entry with LOSNR 2 replaces "2. Teilrechnung", and its code becomes TRE followed
      // by the invoice number.
      const TPart p{n + QStringLiteral(". Teilrechn.: ") + tail, QStringLiteral("TRE") + rechnNr};
      const int i = find(n + QStringLiteral(". Teilrechnung"));
      if (i >= 0) FParts[i] = p;
      else FParts.push_back(p);
    } else if (art == QLatin1String("A")) {
      int i = find(n + QStringLiteral(". Abschlagsrechnung"));
      if (i < 0) {
        i = find(n + QStringLiteral(". Teilrechnung"));
        if (i >= 0 && !FindInvoiceText(n.toInt(), nullptr)) {
          // A printed down-payment invoice whose invoice text is missing gets it back, with
          // its net amount.
          FText->ClearBuffer();
          SetChainKey(*FText, project, n, QStringLiteral("00000"), QStringLiteral("000000"));
          Put(*FText, "KZ", QStringLiteral("R"));
          Put(*FText, "KENNUNG", QStringLiteral(" "));
          Put(*FText, "ART", QStringLiteral("0"));
          Put(*FText, "VOR", QStringLiteral("0"));
          Put(*FText, "SELBST", QStringLiteral("0"));
          Put(*FText, "NAECHST", QStringLiteral("0"));
          Put(*FText, "TXP_NACHTRAG", QStringLiteral("False"));
          // The net amount is the difference, rounded to two decimals: TEILBETRAG 119 less
          // MWSTBETRAG 19 gives 100.
          Put(*FText, "Wert",
              NumberText(TForm_Controll::Round2(Number(*FZahl, QStringLiteral("TEILBETRAG")) -
                                                Number(*FZahl, QStringLiteral("MWSTBETRAG")))));
          int status = FText->Insert();
          if (status == 0) {
            // The record's position is known only once it is inserted, so SELBST needs a second
            // write. POSNR takes the same number, which gives each text a key of its own.
            const int32_t self = FText->Position();
            Put(*FText, "SELBST", QString::number(self));
            Put(*FText, "POSNR", TForm_Controll::JustifyKey(QString::number(self), 10));
            status = FText->Update();
          }
          if (status != 0)
            Messages::ShowError(
                QStringLiteral("Der Rechnungstext der Abschlagsrechnung %1 konnte nicht angelegt werden (Status %2).")
                    .arg(n)
                    .arg(status));
        }
      }
      if (i >= 0) FParts[i] = {n + QStringLiteral(". Abschlagsrech.: ") + tail, QStringLiteral("ARE") + rechnNr};
    }
  }
  FPartCount = std::max(FPartCount, read);
}

// Runs again after each deletion, so it starts from empty lists; the project information is asked
// for only the first time. Node 0 is the project and can be neither opened nor deleted. Without an
// offer a Kommission node takes the offer's place, and CanDelete recognises it by that word.
void TDocAuswahlLogic::BuildTree() {
  if (!FInformationAsked) {
    FInformationAsked = true;
    AskProjectInformation();
  }
  FNodes.clear();
  FInvoiceListed = false;
  const QString datum = HeadText("DATUM");
  FNodes.push_back({Pad13(QStringLiteral("Projekt")) + ProjectKeyText() + QLatin1Char(' ') + datum, QString()});
  const QString angebot = HeadText("ANGEBOTSNR");
  if (!angebot.isEmpty())
    FNodes.push_back({Pad13(QStringLiteral("Angebot")) + DateText("AngDate") + QStringLiteral("  ") + angebot,
                      QStringLiteral("ANG") + angebot});
  else
    FNodes.push_back({Pad13(QStringLiteral("Kommission")) + datum, QStringLiteral("ANG")});
  const QString auftrag = HeadText("AUFTRAGSNR");
  if (!auftrag.isEmpty())
    FNodes.push_back({Pad13(QStringLiteral("Auftrag")) + DateText("AuftrDate") + QStringLiteral("  ") + auftrag,
                      QStringLiteral("AUF") + auftrag});
  const QString rechnung = HeadText("RECHNNR");
  const int tRechNr = HeadInt("TRECHNR");
  BuildPartList();
  // With this mark the Rep.Rechnung node is the only invoice listed; the parts built above are not
  // shown.
  if (HeadText("KENNZ") == QLatin1String("r")) {
    FNodes.push_back({Pad13(QStringLiteral("Rep.Rechnung")) + DateText("RechDate") + QStringLiteral("  ") + rechnung,
                      QStringLiteral("REP") + rechnung});
    FInvoiceListed = true;
  } else if (!rechnung.isEmpty() || tRechNr > 1) {
    if (tRechNr < 2) {
      FNodes.push_back({Pad13(QStringLiteral("Rechnung")) + DateText("RechDate") + QStringLiteral("  ") + rechnung,
                        QStringLiteral("REC") + rechnung});
    } else if (FParts.size() == 1 && FParts[0].Code.startsWith(QLatin1String("SRE")) && !FHasPartPayments) {
      // A final invoice with no part before it and no payment entry: TRECHNR is 2 and
      // BuildPartList found only Schlussrechnung. Date and number then come from the head.
      FNodes.push_back({QStringLiteral("Schlussrechnung     ") + DateText("RechDate") + QStringLiteral("  ") + rechnung,
                        QStringLiteral("SRE") + rechnung});
    } else {
      for (const TPart& p : FParts) FNodes.push_back({p.Text, p.Code});
    }
    FInvoiceListed = true;
  }
  const QString gutschrift = HeadText("GUTSCHRNR");
  if (!gutschrift.isEmpty())
    FNodes.push_back({Pad13(QStringLiteral("Gutschrift")) + DateText("GutschrDate") + QStringLiteral("  ") + gutschrift,
                      QStringLiteral("GUT") + gutschrift});

  FNotes.clear();
  if (FAdr->IsOpen()) {
    FAdr->ClearBuffer();
    FAdr->SetIndexNumber(0);
    Put(*FAdr, "KZ", QStringLiteral("D"));
    Put(*FAdr, "Konto", HeadText("KONTO"));
    // The record found has to be the project's own customer, or there are no notes.
    // Interner_Hinweis is shown only while I_Hinweis is True.
    if (FAdr->GetEqual() == 0 && Get(*FAdr, "KZ") == QLatin1String("D") && Get(*FAdr, "Konto") == HeadText("KONTO")) {
      if (Get(*FAdr, "I_Hinweis") == QLatin1String("True") && !Get(*FAdr, "Interner_Hinweis").isEmpty())
        FNotes << Get(*FAdr, "Interner_Hinweis");
      for (const char* f : {"Bemerkung", "Bemerkung1"})
        if (!Get(*FAdr, f).isEmpty()) FNotes << Get(*FAdr, f);
    }
  }
}

// Each node names its parent by index. The project is node 0 with parent -1, a lot hangs on the
// project, a title on the current lot or else the project, and a position on the current title.
// Without a title a position goes to the project, even after a lot. The walk moves the caller's
// position, title and lot controls.
QVector<TDocAuswahlLogic::TPosNode> TDocAuswahlLogic::PositionTree() {
  QVector<TPosNode> nodes;
  nodes.push_back({ProjectKeyText() + QLatin1Char(' ') + HeadText("BEZEICHN"), -1});
  int lot = 0, title = -1;
  // From the chain's true first element: a head left stale by an insert in front of it would
  // leave the elements before it out of the tree.
  int32_t first = HeadText("ERSTEPOS").toInt();
  if (first != 0) first = FindFirstElement(FHead, FPositions, HeadText("KEY"));
  if (first == 0) return nodes;
  TChainWalker walk(FPositions, first);
  while (walk.Next()) {
    const QString kind = Get(FPositions, "KZ");
    const int32_t at = walk.Position();
    if (kind == QLatin1String("L")) {
      FLots.SetPosition(at);
      if (FLots.GetDirect() != 0) break;
      nodes.push_back({Get(FLots, "LOSNR") + QLatin1Char(' ') + Get(FLots, "L_BEZ1"), 0});
      lot = nodes.size() - 1;  // the current title stays current across later lots
    } else if (kind == QLatin1String("T")) {
      FTitles.SetPosition(at);
      if (FTitles.GetDirect() != 0) break;
      nodes.push_back({Get(FTitles, "TITELNR") + QLatin1Char(' ') + Get(FTitles, "T_BEZ1"), lot});
      title = nodes.size() - 1;
    } else if (kind == QLatin1String("P")) {
      // The record position goes behind a backslash, so the record can be found again from the
      // text: "10 Pumpe\4711" is the one at 4711.
      nodes.push_back({Get(FPositions, "POSNR") + QLatin1Char(' ') + Get(FPositions, "POSBEZ1") + QLatin1Char('\\') +
                           QString::number(at),
                       title >= 0 ? title : 0});
    }
  }
  return nodes;
}

// ---- opening ----

bool TDocAuswahlLogic::OpenNode(int index) {
  if (index <= 0 || index >= FNodes.size()) return false;
  const TNode& node = FNodes[index];
  const bool printed = node.Code.size() > 3;
  switch (KindOfCode(node.Code)) {
    case ckProject: DocType = dtProjekt; break;
    case ckOffer: DocType = dtAngebot; break;
    case ckOrder: DocType = dtAuftrag; break;
    case ckInvoice: DocType = dtRechnung; break;
    case ckCredit: DocType = dtGutschrift; break;
    case ckFinal:
      DocType = dtSchlussrechnung;
      // The final invoice took the last part number: with TRECHNR 4 it is part 3.
      TeilRecNr = HeadInt("TRECHNR") - 1;
      break;
    case ckPart:
    case ckDownPayment: {
      DocType = KindOfCode(node.Code) == ckPart ? dtTeilRechnung : dtAbschlagsrechnung;
      // A part not yet printed has no number of its own, so one left in the head by another
      // invoice is cleared from the buffer.
      if (!printed) SetHead("RECHNNR", QString());
      bool ok = false;
      // The number is what stands before the first point, 2 for "2. Teilrechnung". If that is not
      // numeric, TeilRecNr stays as it was.
      const int n = node.Text.section(QLatin1Char('.'), 0, 0).trimmed().toInt(&ok);
      if (ok) TeilRecNr = n;
      break;
    }
    case ckNone: DocType = dtProjekt; break;
  }
  Cancelled = false;
  return true;
}

// ---- starting a new document ----

bool TDocAuswahlLogic::PartInvoicingOpen() const {
  // Part invoicing ends with the final invoice and is not possible beside a direct invoice, which
  // shows as a filled RECHNNR with TRECHNR below 2. TRECHNR 40 is the last value allowed, so part
  // 40 is the highest that can be started. A text in SCHLUSSRECHN other than False counts as
  // final.
  const QString schluss = HeadText("SCHLUSSRECHN");
  const bool final = !schluss.isEmpty() && schluss != QLatin1String("False");
  const int t = HeadInt("TRECHNR");
  const bool outside = !HeadText("RECHNNR").isEmpty() && t < 2 && !final;
  return !final && t < 41 && !outside;
}

// key is the number of the index that belongs to field, so the two have to be passed as a pair.
// The search uses FHeads because FHead's buffer holds changes not yet written. With the table
// closed a number counts as free.
bool TDocAuswahlLogic::NumberTaken(int key, const char* field, const QString& number) {
  if (!FHeads->IsOpen()) return false;
  FHeads->ClearBuffer();
  FHeads->SetIndexNumber(key);
  Put(*FHeads, field, number);
  return FHeads->GetEqual() == 0;
}

bool TDocAuswahlLogic::EnsureOrder() {
  if (HasOrder()) return true;
  // Each retry draws again, so the loop ends with a free number, an empty draw or the user's
  // cancel. The number goes into the head buffer only.
  for (;;) {
    const QString number = FDraw(QStringLiteral("AuftrNr"), QStringLiteral("99/0000"));
    // Without a number (the company record is held elsewhere) there is no order to invoice.
    if (number.isEmpty()) return false;
    if (!NumberTaken(2, "AUFTRAGSNR", number)) {
      SetHead("AUFTRAGSNR", number);
      return true;
    }
    const int answer = Messages::MessageDlg(
        QStringLiteral("Um eine Rechnung zu erstellen, muss ein Auftrag vorhanden sein.\r\nDieser wird nun automatisch "
                       "angelegt. Die automatisch vergebene Auftragsnummer\r\nist aber schon vorhanden. Was möchten Sie "
                       "tun?\r\n\r\nAutomatische Auftragsnr.: ") +
            number,
        TMsgDlgType::mtConfirmation, mbCancel | mbRetry);
    if (answer != mrRetry) return false;
  }
}

// With TRECHNR 4 and three parts counted, t starts at 3, 4 <= 4 holds and part 4 is started; the
// first part has TRECHNR 1 and gets 1. FPartCount comes from BuildPartList, so the tree has to be
// built before.
void TDocAuswahlLogic::EnterPartMode() {
  FPartMode = true;
  int t = HeadInt("TRECHNR") - 1;
  if (t + 1 <= FPartCount + 1) ++t;
  TeilRecNr = t;
}

// Pressing the pressed button again releases it, and Accept then opens the selected node instead
// of starting a document. A refusal ends in that same state.
bool TDocAuswahlLogic::PressType(TTypeButton button) {
  FPartMode = false;
  FNumberRefused = false;
  FNumberLabel = QStringLiteral("Dokument-Nr.:");
  FPartLabel.clear();
  if (button == tbNone || button == FPressed) {
    FPressed = tbNone;
    DocType = dtAngebot;
    return true;
  }
  auto refuse = [this](const QString& message) {
    if (!message.isEmpty()) Messages::ShowError(message);
    FPressed = tbNone;
    DocType = dtAngebot;
    return false;
  };
  const QString already = QStringLiteral("Es wurde bereits eine Direkt- bzw. Schlussrechnung erstellt.");
  switch (button) {
    case tbAngebot:
      if (!HeadText("ANGEBOTSNR").isEmpty()) return refuse(QStringLiteral("Angebot schon vorhanden."));
      FNumberLabel = QStringLiteral("Angebots-Nr.:");
      DocType = dtAngebot;
      break;
    case tbAuftrag:
      if (HasOrder()) return refuse(QStringLiteral("Auftrag schon vorhanden."));
      FNumberLabel = QStringLiteral("Auftrags-Nr.:");
      DocType = dtAuftrag;
      break;
    case tbRechnung:
      if (!EnsureOrder()) return refuse(QString());
      if (!HeadText("RECHNNR").isEmpty()) return refuse(already);
      FNumberLabel = QStringLiteral("Rechnungs-Nr.:");
      DocType = dtRechnung;
      break;
    case tbTeilRechnung:
    case tbAbschlag:
    case tbSchluss:
      // A final invoice is invoiced cumulatively: the head says so from the press on.
      if (button == tbSchluss) SetHead("VOB_RECHN", QStringLiteral("True"));
      if (!EnsureOrder()) return refuse(QString());
      if (!PartInvoicingOpen()) return refuse(already);
      FNumberLabel = QStringLiteral("Rechnungs-Nr.:");
      FPartLabel = button == tbTeilRechnung ? QStringLiteral("Teilrechn.-Nr.:")
                   : button == tbAbschlag   ? QStringLiteral("Abschlags-Nr.:")
                                            : QStringLiteral("Schlussre.-Nr.:");
      DocType = button == tbTeilRechnung ? dtTeilRechnung : button == tbAbschlag ? dtAbschlagsrechnung : dtSchlussrechnung;
      FPressed = button;
      EnterPartMode();
      return true;
    case tbGutschrift:
      if (HeadText("RECHNNR").isEmpty())
        return refuse(QStringLiteral("Es wurde noch keine Rechnung zu diesem Projekt erstellt."));
      if (FInvoiceListed)
        Messages::ShowInformation(
            QStringLiteral("Die Gutschrift verändert u.U. die Mengen des Projektes.\rWerden weitere Rechnungen gelegt, "
                           "bitte neues Projekt verwenden."));
      FNumberLabel = QStringLiteral("Gutschrift-Nr.:");
      DocType = dtGutschrift;
      break;
    case tbNone: break;
  }
  FPressed = button;
  return true;
}

QString TDocAuswahlLogic::NextNumber() {
  QString counter;
  switch (FPressed) {
    case tbAngebot: counter = QStringLiteral("AngebNr"); break;
    case tbAuftrag: counter = QStringLiteral("AuftrNr"); break;
    case tbRechnung: case tbTeilRechnung: case tbAbschlag: case tbSchluss: counter = QStringLiteral("RechnNr"); break;
    case tbGutschrift: counter = QStringLiteral("GutschrNr"); break;
    case tbNone: break;
  }
  if (counter.isEmpty()) {
    Messages::ShowInformation(QStringLiteral("Angebot oder Auftrag oder Rechnung ... muss makiert sein!"));
    return QString();
  }
  return FDraw(counter, QStringLiteral("99/0000"));
}

// Fills the quantity field of the given part in the project's positions within one transaction, so
// a failure on the way leaves none of them changed.
int TDocAuswahlLogic::WriteOrderQuantities(int part) {
  const QString target = QuantityField(part);
  // No quantity field for this part means nothing to do and counts as success. A closed table has
  // to count as a failure, so 3 is returned when its own status is 0.
  if (target.isEmpty() || !FPos->IsOpen()) return target.isEmpty() ? 0 : FPos->Status() ? FPos->Status() : 3;
  const bool cumulative = HeadText("VOB_RECHN") == QLatin1String("True") && !FTRMengen;
  // From the chain's true first element, as the print walks: a head left stale by an insert in
  // front of it would leave the positions before it without their quantity.
  int32_t first = HeadText("ERSTEPOS").toInt();
  if (first != 0) first = FindFirstElement(FHead, *FPos, HeadText("KEY"));
  int status = TLongTextStore::BeginTransaction();
  if (status != 0) return status;
  if (first != 0) {
    TChainWalker walk(*FPos, first);
    while (status == 0 && walk.Next()) {
      if (Get(*FPos, "KZ") != QLatin1String("P")) continue;
      double quantity = Number(*FPos, QuantityField(0));
      if (cumulative) {
        // With 100 in field 0, 30 in part 1 and 20 in part 2, part 3 gets 50. If the earlier parts
        // add up to more, say 70 and 40, it gets 0 and not a negative quantity.
        for (int n = 1; n < part; ++n) quantity -= Number(*FPos, QuantityField(n));
        if (quantity < 0) quantity = 0;
      }
      Put(*FPos, target.toLatin1().constData(), NumberText(quantity));
      status = FPos->Update();
    }
    // A walk that stops early leaves the loop just like a finished one, so its end is checked.
    // Without this, positions after a failed read would keep their old quantities unnoticed.
    if (status == 0 && walk.End() == TChainWalker::ceReadFailed) status = walk.Status();
    // A link into another project ends the walk: nothing of this one is changed either.
    if (status == 0 && walk.End() == TChainWalker::ceForeign) status = B_KEY_VALUE_NOT_FOUND;
  }
  if (status == 0) return TLongTextStore::EndTransaction();
  TLongTextStore::AbortTransaction();
  return status;
}

// The head is changed in its buffer and not written here. The number is checked before any change,
// so a refused one leaves the head as it was, and FNumberRefused records that the number was the
// reason.
bool TDocAuswahlLogic::Accept(const QString& numberField, const QDate& date, bool quantities, int selectedNode) {
  FNumberRefused = false;
  const QString number = numberField.trimmed();
  if (FPressed == tbNone) {
    // Nothing to start: the selected node is opened, nothing is written.
    if (!OpenNode(selectedNode)) {
      Cancelled = false;
      return false;
    }
    return true;
  }
  if (!number.isEmpty()) {
    int key = 0;
    const char* field = nullptr;
    QString kind;
    // Offers, orders and invoices each have their own index in the head table. A credit note
    // leaves field null, so its number is not checked for duplicates.
    switch (FPressed) {
      case tbAngebot: key = 1; field = "ANGEBOTSNR"; kind = QStringLiteral("Angebot"); break;
      case tbAuftrag: key = 2; field = "AUFTRAGSNR"; kind = QStringLiteral("Auftrag"); break;
      case tbGutschrift: break;
      default: key = 3; field = "RECHNNR"; kind = QStringLiteral("Rechnung"); break;
    }
    if (field && NumberTaken(key, field, number)) {
      Messages::ShowError(QStringLiteral("Ein ") + kind + QStringLiteral(" mit der Nr. \"") + number +
                          QStringLiteral("\" existiert bereits.\r\nBitte vergeben Sie eine andere Nummer."));
      FNumberRefused = true;
      return false;
    }
  }
  // A part, down-payment or final invoice may go without a number for now; the list then shows it
  // with a bare code.
  if (!FPartMode && number.isEmpty()) {
    Messages::ShowError(QStringLiteral("Sie müssen eine Nummer vergeben!"));
    FNumberRefused = true;
    return false;
  }
  const QString day = DayNumber(date);
  if (FPartMode) {
    if (FPressed == tbSchluss) {
      SetHead("VOB_RECHN", QStringLiteral("True"));
      if (quantities) {
        // The quantities come first: if they fail, TRECHNR, RECHNNR and SCHLUSSRECHN have not yet
        // been touched for the new invoice.
        const int status = WriteOrderQuantities(TeilRecNr);
        if (status != 0) {
          Messages::ShowError(
              QStringLiteral("Die Auftragsmengen konnten nicht übernommen werden (Status %1).").arg(status));
          return false;
        }
      }
      SetHead("SCHLUSSRECHN", QStringLiteral("True"));
    }
    // TRECHNR moves one past this part: starting part 3 stores 4, from which BuildPartList works
    // out the same parts again.
    SetHead("TRECHNR", QString::number(TeilRecNr + 1));
    SetHead("RECHNNR", number);
    SetHead("RechDate", day);
    Cancelled = false;
    return true;
  }
  switch (FPressed) {
    case tbAngebot: SetHead("ANGEBOTSNR", number); SetHead("AngDate", day); break;
    case tbAuftrag: SetHead("AUFTRAGSNR", number); SetHead("AuftrDate", day); break;
    case tbRechnung: SetHead("RECHNNR", number); SetHead("RechDate", day); break;
    case tbGutschrift: SetHead("GUTSCHRNR", number); SetHead("GutschrDate", day); break;
    default: break;
  }
  Cancelled = false;
  return true;
}

// ---- deleting ----

bool TDocAuswahlLogic::CanDelete(int index) const {
  return FPressed == tbNone && index > 0 && index < FNodes.size() &&
         !FNodes[index].Text.toUpper().contains(QLatin1String("KOMMISSION"));
}

int TDocAuswahlLogic::UpdateHead() { return FHead.Update(); }

bool TDocAuswahlLogic::Delete(int index) {
  if (!CanDelete(index)) return false;
  // A copy, because BuildTree empties FNodes before DeletePartOrFinal has returned; a reference
  // into the list would then point to a removed node.
  const TNode node = FNodes[index];
  auto done = [this](int status) {
    if (status != 0) {
      Messages::ShowError(kBusy.arg(status));
      return false;
    }
    BuildTree();
    return true;
  };
  switch (KindOfCode(node.Code)) {
    case ckOffer:
      if (HasOrder()) {
        Messages::ShowError(QStringLiteral("Ein Angebot kann nur entfernt werden, wenn kein Auftrag vorhanden ist."));
        return false;
      }
      SetHead("ANGEBOTSNR", QString());
      SetHead("KENNZ", QString());
      return done(UpdateHead());
    case ckOrder:
      if (!HeadText("RECHNNR").isEmpty()) {
        Messages::ShowError(QStringLiteral("Ein Auftrag kann nur entfernt werden, wenn keine\r\nTeil- bzw. "
                                           "Abschlagsrechnungen vorhanden sind."));
        return false;
      }
      SetHead("AUFTRAGSNR", QString());
      SetHead("AuftrDate", QStringLiteral("0"));
      SetHead("SCHLUSSRECHN", QStringLiteral("False"));
      SetHead("KENNZ", QStringLiteral("K"));
      return done(UpdateHead());
    case ckInvoice:
      if (HeadInt("TRECHNR") >= 2) {
        Messages::ShowError(QStringLiteral("Es existiert mindestens eine Teil- bzw. Abschlagsrechnung.\r\nDiese müssen "
                                           "zuvor gelöscht werden."));
        return false;
      }
      SetHead("RECHNNR", QString());
      SetHead("SCHLUSSRECHN", QStringLiteral("False"));
      // KENNZ has to change along with the number: with r still in it, BuildTree would go on
      // listing a Rep.Rechnung.
      SetHead("KENNZ", QStringLiteral("A"));
      return done(UpdateHead());
    case ckCredit:
      SetHead("GUTSCHRNR", QString());
      return done(UpdateHead());
    case ckPart:
    case ckDownPayment: return DeletePartOrFinal(node, false);
    case ckFinal: return DeletePartOrFinal(node, true);
    case ckProject:
    case ckNone: break;
  }
  return false;
}

// Runs in three stages: find the entries that belong to the invoice and ask about them, change the
// head buffer, then remove and write in one transaction. A return during the first stage leaves
// head and files unchanged.
bool TDocAuswahlLogic::DeletePartOrFinal(const TNode& node, bool finalInvoice) {
  const int tRechNr = HeadInt("TRECHNR");
  const int part = finalInvoice ? 0 : PartNumberOfText(node.Text);
  // Only the last part may go, or the numbering would have a gap. With TRECHNR 4, part 3 passes,
  // since 3 + 1 is not below 4, and part 2 is refused. A final invoice has raised TRECHNR as well,
  // so it has to go before the part in front of it.
  if (!finalInvoice && part + 1 < tRechNr) {
    Messages::ShowError(QStringLiteral("Löschen Sie zuvor alle Teil-, Abschlags- bzw. die Schlussrechnung."));
    return false;
  }
  if (finalInvoice && !Messages::AskYesNo(QStringLiteral("Möchten Sie wirklich die Schlussrechnung löschen?"))) return false;

  // What is to go: found and asked about first, removed afterwards in one transaction.
  const QString prefix = node.Code.left(3);
  const QString invoice = node.Code.mid(3).trimmed();
  const QString kind = prefix == QLatin1String("ARE") ? QStringLiteral("A")
                       : prefix == QLatin1String("TRE") ? QStringLiteral("T")
                                                        : QStringLiteral("S");
  // An invoice not yet printed has a bare code and so no number to look up; journal and payments
  // are then left alone.
  const bool bookings = !invoice.isEmpty();
  TVAccess journal;
  int32_t journalEntry = 0;
  int32_t paymentEntry = 0, noteEntry = 0;
  QString lastOther;
  if (bookings) {
    if (OpenOwn(37, journal)) {
      if (JournalHasOldLayout(journal)) {
        journal.Close();
        OpenOwn(36, journal);
      }
    }
    if (journal.IsOpen()) {
      // The number key holds the number alone: its duplicates are walked for the customer.
      journal.ClearBuffer();
      journal.SetIndexNumber(1);
      Put(journal, "NrKey", invoice);
      const QString konto = HeadText("KONTO");
      for (int status = journal.GetGreaterOrEqual(); status == 0; status = journal.GetNext()) {
        if (Get(journal, "NrKey") != invoice) break;
        if (Get(journal, "DebKonto") == konto) {
          journalEntry = journal.Position();
          break;
        }
      }
      // No keeps the journal entry but lets the deletion go on, unlike the question about the
      // payments below.
      if (journalEntry != 0 &&
          !Messages::AskYesNo(QStringLiteral("Die Rechnung \"") + invoice +
                              QStringLiteral("\" ist im Journal vorhanden und könnte verbucht sein.\r\nSoll die Rechnung "
                                             "aus dem Journal entfernt werden?")))
        journalEntry = 0;
    }
    if (FZahl->IsOpen()) {
      const QString project = ProjectKeyText();
      FZahl->ClearBuffer();
      FZahl->SetIndexNumber(0);
      SetChainKey(*FZahl, project, QString(), QString(), QString());
      Put(*FZahl, "KZ", QStringLiteral("Z"));
      for (int status = FZahl->GetGreaterOrEqual(); status == 0; status = FZahl->GetNext()) {
        if (Get(*FZahl, "KOMMNR") != project || Get(*FZahl, "KZ") != QLatin1String("Z")) break;
        const QString nr = Get(*FZahl, "RECHNNR");
        const QString art = Get(*FZahl, "R_ART");
        // One walk collects three things: the entry of this invoice, its entry of kind N and the
        // number of the last other entry. For a deleted part that last number becomes the head's
        // RECHNNR: with entries R1, R2 and R3 and R3 deleted, it is R2.
        if (nr == invoice && art == kind) paymentEntry = FZahl->Position();
        else if (nr == invoice && art == QLatin1String("N")) noteEntry = FZahl->Position();
        else lastOther = nr;
      }
    }
    if (paymentEntry != 0 &&
        !Messages::AskYesNo(QStringLiteral("Die Rechnung \"") + invoice +
                            QStringLiteral("\" ist in den Zahlungen vorhanden.\r\nSoll die Rechnung aus den Zahlungen "
                                           "entfernt werden?"))) {
      Messages::ShowError(finalInvoice ? QStringLiteral("Löschen nicht möglich, solange die Schlussrechnung in\r\nden "
                                                        "Zahlungen zu dieser Rechnung existiert.")
                                       : QStringLiteral("Löschen nicht möglich, solange ein Eintrag in\r\nden Zahlungen "
                                                        "zu dieser Rechnung existiert."));
      return false;
    }
  }
  int32_t invoiceText = 0;
  if (!finalInvoice && prefix == QLatin1String("ARE")) FindInvoiceText(part, &invoiceText);

  // The head's new values, kept aside until the writes landed.
  const QStringList headFields = {QStringLiteral("TRECHNR"), QStringLiteral("RECHNNR"), QStringLiteral("SCHLUSSRECHN"),
                                  QStringLiteral("KENNZ")};
  QStringList before;
  for (const QString& f : headFields) before << FHead.FieldValue(f);
  int newTRechNr = tRechNr;
  if (finalInvoice) {
    SetHead("RECHNNR", QString());
    SetHead("SCHLUSSRECHN", QStringLiteral("False"));
    newTRechNr = tRechNr - 1;
    SetHead("TRECHNR", QString::number(newTRechNr));
  } else {
    if (tRechNr > 0) newTRechNr = tRechNr - 1;
    SetHead("TRECHNR", QString::number(newTRechNr));
    // Overridden below when TRECHNR falls from 2 to 1: no part is left then, so the number is
    // emptied and KENNZ set to A, as after deleting a direct invoice.
    if (!lastOther.isEmpty()) SetHead("RECHNNR", lastOther);
    if (newTRechNr == 1) {
      SetHead("RECHNNR", QString());
      SetHead("SCHLUSSRECHN", QStringLiteral("False"));
      SetHead("KENNZ", QStringLiteral("A"));
    }
  }
  auto removeAt = [](TVAccess& c, int32_t position) {
    // Delete removes the record the control is on, so the record is read by its position first;
    // the searches above may have moved the control on.
    c.SetPosition(position);
    int status = c.GetDirect();
    if (status == 0) status = c.Delete();
    return status;
  };
  // Each step runs only while the status is 0, and the head is written last within the same
  // transaction. Entries and head therefore change together or not at all.
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    if (journalEntry != 0) status = removeAt(journal, journalEntry);
    if (status == 0 && paymentEntry != 0) status = removeAt(*FZahl, paymentEntry);
    if (status == 0 && noteEntry != 0) status = removeAt(*FZahl, noteEntry);
    if (status == 0 && invoiceText != 0) status = removeAt(*FText, invoiceText);
    if (status == 0) status = UpdateHead();
    if (status == 0) status = TLongTextStore::EndTransaction();
    else TLongTextStore::AbortTransaction();
  }
  if (journal.IsOpen()) journal.Close();
  if (status != 0) {
    // The transaction undoes the files but not the buffer. Left alone, the next Update would write
    // the values of a deletion that did not happen.
    for (int i = 0; i < headFields.size(); ++i) FHead.SetFieldValue(headFields[i], before[i]);
    Messages::ShowError(kBusy.arg(status));
    return false;
  }
  if (finalInvoice) TeilRecNr = newTRechNr;
  else
    Messages::ShowInformation(QStringLiteral("Bitte prüfen Sie die Einträge in den Zahlungen,\rden Offenen Posten sowie "
                                             "die Rechnungsnummern."));
  BuildTree();
  return true;
}

void TDocAuswahlLogic::End() {
  // 99 lies above part 40, the highest PressType can start, so no part started there carries it.
  TeilRecNr = 99;
  Cancelled = true;
}
