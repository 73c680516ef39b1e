// Times the print of a 1,000-position invoice (10 titles, every position with a two-line RTF
// text) the way document printing does it: the print run writes the document header (2,018
// bytes) through the engine (SaveHeadBeforePrint), binds the form (elements, band store, printer
// settings) and prints it to "PDF-Datei" (PrintDocument), its band slot feeding the bands one by
// one from the band store out of an array of chain elements; no bookings. Against it: the same form read and fed by a plain
// OnNeedData from the same array (the same pages), ExportToPdf, and one update of a 2,018-byte
// record in plain SQLite (WAL, synchronous=NORMAL). Five runs each; medians and their ratio.
// Target: ratio at most 1.5.
//
//   bench_docprint [positions]

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocPrintRun.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "FormText.h"
#include "TPdfPrinter.h"
#include "TPrinters.h"
#include "Messages.h"
#include "TableDefinitions.h"
#include "ZRGetReport.h"

using namespace report;

namespace {

// One element of the chain to be printed, holding finished texts because the labels only show
// them. A title fills just Title, Number and Text; a position leaves Title false and fills the
// rest. Both sides pass Rtf to the form only when Title is false.
struct TChainElement {
  bool Title = false;
  QString Number, Text, Quantity, Unit, Price, Total;
  QByteArray Rtf;  // two lines
};

// Builds ten titles, each followed by its share of the positions. The share is a whole-number
// division, so 1,000 gives 100 per title and 1,010 elements in all, while 1,005 still gives 1,000
// positions. The second loop test on made stops early if the count is reached inside a title.
std::vector<TChainElement> MakeChain(int positions) {
  std::vector<TChainElement> chain;
  const int titles = 10;
  const int perTitle = std::max(1, positions / titles);
  int made = 0;
  for (int t = 1; t <= titles && made < positions; ++t) {
    TChainElement title;
    title.Title = true;
    title.Number = QString::number(t);
    title.Text = QStringLiteral("Titel %1: Heizungsanlage Bauabschnitt %1").arg(t);
    chain.push_back(title);
    for (int p = 1; p <= perTitle && made < positions; ++p, ++made) {
      TChainElement e;
      // The position number is padded to three digits, so title 1, position 7 becomes "1.007".
      e.Number = QStringLiteral("%1.%2").arg(t).arg(p, 3, 10, QLatin1Char('0'));
      e.Text = QStringLiteral("Kupferrohr 15 x 1 mm, hart");
      e.Quantity = QString::number(1 + made % 40);
      e.Unit = QStringLiteral("m");
      e.Price = QStringLiteral("%1,%2").arg(3 + made % 50).arg(made % 100, 2, 10, QLatin1Char('0'));
      e.Total = QStringLiteral("%1,00").arg((1 + made % 40) * (3 + made % 50));
      e.Rtf = QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Position %1: Rohr liefern und "
                             "montieren, inklusive Befestigungsmaterial\\par\\b zweite Zeile\\b0 mit Fittings und "
                             "Pressverbindern nach Norm\\par}")
                   .arg(made + 1)
                   .toLatin1();
      chain.push_back(e);
    }
  }
  return chain;
}

// Writes one label as form text. The static counter gives each label its own object name across
// all bands, and VarName is what FillLabels later goes by to choose the text.
QString Label(const char* varName, int left, int top) {
  static int n = 0;
  return QStringLiteral("object L%1: TZRLabel\n Left = %2\n Top = %3\n Width = 120\n Height = 17\n VarName = '%4'\n"
                        " Caption = '%4'\nend\n")
      .arg(++n)
      .arg(left)
      .arg(top)
      .arg(QLatin1String(varName));
}

// Wraps finished child objects in a band. Hint is the name under which both sides look the band
// up. The last three values go in with a single arg call, so a percent sign inside body is not
// taken for a place marker.
QString Band(const char* hint, const char* type, int height, const QString& body) {
  static int n = 0;
  return QStringLiteral("object B%1: TQRBand\n Height = %2\n Hint = '%3'\n BandType = %4\n%5end\n")
      .arg(++n)
      .arg(height)
      .arg(QLatin1String(hint), QLatin1String(type), body);
}

// Describes the form as text and converts it to the bytes the form file holds. The bands are
// nested in the report R, which sits in the host form F. A text that cannot be converted ends the
// program, as neither side could print without the form.
QByteArray InvoiceForm() {
  const QString rich = QStringLiteral(
      "object PosText: TZRRichText\n Left = 90\n Top = 20\n Width = 500\n Height = 17\n VarName = 'PosText'\nend\n");
  const QString bands =
      Band("Kopf", "rbTitle", 60, Label("Firma", 0, 0) + Label("Seite", 500, 0)) +
      Band("Titel", "rbDetail", 30, Label("TitelNr", 0, 5) + Label("TitelText", 90, 5)) +
      Band("Position", "rbDetail", 45,
           Label("PosNr", 0, 2) + Label("PosKurz", 90, 2) + Label("PosMenge", 400, 2) + Label("PosEinheit", 460, 2) +
               Label("PosEinzelpreis", 520, 2) + Label("PosGesamtpreis", 600, 2) + rich) +
      Band("PageFooter", "rbPageFooter", 40, Label("Fuss", 0, 5));
  const QString text = QStringLiteral(
                           "object F: TZRHostForm\nobject R: TZRQuickRep\n Page.Values = (\n 100\n 2970\n 100\n 2100\n "
                           "100\n 100\n 0)\n%1end\nend\n")
                           .arg(bands);
  QByteArray bytes;
  QString error;
  if (!TFormText::FromText(text, &bytes, &error)) {
    std::fprintf(stderr, "form: %s\n", qPrintable(error));
    std::exit(1);
  }
  return bytes;
}

// The texts of the current element for the labels of a form.
void FillLabels(TStreamComponent& root, const TChainElement*& current) {
  for (TStreamComponent* c : root.Descendants()) {
    auto* label = qobject_cast<TZRLabel*>(c);
    if (!label) continue;
    const QString var = label->VarName();
    label->OnPrint = [&current, var](TQRPrintable*, QString& text) {
      const TChainElement* e = current;
      if (!e) return;
      if (var == QLatin1String("TitelNr") || var == QLatin1String("PosNr")) text = e->Number;
      else if (var == QLatin1String("TitelText") || var == QLatin1String("PosKurz")) text = e->Text;
      else if (var == QLatin1String("PosMenge")) text = e->Quantity;
      else if (var == QLatin1String("PosEinheit")) text = e->Unit;
      else if (var == QLatin1String("PosEinzelpreis")) text = e->Price;
      else if (var == QLatin1String("PosGesamtpreis")) text = e->Total;
    };
  }
}

// Returns the first rich text found in the tree, which suffices because the form has a single one,
// in the band "Position". The result is null if there is none, and both feeding callbacks test for
// that.
TQRCustomRichText* PositionText(TStreamComponent& root) {
  for (TStreamComponent* c : root.Descendants())
    if (auto* r = qobject_cast<TQRCustomRichText*>(c)) return r;
  return nullptr;
}

// Takes the values by copy so that the caller's order survives the sort. Five runs give the
// element at index 2, the middle one; an even count would give the upper of the two middle values.
// The list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The platform has to be chosen before QApplication is constructed, as Qt loads its platform
  // plugin there. A value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
  RegisterPrintFormClasses();
  const std::vector<TChainElement> chain = MakeChain(positions);

  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  const QString forms = root + QStringLiteral("forms");
  QDir().mkpath(forms);
  {
    // The inner block closes the file before anything reads the form back, so its buffered bytes
    // are on disk by then.
    QFile f(forms + QStringLiteral("/Rechnung.FDC"));
    if (!f.open(QIODevice::WriteOnly) || f.write(InvoiceForm()) < 0) return 1;
  }
  TPdfPrinter::TEnvironment env;
  // The folder comes from a callback with its own copy of root. The check after each print run and
  // the clean-up at the end of a round use the same user/PDF path.
  env.Folder = [root] { return root + QStringLiteral("user/PDF/"); };
  TPdfPrinter::SetEnvironment(env);

  // A data root with every table; the document header through the engine, the same record as a
  // blob in plain SQLite.
  BTRVI::RootPath = root;
  // The engine receives the data directory with backslashes; the directory itself and the
  // dictionary files are made with forward slashes further down.
  BTRVI::DataDir = root + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = root + QStringLiteral("user/");
  BTRVI::UserName = QStringLiteral("Meier");
  QDir().mkpath(root + QStringLiteral("DATA/BASE"));
  QDir().mkpath(root + QStringLiteral("user"));
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                            servalo::dictionary::AllTableDefinitions().end());
  std::string dictError;
  if (!servalo::dictionary::WriteDictionaryFiles((root + QStringLiteral("DATA/BASE/")).toStdString(), tables,
                                                 &dictError)) {
    std::fprintf(stderr, "%s\n", dictError.c_str());
    return 1;
  }
  TForm_Controll services;
  FormControll = &services;
  // Messages go to stderr and are answered with mrNo, so no dialog can hold up the measurement
  // waiting for a click. Carriage returns become blanks to keep a message on one line.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "Meldung: %s\n", qPrintable(QString(m.Text).replace(QLatin1Char('\r'), QLatin1Char(' '))));
    return int(mrNo);
  });
  TVAccess headFile;
  if (!services.OpenTable(17, &headFile)) return 1;
  TVAccess* head = &headFile;
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1100")));
  head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  head->SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
  head->SetFieldValue(QStringLiteral("AUFEBENE"), QStringLiteral("1"));
  if (head->Insert() != 0) {
    std::fprintf(stderr, "head insert: %d\n", head->Status());
    return 1;
  }
  // The inserted header is looked up again by its key over index 6. Clearing the buffer first
  // leaves KEY as the only field set for the search. The position found here is what each print
  // run is opened with, and the length and bytes of the record become the blob for SQLite.
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1100")));
  if (head->GetEqual() != 0) return 1;
  const int32_t headPosition = head->Position();
  const int headLength = head->DataLength();
  sqlite3* db = nullptr;
  const QByteArray sqlPath = (root + QStringLiteral("plain.db")).toUtf8();
  bench::CheckSql(sqlite3_open(sqlPath.constData(), &db), db, "open");
  bench::CheckSql(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                                   "CREATE TABLE recs(id INTEGER PRIMARY KEY, data BLOB);",
                               nullptr, nullptr, nullptr),
                  db, "schema");
  sqlite3_stmt* put = nullptr;
  bench::CheckSql(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO recs VALUES(1, ?1)", -1, &put, nullptr), db, "prepare");
  const QByteArray headBytes(reinterpret_cast<const char*>(head->Buffer()), headLength);
  // Writes the header bytes to row 1 as a transaction of its own, since no BEGIN surrounds it. The
  // reset makes the prepared statement ready for the next call.
  auto plainUpdate = [&] {
    sqlite3_bind_blob(put, 1, headBytes.constData(), int(headBytes.size()), SQLITE_TRANSIENT);
    bench::CheckSql(sqlite3_step(put), db, "update");
    sqlite3_reset(put);
  };
  // Creates the row outside the timing, so that each timed call replaces an existing record as the
  // header write does.
  plainUpdate();

  TZRGetReport finder;
  finder.SetNativeDirectory(forms);
  // The directory holds one form file, so row 0 selects the invoice form.
  finder.FileList()->setCurrentRow(0);
  const int pdfIndex = TPrinters::IndexOf(TPdfPrinter::PrinterName());

  std::vector<double> ours, plain;
  int oursPages = 0, plainPages = 0;
  for (int round = 0; round < 5; ++round) {
    // Ours: the print run's header write, binding and print, its band slot feeding the bands
    // from the band store. The dialog's opening (tables, head read) is not timed.
    TDocPrintRun run(&finder);
    run.FormCreate();
    run.PrepareDocument(headPosition, QStringLiteral("Rechnung"), 0, 0);
    run.PrinterSetup.PrinterIndex = pdfIndex;
    run.NumberText = QStringLiteral("R-1100");
    run.NumberEdited = true;
    run.BookingDate = QStringLiteral("16.12.2026");
    // State shared by the callbacks below, which capture it by reference: at is the next chain
    // element, current the one being printed, shown the band lent from the store to the report,
    // and text the rich text of the position band. It starts afresh in each round.
    size_t at = 0;
    const TChainElement* current = nullptr;
    TQRCustomBand* shown = nullptr;
    TQRCustomRichText* text = nullptr;
    TDocPrintHandlers& h = run.Handlers;
    h.ResetRunValues = [](TDocPrintRun&) {};
    h.ClearSumTables = [](TDocPrintRun&) {};
    // Rewinds the chain and wires the labels. This is done on the band store because the detail
    // bands wait there before they are lent to the report.
    h.ReportBeforePrint = [&](TDocPrintRun& r, TQuickRep*, bool&) {
      at = 0;
      FillLabels(*r.BandStore, current);
      text = PositionText(*r.BandStore);
    };
    // Feeds one element per call. The band lent last time goes back first: consecutive positions
    // share the band "Position", and it must be in the store again before FindBand looks for it.
    // With 1,010 elements the 1,011th call only returns the last band and sets more to false.
    h.HandleBandPrint = [&](TDocPrintRun& r, TQuickRep* report, bool& more) {
      TQuickRep* store = r.BandStore.get();
      if (shown) {
        report->RemoveBand(shown);
        store->AddBand(shown);
        shown = nullptr;
      }
      more = at < chain.size();
      if (!more) return;
      current = &chain[at++];
      shown = store->FindBand(current->Title ? QStringLiteral("Titel") : QStringLiteral("Position"));
      // The rich text is filled before its band moves into the report, so the band is complete
      // when it is laid out.
      if (!current->Title && text) text->SetRichBytes(current->Rtf);
      if (shown) {
        store->RemoveBand(shown);
        report->AddBand(shown);
      }
    };
    // The remaining callbacks do nothing, which keeps totals, form feeds and placeholders out of
    // the measured time.
    h.ReportStartPage = [](TDocPrintRun&, TQuickRep*) {};
    h.ReportEndPage = [](TDocPrintRun&, TQuickRep*) {};
    h.DetailNewPageForced = [](TDocPrintRun&, TQRCustomBand*) {};
    h.PageBandBeforePrint = [](TDocPrintRun&, TQRCustomBand*, bool&) {};
    h.TextBandFormFeed = [](TDocPrintRun&, TQRCustomBand*, bool&) {};
    h.ContactPlaceholder = [](TDocPrintRun&, TZRRichText*, QString&) {};
    h.ComputeDocumentTotals = [](TDocPrintRun&, TQRCustomBand*, bool&) {};
    run.Printing = true;
    const auto t0 = bench::Clock::now();
    // The header is written first, and a failed write skips the print because of the short
    // circuit. Both calls lie inside the timing.
    if (!run.SaveHeadBeforePrint() || !run.PrintDocument()) {
      std::fprintf(stderr, "the print run printed nothing\n");
      return 1;
    }
    ours.push_back(bench::Seconds(t0));
    oursPages = run.DesignedReport->PageStore().PageCount();
    // Exactly one file must have appeared. The folder is removed at the end of each round, so a
    // PDF from an earlier round cannot satisfy this test.
    if (QDir(root + QStringLiteral("user/PDF")).entryList(QDir::Files).size() != 1) {
      std::fprintf(stderr, "no PDF filed\n");
      return 1;
    }

    // Plain: read the form, print it from the array, export, one SQLite update.
    const auto t1 = bench::Clock::now();
    {
      QString error;
      // Reading the form is timed here as well, since the print run's time includes binding its
      // form.
      TZRHostForm host;
      if (!TFormStream::ReadFile(forms + QStringLiteral("/Rechnung.FDC"), &host, &error)) return 1;
      TZRQuickRep* rep = host.Reports().front();
      size_t next = 0;
      const TChainElement* element = nullptr;
      TQRCustomRichText* rich = PositionText(host);
      FillLabels(host, element);
      // Both detail bands stay in this report, so each needs a test of its own that lets it print
      // only for its kind of element. With a title current, "Titel" prints and "Position" is held
      // back. The kind is captured by value, the element pointer by reference.
      for (TQRCustomBand* band : rep->Bands()) {
        const bool titleBand = band->Hint() == QLatin1String("Titel");
        if (titleBand || band->Hint() == QLatin1String("Position"))
          band->BeforePrint = [&element, titleBand](TQRCustomBand*, bool& print) { print = element && element->Title == titleBand; };
      }
      // Moves on one element per call and ends the report once the array is used up. The element
      // is set before the bands ask for it in BeforePrint and OnPrint.
      rep->OnNeedData = [&](TQuickRep*, bool& more) {
        more = next < chain.size();
        if (!more) return;
        element = &chain[next++];
        if (!element->Title && rich) rich->SetRichBytes(element->Rtf);
      };
      if (!rep->ExportToPdf(root + QStringLiteral("plain.pdf"), &error)) {
        std::fprintf(stderr, "export: %s\n", qPrintable(error));
        return 1;
      }
      // Counterpart of the header write, kept inside the timing for that reason.
      plainUpdate();
      plain.push_back(bench::Seconds(t1));
      plainPages = rep->PageStore().PageCount();
    }
    QDir(root + QStringLiteral("user/PDF")).removeRecursively();
  }
  // The statement must be finalized first, as sqlite3_close refuses to close a connection that
  // still has one.
  sqlite3_finalize(put);
  sqlite3_close(db);
  // The hook and the global pointer are cleared while services still exists, so nothing reaches a
  // destroyed object during the clean-up of main.
  Messages::SetHook(nullptr);
  FormControll = nullptr;

  const double o = Median(ours), p = Median(plain);
  std::printf("positions %d, titles 10, pages %d (plain %d)\n", positions, oursPages, plainPages);
  std::printf("print run (header write, binding, band slot, PDF-Datei): %.1f ms\n", o * 1000);
  std::printf("plain OnNeedData, ExportToPdf, SQLite update: %.1f ms\n", p * 1000);
  std::printf("ratio: %.2f (target <= 1.5)\n", o / p);
  // Times for different page counts could not be compared, so this case fails the program. The
  // ratio itself is only printed and does not affect the exit code.
  if (oursPages != plainPages) {
    std::fprintf(stderr, "the two sides printed different pages\n");
    return 1;
  }
  return 0;
}
