/*
 * Supplies the import window with its three kinds of source: wholesaler files, the roofing XML and
 * LTZ files. Each source is read completely before its elements go one by one to the page editor,
 * whose window is kept active meanwhile. Wholesaler and LTZ files are read and handed over in one
 * call. The XML takes two: loading fills tables kept in an object attached to the window, and the
 * transfer later reads them from there. Master files serve only for look-ups and are closed after
 * the run.
 */
#include "RegisterPosImportSources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

#include "DMVorlek.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "ImportTextFile.h"
#include "LtzImport.h"
#include "Messages.h"
#include "PosImportLogic.h"
#include "PosImportSources.h"
#include "TVAccess.h"
#include "UGLImport.h"
#include "WholesalerImport.h"
#include "ZRInfo.h"
#include "btrapi.h"

namespace {

// The window's roofing module and notice window live as long as the window.
class TSourcesState : public QObject {
 public:
  // State finds the object by this name, so no other direct child of the window may carry it.
  explicit TSourcesState(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("PosImpSources")); }
  TDMVorlek Vorlek;
  TInfo* Info = nullptr;
};

// Creates the state on first use and returns the same object afterwards. The window is its parent
// and deletes it, which is how the XML tables survive between loading and transfer.
TSourcesState& State(TPosImpContext& ctx) {
  auto* s = ctx.Window->findChild<TSourcesState*>(QStringLiteral("PosImpSources"), Qt::FindDirectChildrenOnly);
  if (!s) s = new TSourcesState(ctx.Window);
  return *s;
}

// One notice window is made on first use and reused, so the caller has to empty its InfoBox before
// writing a new report.
TInfo& Notice(TPosImpContext& ctx) {
  TSourcesState& s = State(ctx);
  if (!s.Info) {
    s.Info = new TInfo(ctx.Window);
    s.Info->setWindowFlag(Qt::Window);
    s.Info->setObjectName(QStringLiteral("WholesalerInfo"));
    s.Info->setWindowTitle(QStringLiteral("Hinweis"));
  }
  return *s.Info;
}

// A master file of the window's company, open on key 0; null when it cannot be opened.
std::unique_ptr<TVAccess> OpenMaster(int fileNumber) {
  auto a = std::make_unique<TVAccess>();
  if (!FormControll || !FormControll->OpenTable(fileNumber, a.get())) return nullptr;
  a->SetIndexNumber(0);
  return a;
}

// The editor places each new position where its focus is and saves the one that has it when
// the next comes: its window is the active one while the elements go over.
class TEditorActive {
 public:
  // The editor is the top-level window above the import window's parent. Without a parent FEditor
  // stays null, and both Ensure and the destructor do nothing.
  explicit TEditorActive(TPosImpContext& ctx) : FWindow(ctx.Window) {
    FEditor = FWindow->parentWidget() ? FWindow->parentWidget()->window() : nullptr;
    // A box closed just before hands the activation back to this window when its events
    // come: they are served first.
    QApplication::processEvents();
    Ensure();
  }
  // Again before each element: serving events in between may have moved it.
  void Ensure() {
    if (FEditor && QApplication::activeWindow() != FEditor) QApplication::setActiveWindow(FEditor);
  }
  // The activation returns to the import window on every way out of the scope, an exception
  // included.
  ~TEditorActive() {
    if (FEditor) QApplication::setActiveWindow(FWindow);
  }

 private:
  QWidget* FWindow;
  QWidget* FEditor = nullptr;
};

// Looks a record up by its key on index 0 and leaves it in the buffer for FieldValue. A null
// table, one that OpenMaster could not open, gives false just like a missing key.
bool FindKey(TVAccess* a, const QString& field, const QString& key) {
  if (!a) return false;
  a->ClearBuffer();
  if (!a->SetFieldValue(field, key)) return false;
  a->SetIndexNumber(0);
  return a->GetEqual() == B_NO_ERROR;
}

// Runs a UGL or UGS import from the file choice to the notice window. Until the run starts, each
// cancelled or failed step returns without having handed anything to the editor.
void Wholesaler(TPosImpContext& ctx, bool ugs) {
  TPosImpCall& call = *ctx.Call;
  ctx.Preview->clear();
  call.PartsListChanged = false;
  call.StopImport = false;
  call.PositionFound = true;
  const QString file = ctx.AskOpenFile(
      ctx.Logic->ExchangeDir,
      ugs ? QStringLiteral("UGS-Datei (*.ugs);;Alle Dateien (*)")
          : QStringLiteral("UGL-Datei (*.ugl A*.* B*.*);;Alle Dateien (*)"),
      QString());
  if (file.isEmpty()) return;
  const QString lower = QFileInfo(file).fileName().toLower();
  TUGLImport dialog(ctx.Window, ugs, lower);
  dialog.exec();
  if (!dialog.Confirmed) return;  // nothing of an earlier import is shown again
  TWholesalerOptions o;
  o.Ugs = ugs;
  o.FileName = lower;
  // The mark counts only when the second radio button is on and the search gave a supplier;
  // otherwise the options keep their null mark, which means none.
  if (dialog.RadioButton2->isChecked() && dialog.SupplierMark != u' ') {
    o.SupplierMark = dialog.SupplierMark;
    o.SupplierAccount = dialog.SupplierAccount;
  }
  o.ShortTexts = !ugs && dialog.cbxMitKurztext->isChecked();
  o.ForeignMaterial = !ugs && dialog.cbxMitFremdmaterial->isChecked();
  o.IntoPartsLists = dialog.cbxinStueckliste->isChecked();
  // UGL files always ask one of the two questions. UGS files ask none, because the dialog keeps
  // their parts list option switched off.
  if (o.IntoPartsLists || !ugs) {
    const QString text =
        o.IntoPartsLists
            ? QStringLiteral("Die UGL-Artikel werden in die Stücklisten der Position eingefügt.\r\nWollen Sie fortfahren?")
            : QStringLiteral("Die UGL-Artikel werden als Positionen eingefügt.\r\nWollen Sie wirklich alle "
                             "nachfolgenden Positionen umnummerieren?");
    if (Messages::MessageDlg(text, TMsgDlgType::mtWarning, mbOKCancel, QStringLiteral("Ihre Wahl")) != mrOk) return;
  }

  // The whole file is decoded before anything goes to the document.
  TImportTextFile source;
  QString error;
  if (!source.Open(file, WholesalerImport::kMaxFileMegabytes, true, &error)) {
    Messages::ShowError(error);
    return;
  }
  std::vector<TWholesalerLine> lines;
  QStringList bad;
  TInfo& info = Notice(ctx);
  info.InfoBox->clear();
  // All bad lines are listed at once, so the user can correct the file in one go.
  if (!WholesalerImport::DecodeFile(source, ugs, &lines, &bad)) {
    info.AddLine((ugs ? QStringLiteral("UGS") : QStringLiteral("UGL")) + QStringLiteral("-Import aus Datei: ") + lower);
    info.AddLine(QStringLiteral("Die Datei wird nicht übernommen:"));
    for (const QString& b : bad) info.AddLine(b);
    info.ShowModal();
    return;
  }
  // If the material file cannot be opened the import still runs, and every article then counts as
  // not in the master data.
  std::unique_ptr<TVAccess> mat = OpenMaster(6);
  TWholesalerRun run;
  run.Options = o;
  run.LookupMaterial = [&](const QString& number, TWholesalerRun::TMaster* m) {
    if (!FindKey(mat.get(), QStringLiteral("M_Konto"), number)) return false;
    m->Bezeichn = mat->FieldValue(QStringLiteral("Bezeichn")).trimmed();
    m->Bez2 = mat->FieldValue(QStringLiteral("Bez2")).trimmed();
    return true;
  };
  // Declared empty because the callback below refers to it; it is filled just before the run, so
  // the editor is not activated any earlier.
  std::optional<TEditorActive> active;
  run.FoundArticle = [&](int kind, const TWholesalerLine* a, bool keep) {
    if (active) active->Ensure();
    TWholesalerAnswer ans;
    // A null article is the start or end mark of a parts list (kinds 1 and 3). It carries no data,
    // and the run ignores the answer.
    if (!a) {
      PosImport::DoFoundArticle(call, ctx.Window, kind, QString(), QChar(), QString(), QString(), QString(), QString(),
                                QString(), QString(), 0, 0, 0, 0, false);
      return ans;
    }
    ans.Taken = PosImport::DoFoundArticle(call, ctx.Window, kind, a->Reference, u'M', a->Number, QString(), a->Text1,
                                          a->Text2, QString(), QString(), a->Quantity, a->UnitPrice, 0, 0, keep);
    // The position and stop flags come back through the shared call record, so they must be read
    // after DoFoundArticle has returned.
    ans.PositionFound = call.PositionFound;
    ans.StopImport = call.StopImport;
    return ans;
  };
  run.Pace = [&](int done, int total) {
    ctx.Progress->setRange(0, total);
    ctx.Progress->setValue(done);
    ctx.ServeEvents();
  };
  active.emplace(ctx);
  run.Run(lines);
  // Ended before the notice window opens, so that the import window has the activation again when
  // the modal box comes up.
  active.reset();
  if (mat) mat->Close();
  call.PartsListChanged = run.PartsListChanged;
  for (const QString& p : run.Preview) ctx.Preview->appendPlainText(p);
  for (const QString& r : run.Report) info.AddLine(r);
  info.ShowModal();
}

// Preview columns 15, 10, 6, 40, 10 and 10 wide, two blanks apart. The fifth is a fixed zero, like
// the 0 that TransferXml passes between quantity and sales price.
QString VorlekLine(const TVorlekPos& p) {
  const QString two = QStringLiteral("  ");
  return QStringLiteral("S  ") + TForm_Controll::LeftJustify(p.LeistungenDachArtikel, 15) + two +
         TForm_Controll::RightJustify(GermanFormat::FormatFixed(p.Menge, 2), 10) + two +
         TForm_Controll::LeftJustify(p.Mengeneinheit.trimmed(), 6) + two +
         TForm_Controll::LeftJustify(p.Bez1.trimmed(), 40) + two +
         TForm_Controll::RightJustify(GermanFormat::FormatFixed(0, 2), 10) + two +
         TForm_Controll::RightJustify(GermanFormat::FormatFixed(p.VKPreis, 2), 10);
}

// Reads the file into the window's tables and lists one preview line per position. On false the
// reason has already been shown, so the caller needs no message of its own.
bool LoadXml(TPosImpContext& ctx, const QString& name) {
  // A preset names its file inside the data-exchange folder.
  QString file = name;
  // A name equal to the configured source is resolved by SourcePath; any other name is used as the
  // path itself.
  if (name == ctx.Logic->Settings.Datenquelle) {
    QString error;
    file = ctx.Logic->SourcePath(&error);
    if (file.isEmpty()) {
      Messages::ShowError(error.isEmpty() ? QStringLiteral("Datei: ") + name + QStringLiteral(" nicht gefunden!") : error);
      return false;
    }
  }
  if (!QFileInfo::exists(file)) {
    Messages::ShowError(QStringLiteral("Datei: ") + file + QStringLiteral(" nicht gefunden!"));
    return false;
  }
  ctx.Window->setWindowTitle(QStringLiteral("Positionsimport (") + file + QStringLiteral(")"));
  TDMVorlek& d = State(ctx).Vorlek;
  ctx.Preview->clear();
  if (!d.LoadFile(file)) {
    Messages::ShowError(d.ErrorText());
    return false;
  }
  for (const TVorlekPos& p : d.MD_POS) ctx.Preview->appendPlainText(VorlekLine(p));
  return true;
}

bool ChooseXml(TPosImpContext& ctx) {
  ctx.Preview->clear();
  const QString file = ctx.AskOpenFile(ctx.Logic->ExchangeDir, QStringLiteral("XML - Datei (*.XML *.xml);;Alle Dateien (*)"),
                                       QStringLiteral("XML Übernahmedatei wählen!"));
  if (file.isEmpty()) return false;
  // Set before loading, so LoadXml finds name and setting equal and resolves the chosen file
  // through SourcePath. The setting stays even when the load then fails.
  ctx.Logic->Settings.Datenquelle = file;
  ctx.Logic->XmlMode = true;
  return LoadXml(ctx, file);
}

// Hands the loaded tables over in the order the editor expects: kind 0 for the position, 1 to open
// its parts list, 2 for each part, 3 to close it. A position with two parts gives 0, 1, 2, 2, 3,
// and one without parts still gives 0, 1, 3.
void TransferXml(TPosImpContext& ctx) {
  TPosImpCall& call = *ctx.Call;
  const TDMVorlek& d = State(ctx).Vorlek;
  ctx.Progress->setRange(0, int(d.MD_POS.size()));
  ctx.Progress->show();
  auto mark = [&](int kind) {
    PosImport::DoFoundArticle(call, ctx.Window, kind, QString(), u'I', QString(), QString(), QString(), QString(),
                              QString(), QString(), 0, 0, 0, 0, false);
  };
  // The bar's n rises once the position itself is over, done only after its parts list is closed.
  // An exception among the third position's parts therefore reports 2 positions, with the bar at
  // 3.
  int n = 0, done = 0;
  try {
    // Inside the try block, so that the editor loses the activation before the handler shows its
    // message.
    TEditorActive active(ctx);
    for (const TVorlekPos& p : d.MD_POS) {
      active.Ensure();
      PosImport::DoFoundArticle(call, ctx.Window, 0, QString(), u'I', p.LeistungenDachArtikel, p.Mengeneinheit,
                                p.Bez1, p.Bez2, QString(), p.LeistungenDachRTF, p.Menge, 0, p.VKPreis,
                                p.BaustellenZeit, false);
      ctx.Progress->setValue(++n);
      mark(1);
      for (const TVorlekItem& s : d.MD_STK) {
        // Parts belong to a position through the shared AI number; the whole parts table is
        // scanned for each position, which keeps the parts in file order.
        if (s.AI != p.AI) continue;
        PosImport::DoFoundArticle(call, ctx.Window, 2, QString(), u'I', s.Artikelnummer, s.Mengeneinheit, s.Bez1,
                                  s.Bez2, QString(), QString(), s.Menge, s.Preis, 0, 0, true);
        // Set only once a part has gone over, so a file without parts leaves the flag as it was.
        call.PartsListChanged = true;
      }
      mark(3);
      ++done;
      ctx.ServeEvents();
    }
  } catch (const std::exception&) {
    // The window stays open; the user learns how far the document got.
    ctx.Progress->hide();
    QApplication::setActiveWindow(ctx.Window);
    Messages::ShowError(QStringLiteral("Die Übernahme wurde nach %1 von %2 Positionen abgebrochen.")
                            .arg(done)
                            .arg(d.MD_POS.size()));
    return;
  }
  ctx.Progress->hide();
  QApplication::setActiveWindow(ctx.Window);
  Messages::ShowInformation(QStringLiteral("Übernahme beendet."));
  ctx.Close();
}

// Imports an LTZ file line by line, then offers to delete it and closes the window. Reading errors
// return earlier and leave the window open.
void Ltz(TPosImpContext& ctx) {
  const QString file = ctx.AskOpenFile(*ctx.LtzDir, QStringLiteral("LTZ-Datei (*.txt);;Alle Dateien (*)"), QString());
  if (file.isEmpty()) return;
  *ctx.LtzDir = QFileInfo(file).absolutePath();
  ctx.Preview->clear();
  TImportTextFile source;
  QString error;
  std::vector<TLtzLine> lines;
  // The whole file is parsed first: a bad number leaves the document as it was.
  if (!source.Open(file, LtzImport::kMaxFileMegabytes, false, &error) ||
      !LtzImport::ParseFile(source, &lines, &error)) {
    Messages::ShowError(error);
    return;
  }
  std::unique_ptr<TVAccess> mat = OpenMaster(6), lei = OpenMaster(9);
  ctx.ServeEvents();
  std::optional<TEditorActive> active(std::in_place, ctx);
  for (TLtzLine& l : lines) {
    // Only the first letter decides: kinds beginning with M are sought in file 6, those beginning
    // with S in file 9, and others pass unchecked.
    const bool missing = (l.Kind.startsWith(u'M') && !FindKey(mat.get(), QStringLiteral("M_Konto"), l.Number)) ||
                         (l.Kind.startsWith(u'S') && !FindKey(lei.get(), QStringLiteral("L_Konto"), l.Number));
    // A missing number does not drop the line. It goes over with its quantity and time, and a text
    // such as "4711 nicht gefunden" marks the place in the document.
    if (missing) l.Text = l.Number + QStringLiteral(" nicht gefunden");
    active->Ensure();
    PosImport::DoLtzLine(*ctx.Call, ctx.Window, l.Kind, l.Number, l.Text, l.Quantity, l.Time);
    ctx.ServeEvents();
  }
  // The import window gets the activation back before the question about deleting the file
  // appears.
  active.reset();
  if (mat) mat->Close();
  if (lei) lei->Close();
  const QString full = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
  if (Messages::AskYesNo(QStringLiteral("Datei ") + full + QStringLiteral(" löschen?"))) QFile::remove(file);
  ctx.Close();
}

}  // namespace

void RegisterPosImportSources() {
  TPosImportSources s;
  s.Wholesaler = Wholesaler;
  s.ChooseXml = ChooseXml;
  s.LoadXml = LoadXml;
  s.TransferXml = TransferXml;
  s.Ltz = Ltz;
  SetPosImportSources(std::move(s));
}
