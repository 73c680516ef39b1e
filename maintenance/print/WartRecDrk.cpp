/*
 * Prints or previews invoices from maintenance plan entries chosen by date, technician and
 * recipient ranges. Both routes copy the form's input into FRun first and then step FRun through
 * the plan, but they drive the report differently. Printing loops outside the report and runs it
 * once for each entry, with a commit after each success. The preview runs a single report whose
 * NeedData handler moves on to the next entry. Both share the five tables, the pending flags for
 * the "Text" and "Position" bands, and FPrinting, which decides whose handlers answer the report's
 * events.
 */
#include "WartRecDrk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTextDocument>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DatenModulRich.h"
#include "FormControll.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "ServicePrintLogic.h"
#include "TVAccess.h"
#include "WartPrintFrame.h"
#include "WindowOpener.h"
#include "ZRControlsLogic.h"
#include "ZRDateEdit.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

using report::TQRCustomBand;

namespace {

// The index is shared with kRecBaseNames and FTables, and later code uses fixed positions: index 3
// is file 77, "Anlagen", and is read as FTables[3]. A reordering has to be made in both arrays, in
// the FRun assignments and in the band code together.
constexpr int kRecFiles[5] = {80, 75, 76, 77, 78};
const char* const kRecBaseNames[5] = {"Wartungsplanung", "Projekte", "Standorte", "Anlagen", "Verträge"};

TWartPrintFrame::TSettings RecSettings() {
  TWartPrintFrame::TSettings s;
  s.Section = QStringLiteral("WartRecDruck");
  s.LetterSelection = true;
  // View only: the invoices are printed by "&Drucken", never from the preview.
  s.Preview.PrintAllowed = false;
  s.Preview.LoadAllowed = false;
  s.Preview.ExportAllowed = false;
  return s;
}

// The length limit matters beyond typing: SuchenDblClick cuts a picked account number to the
// field's maxLength().
QLineEdit* Edit(const char* name, int maxLength, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(maxLength);
  return e;
}

}  // namespace

TWartRecDruck::TWartRecDruck(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Wartungsdruck"));
  setObjectName(QStringLiteral("WartRecDruck"));
  setProperty("HelpContext", 10350);
  // Closing the window destroys it, so a pointer kept by a caller is invalid after that.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TWartPrintFrame(RecSettings(), this);
  layout->addWidget(FFrame);
  QWidget* page = FFrame->FormPage();
  auto* form = new QFormLayout;
  // The row layout has no parent of its own here; addRow hands it to the form layout, which then
  // owns it.
  auto pair = [&](const QString& caption, QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(new QLabel(QStringLiteral("bis:"), page));
    row->addWidget(b);
    form->addRow(caption, row);
  };
  FVon = new TZRDateEdit(page);
  FVon->setObjectName(QStringLiteral("DE_vonWart"));
  FBis = new TZRDateEdit(page);
  FBis->setObjectName(QStringLiteral("DE_bisWart"));
  pair(QStringLiteral("Zeitraum von:"), FVon, FBis);
  FMonteurVon = Edit("MonteurVon", 10, page);
  FMonteurBis = Edit("MonteurBis", 10, page);
  pair(QStringLiteral("Monteur von:"), FMonteurVon, FMonteurBis);
  FKundeVon = Edit("KundeVon", 10, page);
  FKundeBis = Edit("KundeBis", 10, page);
  pair(QStringLiteral("Rechn.Empf.von:"), FKundeVon, FKundeBis);
  FStatus = new QComboBox(page);
  FStatus->setObjectName(QStringLiteral("vCBStatus"));
  FStatus->addItems({QStringLiteral("0 = Pauschal"), QStringLiteral("1 = Festbetr. + Aufwand"), QStringLiteral("2 = Aufwand")});
  // The user cannot change the status. FormShow sets index 0, so a run started from the form
  // selects status 0, "Pauschal".
  FStatus->setEnabled(false);
  form->addRow(QStringLiteral("Druck für Status:"), FStatus);
  FKostenstelle = Edit("Kostenstelle", 8, page);
  form->addRow(QStringLiteral("Kostenstelle:"), FKostenstelle);
  FErloeskonto = Edit("Erloeskonto", 8, page);
  form->addRow(QStringLiteral("Erlöskonto:"), FErloeskonto);
  FVerbuch = new QCheckBox(QStringLiteral("verbuchen"), page);
  FVerbuch->setObjectName(QStringLiteral("VerbuchBox"));
  FVerbuch->setToolTip(QStringLiteral("Verbuchung Rechnungsjournal!"));
  FVerbuch->setChecked(true);
  FLoesch = new QCheckBox(QStringLiteral("löschen"), page);
  FLoesch->setObjectName(QStringLiteral("CBloesch"));
  FLoesch->setToolTip(QStringLiteral("Gedruckte Pauschalrechnungen aus der Warteschlange löschen?"));
  FLoesch->setChecked(true);
  auto* boxes = new QHBoxLayout;
  boxes->addWidget(FVerbuch);
  boxes->addWidget(FLoesch);
  boxes->addStretch();
  form->addRow(QString(), boxes);
  FBucDate = new TZRDateEdit(page);
  FBucDate->setObjectName(QStringLiteral("BucDate"));
  form->addRow(QStringLiteral("Datum:"), FBucDate);
  FFrame->Selections()->addLayout(form);
  // toggled also fires when code changes the box, so the delete box follows when TButtonPrintClick
  // unticks "verbuchen".
  connect(FVerbuch, &QCheckBox::toggled, this, [this] { VerbuchBoxClick(); });

  // All five objects are created before any file is opened. The pointers handed out below are
  // therefore valid even when opening fails.
  for (size_t i = 0; i < FTables.size(); ++i) {
    FTables[i] = std::make_unique<TVAccess>();
    FTables[i]->setObjectName(QString::fromUtf8(kRecBaseNames[i]));
  }
  // The first failure ends the loop and leaves the later tables unopened, so the user sees one
  // message rather than one per file. The window is still built.
  bool ok = FormControll != nullptr;
  for (size_t i = 0; ok && i < FTables.size(); ++i)
    ok = FormControll->OpenTable(kRecFiles[i], FTables[i].get()) && FTables[i]->IsOpen();
  if (!ok) Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden."));
  // FRun gets plain pointers to the tables the bands read, so the record it stands on is the one
  // that prints. FTables keeps ownership, and because it is declared before FRun it is destroyed
  // after it.
  FRun.Plan = FTables[0].get();
  FRun.Project = FTables[1].get();
  FRun.Site = FTables[2].get();
  FRun.Device = FTables[3].get();
  FRun.Contract = FTables[4].get();

  TPrintPreparation& p = FFrame->Preparation();
  p.NamedBands = {QStringLiteral("PageHeader"), QStringLiteral("2.PageHeader"), QStringLiteral("Text"),
                  QStringLiteral("Position"),   QStringLiteral("Projekt"),      QStringLiteral("Standort"),
                  QStringLiteral("Anlage"),     QStringLiteral("Vertrag"),      QStringLiteral("Vortext")};
  for (size_t i = 0; i < FTables.size(); ++i) p.Controls.insert(QString::fromUtf8(kRecBaseNames[i]), FTables[i].get());
  // FPrinting is tested at each event, not when the handlers are set. It must therefore have its
  // value before a report starts and keep it until the report ends.
  p.Events.BeforePrint = [this](report::TQuickRep* r, bool& go) {
    FPrinting ? PrintBeforePrint(r, go) : PreviewBeforePrint(r, go);
  };
  p.Events.NeedData = [this](report::TQuickRep* r, bool& more) {
    FPrinting ? PrintNeedData(r, more) : PreviewNeedData(r, more);
  };
  p.Events.StartPage = [this](report::TQuickRep*) { FFrame->Headers().StartPage(); };
  p.Events.EndPage = [this](report::TQuickRep*) { FFrame->Headers().EndPage(); };
  FFrame->Headers().OnHeader = [this](TQRCustomBand* header, int pageNo) { PageHeaderBeforePrint(header, pageNo); };
  FFrame->ResetSelections = [this] { FormShow(); };
  // The window's own runs: one report per invoice, and the preview over all of them.
  QObject::disconnect(FFrame->PrintAction(), nullptr, FFrame, nullptr);
  // Null for signal and slot removes every connection from the action to the frame, so a click
  // does not start a run of the frame's as well as the window's.
  QObject::disconnect(FFrame->PreviewAction(), nullptr, FFrame, nullptr);
  connect(FFrame->PrintAction(), &QAction::triggered, this, [this] { TButtonPrintClick(); });
  connect(FFrame->PreviewAction(), &QAction::triggered, this, [this] { TButtonPreviewClick(); });
  // Only the four range fields open a search on double-click; the cost centre and revenue account
  // fields do not.
  for (QLineEdit* e : {FMonteurVon, FMonteurBis, FKundeVon, FKundeBis}) e->installEventFilter(this);
  resize(620, 520);
}

TWartRecDruck::~TWartRecDruck() = default;

// For kind 'P' the letter name is emptied. LoadLetterText takes an empty name as "no letter" and
// lets the "Text" band print as designed.
void TWartRecDruck::SetPrintKind(QChar kind) {
  FFrame->SetPrintKind(kind);
  FFrame->Preparation().SetReportCategory();
  if (kind == QLatin1Char('P')) {
    FFrame->TextButton()->setText(QStringLiteral("Vortext"));
    FFrame->TextButton()->setToolTip(QStringLiteral("Vortext suchen"));
    FFrame->Anschreiben()->clear();
  }
}

// Dates typed earlier do not survive hiding and showing the window again, as each show event goes
// through FormShow.
void TWartRecDruck::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

bool TWartRecDruck::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick)
    if (auto* e = qobject_cast<QLineEdit*>(watched)) {
      // Returning true consumes the double-click, so the line edit does not also select the word
      // under the mouse.
      SuchenDblClick(e);
      return true;
    }
  return QWidget::eventFilter(watched, event);
}

// The technician ranges search the staff ('P'), the recipient ranges the customers ('D'); a
// picked record's account number goes into the double-clicked field.
void TWartRecDruck::SuchenDblClick(QLineEdit* field) {
  TSearchDialogCall call;
  call.SuchKZ = field == FMonteurVon || field == FMonteurBis ? QLatin1Char('P') : QLatin1Char('D');
  // If the search is cancelled the field keeps its old text. A picked number is trimmed and cut to
  // the field's length, 10 characters for these ranges.
  if (ShowSearchDialog(this, call) && call.Taken()) field->setText(call.ResultNumber.trimmed().left(field->maxLength()));
}

// Sets the period from the first of the current month to today: on 17 May it becomes 1 May to 17
// May, with 17 May as booking date. The technician, recipient and account fields keep their
// contents. The frame calls this too, as its ResetSelections.
void TWartRecDruck::FormShow() {
  const QDate today = QDate::currentDate();
  FVon->SetText(ZRDate::Format(QDate(today.year(), today.month(), 1)));
  FBis->SetText(ZRDate::Format(today));
  FBucDate->SetText(ZRDate::Format(today));
  FStatus->setCurrentIndex(0);
  TextPending = PositionPending = true;
  VerbuchBoxClick();
}

// Only the visibility changes. The hidden box keeps its tick, which is why SetUpRun tests both
// boxes.
void TWartRecDruck::VerbuchBoxClick() { FLoesch->setVisible(FVerbuch->isChecked()); }

// Copies the form into FRun and has to come before FRun.Start(). Input changed later does not
// reach a run in progress until this is called again.
void TWartRecDruck::SetUpRun() {
  QDate von, bis;
  ZRDate::ParseText(FVon->GetEditText(), von);
  ZRDate::ParseText(FBis->GetEditText(), bis);
  FRun.Selection.From = von;
  FRun.Selection.To = bis;
  FRun.Selection.MonteurVon = FMonteurVon->text();
  FRun.Selection.MonteurBis = FMonteurBis->text();
  FRun.Selection.KundeVon = FKundeVon->text();
  FRun.Selection.KundeBis = FKundeBis->text();
  FRun.Selection.Status = FStatus->currentIndex();
  FRun.Options.Verbuchen = FVerbuch->isChecked();
  // Deleting needs booking: with "verbuchen" off and the hidden "löschen" still ticked, this gives
  // false.
  FRun.Options.Loeschen = FVerbuch->isChecked() && FLoesch->isChecked();
  FRun.Options.BookingDate = FBucDate->GetEditText();
  FRun.Options.Kostenstelle = FKostenstelle->text();
  FRun.Options.Erloeskonto = FErloeskonto->text();
  FRun.Options.User = BTRVI::UserKurzzeichen;
  // FillAmounts reads this same value back for the labels, so the printed VAT uses the rate that
  // was given to the run.
  FRun.Options.VatRate = BTRVI::MwStSaetze[1];
  FRun.Options.OPSyska = BTRVI::OPSyska;
}

// ---- print run -----------------------------------------------------------------------------

void TWartRecDruck::TButtonPrintClick() {
  // A form with a report first: without one the picker has said why, and nothing is drawn.
  if (!FFrame->Preparation().PrepareReport(FFrame->Setup())) return;
  // Only booking without deleting needs the question. Cancel leaves before anything is started, No
  // unticks "verbuchen" and still prints, and Yes goes on with booking.
  if (FVerbuch->isChecked() && !FLoesch->isChecked()) {
    const int answer = Messages::MessageDlg(
        QStringLiteral("HINWEIS!\rDie Daten werden verbucht jedoch nach dem Druck nicht gelöscht!\r"
                       "Der Termin wird (nach jeder Verbuchung) erhöht!\rWollen Sie trotzdem verbuchen?"),
        TMsgDlgType::mtConfirmation, mbYesNoCancel);
    if (answer == mrCancel) return;
    if (answer == mrNo) FVerbuch->setChecked(false);
  }
  // Must follow the question, because the answer No changes a box that is read here.
  SetUpRun();
  FPrinting = true;
  FRun.Start();
  while (FRun.NextPlanEntry()) {
    // Stop ends the whole run, while a result other than Ready skips just this entry and goes on
    // with the next. Only a Ready entry reaches the printer, and it then ends in either Commit or
    // Abandon.
    const TFlatRateRun::TStep step = FRun.PrepareInvoice(false);
    if (step == TFlatRateRun::TStep::Stop) break;
    if (step != TFlatRateRun::TStep::Ready) continue;
    QString error;
    // The call at the top only made sure that a report exists before the run starts; each invoice
    // gets its report prepared again here.
    bool printed = FFrame->Preparation().PrepareReport(FFrame->Setup());
    if (printed) {
      FFrame->Headers().Reset();
      printed = FFrame->Preparation().Report()->Print(&error);
    }
    if (!printed) {
      // Commit is reached only after Print has succeeded, so an invoice that failed to print is
      // abandoned instead. The run ends there, and the entries committed before it are not
      // touched.
      FRun.Abandon();
      // The error text is empty when the preparation failed, since Print was never called to fill
      // it; the general message stands in.
      Messages::ShowError(error.isEmpty() ? QStringLiteral("Der Druck ist fehlgeschlagen.") : error);
      break;
    }
    if (!FRun.Commit()) break;
    // Lets the window repaint and handle its events between two invoices.
    QCoreApplication::processEvents();
  }
  // Reached after each way out of the loop, so the held entries are reported even when the run
  // broke off early.
  FPrinting = false;
  if (!FRun.Held().isEmpty()) Messages::ShowInformation(TFlatRateRun::HeldText(FRun.Held()));
}

// Runs once per report, which here means once per invoice: every invoice starts again at page 1
// with both bands still to come.
void TWartRecDruck::PrintBeforePrint(report::TQuickRep*, bool& printReport) {
  FFrame->Headers().Reset();
  TextPending = PositionPending = true;
  printReport = true;
}

// Places at most one band per call and asks to be called again through moreData. With both bands
// on the form, the first call gives "Text", the second "Position", and the third ends the report.
// A form without "Text" starts with "Position" and ends on the second call.
void TWartRecDruck::PrintNeedData(report::TQuickRep*, bool& moreData) {
  TPrintPreparation& p = FFrame->Preparation();
  p.ParkBand(report::rbDetail);
  moreData = true;
  if (TextPending && p.HasBand(QStringLiteral("Text"))) {
    TextPending = false;
    // The band is placed only if its letter could be loaded. Otherwise this call prints no text,
    // but moreData stays true, so "Position" still follows.
    if (TQRCustomBand* band = p.TakeBand(QStringLiteral("Text"), false); band && LoadLetterText(band))
      p.PlaceBand(QStringLiteral("Text"));
    return;
  }
  if (PositionPending && p.HasBand(QStringLiteral("Position"))) {
    PositionPending = false;
    FillAmounts(p.PlaceBand(QStringLiteral("Position")));
    return;
  }
  moreData = false;
}

// ---- preview -------------------------------------------------------------------------------

void TWartRecDruck::TButtonPreviewClick() {
  if (!FFrame->CheckLetter()) return;
  SetUpRun();
  // Has to be cleared before StartPreview, or the report's events would go to the print handlers.
  FPrinting = false;
  FFrame->StartPreview();
  if (!FRun.Missing().isEmpty()) Messages::ShowInformation(TFlatRateRun::MissingText(FRun.Missing()));
}

// Moves the preview to the next plan entry and makes both bands pending again; false means the
// plan has no further entry. Despite the name nothing is committed here: PrepareInvoice is called
// with true, where the print run passes false, and Commit is not called.
bool TWartRecDruck::BookFlatRateInvoice() {
  TextPending = PositionPending = true;
  FNextEntry = false;
  if (!FRun.NextPlanEntry()) return false;
  FFrame->Headers().Reset();
  FRun.PrepareInvoice(true);
  QCoreApplication::processEvents();
  return true;
}

// Start must come before the first entry is fetched. If there is no entry, printReport becomes
// false and no report is made.
void TWartRecDruck::PreviewBeforePrint(report::TQuickRep*, bool& printReport) {
  FFrame->Headers().Reset();
  FRun.Start();
  TextPending = PositionPending = true;
  FFirstInvoice = true;
  printReport = BookFlatRateInvoice();
}

// Steps through all invoices within one report. With two invoices and both bands, the calls give
// text 1, position 1, nothing, text 2, position 2, nothing, and the seventh finds no entry and
// ends the report. FNextEntry carries the wish for a new entry from one call to the next, so the
// records change only when a new call begins.
void TWartRecDruck::PreviewNeedData(report::TQuickRep*, bool& moreData) {
  TPrintPreparation& p = FFrame->Preparation();
  p.ParkBand(report::rbDetail);
  moreData = true;
  if (FNextEntry && !BookFlatRateInvoice()) {
    moreData = false;
    return;
  }
  if (TextPending && p.HasBand(QStringLiteral("Text"))) {
    TextPending = false;
    if (TQRCustomBand* band = p.TakeBand(QStringLiteral("Text"), false); band && LoadLetterText(band)) {
      // Set for each invoice, since the same band is used again: false for the first, which
      // already starts on a fresh page, and true from the second on.
      band->SetBoolProp("ForceNewPage", !FFirstInvoice);
      p.PlaceBand(QStringLiteral("Text"));
    }
  } else if (PositionPending && p.HasBand(QStringLiteral("Position"))) {
    PositionPending = false;
    FillAmounts(p.PlaceBand(QStringLiteral("Position")));
  } else {
    // This call places no band, yet moreData stays true so that the next call can fetch the
    // following entry or end the report.
    FNextEntry = true;
  }
  FFirstInvoice = false;
}

// ---- bands ---------------------------------------------------------------------------------

bool TWartRecDruck::LoadLetterText(TQRCustomBand* band) {
  const QString name = FFrame->Anschreiben()->text().trimmed();
  // No letter chosen is not an error: true lets the caller place the band as designed.
  if (name.isEmpty()) return true;
  TVAccess* plan = FTables[0].get();
  const QString termin = plan->FieldValue(QStringLiteral("Termin")).trimmed();
  const QString zeit = plan->FieldValue(QStringLiteral("vereinbarteZeit")).trimmed();
  // An empty or non-numeric counter becomes 0.
  const int counter = plan->FieldValue(QStringLiteral("SatzZaehler")).trimmed().toInt();
  const QString konto = FTables[1]->FieldValue(QStringLiteral("Konto")).trimmed();
  const QString site = FTables[2]->FieldValue(QStringLiteral("STOrtNr")).trimmed();
  const QString device = FTables[3]->FieldValue(QStringLiteral("ANLNr")).trimmed();
  const QString contract = FTables[4]->FieldValue(QStringLiteral("VertragNr")).trimmed();
  ServicePrint::TLetterFill fill;
  fill.FileName = name;
  fill.Target = QStringLiteral("TxtTextzeile");
  // The lambda captures local values by reference, so fill must not be used after this function
  // returns.
  fill.Merge = [&](QTextDocument* doc, QString* error) {
    TDataModuleRich module;
    module.TerminText = termin;
    module.ZeitText = zeit;
    if (module.MergeRecord(counter, -1, konto, site, device, contract, doc) == TDataModuleRich::TMergeResult::Ok)
      return true;
    // The text is copied out here because module is destroyed when the lambda returns.
    if (error) *error = module.ErrorText();
    return false;
  };
  QString error;
  // A missing letter or a band without the target field still counts as success, and the band
  // prints. An unreadable letter or a failed merge is reported to the user, and false makes the
  // caller leave the band out.
  switch (ServicePrint::FillLetterBand(band, fill, &error)) {
    case ServicePrint::TLetterResult::Missing:
    case ServicePrint::TLetterResult::Filled:
    case ServicePrint::TLetterResult::NoTarget:
      return true;
    case ServicePrint::TLetterResult::Unreadable:
      Messages::ShowError(QStringLiteral("Anschreiben: \"") + name + QStringLiteral("\"\rkann nicht geöffnet werden!?"));
      return false;
    case ServicePrint::TLetterResult::MergeFailed:
      Messages::ShowError(TDataModuleRich::MergeFailureText(name, error));
      return false;
  }
  return false;
}

// Accepts null, so callers can pass on the result of PlaceBand unchecked. The price comes from the
// contract record FRun stands on.
void TWartRecDruck::FillAmounts(TQRCustomBand* position) {
  if (!position) return;
  const TFlatRateRun::TAmounts a = TFlatRateRun::InvoiceAmounts(FTables[4]->FieldValue(QStringLiteral("Preis")), FRun.Options.VatRate);
  auto money = [](const TZRLabel& l, double v) {
    return ZRLabel::FormatNumber(l.Format().isEmpty() ? QStringLiteral("##,###,##0.00") : l.Format(), v);
  };
  for (report::TQRPrintable* p : position->Printables()) {
    auto* label = qobject_cast<TZRLabel*>(p);
    if (!label) continue;
    // A label the form binds to a field shows the field.
    if (auto* db = qobject_cast<TZRDBCustomLabel*>(p); db && db->VAccess()) continue;
    const QString name = label->VarName().trimmed();
    auto is = [&name](const char* n) { return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    // Names are matched without regard to case. The rate is written the German way without
    // trailing zeros, so 19 gives "19 %" and 7.5 gives "7,5 %"; without a price the rate label is
    // blank.
    if (is("Warenwert")) label->SetCaption(money(*label, a.Net));
    else if (is("MwStProzent1"))
      label->SetCaption(a.Priced ? QLocale(QLocale::German).toString(a.Rate, 'g', 6) + QStringLiteral(" %") : QString());
    else if (is("MwstWert1")) label->SetCaption(money(*label, a.Vat));
    else if (is("Gesamtpreis")) label->SetCaption(money(*label, a.Gross));
  }
}

// The hint must match exactly, so a "2.PageHeader" band is left alone. The headers are reset for
// each invoice, which makes page 1 the first page of every invoice and not just of the run.
void TWartRecDruck::PageHeaderBeforePrint(TQRCustomBand* header, int page) {
  if (page != 1 || header->Hint() != QLatin1String("PageHeader")) return;
  FOperator.Arrange(header, TOperatorBlock::ProjectValues(*FTables[1]));
}

void RegisterWartRecDruck(TWindowOpener* opener) {
  if (!opener) return;
  // The window is created without a parent and deletes itself on closing. A request without a
  // parameter opens it as kind 'P'.
  opener->RegisterKind(11, [](const TOpenRequest& request) -> QWidget* {
    auto* w = new TWartRecDruck;
    w->SetPrintKind(request.Param.isNull() ? QLatin1Char('P') : request.Param);
    return w;
  });
}
