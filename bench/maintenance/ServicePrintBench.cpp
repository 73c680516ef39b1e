// The customer-service print: 300 plan entries, each a letter of 40 merge fields, a device data
// sheet of 20 coded labels and three articles with their sum, under a page header with the
// address block. Ours: TWartKDSDruck's run (entry reads, merge, device sheet, article walk,
// address block, band layout) into the page store and from there into a PDF. Plain: the same
// merged documents and label texts, taken from our pages, painted with QTextDocument::
// drawContents (each document a fresh copy, laid out by the plain side itself) and
// QPainter::drawText onto QPdfWriter pages.
// Target: at most 2x; the sides run alternately, the best of five runs each.
//
//   bench_serviceprint [entries]

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "FormText.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "WartKDSDrk.h"
#include "WartPrintFrame.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

namespace {

// Several tables are filled through this function, so the error names the table as well as the
// status.
void Put(TVAccess& v, std::initializer_list<std::pair<const char*, QString>> fields) {
  v.ClearBuffer();
  for (const auto& [name, value] : fields) v.SetFieldValue(QString::fromLatin1(name), value);
  if (v.Insert() != 0) {
    std::fprintf(stderr, "insert %s: %d\n", qPrintable(v.TableName()), v.Status());
    std::exit(1);
  }
}

// FormControll finds the table by its number, so main must have set that pointer before the first
// call. Both the result and the open state are checked, and a failure ends the process.
std::unique_ptr<TVAccess> Open(int number) {
  auto v = std::make_unique<TVAccess>();
  if (!FormControll->OpenTable(number, v.get()) || !v->IsOpen()) {
    std::fprintf(stderr, "open %d\n", number);
    std::exit(1);
  }
  return v;
}

// Builds one label in the text form that Form later converts. The number must be unique within the
// form because it makes the object name. The VarName line is left out when no name is given. The
// caption goes between single quotes as it stands, so it must not contain one.
QString Label(int n, int left, int top, const QString& caption, const QString& varName = QString()) {
  return QStringLiteral("   object L%1: TZRLabel\n    Left = %2\n    Top = %3\n    Width = 170\n    Height = 17\n"
                        "    Caption = '%4'\n%5   end\n")
      .arg(n)
      .arg(left)
      .arg(top)
      .arg(caption, varName.isEmpty() ? QString() : QStringLiteral("    VarName = '%1'\n").arg(varName));
}
// The prefix D keeps these names apart from the L names of Label, so both can count independently.
// The one field name serves as caption, variable and field.
QString DbLabel(int n, int left, const QString& base, const QString& field) {
  return QStringLiteral("   object D%1: TZRDBLabel\n    Left = %2\n    Top = 1\n    Width = 160\n    Height = 17\n"
                        "    Caption = '%3'\n    VarName = '%3'\n    VAFieldName = '%3'\n    BaseName = '%4'\n   end\n")
      .arg(n)
      .arg(left)
      .arg(field, base);
}
// The body is the finished text of the child objects. It is inserted together with type and hint
// in one arg call, so percent signs inside it are not taken for further placeholders.
QString Band(const QString& name, const QString& hint, const char* type, int height, const QString& body) {
  return QStringLiteral("  object %1: TQRBand\n   Height = %2\n   BandType = %3\n   Hint = '%4'\n%5  end\n")
      .arg(name)
      .arg(height)
      .arg(QLatin1String(type), hint, body);
}

// One counter numbers the labels across all bands: 8 in the header (L1 to L8), 40 in the sheet (L9
// to L48), and the article heading takes n + 1 = 49. A label added to the header or sheet must go
// through the same counter, or names repeat.
QByteArray Form() {
  int n = 0;
  QString header;
  const char* names[] = {"BETREIBERNAME1", "BETREIBERNAME2", "BETREIBERNAME3", "BETREIBERNAME4", "BETREIBERSTRASSE",
                         "BETREIBERORT"};
  for (int i = 0; i < 6; ++i) header += Label(++n, 0, 20 * i, QString(), QString::fromLatin1(names[i]));
  header += Label(++n, 400, 0, QString(), QStringLiteral("ADRKONTO"));
  header += Label(++n, 400, 20, QString(), QStringLiteral("BLOCK_AKTSEITE"));
  QString sheet;
  // The #A captions run from 2 to 21, the same numbers main gives the 20 value lines of the mask;
  // number 1 there is the heading. The #G number rises every three rows, from 1 to 7. Twenty rows
  // of 20 fill 400 of the band's height of 410.
  for (int i = 0; i < 20; ++i) {
    sheet += Label(++n, 0, 20 * i, QStringLiteral("#A%1").arg(i + 2));
    sheet += Label(++n, 200, 20 * i, QStringLiteral("#G%1").arg(i / 3 + 1));
  }
  QString line;
  int d = 0;
  // Columns stand 170 apart and are 160 wide, which leaves a gap of 10.
  for (const char* f : {"Bez1", "Menge", "EP", "GES"}) {
    line += DbLabel(d, 170 * d, QStringLiteral("Anlagenartikel"), QString::fromLatin1(f));
    ++d;
  }
  const QString text = QStringLiteral(
      "object F: TZRHostForm\n object R: TZRQuickRep\n  Options = [FirstPageHeader]\n") +
      Band(QStringLiteral("H1"), QStringLiteral("PageHeader"), "rbPageHeader", 130, header) +
      Band(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail", 20,
           QStringLiteral("   object R1: TZRRichText\n    Left = 0\n    Top = 0\n    Width = 700\n    Height = 18\n"
                          "    VarName = 'TxtTextzeile'\n   end\n")) +
      Band(QStringLiteral("G"), QStringLiteral("Geraet"), "rbDetail", 410, sheet) +
      Band(QStringLiteral("K"), QStringLiteral("STKKopf"), "rbDetail", 20, Label(n + 1, 0, 0, QStringLiteral("Artikel"))) +
      Band(QStringLiteral("P"), QStringLiteral("STKPosition"), "rbDetail", 20, line) +
      Band(QStringLiteral("S"), QStringLiteral("STKSumme"), "rbDetail", 20,
           QStringLiteral("   object SU: TZRDBLabel\n    Left = 500\n    Top = 1\n    Width = 160\n    Height = 17\n"
                          "    Caption = '0'\n    VarName = 'Summe'\n    VAFieldName = ''\n   end\n")) +
      QStringLiteral(" end\nend\n");
  QByteArray bytes;
  QString error;
  // Converts the text into the bytes that main writes as the form file. A mistake in the text
  // built above shows up here and ends the run.
  if (!report::TFormText::FromText(text, &bytes, &error)) {
    std::fprintf(stderr, "form: %s\n", qPrintable(error));
    std::exit(1);
  }
  return bytes;
}

// A letter of 40 merge fields over a few paragraphs.
QByteArray Letter() {
  // Twenty names, each written once in both rounds below, make the 40 merge fields.
  const char* fields[] = {"ProBez1", "ProKonto", "Betreibername1", "Betreibername2", "Betreiberstrasse",
                          "Betreiberort", "StoBez1", "StoStrasse", "StoOrt", "AnlBez1",
                          "VerBezeichn", "VerPreis", "VerWartBegin", "Termin", "vereinbarteZeit",
                          "MonteurName", "G1", "G2", "G3", "G4"};
  // The code page entry matters: the escaped bytes further down are read as Windows-1252. Font
  // size fs20 counts half points, so the text is 10 point.
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 ";
  for (int round = 0; round < 2; ++round) {
    rtf += "Sehr geehrte Damen und Herren, f\\'fcr Ihre Anlage ";
    // In Windows-1252 the bytes ab and bb are the angle quotes « and », which enclose each field
    // name as its merge mark.
    for (const char* f : fields) rtf += QByteArray("\\'ab") + f + "\\'bb, ";
    rtf += "kommt unser Kundendienst.\\par\\par ";
  }
  return rtf + "}";
}

// Plain: the same merged documents and texts painted page by page. Each document is a fresh
// copy of ours, so that the plain side lays it out itself as ours does. (A function of its own,
// so that a profile names the plain side.)
__attribute__((noinline)) void PaintPlain(const report::TPageStore& pages, const QString& file) {
  // The painter is declared after the writer, so it finishes before the writer is destroyed and
  // the PDF is complete when the function returns.
  QPdfWriter pdf(file);
  pdf.setPageSize(QPageSize(QPageSize::A4));
  pdf.setResolution(254);  // one device pixel = 0.1 mm, as the page store measures
  QPainter painter(&pdf);
  for (int i = 0; i < pages.PageCount(); ++i) {
    // The writer already stands on its first page; a call for page 0 would leave a blank one in
    // front.
    if (i > 0) pdf.newPage();
    for (const report::TPageItem& item : pages.Page(i).Items) {
      if (item.Document) {
        std::unique_ptr<QTextDocument> document(item.Document->clone());
        // The copy gets the width of our document, so its lines break at the same places.
        document->setTextWidth(item.Document->textWidth());
        // Saved and restored around each document, because texts that follow are drawn in unscaled
        // page units.
        painter.save();
        painter.translate(item.Rect.topLeft());
        // The document is laid out at 96 units to the inch and the page has 254, so one inch of
        // document fills 254 page units.
        painter.scale(254.0 / 96.0, 254.0 / 96.0);
        // The rectangle is subject to the scale as well, so its size is converted back: a width of
        // 1778 page units becomes 672 document units.
        document->drawContents(&painter, QRectF(0, item.DocumentTop, item.Rect.width() * 96.0 / 254.0,
                                                 item.Rect.height() * 96.0 / 254.0));
        painter.restore();
      } else if (!item.Text.isEmpty()) {
        // An item with neither a document nor text draws nothing on this side.
        painter.setFont(item.Font);
        painter.drawText(item.Rect, item.Flags, item.Text);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  const int entries = argc > 1 ? std::max(3, std::atoi(argv[1])) : 300;
  QTemporaryDir tmp;
  // Ends in a slash because the paths below are made by plain appending.
  const QString root = tmp.path() + QLatin1Char('/');
  const QString dir = root + QStringLiteral("DATA/BASE/");
  const QString forms = root + QStringLiteral("FORM/");
  for (const QString& d : {dir, forms, root + QStringLiteral("DATA/DOC/")}) QDir().mkpath(d);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  BTRVI::RootPath = root;
  BTRVI::DataDir = dir;
  BTRVI::UserDataDir = root;
  // Runs before the two lines below, since it gives the data directory to each entry from 1 on and
  // would overwrite them.
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = dir;
  BTRVI::Pfad[5].clear();
  // The device mask and the print form are written to this directory further down.
  BTRVI::Pfad[9] = forms;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = dir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = dir;
  btrv::TDM_Btrieve module;
  // The lambda holds a copy of the settings, so they must be complete by now; later changes to the
  // local variable would not reach the module.
  module.SetSettingsSource([settings] { return settings; });
  // This global and FormControll point to local objects of main and are therefore set back to null
  // before it returns.
  btrv::DM_Btrieve = &module;
  TForm_Controll controll;
  FormControll = &controll;
  RegisterPrintFormClasses();
  // Prints each message and answers yes, so that a question does not wait for a user in an
  // unattended run.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "message: %s\n", qPrintable(m.Text));
    return int(mrYes);
  });

  // One device with its sheet, contract and three articles; the entries all on it.
  QStringList sheetLines{QStringLiteral("01|01|b||60|22|"), QStringLiteral("02|01|A|Kesseldaten|00|00")};
  for (int i = 0; i < 20; ++i) {
    const char type = i % 3 == 0 ? 'S' : i % 3 == 1 ? 'I' : 'R';
    sheetLines << QStringLiteral("02|%1|%2|Wert %3|%4|00").arg(i + 2, 2, 10, QLatin1Char('0')).arg(QChar::fromLatin1(type)).arg(i + 1).arg(type == 'S' ? 20 : 8, 2, 10, QLatin1Char('0'));
  }
  {
    // The block closes the three files, and so flushes them, before the print run reads them. The
    // name BENCH must match the GFormular value of the device record below.
    QFile mask(forms + QStringLiteral("BENCH.MSK"));
    mask.open(QIODevice::WriteOnly);
    mask.write(sheetLines.join(QStringLiteral("\r\n")).toLatin1());
    QFile form(forms + QStringLiteral("WP_K_Bench.WRL"));
    form.open(QIODevice::WriteOnly);
    form.write(Form());
    QFile letter(root + QStringLiteral("DATA/DOC/Kundendienst.RTF"));
    letter.open(QIODevice::WriteOnly);
    letter.write(Letter());
  }
  QStringList selection;
  {
    // These views live only in this block and are gone before the print run starts.
    auto wpj = Open(75), wso = Open(76), wan = Open(77), wve = Open(78), wal = Open(85), wpl = Open(80);
    Put(*wpj, {{"Konto", "1"}, {"Bez1", "Wartung Wohnanlage"}, {"BetreiberName1", "Herrn"}, {"BetreiberName2", "Max Muster"},
               {"BetreiberStrasse", "Lindenstraße 12"}, {"BetreiberORT", "70173 Stuttgart"}});
    // Project 1, site 001 and device 001 recur in each record below; these shared key parts tie
    // the records to the same device.
    Put(*wso, {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "Haus A"}, {"Strasse", "Gartenweg 7"}, {"Ort", "70565 Stuttgart"}});
    Put(*wan, {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Bez1", "Gas-Brennwertkessel 24 kW"}, {"GFormular", "BENCH"}});
    Put(*wve, {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}, {"Bezeichn", "Jahreswartung"},
               {"Preis", "180,00"}, {"WartBegin", "01.01.2024"}});
    // Each article is 2 x 10,25 = 20,50, so the three add up to 61,50.
    for (int a = 1; a <= 3; ++a)
      Put(*wal, {{"idx", QString::number(a)}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"KZ", "M"},
                 {"Bez1", QStringLiteral("Artikel %1").arg(a)}, {"Menge", "2"}, {"EP", "10,25"}, {"GES", "20,50"}});
    TDMGeraet writer;
    writer.LoadDeviceFormLines(sheetLines);
    for (int e = 0; e < writer.EntryCount(); ++e) {
      const QChar t = writer.Fields()[size_t(e)].FieldType;
      if (t == QLatin1Char('S')) writer.SetText(e, QStringLiteral("Text %1").arg(e));
      else if (t == QLatin1Char('I')) writer.SetInteger(e, int16_t(2000 + e));
      else if (t == QLatin1Char('R')) writer.SetReal(e, 24.5 + e);
    }
    bool isNew = true;
    if (writer.WriteDeviceData(isNew, QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001")) != 0) {
      std::fprintf(stderr, "sheet\n");
      return 1;
    }
    // The entries are identical and go in with Satzzaehler 0. The numbers used for the selection
    // are read back from the file afterwards instead of being assumed.
    for (int i = 0; i < entries; ++i)
      Put(*wpl, {{"Termin", "15.03.2027"}, {"Kunde", "10001"}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"},
                 {"VertragNR", "001"}, {"vereinbarteZeit", "08:00"}, {"MonteurName", "Keller"}, {"Satzzaehler", "0"}});
    wpl->SetIndexNumber(8);
    // Ends at the first status other than 0. Record number 7 becomes S00007 in the selection.
    for (int s = wpl->GetFirst(); s == 0; s = wpl->GetNext())
      selection << QStringLiteral("S%1").arg(wpl->FieldValue(QStringLiteral("Satzzaehler")).trimmed().toInt(), 5, 10, QLatin1Char('0'));
  }

  // Ours: the window's run into pages and the pages into a PDF.
  report::TPageStore pages;
  double ours = 1e12, plain = 1e12;
  const QString oursPdf = root + QStringLiteral("ours.pdf");
  double run = 0;
  // Takes the place of the preview window: it generates the pages, exports them and leaves the
  // time in run and the pages in pages. It captures locals of main by reference, so it must be
  // removed before they go out of scope.
  report::TQuickRep::SetPreviewFactory([&](report::TQuickRep* r, report::TQRPrinter* printer, const report::TPreviewOptions&) {
    QElapsedTimer t;
    t.start();
    printer->GeneratePages();
    QString why;
    if (!printer->ExportToPdf(oursPdf, &why)) std::fprintf(stderr, "pdf: %s\n", qPrintable(why));
    run = double(t.nsecsElapsed()) / 1e6;
    // Taken after the clock is read, so it does not count as our time. The pages are needed once
    // the report is gone, for the plain side and the page check.
    pages = r->PageStore();
  });
  auto paintPlain = [&] { PaintPlain(pages, root + QStringLiteral("plain.pdf")); };
  // The sides alternately, the best of five runs each.
  for (int round = 0; round < 5; ++round) {
    {
      // A fresh window for each round, destroyed at the end of the block before the plain side is
      // timed.
      TWartKDSDruck w;
      w.Selection() = selection;
      w.cbxNurSelektierte()->setEnabled(true);
      w.cbxNurSelektierte()->setChecked(true);
      w.SetPrintKind(QLatin1Char('K'));
      w.show();
      // Lets the events caused by show be handled before the action is triggered.
      QApplication::processEvents();
      // Leads to the preview factory above, which must have run by the time this returns, because
      // run and pages are read right after the block.
      w.Frame()->PreviewAction()->trigger();
    }
    ours = std::min(ours, run);
    // Each entry must give at least one page; with fewer, the measured time would stand for less
    // work. This also catches a first round in which the factory was not called, since pages would
    // still be empty.
    if (pages.PageCount() < entries) {
      std::fprintf(stderr, "pages: %d for %d entries\n", pages.PageCount(), entries);
      return 1;
    }
    // Covers the whole of PaintPlain including the closing of its PDF, as our time includes the
    // export.
    QElapsedTimer t;
    t.start();
    paintPlain();
    plain = std::min(plain, double(t.nsecsElapsed()) / 1e6);
  }
  // The lower bound of 0.001 ms keeps the ratio from dividing by zero.
  std::printf("service print of %d entries (%d pages): ours %.1f ms, plain QTextDocument/QPainter %.1f ms, ratio %.2f (goal <= 2)\n",
              entries, pages.PageCount(), ours, plain, ours / std::max(plain, 0.001));
  // The factory and the hook go first, then the two global pointers, while the objects they refer
  // to still exist.
  report::TQuickRep::SetPreviewFactory({});
  Messages::SetHook({});
  btrv::DM_Btrieve = nullptr;
  FormControll = nullptr;
  return 0;
}
