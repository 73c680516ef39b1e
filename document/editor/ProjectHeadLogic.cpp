/*
 * Computes the values, checks and texts of a project head without reading records or touching
 * widgets. Company and customer data come in as plain arguments, and field/value pairs, small
 * structs or message strings go out for the caller to write or show. WeiterProblem chains the
 * position-step and required-field checks with the document-number rules and returns the first
 * failure. The two searches for a new number take look-up results from outside: TProjectHeadStore
 * feeds the engine status to NextTermNumber and a look-up callback to FreeCustomerNumber. No state
 * is kept between calls.
 */
#include "ProjectHeadLogic.h"

#include <QLocale>

namespace {

// Fixes the amount format whatever the system locale: 1234.5 with two decimals becomes "1234,50",
// with no dot between the thousands.
QLocale GermanNumbers() {
  QLocale l(QLocale::German, QLocale::Germany);
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l;
}

// A leading piece of a code as a whole number; not a number gives 0.
int CodeNumber(const QString& piece) {
  bool ok = false;
  const int n = piece.trimmed().toInt(&ok);
  return ok ? n : 0;
}

}  // namespace

// Field names carry the cost type first and the level second, while the array counts from 0:
// FAKTOR23 is cost type 2 on level 3 and reads Fakt[1][2]. Swapping the two arguments would still
// produce valid names for most pairs, but with the wrong factors.
TProjectHeadLogic::TFieldValues TProjectHeadLogic::HeadDefaults(const TCompanyValues& company) {
  TFieldValues v;
  for (int l = 1; l <= 3; ++l) {
    v.push_back({QStringLiteral("ANGEBLOHN%1").arg(l), company.MittelLohn});
    for (int c = 1; c <= 5; ++c) {
      v.push_back({QStringLiteral("FAKTOR%1%2").arg(c).arg(l), company.Fakt[c - 1][l - 1]});
      v.push_back({QStringLiteral("MULTIPL%1%2").arg(c).arg(l), QStringLiteral("1")});
    }
  }
  v.push_back({QStringLiteral("MwSt"), company.MwStS[0]});
  v.push_back({QStringLiteral("MwSt7"), company.MwStS[1]});
  v.push_back({QStringLiteral("AufEbene"), QStringLiteral("1")});
  v.push_back({QStringLiteral("TRechNr"), QStringLiteral("1")});
  v.push_back({QStringLiteral("VOB_Rechn"), QStringLiteral("True")});
  v.push_back({QStringLiteral("EURO_JN"), QStringLiteral("True")});
  v.push_back({QStringLiteral("W_DBType"), QStringLiteral("1")});
  v.push_back({QStringLiteral("W_Agb"), QStringLiteral("1")});
  v.push_back({QStringLiteral("PosAbstand"), company.Zeilenabstand});
  v.push_back({QStringLiteral("GemKosten"), company.NK_P_Direkt});
  v.push_back({QStringLiteral("GemKostenDM"), company.NK_DM_Allgem});
  return v;
}

double TProjectHeadLogic::GrossWage(double netWage, double percent, double value) {
  return netWage + netWage * percent / 100.0 + value;
}

// Each part is read only when the code is long enough to hold it whole: "031" gives 3 percent and
// 0 days, because the days need a fourth character. A part that is not a number counts as 0 and
// does not disturb the others.
TProjectHeadLogic::TPayment TProjectHeadLogic::PaymentFromCustomer(const QString& zahlung,
                                                                   const QString& faellig) {
  TPayment p;
  if (zahlung.size() >= 2) p.SkontoProz = CodeNumber(zahlung.left(2));
  if (zahlung.size() >= 4) p.SkontoTage = CodeNumber(zahlung.mid(2, 2));
  p.FaelligTage = CodeNumber(faellig);
  return p;
}

TProjectHeadLogic::TVat TProjectHeadLogic::VatForCustomer(const QString& mwstCode,
                                                          const TCompanyValues& company) {
  TVat vat;
  const QString code = mwstCode.trimmed();
  // Starts true because an empty code skips toInt and must still pass the check below. Text that
  // is no number leaves both rates at 0.
  bool ok = true;
  const int n = code.isEmpty() ? 1 : code.toInt(&ok);
  if (!ok) return vat;
  if (n == 1) {
    vat.MwSt = company.MwStS[0];
    vat.MwSt7 = company.MwStS[2];
  } else if (n >= 2 && n <= 5) {
    vat.MwSt = company.MwStS[n - 1];
  }
  return vat;
}

// The stored flag is the reverse of the tick. The comparison is exact, so an empty field or
// "false" in small letters shows as not ticked. SurchargeFieldValue is the inverse and must be
// changed together with this.
bool TProjectHeadLogic::SurchargeCellTicked(const QString& fieldValue) {
  return fieldValue.trimmed() == QLatin1String("False");
}

QString TProjectHeadLogic::SurchargeFieldValue(bool ticked) {
  return ticked ? QStringLiteral("False") : QStringLiteral("True");
}

// toInt rejects the whole text when a part of it is no integer, so "7.5", "10 cm" and an empty
// field fail, while " 10 " passes after trimming.
bool TProjectHeadLogic::PositionStepValid(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok && n >= 1 && n <= 50;
}

QString TProjectHeadLogic::PositionStepMessage() {
  return QStringLiteral("Schrittabstand der Positionen muss zwischen 1 und 50 liegen!");
}

// Only the chosen name line counts: with Anschrift12 = 2, a filled Name1 does not make up for an
// empty Name2. RequiredFieldsMessage needs the same value to name the line that was tested.
bool TProjectHeadLogic::RequiredFilled(const TRequired& f) {
  const QString& name = f.Anschrift12 == 1 ? f.Name1 : f.Name2;
  return !f.ProjNr.trimmed().isEmpty() && !f.Ort.trimmed().isEmpty() &&
         !f.Konto.trimmed().isEmpty() && !name.trimmed().isEmpty();
}

QString TProjectHeadLogic::RequiredFieldsMessage(int anschrift12) {
  const QString name = anschrift12 == 1 ? QStringLiteral("Name1") : QStringLiteral("Name2");
  return QStringLiteral("Es sind nicht alle benötigten Angaben vorhanden.\r\n"
                        "Erforderlich sind die Felder \"Projektnummer\", \"Kunden-Nr.\", \"%1\" und "
                        "\"PLZ/Ort\".")
      .arg(name);
}

QString TProjectHeadLogic::WeiterProblem(const TWeiterInput& in) {
  if (!PositionStepValid(in.PosAbstand)) return PositionStepMessage();
  if (!RequiredFilled(in.Required)) return RequiredFieldsMessage(in.Required.Anschrift12);
  const bool noNumber = in.DocNumber.trimmed().isEmpty();
  // Maintenance mode decides here and returns, so the number panel and the document kind no longer
  // matter. Otherwise an order (2) or credit note (5) without a number passes unless the panel is
  // shown.
  if (in.WartungMode) {
    if (!in.FromFaultService && noNumber) return QStringLiteral("Sie müssen eine Rechnungsnummer vergeben!");
    return QString();
  }
  if (in.NumberPanelShown && noNumber) return QStringLiteral("Sie müssen eine Nummer vergeben!");
  if (in.DocKind == 1 && noNumber) return QStringLiteral("Angebotsnummer vergeben!");
  if ((in.DocKind == 3 || in.DocKind == 4) && noNumber) return QStringLiteral("Rechnungsnummer vergeben!");
  return QString();
}

// Some letters differ only in case ("R" for kind 3, "r" for kind 4), so code that reads them must
// compare case-sensitively. An unknown kind gives an empty string.
QString TProjectHeadLogic::KennZForKind(int docKind, bool wartungMode) {
  switch (docKind) {
    case 0: return QStringLiteral("K");
    case 1: return QStringLiteral("A");
    case 2: return QStringLiteral("U");
    case 3: return QStringLiteral("R");
    case 4: return wartungMode ? QStringLiteral("w") : QStringLiteral("r");
    case 5: return QStringLiteral("G");
    default: return QString();
  }
}

QString TProjectHeadLogic::NumberFieldForKind(int docKind) {
  switch (docKind) {
    case 1: return QStringLiteral("AngebotsNr");
    case 2: return QStringLiteral("AuftragsNr");
    case 3:
    case 4: return QStringLiteral("RechnNr");
    case 5: return QStringLiteral("GutschrNr");
    default: return QString();
  }
}

QString TProjectHeadLogic::KindWord(int docKind) {
  switch (docKind) {
    case 1: return QStringLiteral("Angebot");
    case 2: return QStringLiteral("Auftrag");
    case 3:
    case 4: return QStringLiteral("Rechnung");
    default: return QString();
  }
}

QString TProjectHeadLogic::ProjectTakenMessage(const QString& projNr) {
  return QStringLiteral("Ein Projekt mit der Nr. \"%1\" existiert bereits.\r\n"
                        "Bitte vergeben Sie eine andere Projektnummer.")
      .arg(projNr);
}

// Both values go into one arg call, which fills the places in a single pass; a number that itself
// contains "%1" stays as typed.
QString TProjectHeadLogic::DocumentTakenMessage(int docKind, const QString& number) {
  return QStringLiteral("Ein %1 mit der Nr. \"%2\" existiert bereits.\r"
                        "Bitte vergeben Sie eine andere Nummer.")
      .arg(KindWord(docKind), number);
}

bool TProjectHeadLogic::CustomerNumberStorable(const QString& number) {
  bool ok = false;
  const qint64 n = number.trimmed().toLongLong(&ok);
  return ok && n >= 10000 && n < 70000;
}

// Continuing after the highest number needs no look-up, so `taken` is called only once the top is
// reached. With 10000 to 69999 and highest 69999, the candidate 70000 is past the end and the scan
// from 10000 starts. `progress` may be empty, `taken` must be callable.
QString TProjectHeadLogic::FreeCustomerNumber(std::optional<qint64> highest, qint64 von, qint64 bis,
                                              const std::function<bool(qint64)>& taken,
                                              const std::function<void(qint64)>& progress) {
  qint64 candidate = highest ? *highest + 1 : von;
  if (candidate > bis) {
    // The top of the range is used up: the first gap from the bottom, each number tried once.
    candidate = bis + 1;
    for (qint64 n = von; n <= bis; ++n) {
      if (progress) progress(n);
      if (!taken(n)) {
        candidate = n;
        break;
      }
    }
  }
  if (candidate < von || candidate > bis) return QStringLiteral("-1");
  return QString::number(candidate);
}

// A less-or-equal look-up can succeed on the row of a preceding project, hence the comparison of
// keys. Last row 3 of the same project gives 4; a project that has only its own terms in row 0
// gives 1.
std::optional<int> TProjectHeadLogic::NextTermNumber(int status, const QString& projectKey,
                                                     const QString& foundKommNr, int foundTRNummer) {
  if (status == 4 || status == 9) return 1;
  if (status != 0) return std::nullopt;
  if (foundKommNr.trimmed() != projectKey.trimmed()) return 1;
  return foundTRNummer + 1;
}

// The tail is appended after the count is filled in, so percent signs in an invoice number are not
// taken as places to fill. A final invoice carries no count.
QString TProjectHeadLogic::PartPaymentLine(int count, const QString& rArt, const QString& reDatum,
                                           const QString& rechnNr, double amount) {
  const QString tail = QStringLiteral("%1 %2 %3 EUR")
                           .arg(reDatum, rechnNr, GermanNumbers().toString(amount, 'f', 2));
  const QString kind = rArt.trimmed();
  if (kind == QLatin1String("A")) return QStringLiteral("%1.Abschlrechn.: ").arg(count) + tail;
  if (kind == QLatin1String("T")) return QStringLiteral("%1.Teilrechn.: ").arg(count) + tail;
  if (kind == QLatin1String("S")) return QStringLiteral("Schlussrechnung: ") + tail;
  return QString();
}

// A missing file is marked by the leading "!!! ". An invalid date is left out, but the blanks
// around it stay.
QString TProjectHeadLogic::DocumentNodeText(bool fileExists, const QString& name,
                                            const QString& kategorie, const QDate& datum,
                                            const QString& betr1) {
  QString text = fileExists ? QString() : QStringLiteral("!!! ");
  text += QStringLiteral("Dokument: \"%1\" %2 ").arg(name, kategorie);
  if (datum.isValid()) text += datum.toString(QStringLiteral("dd.MM.yyyy"));
  text += QLatin1Char(' ') + betr1;
  return text;
}

// An invalid document date stays invalid, since addDays does not turn it into a real one.
QDate TProjectHeadLogic::BuildingStartFor(const QDate& documentDate) {
  return documentDate.addDays(14);
}
