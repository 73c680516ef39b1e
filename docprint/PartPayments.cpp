/*
 * Plans the records that remember what a part of a project has been invoiced: a main entry, and
 * next to it a VAT entry when a supplement or refund is due. Amounts works out the figures from
 * the request alone; Plan looks up the stored entry, asks before replacing it and adds the writes.
 * The buffer of zahl is shared by the searches, the main image and the VAT image, so its content
 * is copied out or put back between these steps. Plan sets vatSupplement on each path, also when
 * it writes nothing.
 */
#include "PartPayments.h"

#include "FormControll.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRControlsLogic.h"

namespace {

QString PartRateText(double rate) { return TVAFieldCodec::FormatNumber(rate, 15); }

// The key fields every entry of the part carries.
void PutPartKeys(TBookingFields& f, const QString& kommNr, int32_t part) {
  f.Text("KZ", QStringLiteral("Z"));
  f.Text("KOMMNR", kommNr);
  // The part number fills two key fields, LOSNR and TITELNR, with different widths.
  f.Text("LOSNR", TForm_Controll::JustifyKey(QString::number(part), 2));
  f.Text("TITELNR", TForm_Controll::JustifyKey(QString::number(part), 10));
}

// The VAT entry of the part (POSNR "1"): its record when one is stored.
bool FindVatEntry(TVAccess& zahl, const QString& kommNr, int32_t part, QByteArray& record, int32_t& position) {
  zahl.ClearBuffer();
  TBookingFields f(zahl);
  PutPartKeys(f, kommNr, part);
  f.Text("POSNR", TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  zahl.SetIndexNumber(0);
  if (zahl.GetEqual() != 0) return false;
  record = TBookingPlan::RecordOf(zahl);
  position = zahl.Position();
  return true;
}

}  // namespace

namespace PartPayments {

bool WritesEntries(const QString& docType, int32_t partNumber) {
  return partNumber > 0 && (docType == QLatin1String("Rechnung") || docType == QLatin1String("SchlussRech") ||
                            docType == QLatin1String("TeilRechnung") || docType == QLatin1String("AbschlRech"));
}

// The letter "N" is not returned here; Plan sets it itself for VAT entries.
QString RArt(const QString& docType) {
  if (docType == QLatin1String("AbschlRech")) return QStringLiteral("A");
  if (docType == QLatin1String("TeilRechnung")) return QStringLiteral("T");
  if (docType == QLatin1String("SchlussRech")) return QStringLiteral("S");
  return QStringLiteral("R");
}

TPartPaymentAmounts Amounts(const TBookingRequest& r) {
  const TBookingHead& h = r.Head;
  const TBookingTotals& t = r.Totals;
  TPartPaymentAmounts a;
  a.VatSupplement = t.VatSupplement;
  a.MwStPro = PartRateText(h.MwSt);
  const double base = t.GrossAfterPayments != 0 ? t.GrossAfterPayments : h.Summe09;
  const double gross = TForm_Controll::Round2(base);
  a.Sicherheit = h.Summe04;
  a.TeilBetrag = gross;
  a.Written = true;
  switch (r.NetBefore0104) {
    case 0: {
      double vat = TForm_Controll::Round2(h.Summe06 - h.Summe10);
      // 3 percent of PaidNet16: 1000 gives 30.
      a.VatSupplement = TForm_Controll::Round2(t.PaidNet16 * 0.01 * 3.0);
      // The refund gets an entry of its own, so it is taken out of gross and VAT alike and the net
      // stays the same: gross 1160, VAT 160 and refund 30 give 1130 and 130, net 1000 both times.
      if (t.VatRate == 16 && t.VatRefund != 0 && !t.RefundEntrySeen) {
        a.TeilBetrag = gross - t.VatRefund;
        a.MwstBetrag = vat - t.VatRefund;
        a.VatSupplement = 0;
      } else if (a.VatSupplement != 0 && t.SupplementEntrySeen) {
        // The supplement is split off in the same way, starting from VatAmount: gross 1220,
        // VatAmount 220 and supplement 30 give 1190 and 190.
        vat = t.VatAmount - a.VatSupplement;
        a.TeilBetrag = gross - a.VatSupplement;
        a.MwstBetrag = vat;
      } else {
        a.MwstBetrag = vat;
      }
      break;
    }
    case 1:
      a.MwStPro = QStringLiteral("0");
      break;
    case 2:
      // VAT contained in the gross: 1190 at 19 percent gives 190. Other rates and a gross of 0
      // store the rate "0" and no VAT.
      if ((h.MwSt == 19 || h.MwSt == 16) && gross != 0) {
        a.MwstBetrag = gross - gross / (0.01 * h.MwSt + 1.0);
      } else {
        a.MwStPro = QStringLiteral("0");
      }
      break;
    default:
      // Resets Written to false as well as the amounts, so the supplement has to be set again
      // afterwards.
      a = TPartPaymentAmounts();
      a.VatSupplement = t.VatSupplement;
      break;
  }
  return a;
}

void Plan(TVAccess& zahl, const TBookingRequest& r, TBookingPlan& plan, double& vatSupplement) {
  // Set before the first return, so the caller gets the totals' value for documents without
  // entries.
  vatSupplement = r.Totals.VatSupplement;
  if (!WritesEntries(r.DocType, r.PartNumber)) return;
  const TPartPaymentAmounts amounts = Amounts(r);
  // Passed on before the questions, so the caller gets it even when the user keeps the stored
  // entry.
  vatSupplement = amounts.VatSupplement;
  const QString key = r.Head.Key.trimmed();
  const QString kommNr = TForm_Controll::LeftJustify(key, 10);
  const QString invoiceNo = r.Head.RechnNr.trimmed();
  const QString reDatum = ZRDate::ShortDateText(r.BookingDate);

  // The main entry: the first record at or after the part's key, when it is this part's.
  zahl.ClearBuffer();
  {
    TBookingFields f(zahl);
    f.Text("KZ", QStringLiteral("Z"));
    f.Text("KOMMNR", kommNr);
    f.Text("LOSNR", TForm_Controll::JustifyKey(QString::number(r.PartNumber), 2));
  }
  zahl.SetIndexNumber(0);
  // The search may land on a later key, so project, kind and part number are compared as well.
  const bool exists = zahl.GetGreaterOrEqual() == 0 && zahl.FieldValue(QStringLiteral("KOMMNR")).trimmed() == key &&
                      zahl.FieldValue(QStringLiteral("KZ")) == QLatin1String("Z") &&
                      zahl.FieldValue(QStringLiteral("LOSNR")).trimmed() == QString::number(r.PartNumber);
  const QByteArray stored = exists ? TBookingPlan::RecordOf(zahl) : QByteArray();
  const int32_t storedAt = exists ? zahl.Position() : 0;
  const QString storedNo = exists ? zahl.FieldValue(QStringLiteral("RECHNNR")).trimmed() : QString();

  bool overwrite = true;
  // A new entry takes the invoice number. A stored one keeps its RECHNNR unless the number has
  // changed and the second question is answered Yes too.
  bool takeNumber = !exists;
  if (exists) {
    overwrite = Messages::AskYesNo(QStringLiteral("Rechnung \"%1\" in Zahlungsübersicht schon vorhanden!\r"
                                                  "Wollen Sie diese überschreiben?")
                                       .arg(storedNo));
    if (overwrite && storedNo != invoiceNo) {
      overwrite = Messages::AskYesNo(
          QStringLiteral("Sie haben die Rechnungsnummer geändert!\rWollen Sie die Zahlung trotzdem überschreiben?"));
      takeNumber = overwrite;
    }
  }
  // A No keeps the part as it is stored: its VAT entry belongs to the kept amounts.
  if (!overwrite) return;

  // Starting from the stored record keeps the fields that are not put here; a new entry starts
  // from a cleared buffer.
  if (exists)
    zahl.CopyToBuffer(stored.constData(), int(stored.size()), 0);
  else
    zahl.ClearBuffer();
  TBookingFields f(zahl);
  PutPartKeys(f, kommNr, r.PartNumber);
  f.Text("R_ART", RArt(r.DocType));
  if (takeNumber) f.Text("RECHNNR", invoiceNo);
  f.Text("REDATUM", reDatum);
  // Stands when Amounts does not know the mode; otherwise the MWSTPRO put below replaces it.
  f.Text("MWSTPRO", PartRateText(r.Head.MwSt));
  if (amounts.Written) {
    f.Text("MWSTPRO", amounts.MwStPro);
    f.Amount("TEILBETRAG", amounts.TeilBetrag);
    f.Amount("MWSTBETRAG", amounts.MwstBetrag);
    f.Amount("SICHERHEIT", amounts.Sicherheit);
  }
  if (!f.Check(plan)) return;
  const QByteArray mainImage = TBookingPlan::RecordOf(zahl);
  TBookingWrite main;
  main.File = &zahl;
  main.Image = mainImage;
  if (exists) {
    main.Kind = TBookingWrite::bwReplace;
    main.Position = storedAt;
    main.Seen = stored;
  } else {
    main.Kind = TBookingWrite::bwInsert;
  }
  plan.Writes.push_back(std::move(main));

  // The VAT entries (POSNR "1"), written as the main entry's record with the VAT fields.
  const bool supplement = amounts.VatSupplement != 0 && r.Totals.SupplementEntrySeen;
  const bool refund = r.Totals.VatRefund != 0 && r.NetBefore0104 == 0 && !r.Totals.RefundEntrySeen;
  if (!supplement && !refund) return;
  QByteArray vatStored;
  int32_t vatAt = 0;
  const bool vatExists = FindVatEntry(zahl, kommNr, r.PartNumber, vatStored, vatAt);
  // FindVatEntry has changed the buffer, so the main image is put back and the VAT entry inherits
  // its other fields.
  zahl.CopyToBuffer(mainImage.constData(), int(mainImage.size()), 0);
  auto putVat = [&](double amount) {
    TBookingFields v(zahl);
    PutPartKeys(v, kommNr, r.PartNumber);
    v.Text("POSNR", TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    v.Text("R_ART", QStringLiteral("N"));
    // MWSTBETRAG and TEILBETRAG get the same amount, so the entry has a net of 0.
    v.Amount("MWSTBETRAG", amount);
    v.Text("MWSTPRO", QStringLiteral("3"));
    v.Amount("TEILBETRAG", amount);
    v.Amount("SICHERHEIT", 0);
    v.Text("REDATUM", reDatum);
    return v.Check(plan);
  };
  // The supplement entry is updated or inserted. A refund entry is only inserted: one that is
  // there (a reprint, or the supplement entry just written) stays as it was.
  if (!supplement && vatExists) return;
  if (!putVat(supplement ? amounts.VatSupplement : r.Totals.VatRefund)) return;
  TBookingWrite vat;
  vat.File = &zahl;
  vat.Image = TBookingPlan::RecordOf(zahl);
  // A stored entry gets this far only with a supplement, since a mere refund has returned above.
  if (vatExists) {
    vat.Kind = TBookingWrite::bwReplace;
    vat.Position = vatAt;
    vat.Seen = vatStored;
  } else {
    vat.Kind = TBookingWrite::bwInsert;
    vat.StillAbsent = [kommNr, part = r.PartNumber](TVAccess& z) {
      QByteArray record;
      int32_t at = 0;
      return !FindVatEntry(z, kommNr, part, record, at);
    };
  }
  plan.Writes.push_back(std::move(vat));
}

}  // namespace PartPayments
