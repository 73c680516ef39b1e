/*
 * Collects the open items of one account as display rows, together with the balance. LoadFromFile
 * walks the program's own file in key order and adds up the balance itself. LoadFromAccounting
 * asks the accounting link, which supplies the balance as text and the items one after another.
 * Both empty Rows first, stop at MaxRows, tell the user when there is nothing to show and return
 * whether the load succeeded. ChangeClient lets the user pick another client and then runs
 * LoadFromAccounting again.
 */
#include "OPAnzeigenLogic.h"

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "ZR_OFCK.h"
#include "btrapi.h"

#include <cmath>

// The codes 4 and 2 go to the accounting calls; LoadFromFile only tests for 2. Any other letter,
// lower case included, gives 0.
int TOPShowLogic::KindOf(QChar kind) {
  if (kind == QLatin1Char('D')) return 4;
  if (kind == QLatin1Char('K')) return 2;
  return 0;
}

QString TOPShowLogic::DateText(double dayCount) {
  // A day count of 0 means no date and must give an empty cell rather than the calendar's starting
  // day.
  if (dayCount == 0 || !std::isfinite(dayCount)) return {};
  const QDate d = DateTimeUtil::ToQDate(dayCount);
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

double TOPShowLogic::AmountOf(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return 0;
  // Dots count as thousands separators only if a comma is present: "1.234,56" becomes "1234,56",
  // while "1234.56" keeps its dot. Text that can't be read as a number yields 0.
  if (t.contains(QLatin1Char(','))) t.remove(QLatin1Char('.'));
  double v = 0;
  return GermanFormat::TryStrToFloat(t, v) ? v : 0;
}

bool TOPShowLogic::LoadFromFile(TVAccess& op) {
  Rows.clear();
  HasItems = false;
  DMSaldo = EuroSaldo = 0;
  SaldoShown = false;
  const QString side = Kind == 2 ? QStringLiteral("E") : QStringLiteral("A");
  const QString account = Account.trimmed();
  op.ClearBuffer();
  op.SetIndexNumber(0);
  if (!account.isEmpty()) op.SetFieldValue(QStringLiteral("EinAus"), side);
  op.SetFieldValue(QStringLiteral("Konto"), account);
  // Positions on the first record at or after the key just set. That may belong to another
  // account, so sameAccount has to confirm it before anything is read.
  int status = op.IsOpen() ? op.GetGreaterOrEqual() : B_FILE_NOT_OPEN;
  auto sameAccount = [&] {
    return op.FieldValue(QStringLiteral("Konto")).trimmed() == account &&
           op.FieldValue(QStringLiteral("EinAus")) == side;
  };
  if (status != B_NO_ERROR || !sameAccount()) {
    Messages::ShowInformation(NoItemsText());
    return false;
  }
  TVAccessFieldBuffer f(op);
  // Field numbers are looked up once here, which saves a search by name for every record in the
  // loop.
  const int nBeleg = op.FieldNumber(QStringLiteral("BelegNr")), nDatum = op.FieldNumber(QStringLiteral("Belegdatum")),
            nFaellig = op.FieldNumber(QStringLiteral("ZlGerWartet")), nText = op.FieldNumber(QStringLiteral("Buchtext")),
            nBezahlt = op.FieldNumber(QStringLiteral("Bezahlt")), nBrutto = op.FieldNumber(QStringLiteral("Brutto1")),
            nOffen = op.FieldNumber(QStringLiteral("Nochoffen")), nStufe = op.FieldNumber(QStringLiteral("Mahnstufe"));
  const int nMahn[4] = {op.FieldNumber(QStringLiteral("Mahndate1")), op.FieldNumber(QStringLiteral("Mahndate2")),
                        op.FieldNumber(QStringLiteral("Mahndate3")), op.FieldNumber(QStringLiteral("RADate"))};
  double sum = 0;
  // Records of one account lie together in the index, so the first one that differs ends the list.
  while (status == B_NO_ERROR && sameAccount() && Rows.size() < MaxRows) {
    TOpenItemRow r;
    r.BelegNr = op.FieldText(nBeleg).trimmed().left(10);
    r.BelegDatum = DateText(f.FieldDoubleAt(nDatum));
    r.Faellig = DateText(f.FieldDoubleAt(nFaellig));
    r.BuText = op.FieldText(nText).trimmed().left(40);
    r.Zahlbetrag = f.FieldDoubleAt(nBezahlt);
    r.Brutto = f.FieldDoubleAt(nBrutto);
    r.Ausstand = f.FieldDoubleAt(nOffen);
    const int level = int(f.FieldDoubleAt(nStufe));
    // Levels 1 to 4 select the matching date field: level 2 reads nMahn[1], which is Mahndate2,
    // and level 4 reads RADate. Other levels leave the date empty.
    if (level >= 1 && level <= 4) r.MahnDatum = DateText(f.FieldDoubleAt(nMahn[level - 1]));
    sum += r.Ausstand;
    Rows.push_back(r);
    status = op.GetNext();
  }
  DMSaldo = sum;
  // After the euro conversion the amounts need no division, and a rate of 0 would make it
  // impossible; both cases take the sum as it is. Otherwise a sum of 100 at a rate of 2 gives 50.
  EuroSaldo = BTRVI::EuroKonv || BTRVI::EuroKurs == 0 ? sum : sum / BTRVI::EuroKurs;
  SaldoShown = true;
  HasItems = true;
  return true;
}

bool TOPShowLogic::LoadFromAccounting(TZR_OFCK& ofck, bool& usable) {
  Rows.clear();
  HasItems = false;
  EuroSaldoText.clear();
  // usable belongs to the caller and stays false once a probe has failed, so later calls end here
  // without touching the link.
  if (Account.trimmed().isEmpty() || !usable || !ofck.Loaded()) return false;
  int status = 0;
  if (!ofck.Probe(status)) {
    usable = false;
    return false;
  }
  // A status other than 1 is reported, but loading goes on; only a failed probe stops it.
  if (status != 1) Messages::ShowError(TZR_OFCK::ErrorText(status));
  const int exists = ofck.AccountExists(Client, Account, Kind);
  if (exists == 1) {
    QString a, b;
    ofck.GetSaldo(Client, Account, Kind, a, b);
    // Only the second of the two balance texts is used. If it is blank, EuroSaldoText stays empty.
    if (!b.trimmed().isEmpty()) EuroSaldoText = b.trimmed();
    int r = ofck.InitOpenItems(Client, Account, Kind);
    // Zero also counts as success, though the loop below then adds no rows. The result is true
    // with an empty table.
    if (r >= 0) HasItems = true;
    else if (r == -36) Messages::ShowInformation(NoProductText());
    else if (r == -10) Messages::ShowInformation(NoItemsText());
    else Messages::ShowInformation(TZR_OFCK::ErrorText(r));
    TOfckOpenItemRecord item;
    while ((r == 1 || r == 2) && Rows.size() < MaxRows) {
      r = ofck.NextOpenItem(item);
      // Checked before item is used, because 1 and 2 are the only results that go with a record;
      // anything else ends the list.
      if (r != 1 && r != 2) break;
      TOpenItemRow row;
      row.BelegNr = item.DocumentNumber().left(10);
      row.BelegDatum = item.DocumentDate();
      row.Faellig = item.DueDate();
      row.BuText = item.BookingText();
      row.Brutto = AmountOf(item.Gross());
      row.Ausstand = AmountOf(item.Outstanding());
      // The amount paid isn't read but derived: 100 gross with 40 outstanding gives 60.
      row.Zahlbetrag = row.Brutto - row.Ausstand;
      row.Waehrung = item.Currency();
      row.MahnDatum = item.DunningDate();
      Rows.push_back(row);
    }
  } else if (exists == -36) {
    Messages::ShowInformation(NoProductText());
  } else if (exists == -10 || exists == 0) {
    Messages::ShowInformation(NoItemsText());
  } else {
    Messages::ShowInformation(TZR_OFCK::ErrorText(exists));
  }
  return HasItems;
}

// Returns false with client and rows unchanged if the link is unusable or the choice reports an
// error. A result of 0 keeps the current client and reloads its items; clientName then stays
// empty, which tells the caller that no new name was chosen.
bool TOPShowLogic::ChangeClient(TZR_OFCK& ofck, QWidget* window, bool& usable, QString& clientName) {
  clientName.clear();
  if (!usable || !ofck.Loaded()) return false;
  int status = 0;
  if (!ofck.Probe(status)) {
    usable = false;
    return false;
  }
  if (status != 1) Messages::ShowError(TZR_OFCK::ErrorText(status));
  QString name;
  const int r = ofck.ChooseClient(window, name);
  if (r < 0) {
    Messages::MessageDlg(TZR_OFCK::ErrorText(r), TMsgDlgType::mtConfirmation, mbOK);
    return false;
  }
  if (r > 0) {
    Client = r;
    clientName = name;
  }
  return LoadFromAccounting(ofck, usable);
}
