// Positions from master data: a catalogue record (material, service, external work, equipment,
// wage type) or an imported line turned into the position of a position band, a service's bill
// of materials copied into the position's, and lots, titles and positions made from imported
// elements.
#include <QApplication>

#include "BTRVIParams.h"
#include "BomImportRun.h"
#include "FormControll.h"
#include "Kalk.h"
#include "LongTextStore.h"
#include "MasterPositionRules.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosImportCall.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "DocumentRecords.h"
#include "ZRBandEdits.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRTitelBand.h"

namespace {

// The key field each catalogue is looked up by.
QString MasterKeyField(QChar kind) {
  // The letters here must stay in step with MasterFileOf, since the name returned is set as the
  // key on the table opened for the same letter. FillPositionFromMaster has already returned for a
  // letter without a table, so it never uses the empty default.
  switch (kind.unicode()) {
    case 'M': return QStringLiteral("M_Konto");
    case 'S': return QStringLiteral("L_Konto");
    case 'F': return QStringLiteral("F_Konto");
    case 'G': return QStringLiteral("G_Konto");
    case 'L': return QStringLiteral("Konto");
    default: return QString();
  }
}

// 0 means the letter has no catalogue; callers must test for it before asking MasterTable for a
// control.
int MasterFileOf(QChar kind) {
  switch (kind.unicode()) {
    case 'M': return 6;
    case 'S': return 9;
    case 'F': return 15;
    case 'G': return 13;
    case 'L': return 14;
    default: return 0;
  }
}

}  // namespace

// Opens a table on first use and finds it again by object name, so callers asking for the same
// file share one control and its current record. The result is nullptr when the table is not open,
// and a control whose open failed stays in the list and is not tried again.
TVAccess* TPageEditor::MasterTable(int file) {
  const QString name = QStringLiteral("MasterTable%1").arg(file);
  for (TVAccess* t : FMasterTables)
    if (t->objectName() == name) return t->IsOpen() ? t : nullptr;
  auto* control = new TVAccess(this);
  control->setObjectName(name);
  FMasterTables.append(control);
  if (!FormControll || !FormControll->OpenTable(file, control)) return nullptr;
  return control;
}

// Writes the new values into the record buffer of POS_Erf and then lets the band read them back.
// There are three ways through: a free position (blank or 'I') built from the arguments alone, a
// catalogue record that was found, and one that was not found, where materials and services still
// keep what the caller supplied.
void TPageEditor::FillPositionFromMaster(TZRPosBand* band, QChar kind, const QString& konto, const QString& em,
                                         const QString& text1, const QString& text2, const QString& kontoVLA,
                                         const QString& rtfText, double quantity, double netPrice,
                                         double salesPrice, double time, int32_t recPos, bool takeServiceNumber,
                                         bool keepTexts) {
  if (!band || !POS_Erf || !FKT_Erf) return;
  // Another active band that has no record yet (position 0) is left first, and the events this
  // causes run before the target band rereads its record. The focus then goes back to that band.
  if (TZRCustomBand* active = GetActiveBand(false); active && active != band && active->RecordPosition() == 0) {
    active->Deactivate(this);
    QApplication::processEvents();
    active->setFocus();
  }
  // The steps below change single fields of POS_Erf, so the band's own record is reread first,
  // after the events above have had their chance to run.
  band->RereadRecord();
  // A null character counts as blank and so takes the free position branch.
  if (kind == QChar(0)) kind = QLatin1Char(' ');
  // Used just for records found in a catalogue; the free position and the record not found take
  // the quantity as passed.
  const double found = FoundQuantity(quantity);
  TVAccessFieldBuffer head(*FKT_Erf);
  TVAccessFieldBuffer pos(*POS_Erf);
  const bool shortMode = TButtonShortLong->isChecked();
  auto put = [&](const QString& field, const QString& value) { POS_Erf->SetFieldValue(field, value); };
  // Writes one value to the three levels of a field: "ZEIT1" becomes ZEIT11, ZEIT12 and ZEIT13.
  auto putLevels = [&](const char* field, double value) {
    for (int l = 1; l <= 3; ++l) pos.SetFieldDouble(QLatin1String(field) + QString::number(l), value);
  };

  if (kind == QLatin1Char(' ') || kind == QLatin1Char('I')) {
    TFreePositionInput in;
    in.Kind = kind;
    in.Konto = konto;
    in.EM = em;
    in.Text1 = text1;
    in.Text2 = text2;
    in.KontoVLA = kontoVLA;
    in.Quantity = quantity;
    in.NetPrice = netPrice;
    in.SalesPrice = salesPrice;
    in.Time = time;
    TFreePositionHead h;
    h.DrStat = FKT_Erf->FieldValue(QStringLiteral("DrStat")).trimmed();
    // The head's arrays are filled from index 1, matching the digits in the field names. In FAKTOR
    // the first digit is t and the second the level, so t = 5, l = 2 reads FAKTOR52.
    for (int l = 1; l <= 3; ++l) {
      h.FestOn[l] = FKT_Erf->FieldValue(QStringLiteral("FESTON%1").arg(l)).trimmed().compare(
                        QLatin1String("True"), Qt::CaseInsensitive) == 0;
      h.AngebLohn[l] = head.FieldDouble(QStringLiteral("ANGEBLOHN%1").arg(l));
      for (int t = 1; t <= 5; ++t) h.Faktor[t][l] = head.FieldDouble(QStringLiteral("FAKTOR%1%2").arg(t).arg(l));
    }
    std::pair<QString, QString> lines;
    // FreePositionFields works out the field values and also hands back the two short text lines,
    // which go to the band further down.
    for (const auto& [field, value] : FreePositionFields(in, h, &lines)) put(field, value);
    // The long text: in customer mode the imported one as the position's line text.
    const QString plain = rtfText.isEmpty() ? QString() : TForm_Controll::RtfToPlainText(rtfText.toUtf8());
    // The letter under which the long text is stored. It stays null for a blank kind outside
    // customer mode, and then no long text is written. With an empty rtfText the plain text is
    // empty too, so the 'S' of an imported line writes nothing either.
    const QChar letter = BTRVI::CustomerMode && !rtfText.isEmpty() ? QLatin1Char('X')
                         : kind == QLatin1Char('I')                ? QLatin1Char('S')
                                                                   : QChar(0);
    if (!letter.isNull() && band->TextEdit() && !plain.isEmpty()) {
      band->TextEdit()->setPlainText(plain);
      band->TextEdit()->SaveToLineTable(true, PTX_ERF, ProjectKey, band->PosNr(), band->TitleNr(), band->LotNr(),
                                        letter);
    }
    band->SetShortText(lines.first, lines.second);
    band->SetShortMode(shortMode);
    band->RefreshFromRecord(POS_Erf);
    return;
  }

  // A letter outside the five catalogues ends here with no field changed.
  const int file = MasterFileOf(kind);
  if (file == 0) return;
  TVAccess* master = MasterTable(file);
  if (!master) return;
  master->ClearBuffer();
  // A record position wins over the account: with both given, the account is not looked up.
  if (recPos != 0) {
    master->SetPosition(recPos);
    LastLookupStatus = master->GetDirect();
  } else if (!konto.isEmpty()) {
    master->SetFieldValue(MasterKeyField(kind), konto);
    master->SetIndexNumber(0);
    LastLookupStatus = master->GetEqual();
  } else {
    // Neither a record position nor an account: nothing is filled.
    LastLookupStatus = -1;
    return;
  }
  TVAccessFieldBuffer masterBuffer(*master);
  TPos_Kalk kalk;
  const bool ok = LastLookupStatus == 0;
  // Reads whatever record the master control stands on, so it must be called before anything moves
  // that control.
  auto masterLines = [&] {
    return std::pair<QString, QString>{master->FieldValue(QStringLiteral("Bezeichn")),
                                       master->FieldValue(QStringLiteral("Bez2")).trimmed()};
  };
  // The common end of the catalogue branches. The quantity has to be in POS_Erf before
  // ReadPosition, because that call takes the band's values from there. An empty number means that
  // no service number is handed over.
  auto finish = [&](const std::pair<QString, QString>& lines, double menge, const QString& number) {
    band->SetShortText(lines.first, lines.second);
    band->SetShortMode(shortMode);
    put(QStringLiteral("Menge01"), GermanNumber(menge));
    band->ReadPosition(POS_Erf, number);
  };
  // No catalogue record: a material or service still becomes a position with the caller's account,
  // texts, quantity and time. A net price of 0 leaves the price fields alone, whereas the time is
  // written even when it is 0. The other kinds are given up.
  if (!ok) {
    if (kind != QLatin1Char('M') && kind != QLatin1Char('S')) return;
    for (int l = 1; l <= 3; ++l)
      if (netPrice != 0) pos.SetFieldDouble(QStringLiteral("Netto2%1").arg(l), netPrice);
    put(QStringLiteral("KENNUNG"), QString(kind));
    put(QStringLiteral("Pos_Konto"), konto);
    putLevels("ZEIT1", time);
    finish({text1, text2}, quantity, QString());
    return;
  }
  // Must run before the switch: the caller's price and time are laid over the catalogue values.
  // With netPrice 12.5 and time 0, Netto21 to Netto23 become 12.5 and the catalogue's times stay.
  kalk.PositionFromMaster(kind, head, &masterBuffer, pos);
  switch (kind.unicode()) {
    case 'M': {
      for (int l = 1; l <= 3; ++l) {
        if (netPrice != 0) pos.SetFieldDouble(QStringLiteral("Netto2%1").arg(l), netPrice);
        if (time != 0) pos.SetFieldDouble(QStringLiteral("ZEIT1%1").arg(l), time);
      }
      // keepTexts has an effect for materials alone; the other catalogue kinds take their lines
      // from the record.
      const auto lines = keepTexts ? std::pair<QString, QString>{text1, text2} : masterLines();
      band->SetShortText(lines.first, lines.second);
      band->TransferLongText(LTXTN_Erf, LTXT_Erf, QLatin1Char('M'), QString(), QString(),
                             master->FieldValue(QStringLiteral("M_Konto")).trimmed(), true);
      finish(lines, found, QString());
      break;
    }
    case 'S': {
      const QString serviceKonto = master->FieldValue(QStringLiteral("L_Konto")).trimmed();
      const QString number = ServiceNumberText(serviceKonto, takeServiceNumber);
      for (int l = 1; l <= 3; ++l)
        if (time != 0) pos.SetFieldDouble(QStringLiteral("ZEIT1%1").arg(l), time);
      const auto lines = masterLines();
      band->SetShortText(lines.first, lines.second);
      band->TransferLongText(LTXTN_Erf, LTXT_Erf, QLatin1Char('S'), QString(), QString(), serviceKonto, true);
      // Takes the position's key and its hourly wages from POS_Erf, so it has to follow
      // PositionFromMaster and run while that record is current. If it refuses or fails it shows
      // its own message, and the position is finished all the same.
      CopyServiceBom(QLatin1Char('S'), serviceKonto);
      finish(lines, found, number);
      break;
    }
    case 'F': {
      const auto lines = masterLines();
      band->SetShortText(lines.first, lines.second);
      band->TransferLongText(nullptr, LTXT_Erf, QLatin1Char('F'), QString(), QString(),
                             master->FieldValue(QStringLiteral("F_Konto")).trimmed(), true);
      finish(lines, found, QString());
      break;
    }
    case 'G':
    // These two kinds bring no long text, just the two lines and the quantity.
    case 'L': finish(masterLines(), found, QString()); break;
    default: break;
  }
}

// Copies the lines of an account into PMA_Erf under the key of the position in POS_Erf, all or
// none. It returns 0 on success, but also when there is nothing to copy or the position has lines
// already; any other value is the database status.
int TPageEditor::CopyServiceBom(QChar kind, const QString& konto) {
  TVAccess* lines = MasterTable(12);
  if (!lines || !PMA_Erf || !POS_Erf || !FKT_Erf) return 0;
  const QString account = konto.trimmed().left(15);
  // Greater-or-equal lands on the first line at or after the key, which may belong to another
  // account. That is why mine() checks the record after the seek and after each step forward.
  auto seek = [&] {
    lines->ClearBuffer();
    lines->SetFieldValue(QStringLiteral("Kennung"), QString(kind));
    lines->SetFieldValue(QStringLiteral("Pos_Konto"), account);
    lines->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    lines->SetIndexNumber(0);
    return lines->GetGreaterOrEqual();
  };
  auto mine = [&] {
    return lines->FieldValue(QStringLiteral("Kennung")).trimmed() == QString(kind) &&
           lines->FieldValue(QStringLiteral("Pos_Konto")).trimmed() == account;
  };
  if (seek() != 0 || !mine()) return 0;
  // The key parts are padded to the widths the table is searched with. The comparisons below trim
  // both sides, so the padding does not matter there.
  const QString kommNr = TForm_Controll::LeftJustify(ProjectKey, 10);
  const QString losNr = TForm_Controll::LeftJustify(POS_Erf->FieldValue(QStringLiteral("LOSNR")).trimmed(), 2);
  const QString titelNr = TForm_Controll::JustifyKey(POS_Erf->FieldValue(QStringLiteral("TITELNR")).trimmed(), 10);
  const QString posNr = TForm_Controll::JustifyKey(POS_Erf->FieldValue(QStringLiteral("POSNR")).trimmed(), 10);
  // A position that has lines already would get the service's lines a second time.
  PMA_Erf->ClearBuffer();
  PMA_Erf->SetFieldValue(QStringLiteral("KommNr"), kommNr);
  PMA_Erf->SetFieldValue(QStringLiteral("Losnr"), losNr);
  PMA_Erf->SetFieldValue(QStringLiteral("Titel"), titelNr);
  PMA_Erf->SetFieldValue(QStringLiteral("PosNR"), posNr);
  PMA_Erf->SetIndexNumber(0);
  if (PMA_Erf->GetGreaterOrEqual() == 0 &&
      PMA_Erf->FieldValue(QStringLiteral("KommNr")).trimmed() == kommNr.trimmed() &&
      PMA_Erf->FieldValue(QStringLiteral("Losnr")).trimmed() == losNr.trimmed() &&
      PMA_Erf->FieldValue(QStringLiteral("Titel")).trimmed() == titelNr.trimmed() &&
      PMA_Erf->FieldValue(QStringLiteral("PosNR")).trimmed() == posNr.trimmed()) {
    Messages::ShowWarning(QStringLiteral("Keine Übernahme möglich!\r\nStückliste schon vorhanden!"));
    return 0;
  }
  TVAccessFieldBuffer head(*FKT_Erf);
  TVAccessFieldBuffer pos(*POS_Erf);
  // src and dst give numeric access to the current records of lines and PMA_Erf, next to the text
  // access used by copy.
  TVAccessFieldBuffer src(*lines);
  TVAccessFieldBuffer dst(*PMA_Erf);
  const double gemKosten = head.FieldDouble(QStringLiteral("GEMKOSTEN"));
  const double gemKostenDM = head.FieldDouble(QStringLiteral("GEMKOSTENDM"));
  // Index 0 stays unused so that the index equals the level in the field name.
  double stdLohn[4] = {};
  for (int l = 1; l <= 3; ++l) stdLohn[l] = pos.FieldDouble(QStringLiteral("STDLOHN%1").arg(l));
  // The inserts run in one transaction, so a failure at the third line also takes back the first
  // two and the position is not left with half a list.
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    // seek() already stands on the first line, so the body runs before the first GetNext.
    do {
      // Cleared for each line so that no value of the previous one remains in fields that are not
      // copied; the key therefore has to be set again as well.
      PMA_Erf->ClearBuffer();
      auto copy = [&](const QString& from, const QString& to) { PMA_Erf->SetFieldValue(to, lines->FieldValue(from)); };
      PMA_Erf->SetFieldValue(QStringLiteral("KommNr"), kommNr);
      PMA_Erf->SetFieldValue(QStringLiteral("Losnr"), losNr);
      PMA_Erf->SetFieldValue(QStringLiteral("Titel"), titelNr);
      PMA_Erf->SetFieldValue(QStringLiteral("PosNR"), posNr);
      PMA_Erf->SetFieldValue(QStringLiteral("Kennung"), QString(kind));
      for (const char* f : {"Bez1", "Bez2", "Pos_Konto", "Einheit", "Konto", "Gruppe", "TDatum", "Ref_Nr", "FestMenge",
                            "LagerKey", "Gebucht", "MatLagerNr", "Akkord_T_Art", "PreisArt", "Ohne_Kalk",
                            "AkkordPreis", "Lief1", "Lief2", "Lief3", "Naechst"})
        copy(QLatin1String(f), QLatin1String(f));
      for (int i = 1; i <= 4; ++i)
        for (const char* f : {"WS_Art_", "WS_Basis_", "WS_Pr_einh_", "WS_Gewicht_"})
          copy(QLatin1String(f) + QString::number(i), QLatin1String(f) + QString::number(i));
      // These two fields are named differently in the target, so they cannot go through the list
      // above.
      copy(QStringLiteral("ST_Art"), QStringLiteral("Art1"));
      copy(QStringLiteral("Mwst"), QStringLiteral("MWst"));
      // The values of level 1 are spread over all three levels: Preis3_1 of the source fills
      // Preis3_1, Preis3_2 and Preis3_3.
      for (int l = 1; l <= 3; ++l) {
        const QString n = QString::number(l);
        dst.SetFieldDouble(QStringLiteral("Menge") + n, src.FieldDouble(QStringLiteral("Menge1")));
        dst.SetFieldDouble(QStringLiteral("Frachtm_") + n, src.FieldDouble(QStringLiteral("Frachtm_1")));
        dst.SetFieldDouble(QStringLiteral("Zeit") + n, src.FieldDouble(QStringLiteral("Zeit1")));
        dst.SetFieldDouble(QStringLiteral("Fakt") + n, src.FieldDouble(QStringLiteral("Fakt1")));
        for (int t = 1; t <= 5; ++t)
          dst.SetFieldDouble(QStringLiteral("Preis%1_%2").arg(t).arg(l), src.FieldDouble(QStringLiteral("Preis%1_1").arg(t)));
      }
      // Replaces the copied price of type 1 by one worked out from the line's time and the
      // position's hourly wage of that level. This must come after the copying above, which would
      // overwrite it. Where BomLineWagePrice returns false, the copied price stays.
      if (!BTRVI::StlPreisInPos && lines->FieldValue(QStringLiteral("ST_Art")).trimmed() != QLatin1String("L")) {
        for (int l = 1; l <= 3; ++l) {
          double price = 0;
          if (BomLineWagePrice(src.FieldDouble(QStringLiteral("Zeit1")), stdLohn[l], gemKosten, gemKostenDM, &price))
            dst.SetFieldDouble(QStringLiteral("Preis1_%1").arg(l), price);
        }
      }
      status = PMA_Erf->Insert();
      if (status != 0) break;
    } while (lines->GetNext() == 0 && mine());
  }
  // The status of the commit replaces that of the last insert, so a failed commit is reported
  // below as well.
  if (status == 0) status = TLongTextStore::EndTransaction();
  else TLongTextStore::AbortTransaction();
  if (status != 0)
    Messages::ShowError(QStringLiteral("Die Stückliste der Leistung konnte nicht übernommen werden.\r\nStatus: ") +
                        QString::number(status));
  return status;
}

// With call type 0 a new position band is added to the page and filled. Any other call type
// belongs to a bill of materials import and is passed on to RunBomImport without making a band.
void TPageEditor::InsertFoundArticle(QObject* sender, int callType, const QString& posNumber, QChar kind,
                                     const QString& konto, const QString& em, const QString& text1,
                                     const QString& text2, const QString& kontoVLA, const QString& rtfText,
                                     double quantity, double netPrice, double salesPrice, double time, int32_t recPos,
                                     bool takeServiceNumber, bool keepTexts) {
  Q_UNUSED(takeServiceNumber);
  if (callType != 0) {
    TBomImportLine line;
    line.PosNumber = posNumber;
    line.Kind = kind;
    line.Konto = konto;
    line.EM = em;
    line.Text1 = text1;
    line.Text2 = text2;
    line.Quantity = quantity;
    line.NetPrice = netPrice;
    line.SalesPrice = salesPrice;
    line.Time = time;
    line.RecPos = recPos;
    RunBomImport(sender, callType, line);
    return;
  }
  if (ReadOnlyUser() || !FPage) return;
  // The active band is left before the new one is built, so its own changes are dealt with first.
  if (TZRCustomBand* active = GetActiveBand(false)) active->Deactivate(this);
  auto* band = new TZRPosBand(FPage, FPositionContr.get(), FPageSize);
  band->SetTeilRecNr(PartNumber);
  band->ApplyZoom();
  // The new band goes right below the existing ones: an area starting at 120 with a height of 640
  // puts it at 760.
  band->SetBandTop(FPage->BandAreaTop + FPage->BandAreaHeight);
  if (!FPage->Bands.contains(band)) FPage->AddBand(band);
  // Record position 0 stands for a position that is not stored yet.
  band->LoadPosition(POS_Erf, 0, ProjectKey, FKT_Erf, PTX_ERF, POSTXTRTF, DTX_MPos, KRE_Erf,
                     TButtonShortLong->isChecked());
  band->OnBandChanged = [this](QObject*, int) { Relayout(); };
  AttachBandStates(band);
  band->show();
  // Leaving the band stores it, so there is a record to reread when FillPositionFromMaster starts.
  // The focus then comes back for the filling.
  band->Deactivate(this);
  band->setFocus();
  FillPositionFromMaster(band, kind, konto, em, text1, text2, kontoVLA, rtfText, quantity, netPrice, salesPrice, time,
                         recPos, false, keepTexts);
  // RunBomImport starts from this position and later uses it to find the band again, so it must be
  // set before the lines of a bill of materials arrive.
  LastInsertedPosition = band->RecordPosition();
  // The filling went past the user's editing, so the band is marked as changed to have the new
  // values stored when it is left.
  band->SetModified();
  if (PosImport) {
    ++PosImport->InsertedCount;
    PosImport->ArticleTaken = true;
  }
  QApplication::processEvents();
}

// Expects its call types in the order 1 (start), 2 (once per line) and 3 (end); BomRun carries the
// state between the calls. Without a started run, types 2 and 3 do nothing.
void TPageEditor::RunBomImport(QObject*, int callType, const TBomImportLine& line) {
  if (ReadOnlyUser() || !FKT_Erf) return;
  if (callType == 1) {
    delete BomRun;
    BomRun = nullptr;
    // This control belongs to the run and is closed and deleted at its end, unlike those from
    // MasterTable, which stay open for later use.
    auto* positions = new TVAccess(this);
    positions->setObjectName(QStringLiteral("BomRunPositions"));
    FMasterTables.append(positions);
    if (!FormControll || !FormControll->OpenTable(20, positions)) return;
    auto* bom = MasterTable(22);
    BomRun = new TBomImportRun(FKT_Erf, positions, bom, MasterTable(6), ProjectKey, TOpenDocument::CurrentAufEbene());
    BomRun->Start(line.Kind, LastInsertedPosition);
    return;
  }
  if (!BomRun) return;
  if (callType == 2) {
    BomRun->Line(line, PosImport);
    return;
  }
  if (callType != 3) return;
  // The band may be gone from the page by now, in which case inserted stays null and the run still
  // ends normally. Position 0 is ruled out because any band not yet stored would match it.
  TZRPosBand* inserted = nullptr;
  if (FPage)
    for (TZRCustomBand* b : FPage->Bands)
      if (b->RecordPosition() == LastInsertedPosition && LastInsertedPosition != 0)
        inserted = qobject_cast<TZRPosBand*>(b);
  // The band holds its own copy of prices and factors, so the values of the finished position are
  // copied into it. The arrays count from 0 and the field names from 1: NETTO23 goes to
  // Netto[1][2].
  BomRun->End([inserted](TVAccess& position) {
    if (!inserted) return;
    TVAccessFieldBuffer pos(position);
    for (int t = 1; t <= 5; ++t)
      for (int l = 1; l <= 3; ++l) {
        inserted->Values().Netto[t - 1][l - 1] = pos.FieldDouble(QStringLiteral("NETTO%1%2").arg(t).arg(l));
        inserted->Values().Faktor[t - 1][l - 1] = pos.FieldDouble(QStringLiteral("FAKTOR%1%2").arg(t).arg(l));
      }
  });
  TVAccess* positions = nullptr;
  for (TVAccess* t : FMasterTables)
    if (t->objectName() == QLatin1String("BomRunPositions")) positions = t;
  // The run was given the positions control, so it is deleted before that control is.
  delete BomRun;
  BomRun = nullptr;
  if (positions) {
    // Taken out of the list before the delete, otherwise MasterTable would walk over a dangling
    // pointer.
    FMasterTables.removeAll(positions);
    if (positions->IsOpen()) positions->Close();
    delete positions;
  }
  // Comes after the values were copied, so that leaving the band works with the new ones.
  if (inserted) inserted->Deactivate(this);
}

// Passes prices and time as 0, which for a record that is found means that the catalogue's values
// are kept.
void TPageEditor::SearcherTransfer(QObject* sender, QChar kind, const QString& konto, const QString& em,
                                   const QString& text1, double quantity, int32_t recPos, bool takeServiceNumber) {
  InsertFoundArticle(sender, 0, QString(), kind, konto, em, text1, QString(), QString(), QString(), quantity, 0, 0, 0,
                     recPos, takeServiceNumber, false);
}

// Refills the active position by record position alone. As no account is passed, a recPos of 0
// fills nothing for a catalogue kind.
void TPageEditor::FillActivePosition(QChar kind, int32_t recPos, bool takeServiceNumber) {
  if (ReadOnlyUser()) return;
  auto* band = qobject_cast<TZRPosBand*>(GetActiveBand(false));
  if (!band) return;
  FillPositionFromMaster(band, kind, QString(), QString(), QString(), QString(), QString(), QString(), 0, 0, 0, 0,
                         recPos, takeServiceNumber, false);
  band->SetModified();
}

// Makes one band from an imported element, chosen by the first character of kindText: L a lot, T a
// title, M or S a position. Other letters, or an account without a kind, make none.
void TPageEditor::ImportElement(const QString& kindText, const QString& konto, const QString& text, double quantity,
                                double time) {
  if (ReadOnlyUser() || !FPage) return;
  if (kindText.isEmpty() && konto.isEmpty()) return;
  if (TZRCustomBand* active = GetActiveBand(false)) active->Deactivate(this);
  const QChar kind = kindText.isEmpty() ? QChar(0) : kindText.at(0);
  TZRCustomBand* made = nullptr;
  // Read before the new band is added to the page, so that it means the end of the existing bands.
  const int top = FPage->BandAreaTop + FPage->BandAreaHeight;
  // A lot or title: a new band stored at once, its text written into the new record.
  auto numbered = [&](auto* band, TVAccess* table, const QString& textField) {
    band->ApplyZoom();
    band->SetBandTop(top);
    if (!FPage->Bands.contains(band)) FPage->AddBand(band);
    band->SetRecord(table, 0, ProjectKey);
    band->show();
    band->Deactivate(this);
    band->setFocus();
    // Storing may have failed, and then there is no record to take the text. Otherwise the record
    // is read first, so that Update changes the text field and leaves the rest as stored.
    if (band->RecordPosition() != 0) {
      table->SetPosition(band->RecordPosition());
      if (table->GetDirect() == 0) {
        table->SetFieldValue(textField, text);
        const int status = table->Update();
        if (status != 0)
          Messages::ShowError(QStringLiteral("Das Element konnte nicht gespeichert werden.\r\nStatus: ") +
                              QString::number(status));
      }
    }
    made = band;
  };
  if (kind == QLatin1Char('L')) {
    numbered(new TZRLosBand(FPage, FPositionContr.get(), FPageSize), POSLOS_Erf, QStringLiteral("L_Bez1"));
  } else if (kind == QLatin1Char('M') || kind == QLatin1Char('S')) {
    auto* band = new TZRPosBand(FPage, FPositionContr.get(), FPageSize);
    band->SetTeilRecNr(PartNumber);
    band->ApplyZoom();
    band->SetBandTop(top);
    if (!FPage->Bands.contains(band)) FPage->AddBand(band);
    band->LoadPosition(POS_Erf, 0, ProjectKey, FKT_Erf, PTX_ERF, POSTXTRTF, DTX_MPos, KRE_Erf,
                       TButtonShortLong->isChecked());
    band->OnBandChanged = [this](QObject*, int) { Relayout(); };
    AttachBandStates(band);
    band->show();
    band->Deactivate(this);
    band->setFocus();
    // With recPos 0 the record is looked up by account. If the account is unknown, the imported
    // text, quantity and time still make up the position.
    FillPositionFromMaster(band, kind, konto, QString(), text, QString(), QString(), QString(), quantity, 0, 0, time, 0,
                           false, false);
    band->SetModified();
    // Left once more after the filling, so that the values are stored before the record position
    // is noted below.
    band->Deactivate(this);
    made = band;
  } else if (kind == QLatin1Char('T')) {
    numbered(new TZRTitelBand(FPage, FPositionContr.get(), FPageSize), POSTITEL, QStringLiteral("T_Bez1"));
  }
  if (made) {
    LastInsertedPosition = made->RecordPosition();
    made->SetModified();
    made->setFocus();
    if (PosImport) {
      ++PosImport->InsertedCount;
      PosImport->ArticleTaken = true;
    }
  }
  // The new layout is not made here but just marked as pending.
  RelayoutPending = true;
}
