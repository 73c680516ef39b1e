/*
 * Lays out the report "Rechnungsjournal" once, in the constructor, and lets the report engine pull
 * its entries out of a TJournalRun. The setters store the selection and options, which reach the
 * run in the before-print handler; each need-data call then moves the run one entry on, and the
 * after handlers end the pass. The labels hold no entry data: their closures read the run's
 * current entry, shown amounts and totals at the moment they print. So selection and options have
 * to be set before Preview or Print.
 */
#include "RecJourList1.h"

#include <QDate>

#include "GermanFormat.h"
#include "QuickRep.h"
#include "TVAccess.h"

using namespace report;

namespace {

QString ListAmount(double v) { return GermanFormat::FormatFixed(v, 2, true); }

// The running totals with the widths of the footer: net and gross 15 digits, VAT and discount 10.
QString FooterAmount(double v, int width) { return ListAmount(v).rightJustified(width); }

// Zero counts as not given, so the field stays blank for an entry without the number as well as
// for a column switched off.
QString Optional(bool on, int32_t value) { return on && value != 0 ? QString::number(value) : QString(); }

// The class is created by name, so it has to be registered already, and cls must name T or a class
// derived from it, because the cast result is used at once. The host becomes the parent that
// deletes the component, while InsertChild places it separately in the report's own tree.
template <class T>
T* MakeListComponent(const char* cls, TStreamComponent* host, TStreamComponent* parent) {
  auto* c = qobject_cast<T*>(TFormClassRegistry::Create(cls));
  c->setParent(host);
  parent->InsertChild(c);
  return c;
}

}  // namespace

// The engine's classes are registered before Build, which creates its components by class name.
// The owner is only passed on to the run.
TRecJourList1::TRecJourList1(QWidget* owner) : FOwner(owner), FHost(std::make_unique<TStreamComponent>()) {
  RegisterEngineClasses();
  Build();
}

TRecJourList1::~TRecJourList1() = default;

void TRecJourList1::SetSortOrder(int order) { FSelection.SortOrder = order; }

void TRecJourList1::SetCustomerRange(const QString& from, const QString& to) {
  FSelection.CustomerFrom = from;
  FSelection.CustomerTo = to;
}

void TRecJourList1::SetNumberRange(const QString& from, const QString& to) {
  FSelection.NumberFrom = from;
  FSelection.NumberTo = to;
}

void TRecJourList1::SetDateRange(const QString& from, const QString& to) {
  FSelection.DateFrom = from;
  FSelection.DateTo = to;
}

void TRecJourList1::SetCostCentreFilter(const QString& text) { FSelection.SetCostCentreFilter(text); }

// The closures made in Build read these flags each time they print, so a change takes effect on
// the next pass without building the report again.
void TRecJourList1::SetPrintColumns(bool costUnit, bool costCentre, bool revenueAccount) {
  FPrintCostUnit = costUnit;
  FPrintCostCentre = costCentre;
  FPrintRevenueAccount = revenueAccount;
}

void TRecJourList1::SetOptions(int client, TVAccess* journal, bool euro, bool turnover, bool transfer,
                               bool printTransferred, bool toFile) {
  FOptions.Client = client;
  FOptions.Euro = euro;
  FOptions.Turnover = turnover;
  FOptions.Transfer = transfer;
  FOptions.PrintTransferred = printTransferred;
  FOptions.ToFile = toFile;
  // A run is tied to the journal it was created with, so another journal drops it and the next
  // pass makes a new one. With the same journal the run is kept and Run() still returns it.
  if (journal != FJournal) FRun.reset();
  FJournal = journal;
}

void TRecJourList1::Build() {
  FRep = MakeListComponent<TQuickRep>("TQuickRep", FHost.get(), FHost.get());
  FRep->SetName(QStringLiteral("Rechnungsjournal"));
  FRep->SetStringProp("ReportTitle", QStringLiteral("Rechnungsjournal"));
  // A4 portrait: top margin, length, bottom margin, width, left, right margin, column space.
  FRep->SetFloatListProp("Page.Values", {100, 2970, 100, 2100, 100, 100, 0});
  FRep->SetIdentProp("Page.Orientation", "poPortrait");
  FRep->SetIdentProp("Units", "MM");
  FRep->SetOptions(FirstPageHeader | LastPageFooter);

  // Bands are 1900 wide: the page's 2100 less the margins of 100 on each side.
  auto band = [this](TQRBandType type, const char* hint, double height) {
    auto* x = MakeListComponent<TQRBand>("TQRBand", FHost.get(), FRep);
    x->SetBandType(type);
    x->SetStringProp("Hint", QLatin1String(hint));
    x->SetGeometryUnits(0, 0, 1900, height);
    return x;
  };
  // With a value function the text is fetched anew at each print and replaces the caption. The
  // function is captured by copy, as the parameter is gone when the label prints.
  auto label = [this](TQRCustomBand* on, double left, double top, double width, const QString& caption,
                      std::function<QString()> value = {}, bool right = false) {
    auto* l = MakeListComponent<TQRLabel>("TQRLabel", FHost.get(), on);
    l->SetGeometryUnits(left, top, width, 40);
    l->SetCaption(caption);
    if (right) l->SetIdentProp("Alignment", "taRightJustify");
    if (value) l->OnPrint = [value](TQRPrintable*, QString& t) { t = value(); };
    return l;
  };
  // The run is looked up at each use and not captured, because none exists while Build works and
  // SetOptions may replace it later. It relies on the before-print handler having created one.
  auto run = [this]() -> const TJournalRun& { return *FRun; };

  // Columns: account, name, number, date, net, VAT, discount, gross, booked mark; the optional
  // cost centre, cost unit and revenue account on the second line below number, date and net.
  const double cKonto = 0, cName = 150, cNummer = 600, cDatum = 760, cNetto = 960, cMwst = 1170, cSkonto = 1350,
               cBrutto = 1520, cVerb = 1740;

  TQRBand* header = band(rbPageHeader, "QRBand1", 300);
  label(header, 0, 0, 900, QStringLiteral("Rechnungsjournal"));
  label(header, 1400, 0, 150, QStringLiteral("Datum:"));
  label(header, 1560, 0, 300, QString(), [] { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); });
  label(header, 1400, 45, 150, QStringLiteral("Blatt:"));
  label(header, 1560, 45, 300, QString(), [this] { return QString::number(FRep->PageNumber()); });
  label(header, 1400, 90, 150, QStringLiteral("Werte in:"));
  label(header, 1560, 90, 300, QString(), [run] { return run().CurrencyCaption(); });
  // Top of the first caption line. The optional captions stand 45 lower and end at 200 + 45 + 40 =
  // 285, inside the header's height of 300.
  const double ch = 200;
  label(header, cKonto, ch, 160, QStringLiteral("Konten"));
  label(header, cName, ch, 440, QStringLiteral("Name"));
  label(header, cNummer, ch, 160, QStringLiteral("Nummer"));
  label(header, cDatum, ch, 160, QStringLiteral("Datum"));
  label(header, cNetto, ch, 200, QStringLiteral("Netto"), {}, true);
  label(header, cMwst, ch, 170, QStringLiteral("MwSt"), {}, true);
  label(header, cSkonto, ch, 160, QStringLiteral("Skonto"), {}, true);
  label(header, cBrutto, ch, 200, QStringLiteral("Brutto"), {}, true);
  label(header, cVerb, ch, 150, QStringLiteral("verbu."));
  // These three captions test the same flags as the detail's second line, so a heading and its
  // values appear or vanish together.
  label(header, cNummer, ch + 45, 160, QString(), [this] { return FPrintCostCentre ? QStringLiteral("Kostenst.") : QString(); });
  label(header, cDatum, ch + 45, 160, QString(), [this] { return FPrintCostUnit ? QStringLiteral("Kostentr.") : QString(); });
  label(header, cNetto, ch + 45, 200, QString(),
        [this] { return FPrintRevenueAccount ? QStringLiteral("Erlöskonto") : QString(); }, true);

  TQRBand* detail = band(rbDetail, "QRBand3", 95);
  auto entry = [run]() -> const TJournalRecord& { return run().Current(); };
  label(detail, cKonto, 0, 160, QString(), [entry] { return entry().DebKonto; });
  label(detail, cName, 0, 440, QString(), [entry] { return entry().DebName; });
  label(detail, cName, 45, 440, QString(), [entry] { return entry().DebBranche; });
  label(detail, cNummer, 0, 160, QString(), [entry] { return entry().Drucknummer; });
  label(detail, cDatum, 0, 195, QString(), [entry] { return JournalDateText(entry().DruckDatum); });
  // The amounts are taken from the run's shown values and not from the entry, since euro output
  // changes them.
  label(detail, cNetto, 0, 200, QString(), [run] { return ListAmount(run().Shown().Net); }, true);
  label(detail, cMwst, 0, 170, QString(), [run] { return ListAmount(run().Shown().Vat); }, true);
  label(detail, cSkonto, 0, 160, QString(), [run] { return ListAmount(run().Shown().Discount); }, true);
  label(detail, cBrutto, 0, 200, QString(), [run] { return ListAmount(run().Shown().Gross); }, true);
  label(detail, cVerb, 0, 150, QString(),
        [entry] { return entry().FMerk == kJournalBooked ? QStringLiteral("verbucht") : QString(); });
  label(detail, cNummer, 45, 160, QString(), [this, entry] { return Optional(FPrintCostCentre, entry().Kostenstelle); });
  label(detail, cDatum, 45, 160, QString(), [this, entry] { return Optional(FPrintCostUnit, entry().Kostentraeger); });
  label(detail, cNetto, 45, 200, QString(),
        [this, entry] { return Optional(FPrintRevenueAccount, entry().Erloeskonto); }, true);

  TQRBand* footer = band(rbPageFooter, "QRBand4", 60);
  label(footer, cKonto, 10, 300, QString(), [this] { return QStringLiteral("Blatt: ") + QString::number(FRep->PageNumber()); });
  label(footer, cName, 10, 400, QStringLiteral("Summen:"));
  // The totals need more room than the entries, so net and gross start 100 further left and are
  // 100 wider. The right edges still meet: 860 + 300 = 960 + 200 = 1160 for net.
  label(footer, cNetto - 100, 10, 300, QString(), [run] { return FooterAmount(run().Totals().Net, 15); }, true);
  label(footer, cMwst, 10, 170, QString(), [run] { return FooterAmount(run().Totals().Vat, 10); }, true);
  label(footer, cSkonto, 10, 160, QString(), [run] { return FooterAmount(run().Totals().Discount, 10); }, true);
  label(footer, cBrutto - 100, 10, 300, QString(), [run] { return FooterAmount(run().Totals().Gross, 15); }, true);

  FRep->BeforePrint = [this](TQuickRep*, bool& print) { RechnungsjournalBeforePrint(print); };
  FRep->OnNeedData = [this](TQuickRep*, bool& more) { RechnungsjournalNeedData(more); };
  FRep->AfterPrint = [this](TQuickRep*) { RechnungsjournalAfterPrint(); };
  // Print and preview report their end through different events; both have to end the run.
  FRep->AfterPreview = [this](TQuickRep*) { RechnungsjournalAfterPrint(); };
}

void TRecJourList1::RechnungsjournalBeforePrint(bool& printReport) {
  if (!FRun) FRun = std::make_unique<TJournalRun>(FJournal, FOwner);
  // Company and year are handed over before each Begin, because the run may be a new one that has
  // not seen them yet.
  if (FCompany) FRun->SetCompany(*FCompany);
  FRun->SetYear(FYear);
  // When Begin refuses the pass, its false goes back to the engine as the answer whether to print.
  printReport = FRun->Begin(FSelection, FOptions);
}

// False ends the detail bands, and without a run that happens at once. Preview and Print both come
// through here, and nothing tells the run which of them it serves.
void TRecJourList1::RechnungsjournalNeedData(bool& moreData) { moreData = FRun && FRun->Next(); }

void TRecJourList1::RechnungsjournalAfterPrint() {
  if (FRun) FRun->End();
}

void TRecJourList1::Preview() {
  TPreviewOptions options;
  options.ExportAllowed = false;
  options.LoadAllowed = false;
  options.PrintAllowed = false;
  FRep->PreviewWithOptions(options);
}

bool TRecJourList1::Print(QString* error) { return FRep->Print(error); }
