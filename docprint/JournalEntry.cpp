/*
 * Turns a booking request into one planned insert or replace of a journal record. Plan settles the
 * number and the file layout, reads the customer and the terms into a context, lets FieldValues
 * build the field texts from Amounts, Terms and RevenueAccount, and puts them into the journal's
 * buffer, whose image goes into the plan. Those calculating functions touch no file; they work
 * from the request and the context. The same buffer serves the search for an existing entry and
 * the new image, so the search has to be finished before the fields are put.
 */
#include "JournalEntry.h"

#include "DateTimeUtil.h"
#include "FormControll.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRControlsLogic.h"

namespace {

constexpr int kJournalNumberWidth = 9;

QString JournalAmountText(double value) { return TVAFieldCodec::FormatNumber(value, 15); }

bool JournalAccountSet(const QString& account) {
  const QString t = account.trimmed();
  return !t.isEmpty() && t != QLatin1String("0");
}

// The first characters of a text read as a number (0 when they are none).
int LeadingNumber(const QString& text) {
  double v = 0;
  return TVAFieldCodec::ParseNumber(text.trimmed(), v) ? int(v) : 0;
}

// The journal's entry of the number: its position and record; false when there is none. Any
// entry of the number counts, whatever project or station wrote it: a number is booked once,
// and an entry of another project is overwritten only when the user says so.
bool FindJournalEntry(TVAccess& jou, bool oldLayout, const QString& number, int32_t& position, QByteArray& record) {
  const QString field = oldLayout ? QStringLiteral("NrKey") : QStringLiteral("Drucknummer");
  // The earlier layout is searched by the 8 characters that FieldValues stores in NrKey, so two
  // numbers that agree in their first 8 characters count as the same entry there.
  const QString key = oldLayout ? number.left(8) : number;
  jou.ClearBuffer();
  jou.SetFieldValue(field, key);
  jou.SetIndexNumber(oldLayout ? 1 : 3);
  const int s = oldLayout ? jou.GetGreaterOrEqual() : jou.GetEqual();
  // A greater-or-equal search also succeeds on the next higher key, so the field found is compared
  // with the key; position and record stay untouched when it differs.
  if (s != 0 || jou.FieldValue(field).trimmed() != key) return false;
  position = jou.Position();
  record = TBookingPlan::RecordOf(jou);
  return true;
}

// Collects what the request lacks. An unavailable customer file or an unknown account leaves
// DebKey, zahlung and faellig empty, and the terms are then worked out without the customer's
// share.
JournalEntry::TContext ReadJournalContext(TBookingFiles& files, const TBookingRequest& r) {
  JournalEntry::TContext c;
  const QString konto = r.Head.Konto.trimmed();
  QString zahlung, faellig;
  if (TVAccess* deb = files.Customers()) {
    deb->ClearBuffer();
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(QStringLiteral("Konto"), konto);
    deb->SetIndexNumber(0);
    if (deb->GetGreaterOrEqual() == 0 && deb->FieldValue(QStringLiteral("KZ")) == QLatin1String("D") &&
        deb->FieldValue(QStringLiteral("Konto")).trimmed() == konto) {
      c.DebKey = deb->FieldValue(QStringLiteral("Key")).trimmed();
      zahlung = deb->FieldValue(QStringLiteral("Zahlung")).trimmed();
      faellig = deb->FieldValue(QStringLiteral("Faellig")).trimmed();
    }
  }
  c.Terms = docprint::TermsFromTexts(
      r.PaymentTexts, docprint::LookUpPaymentTerms(files.Terms(), r.Head.Key, r.PartNumber, zahlung, faellig));
  return c;
}

}  // namespace

namespace JournalEntry {

int32_t PackDate(const QDate& date) { return date.isValid() ? ZRDate::AsBtrieveDate(ZRDate::Format(date)) : 0; }

// Can be empty; Plan and FieldValues then both fall back to the project key and must do so alike,
// or the number searched for and the number stored would differ.
QString DocumentNumber(const TBookingRequest& r) {
  return (r.DocType == QLatin1String("Gutschrift") ? r.Head.GutschrNr : r.Head.RechnNr).trimmed();
}

// Splits the gross G so that Net, VN and VR add up to it again, Net being the remainder. With Euro
// off and NetBefore0104 outside 0 to 2 these amounts stay 0 and the rate texts empty.
TAmounts Amounts(const TBookingRequest& r, double vatSupplement, double vatRate) {
  const TBookingHead& h = r.Head;
  const TBookingTotals& t = r.Totals;
  TAmounts a;
  const double base = t.GrossAfterPayments != 0 ? t.GrossAfterPayments : h.Summe09;
  if (r.Euro) {
    const double s1 = r.Company.MwStS1, s3 = r.Company.MwStS3;
    a.GR = TForm_Controll::Round2(h.AufWBrutto7 * r.Company.EuroKurs);
    a.G = TForm_Controll::Round2(h.Summe09 * r.Company.EuroKurs);
    // VAT is taken out of the gross rate by rate. G 1297 with GR 107 and rates 19 and 7: gn is
    // 1190, VN 190, VR 7 and Net 1100.
    const double gn = a.G - a.GR;
    a.VN = s1 != 0 ? TForm_Controll::Round2(gn - gn / ((s1 + 100) * 0.01)) : 0;
    a.VR = s3 != 0 ? TForm_Controll::Round2(a.GR - a.GR / ((s3 + 100) * 0.01)) : 0;
    a.Net = a.G - (a.VN + a.VR);
  } else if (r.NetBefore0104 == 0) {
    a.VN = TForm_Controll::Round2(h.Summe06 - h.Summe10);
    a.G = base;
    a.GR = h.AufWBrutto7;
    a.VR = h.AufWMwSt7;
    a.Net = a.G - (a.VN + a.VR);
    a.Rate1 = JournalAmountText(h.MwSt);
    a.Key1 = QStringLiteral("1");
    a.Rate2 = JournalAmountText(h.MwSt7);
    a.Key2 = QStringLiteral("3");
  } else if (r.NetBefore0104 == 1 || r.NetBefore0104 == 2) {
    if (vatRate == 19 || vatRate == 16) {
      a.G = h.Summe09;
      // VAT contained in the gross: 119 at 19 percent gives 119 - 119 / 1.19 = 19 and a Net of
      // 100.
      a.VN = a.G - a.G / (0.01 * vatRate + 1.0);
      a.Net = a.G - a.VN;
      a.Rate1 = JournalAmountText(h.MwSt);
      a.Key1 = QStringLiteral("1");
    } else {
      a.G = base;
      a.Net = a.G;
      // Set to "0" because FieldValues skips empty rate texts.
      a.Rate1 = a.Key1 = a.Rate2 = a.Key2 = QStringLiteral("0");
    }
  }
  if (vatSupplement != 0 && t.SupplementEntrySeen)
    a.MwstNachf = vatSupplement;
  else if (r.NetBefore0104 == 0 && !t.RefundEntrySeen && t.VatRefund != 0)
    a.MwstNachf = t.VatRefund;
  // The signs are turned last, after Net has been derived from the unsigned split. Terms later
  // receives the turned G, so SkontoWert follows it; MwstNachf keeps its sign.
  if (r.DocType == QLatin1String("Gutschrift")) {
    a.Net = -a.Net;
    a.VN = -a.VN;
    a.G = -a.G;
    a.VR = -a.VR;
    a.GR = -a.GR;
  }
  return a;
}

TTermsValues Terms(const docprint::TPaymentTerms& terms, double gross) {
  TTermsValues v;
  v.FaelligTage = LeadingNumber(terms.DueDays);
  v.SkontoTage = int(terms.Days);
  if (terms.Percent != 0) {
    v.Skonto = JournalAmountText(terms.Percent);
    v.SkontoWert = gross * 0.01 * terms.Percent;
  }
  return v;
}

// Later sources override earlier ones, so the head's account wins over Ekto7 and the company's.
// Only these two overrides are tested for "0"; the company's account is returned as it stands.
QString RevenueAccount(const TBookingRequest& r) {
  QString account = r.Company.Erloeskonto.trimmed();
  if ((r.DocType == QLatin1String("AbschlRech") || r.DocType == QLatin1String("TeilRechnung")) &&
      JournalAccountSet(r.Company.Ekto7))
    account = r.Company.Ekto7.trimmed();
  if (JournalAccountSet(r.Head.ErloesKto)) account = r.Head.ErloesKto.trimmed();
  return account;
}

std::vector<std::pair<QString, QString>> FieldValues(const TBookingRequest& r, const TContext& c, double vatSupplement,
                                                     double vatRate, bool oldLayout, bool* noDate) {
  const TBookingHead& h = r.Head;
  std::vector<std::pair<QString, QString>> v;
  auto put = [&v](const char* field, const QString& value) { v.emplace_back(QLatin1String(field), value); };
  const QString n = DocumentNumber(r);
  const QString number = n.isEmpty() ? h.Key.trimmed() : n;
  // An unreadable booking date becomes a null date, stored as "0" in the current layout and as an
  // empty text in the earlier one.
  const QDate booking = [&] {
    QDate d;
    return ZRDate::ParseText(r.BookingDate.trimmed(), d) ? d : QDate();
  }();
  if (noDate) *noDate = false;
  if (!oldLayout) {
    put("DB_Waehrung", QStringLiteral("1"));
    put("EURO_JN", QStringLiteral("False"));
  }
  put("AuftragsNr", TForm_Controll::LeftJustify(h.Key.trimmed(), 10));
  put("DebKonto", h.Konto.trimmed());
  if (r.Company.Anschrift12 == 1) {
    put("DebName", h.Anrede.trimmed());
    put("DebBranche", h.Bezeichn.trimmed());
  } else {
    put("DebName", h.Bezeichn.trimmed());
    put("DebBranche", h.Branche.trimmed());
  }
  put("DebKey", c.DebKey);
  if (oldLayout) {
    put("AuftragsDat", ZRDate::ShortDateText(h.Datum.trimmed()));
  } else {
    double day = 0;
    // The text holds a day count whose fraction is dropped. A count of 0 leaves AuftragsDat out
    // silently, while a text that is no number also sets noDate, which makes Plan warn.
    if (!TVAFieldCodec::ParseNumber(h.RechDateText.trimmed(), day)) {
      if (noDate) *noDate = true;
    } else if (int64_t(day) != 0) {
      put("AuftragsDat", QString::number(PackDate(DateTimeUtil::ToQDate(double(int64_t(day))))));
    }
  }
  // For the nine characters RE1234567 the current layout stores DruckNr as RE123456, but
  // Drucknummer and NrKey in full.
  put("DruckNr", number.left(8));
  if (!oldLayout) put("Drucknummer", number);
  put("NrKey", number.left(oldLayout ? 8 : kJournalNumberWidth));
  const QString bookingDate = oldLayout ? ZRDate::ShortDateText(ZRDate::Format(booking))
                                        : QString::number(PackDate(booking));
  put("DatumKey", booking.isValid() || !oldLayout ? bookingDate : QString());
  put("DruckDatum", booking.isValid() || !oldLayout ? bookingDate : QString());

  TAmounts a = Amounts(r, vatSupplement, vatRate);
  // MwstNachf is put in the current layout alone, so the earlier one carries the supplement inside
  // MwstWert1.
  if (oldLayout) a.VN += vatSupplement;
  if (!a.Rate1.isEmpty()) put("MwStProzent1", a.Rate1);
  if (!a.Key1.isEmpty()) put("MwstSchl1", a.Key1);
  if (!a.Rate2.isEmpty()) put("MwStProzent2", a.Rate2);
  if (!a.Key2.isEmpty()) put("MwstSchl2", a.Key2);
  if (!oldLayout && a.MwstNachf) put("MwstNachf", JournalAmountText(*a.MwstNachf));
  put("Warenwert", JournalAmountText(a.Net));
  put("RabattWert", JournalAmountText(h.Summe02));
  put("MwstWert1", JournalAmountText(a.VN));
  put("MwstWert2", JournalAmountText(a.VR));
  put("Gesamtpreis", JournalAmountText(a.G));

  const TTermsValues t = Terms(c.Terms, a.G);
  put("Faellig_Tage", QString::number(t.FaelligTage));
  put("Skonto", t.Skonto);
  put("SkontoWert", JournalAmountText(t.SkontoWert));
  put("SkontoTage", QString::number(t.SkontoTage));
  put("TRechNr", QString::number(h.TRechNr));
  put("U_Zchn", h.U_Zchn.trimmed());
  put("Erloeskonto", RevenueAccount(r));
  put("Kostenstelle", QString::number(h.Kostenstelle));
  put("Kostentraeger", QString::number(h.Kostentraeger));
  put("Herkunft", h.KennZ.left(1));
  return v;
}

void Plan(TBookingFiles& files, const TBookingRequest& r, double vatSupplement, double vatRate, TBookingPlan& plan) {
  const QString n = DocumentNumber(r);
  const QString number = n.isEmpty() ? r.Head.Key.trimmed() : n;
  // Tested before any look-up, because a number cut to fit could hit another document's entry.
  if (number.size() > kJournalNumberWidth) {
    Messages::ShowError(QStringLiteral("Die Belegnummer \"%1\" ist für das Journal zu lang (höchstens 9 Zeichen).\r"
                                       "Es wurde nichts verbucht.")
                            .arg(number));
    plan.Cancelled = true;
    return;
  }
  TVAccess* current = files.Journal();
  if (!current) {
    plan.Cancelled = true;
    return;
  }
  const bool oldLayout = JournalHasOldLayout(*current);
  TVAccess* jou = oldLayout ? files.JournalOld() : current;
  if (!jou) {
    plan.Cancelled = true;
    return;
  }
  const TContext context = ReadJournalContext(files, r);
  bool noDate = false;
  const auto values = FieldValues(r, context, vatSupplement, vatRate, oldLayout, &noDate);
  if (noDate) Messages::ShowWarning(QStringLiteral("ACHTUNG: Dem Projekt wurde kein Datum zugeordnet!"));

  int32_t position = 0;
  QByteArray stored;
  // Searched before ClearBuffer: position and record are copied out, since the fields below go
  // into the same buffer.
  const bool exists = FindJournalEntry(*jou, oldLayout, number, position, stored);
  jou->ClearBuffer();
  TBookingFields f(*jou);
  for (const auto& [field, value] : values) f.Text(field.toLatin1().constData(), value);
  if (!f.Check(plan)) return;
  // Set before the question, so it stays true when the user answers No and the stored entry is
  // kept.
  plan.JournalBooked = true;
  TBookingWrite w;
  w.File = jou;
  w.Image = TBookingPlan::RecordOf(*jou);
  if (exists) {
    if (!Messages::AskYesNo(
            QStringLiteral("Beleg \"%1\" im Journal schon vorhanden!\rWollen Sie überschreiben?").arg(number)))
      return;
    w.Kind = TBookingWrite::bwReplace;
    w.Position = position;
    w.Seen = stored;
    // The hint is queued for after the commit, because nothing has been written yet at this point.
    if (!r.Company.OPSyska)
      plan.AfterCommit.push_back([] { Messages::ShowInformation(QStringLiteral("Überprüfen Sie die Offenen Posten!")); });
  } else {
    w.Kind = TBookingWrite::bwInsert;
    // Repeats the same search later on; layout and number are captured by value because the plan
    // outlives this call.
    w.StillAbsent = [oldLayout, number](TVAccess& j) {
      int32_t at = 0;
      QByteArray record;
      return !FindJournalEntry(j, oldLayout, number, at, record);
    };
  }
  plan.Writes.push_back(std::move(w));
}

}  // namespace JournalEntry
