// The texts of the maintenance demo outside the data files: the notes of site 1.001 ("LINDEN",
// its Info), the notes of device 1.001.001 and the maintenance report of contract
// 1.001.001.001 in the documents folder, so that F4, "Notiz" and the report field of the
// projects window open something.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>

#include "TVAccess.h"

namespace demo {

namespace {

// A notes file as the notes window writes plain text: code page 1252, CR LF.
bool WriteNotes(const QString& path, const QString& text, QString* why) {
  if (QFile::exists(path)) return true;
  QByteArray bytes;
  const QString lines = QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  for (QChar c : lines)
    bytes += c.unicode() < 256 ? char(c.unicode()) : '?';
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

// The file of that name in the folder whatever its letter case (empty when there is none).
QString FindFile(const QString& folder, const QString& name) {
  for (const QString& f : QDir(folder).entryList(QDir::Files))
    if (f.compare(name, Qt::CaseInsensitive) == 0) return folder + f;
  return QString();
}

}  // namespace

bool WriteProjectTextSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto sites = OpenSampleFile(dataDir, "WN_STO", QStringLiteral("KZ_WSO_%1.DAT").arg(n), why, 437, 2048);
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(n), why, 437, 2048);
  if (!sites || !contracts) return false;
  sites->ClearBuffer();
  sites->SetIndexNumber(0);
  sites->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  sites->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  if (sites->GetEqual() != 0) return true;  // no maintenance demo in this company
  const QString folder = root + QStringLiteral("DATA/DOC/");
  if (!QDir().mkpath(folder)) {
    if (why) *why = QStringLiteral("%1 kann nicht angelegt werden.").arg(folder);
    return false;
  }
  if (sites->FieldValue(QStringLiteral("Info")).trimmed().isEmpty()) {
    sites->SetFieldValue(QStringLiteral("Info"), QStringLiteral("LINDEN"));
    sites->SetFieldValue(QStringLiteral("Hinweis"), QStringLiteral("Schlüssel beim Nachbarn"));
    if (const int status = sites->Update(); status != 0) {
      if (why) *why = QStringLiteral("Standort 1.001: Notizname nicht gespeichert (Status %1).").arg(status);
      return false;
    }
  }
  const QString siteNotes = sites->FieldValue(QStringLiteral("Info")).trimmed() + QStringLiteral(".TXW");
  if (!WriteNotes(folder + siteNotes,
                  QStringLiteral("Einfamilienhaus Mustermann, Lindenstraße 12\n"
                                 "Heizraum im Keller, Zugang über die Garage.\n"
                                 "Schlüssel beim Nachbarn (Hausnummer 14) abholen."),
                  why))
    return false;
  if (!WriteNotes(folder + QStringLiteral("1   001 001.TXW"),
                  QStringLiteral("Gas-Brennwertkessel 24 kW\nBrenner zuletzt 2024 gereinigt, Zündelektrode beobachten."),
                  why))
    return false;

  contracts->ClearBuffer();
  contracts->SetIndexNumber(0);
  contracts->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  contracts->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  contracts->SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  contracts->SetFieldValue(QStringLiteral("VertragNr"), QStringLiteral("001"));
  if (contracts->GetEqual() != 0) return true;
  QString report = contracts->FieldValue(QStringLiteral("Wartbericht")).trimmed();
  if (report.isEmpty()) {
    report = QStringLiteral("WARTBER");
    contracts->SetFieldValue(QStringLiteral("Wartbericht"), report);
    if (const int status = contracts->Update(); status != 0) {
      if (why) *why = QStringLiteral("Wartungsvertrag 1.001.001.001: Wartungsbericht nicht gespeichert (Status %1).").arg(status);
      return false;
    }
  }
  // The report the maintenance printing wrote stays; only a missing one is made.
  if (FindFile(folder, report + QStringLiteral(".RTF")).isEmpty()) {
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1 Wartungsbericht\\par}\r\n";
    QFile f(folder + report + QStringLiteral(".RTF"));
    if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
      if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(f.fileName());
      return false;
    }
  }
  return true;
}

}  // namespace demo
