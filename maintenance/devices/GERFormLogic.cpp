/*
 * Turns one device mask into a list for a serial letter, and such a list into the bytes of a merge
 * file. BuildColumns must run first: it derives the columns from the fields held by the device
 * module and remembers whether addresses are wanted. FillList then scans the devices and appends
 * one row per matching device in that same column order. DeleteRows thins the rows out, while
 * MergeDataFile works only on the names and rows passed to it.
 */
#include "GERFormLogic.h"

#include "DMGeraet.h"
#include "TCodePages.h"
#include "TVAccess.h"

#include <QHash>

namespace {

// DebKonto takes the customer number itself; the other six names pair up in order with
// kAddressFields, so DebName1 gets Anrede and DebOrt gets Ort. Both lists and the sizes 7 and 6 in
// FillList must change together.
const char* const kAddressColumns[] = {"DebKonto", "DebName1", "DebName2", "DebName3", "DebName4", "DebStrassse", "DebOrt"};
const char* const kAddressFields[] = {"Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort"};
constexpr int kAddressWidth = 30;

bool Taken(const QStringList& taken, const QString& name) { return taken.contains(name, Qt::CaseInsensitive); }

// A name not yet taken: Name, Name1, Name12, Name123 ...
QString Unique(QString name, QStringList& taken) {
  if (Taken(taken, name)) {
    name += QLatin1Char('1');
    for (int counter = 2; Taken(taken, name); ++counter) name += QString::number(counter);
  }
  taken << name;
  return name;
}

}  // namespace

TGERFormLogic::TGERFormLogic(TDMGeraet& dm, TVAccess* devices, TVAccess* addresses)
    : FDM(dm), FDevices(devices), FAddresses(addresses) {}

// For example, "Prüf-Nr. 2" becomes "PruefNr2". "Nr." shrinks to "Nr", which BuildColumns has
// already reserved, and so ends as "Nr1".
QString TGERFormLogic::MakeFieldName(const QString& caption, int number, QStringList& taken) {
  static const QString kDropped = QStringLiteral(" !\"#$%&()*+,-./:;<=>?_`|§´");
  QString name;
  name.reserve(caption.size() + 4);
  for (const QChar c : caption) {
    switch (c.unicode()) {
      case u'Ä': name += QStringLiteral("Ae"); continue;
      case u'Ö': name += QStringLiteral("Oe"); continue;
      case u'Ü': name += QStringLiteral("Ue"); continue;
      case u'ß': name += QStringLiteral("ss"); continue;
      case u'ä': name += QStringLiteral("ae"); continue;
      case u'ö': name += QStringLiteral("oe"); continue;
      case u'ü': name += QStringLiteral("ue"); continue;
      default: break;
    }
    if (!kDropped.contains(c)) name += c;
  }
  name = name.trimmed();
  if (name.isEmpty()) name = QString::number(number);
  return Unique(name, taken);
}

QString TGERFormLogic::MaskNameOf(const QString& fileName) {
  QString name = fileName.trimmed();
  if (name.contains(QLatin1Char('.'))) name.chop(4);
  return name.trimmed();
}

void TGERFormLogic::BuildColumns(bool withAddress) {
  // Kept for FillList, so that rows get the seven address texts exactly when the columns for them
  // exist.
  FWithAddress = withAddress && FAddresses;
  FColumns.clear();
  FRows.clear();
  const auto& fields = FDM.Fields();
  if (fields.empty()) return;
  // The fixed names are entered before an element name is made, so a clash changes the element's
  // name and not the fixed one.
  QStringList taken{QStringLiteral("RecId"), QStringLiteral("Nr")};
  FColumns.push_back({QStringLiteral("RecId"), QLatin1Char('N'), -1, false});
  FColumns.push_back({QStringLiteral("Nr"), QLatin1Char('N'), -1, true});
  if (FWithAddress)
    for (const char* name : kAddressColumns) {
      FColumns.push_back({QString::fromLatin1(name), QLatin1Char('A'), -1, true});
      taken << QString::fromLatin1(name);
    }
  for (size_t i = 0; i < fields.size(); ++i) {
    const TDeviceFormField& f = fields[i];
    const QChar t = f.FieldType;
    if (f.Width <= 0 || (t != QLatin1Char('I') && t != QLatin1Char('R') && t != QLatin1Char('S'))) continue;
    // Entry is the index among all mask fields, skipped ones included, because ValueText is asked
    // with it. The fallback number counts the same way from 1: a third field with the caption
    // "---" is named "3".
    FColumns.push_back({MakeFieldName(f.Caption, int(i) + 1, taken), t, int(i), true});
  }
  if (!HasElementColumns()) FColumns.clear();
}

QStringList TGERFormLogic::ColumnNames() const {
  QStringList names;
  for (const auto& c : FColumns) names << c.Name;
  return names;
}

bool TGERFormLogic::HasElementColumns() const {
  for (const auto& c : FColumns)
    if (c.Entry >= 0) return true;
  return false;
}

bool TGERFormLogic::FillList(const QString& maskFileName) {
  FRows.clear();
  if (!HasElementColumns() || !FDevices || !FDevices->IsOpen()) return false;
  const QString mask = MaskNameOf(maskFileName);
  const int fKonto = FDevices->FieldNumber(QLatin1StringView("Konto"));
  const int fSt = FDevices->FieldNumber(QLatin1StringView("StOrtNr"));
  const int fAnl = FDevices->FieldNumber(QLatin1StringView("AnlNr"));
  const int fDeb = FDevices->FieldNumber(QLatin1StringView("DebKonto"));
  const int fForm = FDevices->FieldNumber(QLatin1StringView("GFormular"));
  bool missing = false;
  const bool addresses = FWithAddress && FAddresses && FAddresses->IsOpen();
  int addressIndex[6] = {};
  if (addresses)
    for (int i = 0; i < 6; ++i) addressIndex[i] = FAddresses->FieldNumber(QLatin1StringView(kAddressFields[i]));

  auto take = [&] {
    if (FDevices->FieldText(fForm).trimmed().compare(mask, Qt::CaseInsensitive) != 0) return;
    const QString konto = FDevices->FieldText(fKonto).trimmed();
    const QString st = FDevices->FieldText(fSt);
    const QString anl = FDevices->FieldText(fAnl);
    // Reads the device data from which ValueText answers below. When this fails, the device gets
    // no row and uses up no number.
    if (!FDM.ReadDeviceData(QStringLiteral("G"), konto, st, anl)) return;
    QStringList row;
    row.reserve(int(FColumns.size()));
    const QString number = QString::number(FRows.size() + 1);
    row << number << number;
    if (FWithAddress) {
      // Starts as seven empty texts, so the row keeps its width when the device has no customer or
      // the address is not found.
      QStringList address(7);
      const QString deb = FDevices->FieldText(fDeb).trimmed();
      if (!deb.isEmpty()) {
        address[0] = deb;
        bool found = false;
        if (addresses) {
          FAddresses->ClearBuffer();
          FAddresses->SetIndexNumber(0);
          FAddresses->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
          FAddresses->SetFieldValue(QStringLiteral("Konto"), deb);
          FAddresses->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
          found = FAddresses->GetEqual() == 0;
        }
        // Also reached when the address file is not open: the customer number stays in the row and
        // the address counts as missing.
        if (!found) {
          missing = true;
        } else {
          for (int i = 0; i < 6; ++i) address[i + 1] = FAddresses->FieldText(addressIndex[i]).left(kAddressWidth);
        }
      }
      row << address;
    }
    for (const auto& c : FColumns) {
      if (c.Entry < 0) continue;
      QString value = FDM.ValueText(c.Entry);
      if (c.Type == QLatin1Char('S')) value.replace(QLatin1Char('"'), QStringLiteral("´´"));
      row << value;
    }
    FRows << row;
  };

  FDevices->SetIndexNumber(0);
  int status = FDevices->GetFirst();
  if (status != 0) return missing;
  take();
  std::vector<TVAccess::TPageRecord> page;
  for (;;) {
    status = FDevices->ReadPage(true, 200, page);
    // A page that comes with status 9 or 22 is still worked through; 9 then ends the scan, as does
    // an empty page, which would otherwise let the loop run on without progress. After any other
    // failure the rows gathered so far remain.
    if (status != 0 && status != 9 && status != 22) break;
    for (const auto& r : page) {
      FDevices->ShowPageRecord(r);
      take();
    }
    if (status == 9 || page.empty()) break;
  }
  return missing;
}

void TGERFormLogic::DeleteRows(const QStringList& numbers) {
  QVector<QStringList> kept;
  kept.reserve(FRows.size());
  // Value 1 is "Nr". The remaining rows keep their numbers: deleting 2 from 1, 2, 3 leaves 1, 3,
  // so numbers the caller holds stay valid.
  for (const QStringList& row : FRows)
    if (!numbers.contains(row.value(1))) kept << row;
  FRows = kept;
}

QByteArray TGERFormLogic::MergeDataFile(const QStringList& names, const QVector<QStringList>& rows, QChar delimiter) {
  const QString quote = QStringLiteral("\"");
  auto line = [&](const QStringList& values) {
    QStringList quoted;
    quoted.reserve(values.size());
    for (const QString& v : values) quoted << quote + v + quote;
    return quoted.join(delimiter);
  };
  QString head = line(names);
  head.remove(QLatin1Char('.'));
  head.replace(QLatin1Char(' '), QLatin1Char('_'));
  QString text = head + QStringLiteral("\r\n");
  for (const QStringList& row : rows) text += line(row) + QStringLiteral("\r\n");
  return TCodePages::FromUnicode(text, TCodePages::cpAnsi);
}
