/*
 * Drives a report run that prints one merged letter for each row FWalk finds. The constructor
 * opens five tables, lends them to FWalk and the print frame and hooks the report's events;
 * SetPrintKind then picks the letter kind. At the start of a run LetterBeforePrint copies the
 * input fields into FWalk and moves it to the first row, after which LetterNeedData fills a Text
 * band per call until the walk has no current row. Letter text and page headers read the same
 * table buffers that the walk moves, so it may advance only between letters.
 */
#include "WartDocDrk.h"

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
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

using report::TQRCustomBand;

namespace {

// Opened at creation in this order.
constexpr int kLetterFiles[] = {80, 75, 76, 77, 78};
// Runs parallel to kLetterFiles and to the DrD_ constants: index 1 is file 75, "Projekte" and
// DrD_PRO. A change of order in one of the three must be made in the others too. The names also
// serve as keys in the preparation's Controls and hold an umlaut, hence fromUtf8 where they are
// used.
const char* const kLetterBaseNames[] = {"Wartungsplanung", "Projekte", "Standorte", "Anlagen", "Verträge"};

TWartPrintFrame::TSettings LetterSettings() {
  TWartPrintFrame::TSettings s;
  s.Section = QStringLiteral("WartDocDruck");
  s.ButtonLock = true;
  s.LetterSelection = true;
  return s;
}

// The limit of ten characters is repeated in SuchenDblClick, which cuts a found number to the same
// length.
QLineEdit* RangeEdit(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(10);
  return e;
}

// Falls back to the system clock when DateTimeUtil yields no valid date, so FormShow always has a
// day to build its default range from.
QDate Today() {
  const QDate d = DateTimeUtil::ToQDate(DateTimeUtil::Date());
  return d.isValid() ? d : QDate::currentDate();
}

}  // namespace

TWartDOCDruck::TWartDOCDruck(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Wartungsdruck"));
  setObjectName(QStringLiteral("WartDOCDruck"));
  setProperty("HelpContext", HelpContextOf(QLatin1Char('N')));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TWartPrintFrame(LetterSettings(), this);
  layout->addWidget(FFrame);
  QWidget* page = FFrame->FormPage();

  auto* fields = new QFormLayout;
  auto pair = [&](const QString& caption, QWidget* a, QWidget* b) {
    auto* row = new QHBoxLayout;
    row->addWidget(a);
    row->addWidget(new QLabel(QStringLiteral("bis:"), page));
    row->addWidget(b);
    fields->addRow(caption, row);
  };
  FVon = new TZRDateEdit(page);
  FVon->setObjectName(QStringLiteral("DE_vonWart"));
  FBis = new TZRDateEdit(page);
  FBis->setObjectName(QStringLiteral("DE_bisWart"));
  pair(QStringLiteral("Zeitraum von:"), FVon, FBis);
  FMonteurVon = RangeEdit("MonteurVon", page);
  FMonteurBis = RangeEdit("MonteurBis", page);
  pair(QStringLiteral("Monteur von:"), FMonteurVon, FMonteurBis);
  FKundeVon = RangeEdit("KundeVon", page);
  FKundeBis = RangeEdit("KundeBis", page);
  pair(QStringLiteral("Betreiber von:"), FKundeVon, FKundeBis);
  // These four fields share one event filter, through which a double click opens the search.
  // eventFilter and SuchenDblClick tell them apart by pointer.
  for (QLineEdit* e : {FMonteurVon, FMonteurBis, FKundeVon, FKundeBis}) {
    e->setToolTip(QStringLiteral("Suchen = Doppelklick!"));
    e->installEventFilter(this);
  }
  FCBWartStatus = new QComboBox(page);
  FCBWartStatus->setObjectName(QStringLiteral("CBWartStatus"));
  FCBWartStatus->addItems({QStringLiteral("Termin"), QStringLiteral("Warten"), QStringLiteral("Erfassen"),
                           QStringLiteral("Berechnen")});
  FCBWartStatus->setToolTip(QStringLiteral("Ausgabe nur bei Wartungsstatus?"));
  FStatusCaption = new QLabel(QStringLiteral("Wartungsstatus:"), page);
  FStatusCaption->setObjectName(QStringLiteral("LabWartStatus"));
  fields->addRow(FStatusCaption, FCBWartStatus);
  FFrame->Selections()->addLayout(fields);
  FFrame->Anschreiben()->setToolTip(QStringLiteral("Doppelklick = bearbeiten!"));
  FRichEdit1 = new QTextEdit(this);
  FRichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  FRichEdit1->hide();
  resize(560, 520);

  // After the first failure no further table is opened, but each slot still gets its TVAccess
  // object. The pointers handed to FWalk and to Controls below are therefore never null, and the
  // user sees one message instead of five.
  bool ok = FormControll != nullptr;
  for (size_t i = 0; i < FTables.size(); ++i) {
    FTables[i] = std::make_unique<TVAccess>();
    FTables[i]->setObjectName(QString::fromUtf8(kLetterBaseNames[i]));
    if (ok) ok = FormControll->OpenTable(kLetterFiles[i], FTables[i].get()) && FTables[i]->IsOpen();
  }
  if (!ok) Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden."));
  // The window still comes up if the merge module can't be created. FRich then stays null, and the
  // merge step in LoadLetterText turns that into an error for the letter.
  try {
    FRich = std::make_unique<TDataModuleRich>();
  } catch (const std::exception& e) {
    Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden: ") + QString::fromUtf8(e.what()));
  }

  // FWalk only borrows the tables; FTables owns them and must outlive each use of the walk.
  FWalk.Plan = FTables[DrD_WPL].get();
  FWalk.Project = FTables[DrD_PRO].get();
  FWalk.Site = FTables[DrD_STO].get();
  FWalk.Device = FTables[DrD_ANL].get();
  FWalk.Contract = FTables[DrD_Ver].get();

  TPrintPreparation& p = FFrame->Preparation();
  p.NamedBands = {QStringLiteral("Projekt"),    QStringLiteral("Standort"), QStringLiteral("Anlage"),
                  QStringLiteral("Vertrag"),    QStringLiteral("PageHeader"), QStringLiteral("Vortext"),
                  QStringLiteral("Text"),       QStringLiteral("2.PageHeader")};
  for (size_t i = 0; i < FTables.size(); ++i) p.Controls.insert(QString::fromUtf8(kLetterBaseNames[i]), FTables[i].get());
  p.Events.BeforePrint = [this](report::TQuickRep* r, bool& go) { LetterBeforePrint(r, go); };
  p.Events.NeedData = [this](report::TQuickRep* r, bool& more) { LetterNeedData(r, more); };
  p.Events.StartPage = [this](report::TQuickRep*) { FFrame->Headers().StartPage(); };
  p.Events.EndPage = [this](report::TQuickRep*) { FFrame->Headers().EndPage(); };
  FFrame->CheckBeforePreview = [this] { return FFrame->CheckLetter(); };
  FFrame->CheckBeforePrint = [this] { return FFrame->CheckLetter(); };
  FFrame->ResetSelections = [this] { FormShow(); };
  FFrame->OnRunStart = [this] { TakeSelections(); };
  // The status choice is hidden until SetPrintKind selects kind 'N', the one kind that shows it.
  FStatusCaption->hide();
  FCBWartStatus->hide();
}

TWartDOCDruck::~TWartDOCDruck() {
  for (auto& t : FTables)
    if (t && t->IsOpen()) t->Close();
}

// Sets the default range from the first of the current month to today: on the 17th it reads 1st to
// 17th. The Monteur and Kunde ranges keep what the user typed.
void TWartDOCDruck::FormShow() {
  const QDate today = Today();
  FVon->SetText(ZRDate::Format(QDate(today.year(), today.month(), 1)));
  FBis->SetText(ZRDate::Format(today));
  FCBWartStatus->setCurrentIndex(0);
  FFirstRequest = FFirstLetter = true;
}

// Passes the kind on to the walk and the frame, then renews the report category. For 'N' and 'V'
// it also overwrites the letter file name with that kind's standard letter, so a name chosen
// earlier is lost; another kind leaves button and name as they are.
void TWartDOCDruck::SetPrintKind(QChar kind) {
  FWalk.PrintKind = kind;
  FFrame->SetPrintKind(kind);
  FFrame->Preparation().SetReportCategory();
  const bool notification = kind == QLatin1Char('N');
  FStatusCaption->setVisible(notification);
  FCBWartStatus->setVisible(notification);
  setProperty("HelpContext", HelpContextOf(kind));
  if (notification) {
    FFrame->TextButton()->setText(QStringLiteral("Nachricht"));
    FFrame->TextButton()->setToolTip(QStringLiteral("Benachrichtigungsformular suchen"));
    FFrame->Anschreiben()->setText(QStringLiteral("Benachrichtigung.RTF"));
  } else if (kind == QLatin1Char('V')) {
    FFrame->TextButton()->setText(QStringLiteral("Vertrag"));
    FFrame->TextButton()->setToolTip(QStringLiteral("Standard - Vertragsformular suchen"));
    FFrame->Anschreiben()->setText(QStringLiteral("Wartungsvertrag.RTF"));
  }
}

bool TWartDOCDruck::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick)
    for (QLineEdit* e : {FMonteurVon, FMonteurBis, FKundeVon, FKundeBis})
      if (watched == e) {
        // Returning true swallows the double click, so the line edit does not also select a word.
        SuchenDblClick(e);
        return true;
      }
  return QWidget::eventFilter(watched, event);
}

// The two Kunde fields search with 'D', the Monteur fields with 'P'. The key decides whether
// something was chosen, while the number is what goes into the field; an empty key leaves the old
// text in place.
void TWartDOCDruck::SuchenDblClick(QLineEdit* field) {
  TSearchDialogCall call;
  call.SuchKZ = field == FKundeVon || field == FKundeBis ? QLatin1Char('D') : QLatin1Char('P');
  ShowSearchDialog(this, call);
  if (!call.ResultKey.trimmed().isEmpty()) field->setText(call.ResultNumber.trimmed().left(10));
}

void TWartDOCDruck::TakeSelections() {
  // Blank text, the bare input mask and text that can't be parsed all become a null QDate, so
  // FWalk sees one form of "no date".
  auto date = [](TZRDateEdit* e) {
    QDate d;
    const QString t = e->GetEditText();
    if (t.trimmed().isEmpty() || t == ZRDate::EmptyMask || !ZRDate::ParseText(t, d)) return QDate();
    return d;
  };
  FWalk.From = date(FVon);
  FWalk.To = date(FBis);
  FWalk.MonteurVon = FMonteurVon->text().trimmed();
  FWalk.MonteurBis = FMonteurBis->text().trimmed();
  FWalk.KundeVon = FKundeVon->text().trimmed();
  FWalk.KundeBis = FKundeBis->text().trimmed();
  // A combo box without a selection reports -1, which is raised to 0, the first entry.
  FWalk.WartStatus = std::max(0, FCBWartStatus->currentIndex());
}

// The selections must be in FWalk before Start, and Start must come before the first Next. That
// Next already stands on the first letter's row, and its result decides whether the report runs at
// all.
void TWartDOCDruck::LetterBeforePrint(report::TQuickRep*, bool& printReport) {
  TPrintPreparation& p = FFrame->Preparation();
  // The page headers arrange the operator block and show the letter's page number as they
  // print, after the page's start has counted the page.
  for (const char* name : {"PageHeader", "2.PageHeader"})
    if (TQRCustomBand* header = p.TakeBand(QString::fromLatin1(name), false))
      header->BeforePrint = [this](TQRCustomBand* band, bool&) { PageHeaderBeforePrint(band); };
  TakeSelections();
  FFrame->Headers().Reset();
  // Dropping the cached document makes each run read the letter file again, so edits made between
  // runs take effect.
  FLetter.reset();
  FFirstRequest = FFirstLetter = true;
  FLetterPrinted = false;
  FWalk.Start();
  printReport = FWalk.Next();
}

// The first request prints the row LetterBeforePrint stopped at; later requests advance first.
// With three rows, requests one to three print rows 1, 2 and 3, and the fourth advances past the
// end and sets moreData to false.
void TWartDOCDruck::LetterNeedData(report::TQuickRep*, bool& moreData) {
  TPrintPreparation& p = FFrame->Preparation();
  TZRQuickRep* report = p.Report();
  if (FLetterPrinted && !FFirstRequest) {
    // The page count starts over here, before the next letter's first header asks for it.
    FFrame->Headers().Reset();
    FWalk.Next();
  }
  p.ParkBand(report::rbDetail);
  if (!report || !FWalk.Current) {
    moreData = false;
    return;
  }
  FFirstRequest = false;
  moreData = true;
  if (TQRCustomBand* text = p.TakeBand(QStringLiteral("Text"), true)) {
    // Only the first letter goes without a forced page break, as it starts on the page the report
    // opens with.
    text->SetBoolProp("ForceNewPage", !FFirstLetter);
    FFirstLetter = false;
    LoadLetterText(text);
    report->AddBand(text);
  }
  // Also without a "Text" band, so that the run goes on to the next entry and ends.
  FLetterPrinted = true;
}

// Collects the keys of the current row, then lets FillLetterBand load the file, merge it and put
// it into the band's TxtTextzeile element. Only kind 'N' reads the plan table; other kinds pass -1
// as the counter and empty date and time texts.
void TWartDOCDruck::LoadLetterText(TQRCustomBand* band) {
  FRichEdit1->clear();
  const QString name = FFrame->Anschreiben()->text().trimmed();
  // The contract letters do not walk the plan entries: their plan values are those of the
  // empty buffer.
  const bool plan = FWalk.PrintKind == QLatin1Char('N');
  TVAccess& wpl = *FTables[DrD_WPL];
  const QString termin = plan ? wpl.FieldValue(QStringLiteral("Termin")).trimmed() : QString();
  const QString zeit = plan ? wpl.FieldValue(QStringLiteral("vereinbarteZeit")).trimmed() : QString();
  const int counter = plan ? wpl.FieldValue(QStringLiteral("Satzzaehler")).trimmed().toInt() : -1;
  const QString konto = FTables[DrD_PRO]->FieldValue(QStringLiteral("Konto")).trimmed();
  const QString site = FTables[DrD_STO]->FieldValue(QStringLiteral("STOrtNr")).trimmed();
  const QString device = FTables[DrD_ANL]->FieldValue(QStringLiteral("ANLNr")).trimmed();
  const QString contract = FTables[DrD_Ver]->FieldValue(QStringLiteral("VertragNr")).trimmed();
  ServicePrint::TLetterFill fill;
  fill.FileName = name;
  fill.Target = QStringLiteral("TxtTextzeile");
  fill.Loaded = &FLetter;
  // Captures locals by reference, so it may only be called before this method returns.
  fill.Merge = [&](QTextDocument* doc, QString* error) {
    if (!FRich) {
      if (error) *error = QStringLiteral("Die Wartungsdateien sind nicht geöffnet.");
      return false;
    }
    // The module is reused from letter to letter, so both texts are set even when empty; otherwise
    // an earlier row's date would carry over.
    FRich->TerminText = termin;
    FRich->ZeitText = zeit;
    if (FRich->MergeRecord(counter, -1, konto, site, device, contract, doc) == TDataModuleRich::TMergeResult::Ok)
      return true;
    if (error) *error = FRich->ErrorText();
    return false;
  };
  QString error;
  ServicePrint::TLetterResult result;
  // An exception is treated as a failed merge, so that it reaches the case below that empties the
  // text and reports the error.
  try {
    result = ServicePrint::FillLetterBand(band, fill, &error);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    result = ServicePrint::TLetterResult::MergeFailed;
  }
  switch (result) {
    case ServicePrint::TLetterResult::Filled:
    case ServicePrint::TLetterResult::Missing:  // the band keeps its designed content
    case ServicePrint::TLetterResult::NoTarget:
      return;
    case ServicePrint::TLetterResult::Unreadable:
      Messages::ShowError(QStringLiteral("Anschreiben: \"") + name + QStringLiteral("\"\rkann nicht geöffnet werden!?"));
      return;
    case ServicePrint::TLetterResult::MergeFailed:
      // Never the previous letter's text under this letter's header.
      for (report::TQRPrintable* e : band->Printables())
        if (auto* rich = qobject_cast<TZRRichText*>(e); rich && rich->VarName() == QLatin1String("TxtTextzeile"))
          rich->SetDocument(std::make_unique<QTextDocument>());
      Messages::ShowError(TDataModuleRich::MergeFailureText(name, error));
      return;
  }
}

// Takes the page number within the letter, at least 1, and tells the address block whether this is
// the first page. The first label whose variable is BLOCK_AKTSEITE, ignoring case and outer
// blanks, shows the number.
void TWartDOCDruck::PageHeaderBeforePrint(TQRCustomBand* header) {
  const int page = std::max(1, FFrame->Headers().Page);
  FOperator.ArrangeLetterPage(header, TOperatorBlock::ProjectValues(*FTables[DrD_PRO]), page == 1);
  for (report::TQRPrintable* e : header->Printables()) {
    auto* label = qobject_cast<TZRDBLabel*>(e);
    if (label && label->VarName().trimmed().toUpper() == QLatin1String("BLOCK_AKTSEITE")) {
      label->SetCaption(QString::number(page));
      break;
    }
  }
}

// SetPrintKind runs before the window is handed over, since the constructor leaves captions,
// letter name and status choice unset. A request without a parameter gets 'N'. The window has no
// parent, so its lifetime is up to the receiver.
void RegisterWartDOCDruck(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(10, [](const TOpenRequest& request) -> QWidget* {
    auto* window = new TWartDOCDruck;
    window->SetPrintKind(request.Param.isNull() ? QLatin1Char('N') : request.Param);
    return window;
  });
}
