/*
 * Prints a given list of entries as a modal dialog, each entry starting on a new page. NextEntry
 * loads the entry by its counter together with its project, site, device and contract rows;
 * NeedData then works through letter text, note, device sheet, position and article list, one step
 * per request, steered by pending flags. FillHeader supplies address and page number whenever a
 * page header prints. These steps share the table buffers, so ResetEntryFlags and NextEntry run
 * only when the previous entry is finished. Entries that can't be found are skipped, collected in
 * FMissing and reported at the end of the run.
 */
#include "WartKDSDrk.h"

#include "DMGeraet.h"
#include "DatenModulRich.h"
#include "FormControll.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "TVAccess.h"
#include "WartPrintFrame.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QCheckBox>
#include <QTextDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using report::TQRCustomBand;
using report::TQRPrintable;

namespace {

// FTables[i] is opened with kKdsFiles[i], so this order must agree with the DrD_ constants that
// index FTables.
constexpr int kKdsFiles[] = {80, 81, 75, 76, 77, 78, 85, 79, 3};

TWartPrintFrame::TSettings KdsSettings() {
  TWartPrintFrame::TSettings s;
  s.Section = QStringLiteral("WartKDSDruck");
  s.ButtonLock = true;
  s.LetterSelection = true;
  return s;
}

// Both an empty key and "0" mean that nothing is assigned. The comparison is textual, so "00"
// would count as a key.
bool IsNoKey(const QString& key) { return key.isEmpty() || key == QLatin1String("0"); }

}  // namespace

// Builds the dialog, opens the tables and connects the report's events to the methods below.
// Selection, info text and print kind are not set here; they come from the caller before exec.
TWartKDSDruck::TWartKDSDruck(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Kundendienst / Benachrichtigung"));
  setObjectName(QStringLiteral("WartKDSDruck"));
  setProperty("HelpContext", 10320);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TWartPrintFrame(KdsSettings(), this);
  layout->addWidget(FFrame);
  QWidget* page = FFrame->FormPage();
  FlabInfo = new QLabel(page);
  FlabInfo->setObjectName(QStringLiteral("labInfo"));
  FCBNotiz = new QCheckBox(QStringLiteral("Notiz ausgeben"), page);
  FCBNotiz->setObjectName(QStringLiteral("CBNotiz"));
  FCBNotiz->setToolTip(QStringLiteral("Anlagennotiz ausgeben?"));
  FcbxNurSelektierte = new QCheckBox(QStringLiteral("Nur selektierte Einträge drucken"), page);
  FcbxNurSelektierte->setObjectName(QStringLiteral("cbxNurSelektierte"));
  // Disabled by default; RegisterWartKDSDruck enables it when the call says so.
  FcbxNurSelektierte->setEnabled(false);
  FcbxDateinameAusFormular = new QCheckBox(QStringLiteral("Dateiname aus Formularname erstellen"), page);
  FcbxDateinameAusFormular->setObjectName(QStringLiteral("cbxDateinameAusFormular"));
  FcbxDateinameAusFormular->setToolTip(QStringLiteral("Übernimmt den Formularnamen als Dateinamen für das Anschreiben."));
  for (QWidget* w : {static_cast<QWidget*>(FlabInfo), static_cast<QWidget*>(FCBNotiz),
                     static_cast<QWidget*>(FcbxNurSelektierte), static_cast<QWidget*>(FcbxDateinameAusFormular)})
    FFrame->Selections()->addWidget(w);
  FFrame->TextButton()->setText(QStringLiteral("Anschreiben"));
  // Return in the dialog must not open the file choice.
  FFrame->TextButton()->setAutoDefault(false);
  FRichEdit1 = new QTextEdit(this);
  FRichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  FRichEdit1->hide();
  resize(560, 480);

  bool ok = FormControll != nullptr;
  // Each slot gets an object even after a failed open, because the references and Controls entries
  // taken below need one. Later reads check IsOpen before they search.
  for (size_t i = 0; i < FTables.size(); ++i) {
    FTables[i] = std::make_unique<TVAccess>();
    if (ok) ok = FormControll->OpenTable(kKdsFiles[i], FTables[i].get()) && FTables[i]->IsOpen();
  }
  if (!ok) Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden."));

  TPrintPreparation& p = FFrame->Preparation();
  p.NamedBands = {QStringLiteral("Projekt"),     QStringLiteral("Position"),        QStringLiteral("Standort"),
                  QStringLiteral("Anlage"),      QStringLiteral("Vertrag"),         QStringLiteral("Geraet"),
                  QStringLiteral("STKKopf"),     QStringLiteral("STKPosition"),     QStringLiteral("STKSumme"),
                  QStringLiteral("Einleitungstext"), QStringLiteral("Vortext"),     QStringLiteral("Text"),
                  QStringLiteral("PageHeader"),  QStringLiteral("2.PageHeader")};
  // Only tables listed here can be reached by name through Controls. The address table DrD_DEB is
  // not among them; FillHeader reads it directly.
  const std::pair<const char*, int> bases[] = {{"Projekte", DrD_PRO},        {"Standorte", DrD_STO},
                                               {"Anlagen", DrD_ANL},         {"Verträge", DrD_Ver},
                                               {"Wartungsplanung", DrD_WPL}, {"Störplanung", DrD_WST},
                                               {"Anlagenartikel", DrD_WAL}};
  for (const auto& [name, table] : bases) p.Controls.insert(QString::fromUtf8(name), FTables[size_t(table)].get());
  p.Events.BeforePrint = [this](report::TQuickRep* r, bool& go) { BeforePrint(r, go); };
  p.Events.NeedData = [this](report::TQuickRep* r, bool& more) { NeedData(r, more); };
  p.Events.StartPage = [this](report::TQuickRep*) { FFrame->Headers().StartPage(); };
  p.Events.EndPage = [this](report::TQuickRep*) { FFrame->Headers().EndPage(); };
  FFrame->ResetSelections = [this] {
    FLines = {};
    FArticles.Sum = 0;
    ResetEntryFlags();
  };
  FFrame->CheckBeforePrint = [this] { return Confirm("den Druckvorgang"); };
  FFrame->CheckBeforePreview = [this] { return Confirm("die Vorschau"); };

  // FArticles works on the dialog's own tables, so it sees the rows that NextEntry has just
  // loaded.
  FArticles.Project = &T(DrD_PRO);
  FArticles.Site = &T(DrD_STO);
  FArticles.Device = &T(DrD_ANL);
  FArticles.Articles = &T(DrD_WAL);

  connect(FFrame->Finder()->FileList(), &QListWidget::currentItemChanged, this, [this] { ZRGetReport1ItemClick(); });
  connect(FcbxDateinameAusFormular, &QCheckBox::clicked, this, [this] { cbxDateinameAusFormularClick(); });
}

TWartKDSDruck::~TWartKDSDruck() = default;

void TWartKDSDruck::SetPrintKind(QChar kind) {
  FKind = kind;
  FFrame->SetPrintKind(kind);
}

// Choosing a form also proposes the letter file, whose name depends on the check box, so a click
// on that box should lead to the same result as a new choice of form. A cleared list has no
// current item, and the letter name then stays.
void TWartKDSDruck::ZRGetReport1ItemClick() {
  QListWidgetItem* item = FFrame->Finder()->FileList()->currentItem();
  if (!item) return;
  FFrame->Anschreiben()->setText(ServicePrint::ServiceLetter(item->text(), FcbxDateinameAusFormular->isChecked()));
}

// Rewinds the entry list, then asks before a run over the whole list. With only selected entries
// the question is skipped, since the size of the full list would not be the number printed.
bool TWartKDSDruck::Confirm(const char* what) {
  FEntries.Position = 0;
  if (FcbxNurSelektierte->isChecked()) return true;
  const QString text = QStringLiteral("Wollen Sie wirklich %1 für %2 Einträge starten?")
                           .arg(QString::fromUtf8(what))
                           .arg(FEntries.Entries.size());
  return Messages::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes;
}

// Makes each step of NeedData due again and restarts the page count. The note step depends on the
// check box, which is read anew for each entry.
void TWartKDSDruck::ResetEntryFlags() {
  FFrame->Headers().Reset();
  NotePending = FCBNotiz->isChecked();
  TextPending = PositionPending = DevicePending = true;
  FArticles.HeadPending = true;
  FArticles.FirstArticle = true;
}

// Looks up one row by its full key in index 0; fields and keys run in parallel and keys must not
// be empty. Only the last key is tested for "none": {"4711", "0"} for a site returns false without
// a search. On each failure the buffer is left empty, so a form prints blanks instead of the
// previous entry's data.
bool TWartKDSDruck::ReadLevel(int table, const QStringList& fields, const QStringList& keys) {
  TVAccess& t = T(table);
  t.ClearBuffer();
  if (!t.IsOpen() || IsNoKey(keys.last())) return false;
  t.SetIndexNumber(0);
  for (int i = 0; i < fields.size(); ++i) t.SetFieldValue(fields[i], keys[i]);
  if (t.GetEqual() == 0) return true;
  t.ClearBuffer();
  return false;
}

// Moves to the next entry that still exists and loads everything its letter needs. Returns false
// when the list is used up; the key members are empty by then, as they are cleared at the start of
// each attempt.
bool TWartKDSDruck::NextEntry() {
  for (;;) {
    FCounter = 0;
    FCustomer.clear();
    FProject.clear();
    FSite.clear();
    FDevice.clear();
    FContract.clear();
    int counter = 0;
    if (!FEntries.Next(&counter)) return false;
    // Kind 'S' takes its entries from DrD_WST, any other kind from DrD_WPL. FillLetter makes the
    // same choice and must stay in step with this one.
    TVAccess& entry = T(FKind == QLatin1Char('S') ? DrD_WST : DrD_WPL);
    entry.ClearBuffer();
    entry.SetIndexNumber(8);
    entry.SetFieldValue(QStringLiteral("Satzzaehler"), QString::number(counter));
    if (!entry.IsOpen() || entry.GetEqual() != 0) {
      // Deleted since the list was made: no letter with whatever the control held before.
      entry.ClearBuffer();
      FMissing << QString::number(counter);
      continue;
    }
    FCounter = counter;
    FCustomer = entry.FieldValue(QStringLiteral("Kunde")).trimmed();
    FProject = entry.FieldValue(QStringLiteral("ProjNr")).trimmed();
    FSite = entry.FieldValue(QStringLiteral("StOrtNr")).trimmed();
    FDevice = entry.FieldValue(QStringLiteral("AnlNr")).trimmed();
    FContract = entry.FieldValue(QStringLiteral("VertragNr")).trimmed();
    // An empty project number is stored as "0", so the tests here and in FillLetter need to know
    // only one value for "no project".
    if (FProject.isEmpty()) FProject = QStringLiteral("0");
    break;
  }
  const QString konto = QStringLiteral("Konto"), st = QStringLiteral("StOrtNr"), anl = QStringLiteral("AnlNr");
  // Each level is searched with the keys of the levels above it, as a site or device number is
  // looked up within its project.
  if (FProject != QLatin1String("0")) {
    ReadLevel(DrD_PRO, {konto}, {FProject});
    ReadLevel(DrD_STO, {konto, st}, {FProject, FSite});
    ReadLevel(DrD_ANL, {konto, st, anl}, {FProject, FSite, FDevice});
    ReadLevel(DrD_Ver, {konto, st, anl, QStringLiteral("VertragNr")}, {FProject, FSite, FDevice, FContract});
  } else {
    // Without a project the four buffers are emptied, or the letter would show the object of the
    // entry before.
    for (int t : {DrD_PRO, DrD_STO, DrD_ANL, DrD_Ver}) T(t).ClearBuffer();
  }
  // The sum is carried across Start unchanged. NeedData sets it to zero when the next article list
  // begins.
  const double sum = FArticles.Sum;
  FArticles.Start();
  FArticles.Sum = sum;
  return true;
}

// Clears what the last run left behind, takes over the selection mode, hooks the page headers and
// loads the first entry. Mode and list position must be set before NextEntry, which depends on
// both.
void TWartKDSDruck::BeforePrint(report::TQuickRep*, bool& printReport) {
  FAddress.ResetRun();
  FHeadersFilled = 0;
  FArticles.Sum = 0;
  FMissing.clear();
  // Letters, notes and sheet forms are read again at every run: the user may have edited them.
  FLetters.clear();
  FLetterPaths.clear();
  FSheetForm.clear();
  FEntries.OnlySelected = FcbxNurSelektierte->isChecked();
  FEntries.Position = 0;
  ResetEntryFlags();
  TPrintPreparation& p = FFrame->Preparation();
  for (const char* name : {"PageHeader", "2.PageHeader"}) {
    TQRCustomBand* header = p.TakeBand(QString::fromLatin1(name), false);
    // If the preparation does not hand out the header, it is looked up in the report itself, so
    // that FillHeader is hooked in either case.
    if (!header && p.Report()) header = p.Report()->FindBand(QString::fromLatin1(name));
    if (header) header->BeforePrint = [this](TQRCustomBand* band, bool&) { FillHeader(band); };
  }
  printReport = NextEntry();
  // When no entry can be printed NeedData has nothing to finish, so missing entries are reported
  // from here.
  if (!printReport) RunEnded();
}

// Does one step per request and clears that step's flag before doing it. With the note switched
// off, request 1 gives the text, 2 the device sheet, 3 the position and 4 the article head, or the
// next entry if there are no articles. A step whose band is missing still leaves moreData true, so
// the following request goes on with the next step.
void TWartKDSDruck::NeedData(report::TQuickRep* report, bool& moreData) {
  moreData = true;
  TPrintPreparation& p = FFrame->Preparation();
  TZRQuickRep* rep = p.Report();
  if (!rep) {
    moreData = false;
    return;
  }
  p.ParkBand(report::rbDetail);
  // A band that was taken but is not to be printed goes back to the holder, where it stays
  // available for later entries.
  auto place = [&](TQRCustomBand* band, bool add) {
    if (!band) return;
    if (add)
      rep->AddBand(band);
    else
      p.Holder()->AddBand(band);
  };
  if (TextPending) {
    TextPending = false;
    // The letter prints only if FillLetter succeeds. Otherwise the band is put away and the entry
    // goes on with its remaining steps.
    if (TQRCustomBand* text = p.TakeBand(QStringLiteral("Text"), true)) place(text, FillLetter(text, false));
    return;
  }
  if (NotePending) {
    NotePending = false;
    if (TQRCustomBand* note = p.TakeBand(QStringLiteral("Langtext"), true)) place(note, FillLetter(note, true));
    return;
  }
  if (DevicePending) {
    DevicePending = false;
    PrintDevice(report);
    return;
  }
  if (PositionPending) {
    PositionPending = false;
    place(p.TakeBand(QStringLiteral("Position"), true), true);
    return;
  }
  // The head comes first and alone, then one article line per request. A form without an
  // STKPosition band ends the list at once, because otherwise MoreArticles would stay true and the
  // run would not get past this step.
  if (FArticles.MoreArticles) {
    if (FArticles.HeadPending) {
      FArticles.HeadPending = false;
      FArticles.Sum = 0;
      place(p.TakeBand(QStringLiteral("STKKopf"), true), true);
    } else if (TQRCustomBand* line = p.TakeBand(QStringLiteral("STKPosition"), true)) {
      place(line, FArticles.Next());
    } else {
      FArticles.MoreArticles = false;
    }
    // Tested in the same request that ends the list, so the total directly follows it. By the next
    // request MoreArticles is false and this branch is no longer reached.
    if (!FArticles.MoreArticles)
      if (TQRCustomBand* sum = p.TakeBand(QStringLiteral("STKSumme"), true)) {
        for (TQRPrintable* e : sum->Printables())
          if (auto* l = qobject_cast<TZRDBLabel*>(e); l && l->VarName() == QLatin1String("Summe"))
            l->SetCaption(ServicePrint::SumText(FArticles.Sum));
        rep->AddBand(sum);
      }
    return;
  }
  // The flags and the page count are reset before the new page begins, so its header already
  // counts as page 1 of the next letter. NewPage is called only if another entry was found, which
  // avoids an empty last page.
  ResetEntryFlags();
  if (NextEntry()) {
    report->NewPage();
    return;
  }
  moreData = false;
  RunEnded();
}

// Called from both places where a run can end. Emptying the list afterwards keeps the same
// counters from being reported twice.
void TWartKDSDruck::RunEnded() {
  if (FMissing.isEmpty()) return;
  Messages::ShowInformation(QStringLiteral("Diese Einträge gibt es nicht mehr und wurden nicht gedruckt: ") +
                            FMissing.join(QStringLiteral(", ")));
  FMissing.clear();
}

// Fills the band with either the letter or the device's note and returns true only if text was put
// in. A missing file or target element is passed over silently, as not each device has a note; an
// unreadable file or failed merge shows a message.
bool TWartKDSDruck::FillLetter(TQRCustomBand* band, bool note) {
  FRichEdit1->clear();
  const QString name = note ? ServicePrint::NoteFileName(T(DrD_ANL).FieldValue(QStringLiteral("Konto")).trimmed(),
                                                         T(DrD_ANL).FieldValue(QStringLiteral("StOrtNr")).trimmed(),
                                                         T(DrD_ANL).FieldValue(QStringLiteral("ANLNr")).trimmed())
                            : FFrame->Anschreiben()->text().trimmed();
  const bool plan = FKind != QLatin1Char('S');
  TVAccess& entry = T(plan ? DrD_WPL : DrD_WST);
  const QString counterText = entry.FieldValue(QStringLiteral("Satzzaehler")).trimmed();
  bool ok = false;
  const int counter = counterText.toInt(&ok);
  // For an entry without a project the object keys stay empty, so the merge gets no object to
  // read.
  const bool object = FProject != QLatin1String("0");
  const QString konto = object ? T(DrD_PRO).FieldValue(QStringLiteral("Konto")).trimmed() : QString();
  const QString site = object ? T(DrD_STO).FieldValue(QStringLiteral("STOrtNr")).trimmed() : QString();
  const QString device = object ? T(DrD_ANL).FieldValue(QStringLiteral("ANLNr")).trimmed() : QString();
  const QString contract = object ? T(DrD_Ver).FieldValue(QStringLiteral("VertragNr")).trimmed() : QString();
  ServicePrint::TLetterFill fill;
  fill.FileName = name;
  fill.Target = note ? QStringLiteral("Anlagennotiz") : QStringLiteral("TxtTextzeile");
  // Document and path are cached under the lower-case name, so "Brief.rtf" and "BRIEF.RTF" share
  // one entry. BeforePrint empties both caches.
  fill.Loaded = &FLetters[name.toLower()];
  fill.FoundPath = &FLetterPaths[name.toLower()];
  fill.Merge = [&](QTextDocument* doc, QString* error) {
    if (!FRich) FRich = std::make_unique<TDataModuleRich>();
    TDataModuleRich& module = *FRich;
    // The module is kept between letters, and only plan entries set these texts again. Without the
    // clearing, an 'S' letter could show an earlier date.
    module.TerminText.clear();
    module.ZeitText.clear();
    if (plan) {
      module.TerminText = entry.FieldValue(QStringLiteral("Termin")).trimmed();
      module.ZeitText = entry.FieldValue(QStringLiteral("vereinbarteZeit")).trimmed();
    }
    // At most one counter is valid. Entry 42 gives 42 and -1 for a plan entry, -1 and 42 for kind
    // 'S'; a counter that is not a number gives -1 for both.
    const int planCounter = plan && ok ? counter : -1;
    const int faultCounter = !plan && ok ? counter : -1;
    if (module.MergeRecord(planCounter, faultCounter, konto, site, device, contract, doc) ==
        TDataModuleRich::TMergeResult::Ok)
      return true;
    if (error) *error = module.ErrorText();
    return false;
  };
  QString error;
  try {
    switch (ServicePrint::FillLetterBand(band, fill, &error)) {
      case ServicePrint::TLetterResult::Filled:
        return true;
      case ServicePrint::TLetterResult::Missing:
      case ServicePrint::TLetterResult::NoTarget:
        return false;
      case ServicePrint::TLetterResult::Unreadable:
        Messages::ShowError(QStringLiteral("Datei: \"") + name + QStringLiteral("\"\r\nkann nicht geöffnet werden!?"));
        return false;
      case ServicePrint::TLetterResult::MergeFailed:
        Messages::ShowError(TDataModuleRich::MergeFailureText(name, error));
        return false;
    }
  } catch (const std::exception& e) {
    Messages::ShowError(TDataModuleRich::MergeFailureText(name, QString::fromUtf8(e.what())));
  }
  return false;
}

// Prints the device's data sheet if the form has a "Geraet" band. The sheet's layout comes from
// the device row's GFormular; without a loadable form or without data the band goes back to the
// holder.
void TWartKDSDruck::PrintDevice(report::TQuickRep*) {
  TPrintPreparation& p = FFrame->Preparation();
  if (!p.HasBand(QStringLiteral("Geraet"))) return;
  TQRCustomBand* band = p.TakeBand(QStringLiteral("Geraet"), true);
  if (!band) return;
  // Restored before filling, as the band may have been used for an earlier device.
  FSheet.Restore(band);
  bool add = false;
  try {
    if (!FSheetModule) FSheetModule = std::make_unique<TDMGeraet>();
    TDMGeraet& module = *FSheetModule;
    const QString form = T(DrD_ANL).FieldValue(QStringLiteral("GFormular")).trimmed();
    // FSheetForm names the form the module currently holds, and a form is loaded only when the
    // name changes: devices with forms A, A, B need two loads. It is cleared before loading, so a
    // failed load is not mistaken for a loaded form.
    if (form != FSheetForm) {
      FSheetForm.clear();
      if (!form.isEmpty() && module.LoadDeviceForm(false, form + QStringLiteral(".MSK"))) FSheetForm = form;
    }
    if (!form.isEmpty() && form == FSheetForm && module.EntryCount() > 0 &&
        module.ReadDeviceData(QStringLiteral("G"), T(DrD_PRO).FieldValue(QStringLiteral("Konto")).trimmed(),
                              T(DrD_STO).FieldValue(QStringLiteral("StOrtNr")).trimmed(),
                              T(DrD_ANL).FieldValue(QStringLiteral("AnlNr")).trimmed()))
      add = ServicePrint::TDeviceSheet::Fill(band, module);
  } catch (const std::exception&) {
    add = false;  // a broken device form leaves the sheet out
    // Forgetting the form name forces a fresh load for the next device, since the module's state
    // is unknown after an exception.
    FSheetForm.clear();
  }
  if (add)
    p.Report()->AddBand(band);
  else
    p.Holder()->AddBand(band);
}

// Runs for each page header. Kind 'S' prints the customer's address from the address table; other
// kinds take it from the project row. Page number and customer number are set in both cases.
void TWartKDSDruck::FillHeader(TQRCustomBand* header) {
  ++FHeadersFilled;
  const int page = std::max(1, FFrame->Headers().Page);
  ServicePrint::TAddressBlock::TNames names;
  bool any = true;
  if (FKind == QLatin1Char('S')) {
    names = ServicePrint::TAddressBlock::AddressNames();
    // The address is read on a letter's first page and kept in FLines for its further pages. The
    // second condition covers the first header of a run if its page number is not 1.
    if (page == 1 || FHeadersFilled == 1) {
      TVAccess& adr = T(DrD_DEB);
      adr.ClearBuffer();
      adr.SetIndexNumber(0);
      adr.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      adr.SetFieldValue(QStringLiteral("Konto"), FCustomer);
      if (adr.IsOpen() && !FCustomer.isEmpty() && adr.GetEqual() == 0) {
        const char* fields[6] = {"Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort"};
        for (size_t i = 0; i < 6; ++i) FLines[i] = adr.FieldValue(QString::fromLatin1(fields[i])).trimmed();
      } else {
        adr.ClearBuffer();
        FLines.fill(QStringLiteral("[Keine Daten für Nr: ") + FCustomer + QStringLiteral("]"));
      }
    }
  } else {
    // The labels present in the form decide which address is printed. Operator labels win over
    // billing labels, and with neither of them the address block is left alone.
    const bool operatorBlock = !ServicePrint::LabelsNamed(header, QStringLiteral("BETREIBERNAME1")).empty();
    const bool billing = !operatorBlock && !ServicePrint::LabelsNamed(header, QStringLiteral("RECHNAME1")).empty();
    any = operatorBlock || billing;
    if (any) {
      names = operatorBlock ? ServicePrint::TAddressBlock::OperatorNames() : ServicePrint::TAddressBlock::BillingNames();
      const char* op[6] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                           "BetreiberOrt"};
      const char* rech[6] = {"RechName1", "RechName2", "RechName3", "RechName4", "RechStrasse", "RechOrt"};
      for (size_t i = 0; i < 6; ++i)
        FLines[i] = T(DrD_PRO).FieldValue(QString::fromLatin1(operatorBlock ? op[i] : rech[i])).trimmed();
    }
  }
  if (any) FAddress.Apply(header, page, FLines, names);
  for (TQRPrintable* l : ServicePrint::LabelsNamed(header, QStringLiteral("BLOCK_AKTSEITE")))
    static_cast<TZRLabel*>(l)->SetCaption(QString::number(page));
  // Only the first ADRKONTO label gets the customer number, while each page number label above is
  // filled.
  const auto accounts = ServicePrint::LabelsNamed(header, QStringLiteral("ADRKONTO"));
  if (!accounts.empty()) static_cast<TZRLabel*>(accounts.front())->SetCaption(FCustomer);
}

// Installs the function that shows this dialog. The window lives on the stack and exec blocks
// until it is closed, so selection, check box and info text are set first. A call without a print
// kind gets 'K'. The result is true however the dialog was closed.
void RegisterWartKDSDruck() {
  SetWartKDSDruckWindow([](QWidget* owner, TWartKDSDruckCall& call) {
    TWartKDSDruck window(owner);
    window.Selection() = call.Selection;
    window.cbxNurSelektierte()->setEnabled(call.NurSelektierteEnabled);
    window.cbxNurSelektierte()->setChecked(call.NurSelektierte);
    window.labInfo()->setText(call.Info);
    window.SetPrintKind(call.PrintKind.isNull() ? QLatin1Char('K') : call.PrintKind);
    window.exec();
    return true;
  });
}
