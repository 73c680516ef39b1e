/*
 * Prints the maintenance lists: the chosen period, staff range and form steer a walk over the
 * records, and each entry reached prints a detail band and, if wanted, the device's note.
 * TakeSelections copies the fields into FWalk, ListBeforePrint starts the walk and reads the first
 * entry, and ListNeedData then switches between a detail pass and a note pass before it moves on.
 * The tables in FTables are shared: the walk and the note read the same objects that the print
 * preparation gets. On the tour plan, labels of a fault order without an operator show the
 * customer's address for one band and are then put back.
 */
#include "Wartungsdruck.h"

#include "BTRVIParams.h"
#include "DatenModulRich.h"
#include "DateTimeUtil.h"
#include "FormControll.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "ServicePrintLogic.h"
#include "TVAccess.h"
#include "WartPrintFrame.h"
#include "WindowOpener.h"
#include "ZRControlsLogic.h"
#include "ZRDateEdit.h"
#include "ZRFunctions.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using report::TQRCustomBand;

namespace {

// Open at creation in this order; the fault orders and addresses only for the tour plan.
constexpr int kListFiles[] = {80, 75, 76, 77, 78, 81, 3};

TWartPrintFrame::TSettings WartDruckSettings() {
  TWartPrintFrame::TSettings s;
  s.Section = QStringLiteral("WartDruck");
  s.ButtonLock = true;
  s.LetterSelection = false;
  return s;
}

const QString kStaffHint = QStringLiteral("Suchen = Doppelklick!");

}  // namespace

// The constructor passes a null character because no kind is known yet, which gives the default
// 10330; SetPrintKind sets the final value.
int TWartDruck::HelpContextOf(QChar kind) {
  switch (kind.unicode()) {
    case 'f': return 10310;
    case 'p': return 10360;
    case 't': return 10340;
    default: return 10330;
  }
}

TWartDruck::TWartDruck(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Wartungsdruck"));
  setObjectName(QStringLiteral("WartDruck"));
  setProperty("HelpContext", HelpContextOf(QChar()));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TWartPrintFrame(WartDruckSettings(), this);
  layout->addWidget(FFrame);
  QWidget* page = FFrame->FormPage();

  auto* fields = new QFormLayout;
  FVon = new TZRDateEdit(page);
  FVon->setObjectName(QStringLiteral("DE_vonWart"));
  FBis = new TZRDateEdit(page);
  FBis->setObjectName(QStringLiteral("DE_bisWart"));
  auto* dates = new QHBoxLayout;
  dates->addWidget(FVon);
  dates->addWidget(new QLabel(QStringLiteral("bis:"), page));
  dates->addWidget(FBis);
  fields->addRow(QStringLiteral("Zeitraum von:"), dates);
  FMonteurVon = new QLineEdit(page);
  FMonteurVon->setObjectName(QStringLiteral("MonteurVon"));
  FMonteurBis = new QLineEdit(page);
  FMonteurBis->setObjectName(QStringLiteral("MonteurBis"));
  auto* staff = new QHBoxLayout;
  staff->addWidget(FMonteurVon);
  staff->addWidget(new QLabel(QStringLiteral("bis:"), page));
  staff->addWidget(FMonteurBis);
  for (QLineEdit* e : {FMonteurVon, FMonteurBis}) {
    e->setMaxLength(10);
    e->setToolTip(kStaffHint);
    // The double click on a line edit has no signal of its own, so eventFilter catches it for both
    // fields.
    e->installEventFilter(this);
  }
  fields->addRow(QStringLiteral("Monteur von:"), staff);
  FFrame->Selections()->addLayout(fields);
  FCBNotiz = new QCheckBox(QStringLiteral("Notiz ausgeben"), page);
  FCBNotiz->setObjectName(QStringLiteral("CBNotiz"));
  FCBNotiz->setToolTip(QStringLiteral("Anlagennotiz ausgeben?"));
  FcbxAchteVEnde = new QCheckBox(QStringLiteral("Vertragsende berücksichtigen"), page);
  FcbxAchteVEnde->setObjectName(QStringLiteral("cbxAchteVEnde"));
  FcbxAchteVEnde->setToolTip(QStringLiteral("Zeigt keine Einträge an, deren Termin hinter dem Vertragsende liegt."));
  FcbxAchteVEnde->hide();
  FSBWS = new QPushButton(QStringLiteral("Selektion Wartungs-/Störungsplanung"), page);
  FSBWS->setObjectName(QStringLiteral("SBWS"));
  FSBWS->setEnabled(false);
  FSBWS->hide();
  FFrame->Selections()->addWidget(FCBNotiz);
  FFrame->Selections()->addWidget(FcbxAchteVEnde);
  FFrame->Selections()->addWidget(FSBWS);
  FRichEdit1 = new QTextEdit(this);
  FRichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  FRichEdit1->hide();
  resize(560, 480);

  bool ok = FormControll != nullptr;
  // Every slot gets its access object even when opening fails, so the pointers handed out below
  // are never null. The first failure stops further opening, and one message stands for all. Slots
  // from Dr_WST on stay closed until SetPrintKind asks for the tour plan.
  for (size_t i = 0; i < FTables.size(); ++i) {
    FTables[i] = std::make_unique<TVAccess>();
    if (ok && i < Dr_WST) ok = FormControll->OpenTable(kListFiles[i], FTables[i].get()) && FTables[i]->IsOpen();
  }
  if (!ok) Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden."));

  // The walk only borrows these objects; FTables owns them. FWalk.Faults is set later, in
  // SetPrintKind, for the tour plan.
  FWalk.Plan = FTables[Dr_WPL].get();
  FWalk.Project = FTables[Dr_PRO].get();
  FWalk.Site = FTables[Dr_STO].get();
  FWalk.Device = FTables[Dr_ANL].get();
  FWalk.Contract = FTables[Dr_Ver].get();

  TPrintPreparation& p = FFrame->Preparation();
  p.NamedBands = {QStringLiteral("Projekt"), QStringLiteral("DetailStoerung"), QStringLiteral("DetailWartung"),
                  QStringLiteral("Standort"), QStringLiteral("Anlage"), QStringLiteral("Vertrag"),
                  QStringLiteral("Langtext")};
  const std::pair<const char*, int> bases[] = {{"Projekte", Dr_PRO},        {"Standorte", Dr_STO},
                                               {"Anlagen", Dr_ANL},         {"Verträge", Dr_Ver},
                                               {"Wartungsplanung", Dr_WPL}, {"Störplanung", Dr_WST}};
  // The keys are base names as labels carry them, and CustomerLabelsAfterPrint uses them to find a
  // label's table again. The address table is not entered here; FaultOrderBeforePrint sets it on
  // the labels directly. The umlauts in the names need fromUtf8.
  for (const auto& [name, table] : bases) p.Controls.insert(QString::fromUtf8(name), FTables[size_t(table)].get());
  p.Events.BeforePrint = [this](report::TQuickRep* r, bool& go) { ListBeforePrint(r, go); };
  p.Events.NeedData = [this](report::TQuickRep* r, bool& more) { ListNeedData(r, more); };
  FFrame->ResetSelections = [this] { FormShow(); };
  FFrame->OnRunStart = [this] { TakeSelections(); };

  connect(FFrame->Finder()->FileList(), &QListWidget::currentItemChanged, this, [this] { ZRGetReport1ItemClick(); });
  connect(FSBWS, &QPushButton::clicked, this, [] {});
}

TWartDruck::~TWartDruck() {
  for (auto& t : FTables)
    if (t && t->IsOpen()) t->Close();
}

// The default period runs from today to the end of the month: opened on 10 May, it gives 10 May to
// 31 May.
void TWartDruck::FormShow() {
  FVon->SetAsDateTime(DateTimeUtil::Date());
  FBis->SetAsDateTime(ZRFunctions::LastDayOfCurrentMonth());
}

// Runs for a new window and again when an open one is reused for another list, so whatever depends
// on the kind is set both ways: leaving 'f' hides the contract-end box and also unchecks it.
void TWartDruck::SetPrintKind(QChar kind) {
  FWalk.PrintKind = kind;
  setProperty("HelpContext", HelpContextOf(kind));
  const bool due = kind == QLatin1Char('f');
  FcbxAchteVEnde->setVisible(due);
  FcbxAchteVEnde->setChecked(due);
  FFrame->SetPrintKind(kind);
  FFrame->Preparation().SetReportCategory();
  // Fault orders and addresses are opened at the first switch to 't'. The flag turns true only
  // when both opened, so a failed try is repeated at the next 't'.
  if (kind == QLatin1Char('t') && !FFaultTablesOpen && FormControll) {
    FFaultTablesOpen = FormControll->OpenTable(kListFiles[Dr_WST], FTables[Dr_WST].get()) &&
                       FormControll->OpenTable(kListFiles[Dr_DEB], FTables[Dr_DEB].get());
    FWalk.Faults = FTables[Dr_WST].get();
  }
}

bool TWartDruck::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick && (watched == FMonteurVon || watched == FMonteurBis)) {
    MonteurDblClick(static_cast<QLineEdit*>(watched));
    // Returning true consumes the double click, so the line edit does not also select the word
    // under the mouse.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TWartDruck::MonteurDblClick(QLineEdit* field) {
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('P');
  ShowSearchDialog(this, call);
  // A blank key means nothing was chosen, and the field keeps its text. The cut to 10 matches the
  // field's maximum length.
  if (!call.ResultKey.trimmed().isEmpty()) field->setText(call.ResultNumber.trimmed().left(10));
}

// Chooses the walk's key from the form name: on the tour plan, a name containing one of the two
// words gives 4. The reset to 0 comes first, so another form or no selection does not keep an
// earlier 4.
void TWartDruck::ZRGetReport1ItemClick() {
  FWalk.WalkKey = 0;
  QListWidgetItem* item = FFrame->Finder()->FileList()->currentItem();
  if (!item || FWalk.PrintKind != QLatin1Char('t')) return;
  const QString name = item->text().toUpper();
  if (name.contains(QLatin1String("WL_TERMINZEIT")) || name.contains(QLatin1String("TOURENPLAN"))) FWalk.WalkKey = 4;
}

// Called at the start of a run and again in ListBeforePrint. The band flags depend on the form, so
// they are asked afresh each time.
void TWartDruck::TakeSelections() {
  auto date = [](TZRDateEdit* e) {
    QDate d;
    const QString t = e->GetEditText();
    // An empty field, the bare input mask and unreadable text all become an invalid QDate.
    if (t.trimmed().isEmpty() || t == ZRDate::EmptyMask || !ZRDate::ParseText(t, d)) return QDate();
    return d;
  };
  FWalk.From = date(FVon);
  FWalk.To = date(FBis);
  FWalk.MonteurVon = FMonteurVon->text().trimmed();
  FWalk.MonteurBis = FMonteurBis->text().trimmed();
  // The box is visible for 'f' alone, so its state counts for no other kind.
  FWalk.AchteVertragsende = FWalk.PrintKind == QLatin1Char('f') && FcbxAchteVEnde->isChecked();
  const TPrintPreparation& p = FFrame->Preparation();
  FWalk.HasProjektBand = p.HasBand(QStringLiteral("Projekt"));
  FWalk.NoDetailStoerung = !p.HasBand(QStringLiteral("DetailStoerung"));
}

// Prepares one run. The selections must be in FWalk before Start, and the first Next both
// positions the tables and decides whether there is anything to print: with no entry, printReport
// becomes false.
void TWartDruck::ListBeforePrint(report::TQuickRep*, bool& printReport) {
  if (TQRCustomBand* fault = FFrame->Preparation().TakeBand(QStringLiteral("DetailStoerung"), false)) {
    fault->BeforePrint = [this](TQRCustomBand* band, bool&) { FaultOrderBeforePrint(band); };
    // Drops a handler left on the band; FaultOrderBeforePrint sets a new one only for a record
    // whose labels it redirects.
    fault->AfterPrint = nullptr;
  }
  // The keys are label pointers, which mean nothing beyond the form they belong to.
  FRedirected.clear();
  TakeSelections();
  FWalk.Start();
  // The first entry is already read by Next below, so the first data request must print it instead
  // of moving on.
  FFirstRequest = true;
  FNotePending = false;
  printReport = FWalk.Next();
}

// Puts up the band the walk chose for the current entry and makes the next data request the note
// pass for that same entry.
void TWartDruck::PlaceDetail() {
  TPrintPreparation& p = FFrame->Preparation();
  p.PlaceBand(FWalk.DetailBand);
  FNotePending = true;
}

// Answers two requests per entry: one prints the detail band, the next the note. With two entries
// the requests give detail 1, note 1, detail 2, note 2, and the fifth ends the report. The note
// pass answers true even without a note, because false would end the report before the remaining
// entries.
void TWartDruck::ListNeedData(report::TQuickRep*, bool& moreData) {
  TPrintPreparation& p = FFrame->Preparation();
  TZRQuickRep* report = p.Report();
  if (!report) {
    moreData = false;
    return;
  }
  if (FNotePending) {
    FNotePending = false;
    // The detail band is taken off first, or this pass would print the same entry a second time.
    p.ParkBand(report::rbDetail);
    if (FCBNotiz->isChecked()) {
      if (TQRCustomBand* note = p.TakeBand(QStringLiteral("Langtext"), true)) {
        note->SetBoolProp("ForceNewPage", false);
        // LoadDeviceNote reads the tables where they stand, so it must run before the next
        // FWalk.Next. A band that got no note goes to the holder and stays out of the report.
        if (LoadDeviceNote(note))
          report->AddBand(note);
        else
          p.Holder()->AddBand(note);
      }
    }
    moreData = true;
    return;
  }
  if (FFirstRequest) {
    FFirstRequest = false;
    PlaceDetail();
    moreData = true;
    return;
  }
  moreData = FWalk.Next();
  if (moreData) PlaceDetail();
}

// Merges the device's note into the band and tells whether it may print. The keys come from the
// table that fits the entry: the contract for the lists other than the tour plan, otherwise the
// fault order or the plan entry. The plan and fault counters stay -1 where they do not apply.
bool TWartDruck::LoadDeviceNote(TQRCustomBand* band) {
  using E = TWartListWalk::TEntry;
  TVAccess* keys = nullptr;
  int plan = -1, fault = -1;
  QString termin, zeit;
  const char* projectField = "ProjNr";
  if (FWalk.PrintKind != QLatin1Char('t')) {
    keys = FTables[Dr_Ver].get();
    projectField = "Konto";
    // Date and time come from the plan record only when the walk stands on a plan entry; otherwise
    // both texts stay empty.
    if (FWalk.Current == E::PlanEntry) {
      termin = FTables[Dr_WPL]->FieldValue(QStringLiteral("Termin")).trimmed();
      zeit = FTables[Dr_WPL]->FieldValue(QStringLiteral("vereinbarteZeit")).trimmed();
    }
  } else if (FWalk.Current == E::FaultOrder) {
    keys = FTables[Dr_WST].get();
    fault = FTables[Dr_WST]->FieldValue(QStringLiteral("SatzZaehler")).trimmed().toInt();
  } else if (FWalk.DetailBand == QLatin1String("DetailWartung") || FWalk.NoDetailStoerung) {
    keys = FTables[Dr_WPL].get();
    plan = FTables[Dr_WPL]->FieldValue(QStringLiteral("Satzzaehler")).trimmed().toInt();
    termin = keys->FieldValue(QStringLiteral("Termin")).trimmed();
    zeit = keys->FieldValue(QStringLiteral("vereinbarteZeit")).trimmed();
  }
  if (!keys) return false;  // a tour entry on the "Projekt" band has no note
  const QString konto = keys->FieldValue(QString::fromLatin1(projectField)).trimmed();
  const QString st = keys->FieldValue(QStringLiteral("StOrtNr")).trimmed();
  const QString anl = keys->FieldValue(QStringLiteral("AnlNr")).trimmed();
  // The contract table and the planning tables spell this field differently.
  const QString ver = keys->FieldValue(QString::fromLatin1(keys == FTables[Dr_Ver].get() ? "VertragNr" : "VertragNR")).trimmed();
  const QString name = ServicePrint::NoteFileName(konto, st, anl);
  ServicePrint::TLetterFill fill;
  fill.FileName = name;
  fill.Target = QStringLiteral("Anlagennotiz");
  // The lambda captures local variables by reference, so fill must not be kept beyond this call.
  fill.Merge = [&](QTextDocument* doc, QString* error) {
    TDataModuleRich module;
    module.TerminText = termin;
    module.ZeitText = zeit;
    if (module.MergeRecord(plan, fault, konto, st, anl, ver, doc) == TDataModuleRich::TMergeResult::Ok) return true;
    if (error) *error = module.ErrorText();
    return false;
  };
  QString error;
  // A missing note or a form without the target is normal and stays silent; an unreadable file or
  // a failed merge is shown. In each of these cases the result is false and the list goes on
  // without the note.
  switch (ServicePrint::FillLetterBand(band, fill, &error)) {
    case ServicePrint::TLetterResult::Filled:
      return true;
    case ServicePrint::TLetterResult::Missing:
    case ServicePrint::TLetterResult::NoTarget:
      return false;
    case ServicePrint::TLetterResult::Unreadable:
      Messages::ShowError(QStringLiteral("Notiz: \"") + name + QStringLiteral("\"\rkann nicht geöffnet werden!?"));
      return false;
    case ServicePrint::TLetterResult::MergeFailed:
      Messages::ShowError(TDataModuleRich::MergeFailureText(name, error));
      return false;
  }
  return false;
}

namespace {

// The customer address field that a label of a fault order's band prints instead of its own
// (by the label's VarName and BaseName, upper-cased); empty: the label keeps its field.
QString CustomerField(const QString& var, const QString& base) {
  static const struct {
    const char *Operator, *Billing, *Site, *Field;
  } kMap[] = {
      {"BETREIBERNAME1", "RECHNAME1", "BEZ1", "Anrede"},
      {"BETREIBERNAME2", "RECHNAME2", "BEZ2", "Bezeichn"},
      {"BETREIBERNAME3", "RECHNAME3", nullptr, "Branche"},
      {"BETREIBERNAME4", "RECHNAME4", nullptr, "Postfach"},
      {"BETREIBERSTRASSE", "RECHSTRASSE", "STRASSE", "Strasse"},
      {"BETREIBERORT", "RECHORT", "ORT", "Ort"},
      {"BETREIBERKEY", "RECHKEY", "KEY", "Key"},
      {"BETREIBERNR", "RECHKONTO", "KONTO", "Konto"},
  };
  // The short names in the Site column are matched only for labels based on the sites table. ORT
  // with base STANDORTE gives Ort, with another base nothing, while RECHORT gives Ort whatever the
  // base.
  const bool site = base == QLatin1String("STANDORTE");
  for (const auto& m : kMap)
    if (var == QLatin1String(m.Operator) || var == QLatin1String(m.Billing) || (site && m.Site && var == QLatin1String(m.Site)))
      return QString::fromLatin1(m.Field);
  return {};
}

}  // namespace

// Steps in only for a fault order that has no operator number but a customer number. It reads the
// customer's address and points the matching labels at it for this one band; if the address is not
// found, the labels keep their own fields.
void TWartDruck::FaultOrderBeforePrint(TQRCustomBand* band) {
  if (FWalk.Current != TWartListWalk::TEntry::FaultOrder || !FWalk.OperatorNr.isEmpty()) return;
  TVAccess& adr = *FTables[Dr_DEB];
  if (!adr.IsOpen() || FWalk.CustomerNr.isEmpty()) return;
  adr.ClearBuffer();
  // The index must be chosen and the key fields filled after ClearBuffer, because GetEqual
  // searches with what stands in the buffer.
  adr.SetIndexNumber(0);
  adr.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  adr.SetFieldValue(QStringLiteral("Konto"), FWalk.CustomerNr);
  adr.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  if (adr.GetEqual() != 0) {
    adr.ClearBuffer();
    return;
  }
  // Set only after the address was found, so CustomerLabelsAfterPrint runs just for bands whose
  // labels were redirected.
  band->AfterPrint = [this](TQRCustomBand* b, bool) { CustomerLabelsAfterPrint(b); };
  for (report::TQRPrintable* e : band->Printables()) {
    auto* label = qobject_cast<TZRDBLabel*>(e);
    if (!label) continue;
    const QString var = label->VarName().trimmed().toUpper(), base = label->BaseName().trimmed().toUpper();
    const QString field = CustomerField(var, base);
    if (field.isEmpty()) continue;
    // The hint both marks the label as redirected and keeps the way back, for example
    // INTERN:STANDORTE:ORT.
    label->SetStringProp("Hint", QStringLiteral("INTERN:") + base + QLatin1Char(':') + var);
    // The old field name must be saved before SetVAFieldName overwrites it.
    FRedirected[label] = label->VAFieldName();
    label->SetVAccess(&adr);
    label->SetVAFieldName(field);
  }
}

// Undoes FaultOrderBeforePrint once the band is printed. Without it, the next fault order would
// still print the address table's fields, even one that has its own operator.
void TWartDruck::CustomerLabelsAfterPrint(TQRCustomBand* band) {
  band->AfterPrint = nullptr;
  const TPrintPreparation& p = FFrame->Preparation();
  for (report::TQRPrintable* e : band->Printables()) {
    auto* label = qobject_cast<TZRDBLabel*>(e);
    if (!label) continue;
    const QString hint = label->StringProp("Hint").trimmed().toUpper();
    // Fewer than two colons means the label was not redirected, so it is left alone.
    if (hint.count(QLatin1Char(':')) < 2) continue;
    // For INTERN:STANDORTE:ORT the colons stand at 6 and 16, so the base is the 9 characters from
    // 7 on.
    const int first = hint.indexOf(QLatin1Char(':')), second = hint.indexOf(QLatin1Char(':'), first + 1);
    const QString base = hint.mid(first + 1, second - first - 1);
    TVAccess* table = nullptr;
    // The base in the hint is upper case, so the keys are compared in upper case too instead of
    // being looked up directly.
    for (auto it = p.Controls.cbegin(); it != p.Controls.cend(); ++it)
      if (it.key().toUpper() == base) table = it.value();
    label->SetVAccess(table);
    // The label's own field name as designed; the hint's name is the label's VarName, which
    // a form may spell apart from the field it prints.
    const auto own = FRedirected.find(label);
    label->SetVAFieldName(own != FRedirected.end() ? own->second : hint.mid(second + 1));
    if (own != FRedirected.end()) FRedirected.erase(own);
    label->SetStringProp("Hint", QString());
  }
}

// Ties this window to kind 8 of the opener, for opening and for reuse; a null opener registers
// nothing. request.Param carries the print kind in both cases.
void RegisterWartDruck(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(8, [](const TOpenRequest& request) -> QWidget* {
    // Created without a parent and handed to the opener as the result.
    auto* window = new TWartDruck;
    window->SetPrintKind(request.Param);
    return window;
  });
  // The open list window takes the new list when it is brought to the front.
  opener->RegisterReopen(8, [](QWidget* window, const TOpenRequest& request) {
    // The opener passes a plain QWidget; a window of another type is left untouched.
    auto* list = qobject_cast<TWartDruck*>(window);
    if (!list) return;
    list->SetPrintKind(request.Param);
    list->setWindowTitle(request.Caption);
  });
}
