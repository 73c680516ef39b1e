/*
 * Modal dialog that prints a maintenance contract for the records the caller has selected. The
 * caller's views only supply record positions; PlaceControls moves the dialog's own tables there
 * at the start of a run, and the bands read from those tables. NeedData then hands out the letter
 * text, the position band and the parts list with its total, one stage after another. BeforePrint
 * resets that sequence for each run, so the preview and a print from it begin alike.
 */
#include "WartVerDrk.h"

#include "BTRVIParams.h"
#include "DatenModulRich.h"
#include "FormControll.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "TVAccess.h"
#include "WartPrintFrame.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

using report::TQRCustomBand;

namespace {

// The index ties together the names below and FOwn. The first four follow the order of the views
// in PlaceControls, so a change of order must be made there too.
constexpr int kVerFiles[5] = {75, 76, 77, 78, 85};
const char* const kVerBaseNames[5] = {"Projekte", "Standorte", "Anlagen", "Verträge", "Anlagenartikel"};

TWartPrintFrame::TSettings VerSettings() {
  TWartPrintFrame::TSettings s;
  s.Section = QStringLiteral("WartVERDruck");
  s.ButtonLock = false;
  s.LetterSelection = true;
  s.PropertiesFailureText = TWartPrintFrame::DriverFailureText();
  return s;
}

}  // namespace

TWartVERDruck::TWartVERDruck(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Vertragsdruck"));
  setObjectName(QStringLiteral("WartVERDruck"));
  setProperty("HelpContext", 10110);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FFrame = new TWartPrintFrame(VerSettings(), this);
  layout->addWidget(FFrame);
  FCBVertragstext = new QCheckBox(QStringLiteral("Dateiname aus Formularname erstellen"), FFrame->FormPage());
  FCBVertragstext->setObjectName(QStringLiteral("CBVertragstext"));
  FCBVertragstext->setToolTip(QStringLiteral("Übernimmt den Formularnamen als Dateinamen für den Vertragstext."));
  FFrame->Selections()->addWidget(FCBVertragstext);
  FRichEdit1 = new QTextEdit(this);
  FRichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  FRichEdit1->hide();
  FFrame->Anschreiben()->setToolTip(QStringLiteral("Doppelklick = bearbeiten!"));
  // Return in the dialog must not open the file choice.
  FFrame->TextButton()->setAutoDefault(false);
  resize(560, 460);

  for (size_t i = 0; i < FOwn.size(); ++i) {
    FOwn[i] = std::make_unique<TVAccess>();
    FOwn[i]->setObjectName(QString::fromLatin1(kVerBaseNames[i]));
  }
  bool ok = FormControll != nullptr;
  // Stops at the first table that fails to open and leaves the rest closed. PlaceControls checks
  // IsOpen() for each table for that reason.
  for (size_t i = 0; ok && i < FOwn.size(); ++i) ok = FormControll->OpenTable(kVerFiles[i], FOwn[i].get()) && FOwn[i]->IsOpen();
  FTablesOpen = ok;
  if (!ok) Messages::ShowError(QStringLiteral("Die Wartungsdateien konnten nicht geöffnet werden."));

  TPrintPreparation& p = FFrame->Preparation();
  p.NamedBands = {QStringLiteral("Projekt"),  QStringLiteral("Standort"),    QStringLiteral("Anlage"),
                  QStringLiteral("Vertrag"),  QStringLiteral("Stückliste"),  QStringLiteral("STKKopf"),
                  QStringLiteral("STKPosition"), QStringLiteral("STKSumme"), QStringLiteral("PageHeader"),
                  QStringLiteral("Vortext"),  QStringLiteral("Text"),        QStringLiteral("2.PageHeader")};
  for (size_t i = 0; i < FOwn.size(); ++i) p.Controls.insert(QString::fromUtf8(kVerBaseNames[i]), FOwn[i].get());
  p.Events.BeforePrint = [this](report::TQuickRep* r, bool& go) { BeforePrint(r, go); };
  p.Events.NeedData = [this](report::TQuickRep* r, bool& more) { NeedData(r, more); };
  p.Events.StartPage = [this](report::TQuickRep*) { FFrame->Headers().StartPage(); };
  p.Events.EndPage = [this](report::TQuickRep*) { FFrame->Headers().EndPage(); };
  FFrame->Headers().OnHeader = [this](TQRCustomBand* header, int page) { ArrangeHeader(header, page); };
  FFrame->ResetSelections = [this] { FormShow(); };
  // The tables are positioned at the start of a run rather than in the constructor, because the
  // caller's views are assigned only after construction.
  FFrame->OnRunStart = [this] { PlaceControls(); };

  FArticles.Project = FOwn[0].get();
  FArticles.Site = FOwn[1].get();
  FArticles.Device = FOwn[2].get();
  FArticles.Articles = FOwn[4].get();

  connect(FFrame->Finder()->FileList(), &QListWidget::currentItemChanged, this, [this] { ZRGetReport1ItemClick(); });
  connect(FCBVertragstext, &QCheckBox::clicked, this, [this] { CBVertragstextClick(); });
}

TWartVERDruck::~TWartVERDruck() = default;

// Presets a standard contract letter. Picking a form in the list can replace the name, see
// ZRGetReport1ItemClick.
void TWartVERDruck::SetPrintKind(QChar kind) {
  FFrame->SetPrintKind(kind);
  FFrame->Preparation().SetReportCategory(false);
  FFrame->TextButton()->setText(QStringLiteral("Vertrag"));
  FFrame->TextButton()->setToolTip(QStringLiteral("Standard - Vertragsformular suchen"));
  FFrame->Anschreiben()->setText(QStringLiteral("Wartungsvertrag.RTF"));
}

void TWartVERDruck::FormShow() {
  TextPending = true;
}

// With the box ticked, the letter name follows the chosen form every time. Without it the name is
// changed only while neither a preview nor a print is going on, so a running job keeps its letter.
void TWartVERDruck::ZRGetReport1ItemClick() {
  QListWidgetItem* item = FFrame->Finder()->FileList()->currentItem();
  if (!item) return;
  if (FCBVertragstext->isChecked())
    FFrame->Anschreiben()->setText(ServicePrint::ContractLetter(item->text(), true));
  else if (!FFrame->Previewing() && !FFrame->Printing())
    FFrame->Anschreiben()->setText(ServicePrint::ContractLetter(item->text(), false));
}

void TWartVERDruck::PlaceControls() {
  // Own controls on the caller's records: the physical position of each current record.
  TVAccess* views[5] = {ProjectView, SiteView, DeviceView, ContractView, ArticleView};
  // Stops at four: the article table is not placed from a view, as FArticles works on it during
  // the run.
  for (size_t i = 0; i < 4; ++i) {
    TVAccess* own = FOwn[i].get();
    if (!own->IsOpen()) continue;
    TVAccess* view = views[i];
    own->ClearBuffer();
    // The buffer was cleared just before, so a view that is absent, closed or without a current
    // record (position 0) leaves empty fields instead of those of an earlier run.
    if (!view || !view->IsOpen() || view->Position() == 0) continue;
    own->SetPosition(view->Position());
    // A result other than 0 means the record could not be read; clearing again keeps leftovers out
    // of the print.
    if (own->GetDirect() != 0) own->ClearBuffer();
  }
}

void TWartVERDruck::BeforePrint(report::TQuickRep*, bool& printReport) {
  // Every run starts on page 1, also the preview's print of the same pages.
  FFrame->Headers().Reset();
  TextPending = PositionPending = true;
  // Must run before the first NeedData call, which relies on MoreArticles and HeadPending.
  FArticles.Start();
  printReport = true;
}

// Each call handles one stage and returns with moreData true until none is left: "Text",
// "Position", "STKKopf", then one "STKPosition" per article. The call in which MoreArticles turns
// false also adds "STKSumme", so the total directly follows the list.
void TWartVERDruck::NeedData(report::TQuickRep*, bool& moreData) {
  TPrintPreparation& p = FFrame->Preparation();
  TZRQuickRep* report = p.Report();
  if (!report) {
    moreData = false;
    return;
  }
  p.ParkBand(report::rbDetail);
  // A form may lack a band; null is skipped, and that call simply prints nothing.
  auto add = [report](TQRCustomBand* band) {
    if (band) report->AddBand(band);
  };
  if (TextPending) {
    TextPending = false;
    if (TQRCustomBand* text = p.TakeBand(QStringLiteral("Text"), true)) {
      // If the letter fails, the band goes back to the holder rather than into the report, so it
      // is kept but not printed, and the run goes on.
      if (FillText(text))
        report->AddBand(text);
      else
        p.Holder()->AddBand(text);
    }
    moreData = true;
    return;
  }
  if (PositionPending) {
    PositionPending = false;
    add(p.TakeBand(QStringLiteral("Position"), true));
    moreData = true;
    return;
  }
  if (FArticles.MoreArticles) {
    if (FArticles.HeadPending) {
      FArticles.HeadPending = false;
      // Zeroed together with the head, so the total covers just the list that follows.
      FArticles.Sum = 0;
      add(p.TakeBand(QStringLiteral("STKKopf"), true));
    } else if (TQRCustomBand* line = p.TakeBand(QStringLiteral("STKPosition"), true)) {
      // When there is no further article, the line band taken for it is put back unprinted.
      if (FArticles.Next())
        report->AddBand(line);
      else
        p.Holder()->AddBand(line);
    } else {
      // Without a line band Next() is never called, so the list has to be ended here; otherwise
      // MoreArticles would stay true and the report would ask for data forever.
      FArticles.MoreArticles = false;
    }
    if (!FArticles.MoreArticles) {
      if (TQRCustomBand* sum = p.TakeBand(QStringLiteral("STKSumme"), true)) {
        // The caption is set only now because the sum is complete once the last article has been
        // read. The name "Summe" must match exactly, including case.
        for (report::TQRPrintable* e : sum->Printables())
          if (auto* l = qobject_cast<TZRDBLabel*>(e); l && l->VarName() == QLatin1String("Summe"))
            l->SetCaption(ServicePrint::SumText(FArticles.Sum));
        report->AddBand(sum);
      }
    }
    moreData = true;
    return;
  }
  moreData = false;
}

// Merges the letter into the band and returns whether the band may print. An empty name is not
// handled separately; it goes to FillLetterBand like any other name.
bool TWartVERDruck::FillText(TQRCustomBand* band) {
  FRichEdit1->clear();
  const QString name = FFrame->Anschreiben()->text().trimmed();
  const QString konto = FOwn[0]->FieldValue(QStringLiteral("Konto")).trimmed();
  const QString site = FOwn[1]->FieldValue(QStringLiteral("STOrtNr")).trimmed();
  const QString device = FOwn[2]->FieldValue(QStringLiteral("ANLNr")).trimmed();
  const QString contract = FOwn[3]->FieldValue(QStringLiteral("VertragNr")).trimmed();
  ServicePrint::TLetterFill fill;
  fill.FileName = name;
  fill.Target = QStringLiteral("TxtTextzeile");
  fill.Merge = [&](QTextDocument* doc, QString* error) {
    TDataModuleRich module;
    // The first -1 stands where the invoice window passes the plan entry's counter; a contract is
    // printed without a plan entry.
    if (module.MergeRecord(-1, -1, konto, site, device, contract, doc) == TDataModuleRich::TMergeResult::Ok) return true;
    if (error) *error = module.ErrorText();
    return false;
  };
  QString error;
  // An exception from the merge is shown like a failed merge and ends in false, so it does not
  // travel up through NeedData into the report.
  try {
    switch (ServicePrint::FillLetterBand(band, fill, &error)) {
      case ServicePrint::TLetterResult::Missing:
      case ServicePrint::TLetterResult::Filled:
      case ServicePrint::TLetterResult::NoTarget:
        return true;  // without the letter the band prints as designed
      case ServicePrint::TLetterResult::Unreadable:
        Messages::ShowError(QStringLiteral("Anschreiben: \"") + name + QStringLiteral("\"\rkann nicht geöffnet werden!?"));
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

void TWartVERDruck::ArrangeHeader(TQRCustomBand* header, int page) {
  // Only the first page's "PageHeader" is filled, with the company's tax number and the operator
  // block.
  if (page != 1 || header->Hint() != QLatin1String("PageHeader")) return;
  for (report::TQRPrintable* e : header->Printables())
    if (auto* l = qobject_cast<TZRDBLabel*>(e); l && l->VarName() == QLatin1String("AdrSteuernummer"))
      l->SetCaption(BTRVI::Steuernummer);
  // The block keeps each band's designed layout itself, also when a band prints again.
  FOperator.Arrange(header, TOperatorBlock::ProjectValues(*FOwn[0]));
}

void RegisterWartVERDruck() {
  SetWartVERDruckWindow([](QWidget* owner, TWartVERDruckCall& call) {
    // The dialog lives on the stack and exec() blocks until it is closed, so the views in call are
    // needed only for that time. They are assigned before exec() because a run started in the
    // dialog reads them.
    TWartVERDruck window(owner);
    window.SetPrintKind(QLatin1Char('V'));
    window.ProjectView = call.ProjectView;
    window.SiteView = call.SiteView;
    window.DeviceView = call.DeviceView;
    window.ContractView = call.ContractView;
    window.ArticleView = call.ArticleView;
    window.exec();
    // True is returned however the dialog was closed, so it does not tell the caller whether
    // anything was printed.
    return true;
  });
}
