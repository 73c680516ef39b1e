/*
 * Collects imported article lines into one position's bill of materials at a time and prices that
 * position again when it is left. Start prepares a run, Line takes each article and End writes
 * what is still open, in that order. They share FPending, which says that the list in FStk still
 * has to be written. Loading a list takes its sums out of the position buffer, and saving it puts
 * the sums of the list as it then stands back in, so the position has to stay current in between.
 */
#include "BomImportRun.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "Kalk.h"
#include "LongTextStore.h"
#include "MasterPositionRules.h"
#include "Messages.h"
#include "PosImportCall.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

// The level is held to 1 to 3 because it indexes the price arrays: 0 becomes 1 and 5 becomes 3.
// Overheads and wage rates are read once, here, so the head has to be on its record by now.
TBomImportRun::TBomImportRun(TVAccess* head, TVAccess* positions, TVAccess* billOfMaterials, TVAccess* material,
                             const QString& projectKey, int level)
    : FHead(head), FPositions(positions), FBom(billOfMaterials), FMaterial(material), FProject(projectKey),
      FLevel(std::clamp(level, 1, 3)), FKalk(std::make_unique<TPos_Kalk>()) {
  FStk.SetTable(FBom);
  if (FHead) {
    TVAccessFieldBuffer h(*FHead);
    FStk.SetOverheads(h.FieldDouble(QStringLiteral("GEMKOSTEN")), h.FieldDouble(QStringLiteral("GEMKOSTENDM")));
    for (int l = 1; l <= 3; ++l) FStk.SetWageRate(l, h.FieldDouble(QStringLiteral("ANGEBLOHN%1").arg(l)));
  }
}

TBomImportRun::~TBomImportRun() = default;

// The first record of kind P decides: with POSNR "1.10" the document counts as dotted, with "10"
// it does not. Records of other kinds are passed over through NAECHST. An empty chain, a failed
// read or no position at all gives false.
bool TBomImportRun::DottedNumbering() {
  if (!FHead || !FPositions) return false;
  int32_t at = FHead->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
  QSet<int32_t> seen;
  FPositions->SetIndexNumber(0);
  // A chain that loops back would be walked for ever: a record met before ends the walk.
  while (at != 0 && !seen.contains(at)) {
    seen.insert(at);
    FPositions->SetPosition(at);
    if (FPositions->GetDirect() != 0) return false;
    if (FPositions->FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("P"))
      return FPositions->FieldValue(QStringLiteral("POSNR")).contains(QLatin1Char('.'));
    at = FPositions->FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
  }
  return false;
}

void TBomImportRun::Start(QChar kind, int32_t insertedPosition) {
  FKind = kind;
  FPending = false;
  FLastNumber.clear();
  FYesToAll = false;
  FPositionQuantity = 0;
  FTakesLines = true;
  FStk.Clear();
  if (kind == QLatin1Char('I')) {
    // Lines stay refused until the inserted record has been read, so a zero or unreadable position
    // leaves a run that takes nothing.
    FTakesLines = false;
    if (!FPositions || insertedPosition == 0) return;
    FPositions->SetPosition(insertedPosition);
    if (FPositions->GetDirect() != 0) return;
    FPositionRecord = insertedPosition;
    // These are the same four keys Line hands to LoadBillOfMaterials. Here the list starts empty
    // instead of being loaded, so no '-' adjustment is needed before End adds its sums.
    FStk.KommNr = FPositions->FieldValue(QStringLiteral("KOMMNR")).trimmed();
    FStk.LosNr = FPositions->FieldValue(QStringLiteral("LOSNR")).trimmed();
    FStk.TitelNr = FPositions->FieldValue(QStringLiteral("TITELNR")).trimmed();
    FStk.PosNr = FPositions->FieldValue(QStringLiteral("POSNR")).trimmed();
    FStk.FStkAnzahl = 0;
    FTakesLines = true;
    return;
  }
  FDotted = DottedNumbering();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
  if (FPositions) FPositions->SetIndexNumber(1);
}

// The search lands on the first key at or after the wanted one, so a hit counts only when project,
// number and kind agree with what was asked. LOSNR, TITELNR and ART merely fix where the search
// begins and are not compared. On success the record is current in FPositions, which Line relies
// on when it loads the list.
bool TBomImportRun::FindPosition(const QString& search) {
  FPositions->ClearBuffer();
  FPositions->SetIndexNumber(1);
  FPositions->SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(FProject, 10));
  FPositions->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  FPositions->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(search, 10));
  FPositions->SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("  "));
  FPositions->SetFieldValue(QStringLiteral("TITELNR"), QString(10, QLatin1Char(' ')));
  FPositions->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  return FPositions->GetGreaterOrEqual() == 0 &&
         FPositions->FieldValue(QStringLiteral("KOMMNR")).trimmed() == FProject.trimmed() &&
         FPositions->FieldValue(QStringLiteral("POSNR")).trimmed() == search.trimmed() &&
         FPositions->FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("P");
}

namespace {

// The position's and head's fields the adjustment reads and writes per level, named once: the
// import adjusts every position six times.
struct TBomSumNames {
  QString AngebLohn[4], Netto[6][4], Zeit1[4], StdLohn[4];
  const QString GemKosten = QStringLiteral("GEMKOSTEN"), GemKostenDM = QStringLiteral("GEMKOSTENDM");
  TBomSumNames() {
    for (int l = 0; l <= 3; ++l) {
      AngebLohn[l] = QStringLiteral("ANGEBLOHN%1").arg(l);
      for (int t = 1; t <= 5; ++t) Netto[t][l] = QStringLiteral("NETTO%1%2").arg(t).arg(l);
      Zeit1[l] = QStringLiteral("ZEIT1%1").arg(l);
      StdLohn[l] = QStringLiteral("STDLOHN%1").arg(l);
    }
  }
};

const TBomSumNames& BomSumNames() {
  static const TBomSumNames names;
  return names;
}

}  // namespace

// The numbers of those fields in one table layout (-1 where it has no such field, which reads
// as 0 and takes no value, as the name would): looked up once, not six times per position.
struct TBomImportRun::TSumFields {
  uint64_t Stamp = 0;
  int AngebLohn[4], Netto[6][4], Zeit1[4], StdLohn[4];
  int GemKosten, GemKostenDM;
  explicit TSumFields(const TVAccess& a) : Stamp(a.LayoutStamp()) {
    const TBomSumNames& n = BomSumNames();
    for (int l = 0; l <= 3; ++l) {
      AngebLohn[l] = a.FieldNumber(n.AngebLohn[l]);
      Netto[0][l] = -1;
      for (int t = 1; t <= 5; ++t) Netto[t][l] = a.FieldNumber(n.Netto[t][l]);
      Zeit1[l] = a.FieldNumber(n.Zeit1[l]);
      StdLohn[l] = a.FieldNumber(n.StdLohn[l]);
    }
    GemKosten = a.FieldNumber(n.GemKosten);
    GemKostenDM = a.FieldNumber(n.GemKostenDM);
  }
};

const TBomImportRun::TSumFields& TBomImportRun::SumFields(const TVAccess& table,
                                                          std::shared_ptr<const TSumFields>& numbers) {
  // The numbers are taken again when the layout stamp has changed, and on each call while it is 0,
  // because then nothing shows that they still fit. The reference returned lasts until the next
  // call with the same pointer, so head and positions have one pointer each.
  if (!numbers || numbers->Stamp != table.LayoutStamp() || table.LayoutStamp() == 0)
    numbers = std::make_shared<const TSumFields>(table);
  return *numbers;
}

// Works on the position buffer alone; writing the record is up to the caller. Line passes '-'
// right after loading, Flush and End pass '+' after saving, each for levels 1 to 3.
void TBomImportRun::ApplyBomSums(int level, QChar operation) {
  if (!FHead || !FPositions) return;
  const TSumFields& hf = SumFields(*FHead, FHeadSums);
  const TSumFields& pf = SumFields(*FPositions, FPositionSums);
  TVAccessFieldBuffer head(*FHead);
  TVAccessFieldBuffer pos(*FPositions);
  TBomHead h;
  h.AngebLohn = head.FieldDoubleAt(hf.AngebLohn[level]);
  h.GemKosten = head.FieldDoubleAt(hf.GemKosten);
  h.GemKostenDM = head.FieldDoubleAt(hf.GemKostenDM);
  h.StlPreisInPos = BTRVI::StlPreisInPos;
  FStk.SumCostTypes(level);
  TBomSums sums;
  for (int t = 1; t <= 5; ++t) sums.Sum[t] = FStk.FStkSumme[t][level];
  sums.Time = FStk.FStkZeit[level];
  TBomLevel values;
  for (int t = 1; t <= 5; ++t) values.Netto[t] = pos.FieldDoubleAt(pf.Netto[t][level]);
  values.Zeit = pos.FieldDoubleAt(pf.Zeit1[level]);
  values.StdLohn = pos.FieldDoubleAt(pf.StdLohn[level]);
  ApplyBomSumsToLevel(values, sums, h, operation);
  for (int t = 1; t <= 5; ++t) pos.SetFieldDoubleAt(pf.Netto[t][level], values.Netto[t]);
  pos.SetFieldDoubleAt(pf.Zeit1[level], values.Zeit);
  pos.SetFieldDoubleAt(pf.StdLohn[level], values.StdLohn);
  FKalk->CalcPositionPrice(head, pos, level);
}

void TBomImportRun::Flush() {
  if (!FPending) return;
  // Cleared before the write, so a list that fails to save is given up and not tried again with
  // the next position.
  FPending = false;
  TVAccessFieldBuffer head(*FHead);
  TVAccessFieldBuffer pos(*FPositions);
  // The list and the position's prices belong together: both or neither reach the files.
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    status = FStk.SaveBillOfMaterials();
    ++Saves;
    if (status == 0) {
      // The '-' pass in Line took the old sums out; this puts in those of the list with its new
      // lines. The buffer is still on the right position, because Line calls Flush before
      // FindPosition clears it.
      for (int l = 1; l <= 3; ++l) ApplyBomSums(l, QLatin1Char('+'));
      ++Adjustments;
      // The loop has priced level 3 last, so the price is calculated once more for the document's
      // own level.
      FKalk->CalcPositionPrice(head, pos, FLevel);
      status = FPositions->Update();
    }
    if (status == 0)
      status = TLongTextStore::EndTransaction();
    else
      TLongTextStore::AbortTransaction();
  }
  if (status != 0)
    Messages::ShowError(QStringLiteral("Die Position >") + FStk.PosNr.trimmed() +
                        QStringLiteral("< konnte nicht gespeichert werden.\r\nStatus: ") + QString::number(status));
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

void TBomImportRun::AppendLine(const TBomImportLine& line) {
  const int n = FStk.FStkAnzahl + 1;
  TStkZeile& z = FStk.Zeile(n);
  z = TStkZeile();
  const bool roofing = line.Kind == QLatin1Char('I');
  z.Art1 = roofing ? QStringLiteral("M") : QString(line.Kind);
  z.Selbst = roofing ? FPositionRecord : line.RecPos;
  z.Konto = line.Konto.left(15);
  z.Text = line.Text1;
  if (!line.Text2.trimmed().isEmpty()) z.Text += QStringLiteral("\r\n") + line.Text2;
  z.Text = z.Text.left(82);
  double zeit = 0, preisZeit = 0;
  QString einheit = line.EM;
  // Time and PreisZeit come from the material record with the same M_Konto. If there is none, both
  // stay 0 and the line is still taken. The line's own unit wins over the record's.
  if (!roofing && FMaterial) {
    FMaterial->ClearBuffer();
    FMaterial->SetIndexNumber(0);
    FMaterial->SetFieldValue(QStringLiteral("M_Konto"), line.Konto);
    if (FMaterial->GetEqual() == 0) {
      TVAccessFieldBuffer m(*FMaterial);
      zeit = m.FieldDouble(QStringLiteral("Zeit"));
      preisZeit = m.FieldDouble(QStringLiteral("PreisZeit"));
      if (einheit.isEmpty()) einheit = FMaterial->FieldValue(QStringLiteral("Einheit")).trimmed();
    }
  }
  if (roofing) zeit = line.Time;
  z.Einheit = einheit.left(5);
  z.MwSt = 1;
  for (int l = 1; l <= 3; ++l) {
    z.Zeit[l] = zeit;
    z.Preis[1][l] = roofing ? 0 : preisZeit;
    z.Preis[2][l] = line.NetPrice;
    z.Menge[l] = roofing ? line.Quantity : ImportLineQuantity(line.Quantity, FPositionQuantity);
    z.Fakt[l] = 1.0;
  }
  z.EP = z.Preis[2][FLevel];
  z.GesPreis = line.SalesPrice;
  FStk.FStkAnzahl = n;
  FStk.FStkGeaendert = true;
}

// A change of number closes one position and opens the next, so the lines of a position should
// arrive together: for the numbers 10, 10, 20 the list of 10 is saved when 20 arrives. If 10 came
// back later, it would be loaded and saved again.
void TBomImportRun::Line(const TBomImportLine& line, TPosImpCall* call) {
  if (!FPositions) return;
  auto full = [&] {
    if (FStk.FStkAnzahl < TKalkStueckliste::kZeilen) return false;
    if (!FFullReported) Messages::ShowWarning(QStringLiteral("Die Stückliste ist voll (199 Zeilen)."));
    FFullReported = true;
    return true;
  };
  if (FKind == QLatin1Char('I')) {
    const bool taken = FTakesLines && !full();
    if (taken) {
      AppendLine(line);
      // Pending from the first taken line on, so End does not write an inserted position that got
      // no lines.
      FPending = true;
    }
    if (call) {
      call->ArticleTaken = taken;
      if (taken) ++call->InsertedCount;
    }
    return;
  }
  const QString number = ImportLineNumber(line.PosNumber, FDotted);
  if (number != FLastNumber) {
    Flush();
    FLastNumber = number;
    FFullReported = false;
    QString search;
    const bool found = ImportSearchNumber(number, &search) && FindPosition(search);
    if (call) call->PositionFound = found;
    if (found) {
      FPositionRecord = FPositions->Position();
      FPositionQuantity = TVAccessFieldBuffer(*FPositions).FieldDouble(QStringLiteral("MENGE01"));
      const bool loaded = FStk.LoadBillOfMaterials(FPositions->FieldValue(QStringLiteral("KOMMNR")).trimmed(),
                                                   FPositions->FieldValue(QStringLiteral("LOSNR")).trimmed(),
                                                   FPositions->FieldValue(QStringLiteral("TITELNR")).trimmed(),
                                                   FPositions->FieldValue(QStringLiteral("POSNR")).trimmed(), FLevel);
      ++Loads;
      if (loaded && !FStk.ReadOnly()) {
        // From here the buffer lacks the old sums, so the position has to pass through Flush or
        // End even if no line is taken.
        FPending = true;
        for (int l = 1; l <= 3; ++l) ApplyBomSums(l, QLatin1Char('-'));
      } else {
        Messages::ShowError(FStk.LastError());
      }
    } else if (QCoreApplication::instance()) {
      QCoreApplication::processEvents();
    }
  } else if (call) {
    call->PositionFound = FPending;
  }
  bool take = FPending;
  if (take && !FYesToAll && FStk.FStkAnzahl > 0 && line.Konto == FStk.Zeile(1).Konto) {
    const int answer = Messages::MessageDlg(
        QStringLiteral("In Position >") + FPositions->FieldValue(QStringLiteral("POSNR")).trimmed() +
            QStringLiteral("< ist der einzulesende\rArtikel >") + line.Konto + QLatin1Char(' ') + line.Text1 +
            QStringLiteral("< bereits vorhanden\r\rSoll er trotzdem eingelesen werden?"),
        TMsgDlgType::mtInformation, mbYes | mbNo | mbNoToAll | mbYesToAll);
    // Yes to all silences the question until the next Start. No drops this one line, and no to all
    // also asks the caller to stop through StopImport. An answer other than these counts as no.
    if (answer == mrYesToAll) {
      FYesToAll = true;
    } else if (answer != mrYes) {
      take = false;
      if (answer == mrNoToAll && call) call->StopImport = true;
    }
  }
  if (take && full()) take = false;
  if (take) AppendLine(line);
  if (call) {
    call->ArticleTaken = take;
    if (take) ++call->InsertedCount;
  }
}

void TBomImportRun::End(const std::function<void(TVAccess& position)>& afterPosition) {
  if (FPending && FKind == QLatin1Char('I') && FPositions && FPositionRecord != 0) {
    // The record is read again by its position, because the control may have moved since Start. If
    // it cannot be read, the list is dropped and nothing is written.
    FPositions->SetPosition(FPositionRecord);
    if (FPositions->GetDirect() != 0) FPending = false;
  }
  if (FPending && afterPosition) {
    // The inserted band takes the prices the list gives before the position is written.
    FPending = false;
    TVAccessFieldBuffer head(*FHead);
    TVAccessFieldBuffer pos(*FPositions);
    int status = TLongTextStore::BeginTransaction();
    if (status == 0) {
      status = FStk.SaveBillOfMaterials();
      ++Saves;
      if (status == 0) {
        for (int l = 1; l <= 3; ++l) ApplyBomSums(l, QLatin1Char('+'));
        ++Adjustments;
        FKalk->CalcPositionPrice(head, pos, FLevel);
        // Called after pricing and before Update, so it sees the new prices and its own changes
        // are saved with them.
        afterPosition(*FPositions);
        status = FPositions->Update();
      }
      if (status == 0)
        status = TLongTextStore::EndTransaction();
      else
        TLongTextStore::AbortTransaction();
    }
    if (status != 0)
      Messages::ShowError(QStringLiteral("Die Position >") + FStk.PosNr.trimmed() +
                          QStringLiteral("< konnte nicht gespeichert werden.\r\nStatus: ") + QString::number(status));
  } else {
    Flush();
  }
  if (FPositions) FPositions->SetIndexNumber(0);
}
