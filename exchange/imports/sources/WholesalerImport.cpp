/*
 * Turns wholesaler files into article lines and then hands these to the editor through callbacks.
 * DecodeFile comes first and yields lines only if none was bad. Run then marks each number, looks
 * it up, settles its texts, passes it on and writes what became of it into Report and Preview. It
 * touches no window itself, so the caller must set LookupMaterial and FoundArticle beforehand;
 * Pace may stay empty.
 */
#include "WholesalerImport.h"

#include "FormControll.h"
#include "GermanFormat.h"
#include "ImportTextFile.h"

namespace WholesalerImport {

// Reading goes on after a bad line so that Bad names them all. Lines that are neither bad nor an
// article are skipped silently.
bool DecodeFile(TImportTextFile& file, bool ugs, std::vector<TWholesalerLine>* lines, QStringList* bad) {
  lines->clear();
  bad->clear();
  for (int i = 0; i < file.LineCount(); ++i) {
    TWholesalerLine l;
    QString error;
    const QString text = file.Line(i);
    const TWholesalerDecode d = ugs ? WholesalerLines::DecodeUgsLine(text, i + 1, TUgsColumns::Wholesaler, &l, &error)
                                    : WholesalerLines::DecodeUglLine(text, i + 1, &l, &error);
    if (d == TWholesalerDecode::Bad) {
      *bad << error;
    } else if (d == TWholesalerDecode::Line) {
      lines->push_back(l);
    }
  }
  if (bad->isEmpty()) return true;
  lines->clear();
  return false;
}

}  // namespace WholesalerImport

namespace {

QString Qty(double v) { return GermanFormat::FormatFloat(QStringLiteral("0.000"), v); }
QString Price(double v) { return GermanFormat::FormatFloat(QStringLiteral("0.00"), v); }

}  // namespace

// The blank column of 7 and the final zero price are fixed; the article line supplies the other
// five columns.
QString TWholesalerRun::PreviewLine(const TWholesalerLine& l) {
  const QChar b = u' ';
  return TForm_Controll::LeftJustify(l.Reference, 12) + b + TForm_Controll::LeftJustify(l.Number, 12) + b +
         TForm_Controll::RightJustify(Qty(l.Quantity), 10) + b + TForm_Controll::LeftJustify(QString(), 7) + b +
         TForm_Controll::LeftJustify(l.Text1, 42) + b + TForm_Controll::RightJustify(Price(l.UnitPrice), 10) + b +
         TForm_Controll::RightJustify(Price(0), 10);
}

// Kind 0 hands articles over as positions. For parts lists the articles go as kind 2 between one
// opening kind 1 and one closing kind 3. Counters start anew with each run, but Report and Preview
// are appended to.
void TWholesalerRun::Run(const std::vector<TWholesalerLine>& lines) {
  const QString kind = Options.Ugs ? QStringLiteral("UGS") : QStringLiteral("UGL");
  // UGS switches both options off here as well, whatever the caller has set; their defaults are
  // true.
  const bool shortTexts = !Options.Ugs && Options.ShortTexts;
  const bool foreign = !Options.Ugs && Options.ForeignMaterial;
  // Null and blank both mean no mark, as the options start with null and the dialog with a blank.
  const bool hasMark = !Options.SupplierMark.isNull() && Options.SupplierMark != u' ';
  Read = Taken = NotInMaster = 0;
  PartsListChanged = Options.IntoPartsLists;
  Report << kind + QStringLiteral("-Import aus Datei: ") + Options.FileName;
  Report << (hasMark ? QStringLiteral("Import mit Lieferantenkennzeichen, Kreditor: ") + Options.SupplierAccount
                     : QStringLiteral("Import ohne Lieferantenkennzeichen."));
  Report << (shortTexts ? QStringLiteral("Abweichender Kurztext wird übernommen.")
                        : QStringLiteral("Abweichender Kurztext wird nicht übernommen."));
  Report << (foreign ? QStringLiteral("Nicht existierende Materialien werden übernommen.")
                     : QStringLiteral("Nicht existierende Materialien werden nicht übernommen."));
  const int articleKind = Options.IntoPartsLists ? 2 : 0;
  if (Options.IntoPartsLists) FoundArticle(1, nullptr, false);
  int done = 0;
  for (const TWholesalerLine& line : lines) {
    ++Read;
    TWholesalerLine a = line;
    // Mark G turns 12345 into G12345. The marked number is used from here on for look-up, preview,
    // editor and report.
    if (hasMark) a.Number = Options.SupplierMark + a.Number;
    TMaster m;
    const bool found = LookupMaterial(a.Number, &m);
    if (!found) ++NotInMaster;
    QString report;
    bool stop = false;
    const QString qty = Qty(a.Quantity), price = Price(a.UnitPrice);
    if (found) {
      QString suffix;
      // The master texts replace the file's unless short texts are wanted and the line has at
      // least one. A line with only Text1 keeps its empty Text2, so texts from the two sources are
      // never mixed.
      if (Options.Ugs || !shortTexts || (a.Text1.isEmpty() && a.Text2.isEmpty())) {
        a.Text1 = m.Bezeichn;
        a.Text2 = m.Bez2;
      } else {
        suffix = QStringLiteral(", UGL-Kurztext übernommen");
      }
      Preview << PreviewLine(a);
      const TWholesalerAnswer ans = FoundArticle(articleKind, &a, shortTexts);
      stop = ans.StopImport;
      if (ans.Taken) {
        if (Options.Ugs) {
          report = QStringLiteral("- Artikel ok: ") + a.Number + QStringLiteral(", Menge: ") + qty + suffix;
          ++Taken;
        } else if (ans.PositionFound) {
          report = QStringLiteral("- Artikel ok: ") + a.Number + QStringLiteral(", Menge: ") + qty +
                   QStringLiteral(", Material: ") + price + suffix;
          ++Taken;
        }
      } else {
        report = QStringLiteral("- Artikel nicht gefunden: ") + a.Number + QStringLiteral(", Menge: ") + qty + suffix;
      }
    } else if (foreign) {
      // Without a master record there is nothing to replace the texts with, so the file's own go
      // over.
      Preview << PreviewLine(a);
      const TWholesalerAnswer ans = FoundArticle(articleKind, &a, shortTexts);
      stop = ans.StopImport;
      if (ans.Taken) {
        report = ans.PositionFound ? QStringLiteral("Artikel nicht gefunden: ") + a.Number +
                                         QStringLiteral(" Kurztext übern., Menge: ") + qty +
                                         QStringLiteral(", Material: ") + price
                                   : QStringLiteral(" Position nicht gefunden: ") + a.Reference;
        ++Taken;
      } else {
        report = QStringLiteral("Artikel nicht gefunden: ") + a.Number + QStringLiteral(", Position nicht gefunden: ") +
                 a.Reference + QStringLiteral(", keine Übernahme");
      }
    } else {
      // The article is reported but not handed to the editor, so it cannot stop the run either.
      Report << QStringLiteral("- Artikel nicht in den Stammdaten vorhanden: ") + a.Number;
    }
    Report << report;
    ++done;
    if (Pace) Pace(done, int(lines.size()));
    // Checked last, so the article that asked for the stop still appears in the report and the
    // progress.
    if (stop) break;
  }
  // Only a run that takes foreign material closes with totals. Read counts the lines up to a stop,
  // so stopping at the fourth of ten lines reports "von 4".
  if (foreign) {
    Report << kind + QStringLiteral("-Import beendet, es wurde(n) %1 von %2 Artikel übernommen.").arg(Taken).arg(Read);
    Report << QStringLiteral("%1 Artikel nicht in den Stammdaten vorhanden").arg(NotInMaster);
  }
  // Sent after a stop too, so that the kind 1 from the start always gets its closing mark.
  if (Options.IntoPartsLists) FoundArticle(3, nullptr, false);
}
