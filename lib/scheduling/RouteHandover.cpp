/*
 * Writes the visits of chosen technicians into one semicolon-separated file each. Run prepares the
 * folder, removes what an earlier hand-over left there, reads the entries once and then takes the
 * labels one by one: it filters the entries, lets RowsOf look up the addresses and HandOverText
 * turn the rows into bytes. The lookups move the cursors and switch the keys of tables shared with
 * the rest of the library, so each selects its key again before it reads. A failure returns at
 * once with its reason, and Ok is set only when the last label is done.
 */
#include "RouteHandover.h"

#include "GermanFormat.h"
#include "PeriodRange.h"
#include "TCodePages.h"
#include "ZRFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kalendor {

namespace {

// Greatest number of characters per column. HandOverText walks this list in step with its own list
// of values and the header names the same columns, so all three need the same order and the same
// twelve places.
constexpr int kWidths[] = {40, 40, 40, 40, 40, 40, 8, 40, 40, 20, 20, 20};

// A field the table lacks and a field that is null both read as empty text, so callers do not have
// to tell the two apart.
QString HandOverField(const btrv::TBTRVTable& t, const char* name) {
  const btrv::TField* f = t.FindField(QString::fromLatin1(name));
  return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// Whether the file begins with the hand-over's header line.
bool IsHandOverFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The read is capped, so a big file without line breaks is not loaded whole. The entire line has
  // to match: a file whose header has one more column is not recognised and stays.
  const QByteArray first = f.readLine(4096);
  return first == QByteArray(kHandOverHeader) + "\r\n" || first == QByteArray(kHandOverHeader) + "\n" ||
         first == QByteArray(kHandOverHeader);
}

}  // namespace

QString HandOverFolder(const QString& dataDir) {
  // Example: "C:\Data\Firma\" becomes "C:/Data/Firma", the part up to the last slash is
  // "C:/Data/", and the result is "C:/Data/MapPoint/". Without the loss of the trailing slash the
  // folder would end up inside the data directory. A name without a slash gives the relative
  // "MapPoint/".
  QString dir = QDir::fromNativeSeparators(QString(dataDir).replace(QLatin1Char('\\'), QLatin1Char('/')));
  while (dir.endsWith(QLatin1Char('/')) && dir.size() > 1) dir.chop(1);
  const int at = dir.lastIndexOf(QLatin1Char('/'));
  const QString parent = at >= 0 ? dir.left(at + 1) : QString();
  return parent + QStringLiteral("MapPoint/");
}

void SplitTown(const QString& town, QString& plz, QString& ort) {
  // The place of the first blank counted from 1, or 0 when there is none. "12345 Bonn" gives 6 and
  // splits into "12345" and "Bonn"; "Frankfurt am Main" gives 10 and stays whole as the town.
  const int p = int(town.indexOf(QLatin1Char(' '))) + 1;
  if (p >= 1 && p <= 6) {
    plz = town.left(p - 1).trimmed();
    ort = town.mid(p).trimmed();
  } else {
    plz.clear();
    ort = town.trimmed();
  }
}

// One character replaces one character, so the length stays the same; a CR LF pair becomes two
// blanks.
QString HandOverValue(const QString& value) {
  QString v = value;
  v.replace(QLatin1Char(';'), QLatin1Char(','));
  v.replace(QLatin1Char('\r'), QLatin1Char(' '));
  v.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return v;
}

QByteArray HandOverText(const QVector<THandOverRow>& rows) {
  QByteArray out = QByteArray(kHandOverHeader) + "\r\n";
  for (const THandOverRow& r : rows) {
    const QString values[] = {r.Konto, r.Adresse1, r.Adresse2,  r.Adresse3, r.Adresse4, r.Strasse,
                              r.Plz,   r.Ort,      r.Bemerkung, r.Termin,   r.Zeit,     r.Vorgabe};
    QStringList line;
    // The value is cleaned before the join, because a semicolon left inside it would count as a
    // column border. The widths count characters before the change of code page.
    for (int c = 0; c < 12; ++c) line << HandOverValue(values[c]).left(kWidths[c]);
    out += TCodePages::FromUnicode(line.join(QLatin1Char(';')), TCodePages::cpAnsi) + "\r\n";
  }
  return out;
}

TRouteHandover::TRouteHandover(libcommon::TDM_Global& dm) : FDM(dm) {}

// On true, WSTo stands on the record of the site, and RowsOf reads the address straight from it.
// No other lookup in WSTo may come between the two.
bool TRouteHandover::FindSite(const TPlanningEntry& e) {
  QString proj = e.ProjNr.trimmed();
  const QString site = e.StOrtNr.trimmed();
  if (proj.isEmpty() || site.isEmpty()) return false;
  // The entry keeps four characters of the project number: the source holds it whole.
  btrv::TBTRVTable& source = e.Kind == QLatin1Char('P') ? FDM.WPL : FDM.WST;
  if (source.Active()) {
    source.SetIndexName(QStringLiteral("8"));
    if (source.GetEqual({e.Counter})) {
      const QString whole = HandOverField(source, "ProjNr");
      // Example: the entry holds "1234" and the source "123456", so "123456" is used. A source
      // number that does not begin with the entry's text is ignored and the entry's own text
      // stays.
      if (whole.size() > 4 && whole.startsWith(proj)) proj = whole;
    }
  }
  bool numeric = false;
  const int konto = proj.toInt(&numeric);
  // The first part of the site key is a number, so a project text that is not one cannot have a
  // site.
  if (!numeric) return false;
  FDM.WSTo.SetIndexName(QStringLiteral("0"));
  return FDM.WSTo.GetEqual({konto, site});
}

QVector<THandOverRow> TRouteHandover::RowsOf(const QVector<TPlanningEntry>& entries) {
  QVector<THandOverRow> rows;
  int number = 0;
  for (const TPlanningEntry& e : entries) {
    THandOverRow r;
    const bool site = FindSite(e);
    // Counted for every entry, with or without an address, so two visits to account 10000 become
    // "10000 /1" and "10000 /2" and stay distinct.
    ++number;
    FDM.DEB.SetIndexName(QStringLiteral("0"));
    const bool customer = FDM.DEB.GetEqual({QStringLiteral("D"), e.KundenNr.trimmed(), 0});
    r.Konto = (customer ? HandOverField(FDM.DEB, "Konto") : e.KundenNr.trimmed()) + QStringLiteral(" /") + QString::number(number);
    QString town;
    // The site's address comes first and the customer's is the fallback. With neither, the address
    // columns stay empty but the visit still gets its line.
    if (site) {
      r.Adresse1 = HandOverField(FDM.WSTo, "Bez1");
      r.Adresse2 = HandOverField(FDM.WSTo, "Bez2");
      r.Adresse3 = HandOverField(FDM.WSTo, "Ansprech");
      r.Strasse = HandOverField(FDM.WSTo, "Strasse");
      town = HandOverField(FDM.WSTo, "Ort");
    } else if (customer) {
      r.Adresse1 = HandOverField(FDM.DEB, "Anrede");
      r.Adresse2 = HandOverField(FDM.DEB, "Bezeichn");
      r.Adresse3 = HandOverField(FDM.DEB, "Branche");
      r.Adresse4 = HandOverField(FDM.DEB, "Postfach");
      r.Strasse = HandOverField(FDM.DEB, "Strasse");
      town = HandOverField(FDM.DEB, "Ort");
    }
    SplitTown(town, r.Plz, r.Ort);
    if (e.Kind == QLatin1Char('S')) {
      // Looked up again here, because FindSite returns before it touches WST when the entry has no
      // project or site number.
      FDM.WST.SetIndexName(QStringLiteral("8"));
      if (FDM.WST.GetEqual({e.Counter})) r.Bemerkung = HandOverField(FDM.WST, "Arbeiten");
    }
    r.Termin = QStringLiteral("Termin: ") + PeriodRange::FormatDateTime(QStringLiteral("dd.mm.yyyy"), e.Von);
    r.Zeit = QStringLiteral("Zeit: ") + PeriodRange::FormatDateTime(QStringLiteral("hh:nn:ss"), e.Von);
    QLocale german = GermanFormat::Locale();
    // Without this option a German locale would write 1500 minutes as "1.500".
    german.setNumberOptions(QLocale::OmitGroupSeparator);
    r.Vorgabe = QStringLiteral("Vorgabezeit: ") + german.toString(e.Vorgabe, 'g', 15);
    rows << r;
  }
  return rows;
}

TRouteHandover::TResult TRouteHandover::Run(const QStringList& rowLabels, const QString& folder) {
  TResult result;
  const QFileInfo info(folder);
  // A plain file with the folder's name counts as a failure too. Only the last level is created,
  // so a missing parent directory ends the run here.
  if (!info.isDir() && (info.exists() || !QDir().mkdir(folder))) {
    result.FolderFailed = true;
    result.Error = QStringLiteral("Kann Verzeichnis: ") + QDir::toNativeSeparators(folder) + QStringLiteral(" nicht erstellen!");
    return result;
  }
  const QDir dir(folder);
  // Only what an earlier hand-over wrote is removed.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files))
    if (f.suffix().compare(QLatin1String("CSV"), Qt::CaseInsensitive) == 0 && IsHandOverFile(f.absoluteFilePath()) &&
        !QFile::remove(f.absoluteFilePath())) {
      result.Error = QStringLiteral("Die Datei ") + QDir::toNativeSeparators(f.absoluteFilePath()) +
                     QStringLiteral(" kann nicht gelöscht werden.");
      return result;
    }
  try {
    if (!FDM.WSTo.Active()) FDM.OpenTableByNumber(76, FDM.WSTo);
    TPlanningEntries planning(FDM);
    // Read once for all labels and without repair, so the hand-over does not change the entries.
    const QVector<TPlanningEntry> all = planning.ReadEntries(false);
    for (const QString& label : rowLabels) {
      const QString monteur = label.trimmed();
      QVector<TPlanningEntry> mine;
      for (const TPlanningEntry& e : all)
        if (e.HasVon && e.MonteurNr.trimmed() == monteur) mine << e;
      if (mine.isEmpty()) continue;
      const QString name = ZRFunctions::CleanedFileName(monteur).trimmed();
      // Names that would not give a file directly in the folder are passed over without an error,
      // and the run goes on with the next label.
      if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
      const QString path = dir.absoluteFilePath(name + QStringLiteral(".CSV"));
      if (QFileInfo(path).absolutePath() != QFileInfo(dir.absolutePath()).absoluteFilePath()) continue;
      // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed
      // write leaves no half-written file under the final name.
      QSaveFile file(path);
      if (!file.open(QIODevice::WriteOnly) || file.write(HandOverText(RowsOf(mine))) < 0 || !file.commit()) {
        result.Error = QStringLiteral("Die Datei ") + QDir::toNativeSeparators(path) +
                       QStringLiteral(" kann nicht geschrieben werden.");
        return result;
      }
      result.Files << path;
    }
  } catch (const btrv::EBTRVException& e) {
    result.Error = e.Message();
    return result;
  } catch (const std::exception& e) {
    result.Error = QString::fromUtf8(e.what());
    return result;
  }
  result.Ok = true;
  return result;
}

}  // namespace kalendor
