/*
 * Shows a project's invoices and the payments received for them as a landscape report preview.
 * TZahlForm opens the files, finds the project's head record and loads the part rows, and while
 * loading it also stores a payment record for a paid row that has none yet. TZahljourList1 builds
 * its bands once and keeps no rows of its own: FRow points into the form's ZParts, FPayments holds
 * the payments of that row, and the labels fetch their texts through callbacks at print time. For
 * each row NeedData moves FRow and selects the payments before the bands print and add to the
 * sums.
 */
#include "PaymentStatement.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>

#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "QuickRep.h"
#include "TVAccess.h"
#include "btrapi.h"

using namespace report;

namespace {

constexpr int kZahlHeadFile = 17;
constexpr int kZahlPartsFile = 25;
constexpr int kZahlPaymentsFile = 61;

QString ZahlText(const TVAccess& a, const char* name) { return a.FieldValue(QLatin1String(name)).trimmed(); }

// A field that the view does not have reads as 0, so such a column prints as zero instead of
// failing.
double ZahlNumber(const TVAccess& a, const char* name) {
  const TVAField* f = a.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, a.Buffer(), a.DataLength()) : 0;
}

// Copies the raw bytes of the double to the field's offset. A missing field, or one that is not as
// wide as a double, is skipped without a message.
void ZahlPutDouble(TVAccess& a, const char* name, double value) {
  const TVAField* f = a.FindField(QLatin1String(name));
  if (f && f->Size == int(sizeof value)) a.CopyToBuffer(&value, sizeof value, f->Offset);
}

// "dd.mm.yy" or "dd.mm.yyyy"; "00.00.00" and anything else that is no date give no date.
QDate ZahlDate(const QString& text) {
  const QString t = text.trimmed();
  // The four-digit form is tried first; a text with a two-digit year does not match it and falls
  // through to the second form.
  QDate d = QDate::fromString(t, QStringLiteral("dd.MM.yyyy"));
  if (d.isValid()) return d;
  d = QDate::fromString(t, QStringLiteral("dd.MM.yy"));
  if (!d.isValid()) return QDate();
  // Two-digit years lie in the 50 years around now.
  if (d.year() < 1950) d = d.addYears(100);
  return d;
}

QString Amount(double v) { return GermanFormat::FormatFixed(v, 2, true); }
QString DateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

template <class T>
T* MakeComponent(const char* cls, TStreamComponent* host, TStreamComponent* parent) {
  // The class has to be registered under this name and be a T, because the result of the cast is
  // used at once. The host becomes the QObject parent and so owns the component, while parent
  // decides where it stands in the report.
  auto* c = qobject_cast<T*>(TFormClassRegistry::Create(cls));
  c->setParent(host);
  parent->InsertChild(c);
  return c;
}

}  // namespace

// Each step builds on the one before: net 1000, discount 10, VAT 19 and security 5 percent give
// Discount 100, Subtotal 900, Vat 171, Total 1071 and Security 53.55.
TOrderValues ComputeOrderValues(double net, double discountPercent, double vatPercent, double securityPercent,
                                bool flatRateVat) {
  TOrderValues v;
  v.Net = net;
  v.DiscountPercent = discountPercent;
  v.VatPercent = vatPercent;
  v.SecurityPercent = securityPercent;
  v.Discount = TForm_Controll::Round2(net * discountPercent / 100);
  v.Subtotal = net - v.Discount;
  // With flat-rate VAT the subtotal is rounded and the VAT is not, otherwise the other way round:
  // 10.05 at 19 percent gives 1.9095 in the first case and 1.91 in the second.
  v.Vat = flatRateVat ? vatPercent / 100 * TForm_Controll::Round2(v.Subtotal)
                      : TForm_Controll::Round2(v.Subtotal * vatPercent / 100);
  v.Total = v.Subtotal + v.Vat;
  v.Security = TForm_Controll::Round2(v.Total * securityPercent / 100);
  return v;
}

// ---- TZahlForm ----

TZahlForm::TZahlForm()
    : FHead(std::make_unique<TVAccess>()), FParts(std::make_unique<TVAccess>()),
      FPayments(std::make_unique<TVAccess>()) {
  // Without FormControll no file is opened here, and ShowStatement then stops at its test of
  // FHead.
  if (FormControll) {
    FormControll->OpenTable(kZahlHeadFile, FHead.get());
    FormControll->OpenTable(kZahlPartsFile, FParts.get());
    FormControll->OpenTable(kZahlPaymentsFile, FPayments.get());
  }
  // Copied once, so that loading and printing of one statement use the same setting.
  FMwStPauschal = BTRVI::MwStPauschal;
  FReport = std::make_unique<TZahljourList1>(this);
}

TZahlForm::~TZahlForm() {
  // The report goes first, because it holds a pointer to this form and reads the form's files and
  // rows.
  FReport.reset();
  for (TVAccess* a : {FHead.get(), FParts.get(), FPayments.get()})
    if (a->IsOpen()) a->Close();
}

// Returns false for an empty key, a closed head file or an unknown project, and true once the
// preview has returned. The head record has to stay in FHead's buffer until then, because the
// report reads its head texts from there at print time.
bool TZahlForm::ShowStatement(const QString& projectKey) {
  // Cleared first, so that a failed call leaves no rows of an earlier project behind.
  FZParts.clear();
  if (projectKey.trimmed().isEmpty() || !FHead->IsOpen()) return false;
  const QString key = ProjectKey(projectKey.trimmed());
  FHead->ClearBuffer();
  FHead->SetIndexNumber(6);
  FHead->SetFieldValue(QStringLiteral("KEY"), key);
  if (FHead->GetEqual() != B_NO_ERROR) return false;
  LoadPartPayments(projectKey);
  FReport->Preview(projectKey.trimmed());
  return true;
}

// Reads the project's "Z" records in key order into FZParts, turning each into a row with rounded
// amounts. The walk starts at the lowest key of the project, as the remaining key parts are passed
// empty.
void TZahlForm::LoadPartPayments(const QString& projectKey) {
  FZParts.clear();
  if (!FParts->IsOpen()) return;
  const QString project = projectKey.trimmed();
  FParts->ClearBuffer();
  FParts->SetIndexNumber(0);
  SetChainKey(*FParts, project, QString(), QString(), QString());
  FParts->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  for (int status = FParts->GetGreaterOrEqual(); status == B_NO_ERROR; status = FParts->GetNext()) {
    // The records of one project lie together in this index, so the first one of another project
    // or kind ends the walk.
    if (ZahlText(*FParts, "KOMMNR") != project || ZahlText(*FParts, "KZ") != QLatin1String("Z")) break;
    TZPartRow r;
    const TVAccess& p = *FParts;
    r.R_Art = ZahlText(p, "R_ART");
    r.LosNr = ZahlText(p, "LOSNR");
    r.LosNrI = r.LosNr.toInt();
    r.ReDatum = ZahlDate(ZahlText(p, "REDATUM"));
    // A row without a readable invoice date is shown with today's date.
    if (!r.ReDatum.isValid()) r.ReDatum = QDate::currentDate();
    r.RechnNr = ZahlText(p, "RECHNNR");
    r.MwStBetrag = TForm_Controll::Round2(ZahlNumber(p, "MWSTBETRAG"));
    r.TeilBetrag = TForm_Controll::Round2(ZahlNumber(p, "TEILBETRAG"));
    // A row of kind "N" carries no net amount of its own.
    r.NettoBetrag = r.R_Art == QLatin1String("N") ? 0 : r.TeilBetrag - r.MwStBetrag;
    // One nonzero amount among E_MWST_B1 to E_MWST_B5 marks the row as split over several VAT
    // amounts.
    for (int i = 1; i <= 5; ++i)
      if (ZahlNumber(p, QStringLiteral("E_MWST_B%1").arg(i).toLatin1().constData()) != 0) r.SplitVat = true;
    // A split row has no single rate, so 0 is kept unless flat-rate VAT is on.
    r.MwStPro = (FMwStPauschal || !r.SplitVat) ? ZahlNumber(p, "MWSTPRO") : 0;
    r.SichWert = TForm_Controll::Round2(ZahlNumber(p, "SICHERHEIT"));
    r.Zahldatum = ZahlDate(ZahlText(p, "ZAHLDATUM"));
    r.ZahlBetrag = TForm_Controll::Round2(ZahlNumber(p, "ZAHLBETRAG"));
    r.SkontoBtr = TForm_Controll::Round2(ZahlNumber(p, "SKONTOBTR"));
    r.SkontoPrz = TForm_Controll::Round2(ZahlNumber(p, "SKONTOPROZ"));
    r.ZahlBrutto = TForm_Controll::Round2(ZahlNumber(p, "ZAHLBRUTTO"));
    r.ZahlNetto = TForm_Controll::Round2(ZahlNumber(p, "ZAHLNETTO"));
    r.ZahlRech = ZahlNumber(p, "ZAHLRECH");
    r.ZahlSich = ZahlNumber(p, "ZAHLSICH");
    r.ZahlMwSt = ZahlNumber(p, "ZAHLMWST");
    r.RabPro = ZahlNumber(p, "RABPRO");
    r.ZahlRab = ZahlNumber(p, "ZAHLRAB");
    r.KommNr = ZahlText(p, "KOMMNR");
    r.TitelNr = ZahlText(p, "TITELNR");
    r.Art = ZahlText(p, "ART");
    r.KZ = ZahlText(p, "KZ");
    r.PosNr = ZahlText(p, "POSNR");
    FZParts.push_back(r);
    // Goes through FPayments, so the position in FParts that GetNext continues from is not
    // disturbed. A failure is reported and the loading goes on with the next row.
    const int written = WritePaymentRecord(r);
    if (written != B_NO_ERROR)
      Messages::ShowError(QStringLiteral("Die Zahlung konnte nicht gespeichert werden (Status %1).").arg(written));
  }
  // Sorted by number, since as texts "10" would come before "2". The sort is stable, so rows of
  // the same part, such as an invoice and its VAT entry, keep their order from the file; a LosNr
  // that is no number counts as 0.
  std::stable_sort(FZParts.begin(), FZParts.end(),
                   [](const TZPartRow& a, const TZPartRow& b) { return a.LosNrI < b.LosNrI; });
}

// Copies the payment stored in a part row into the payments file as reference 1. Returns a file
// status; a row without a payment and one whose record is already there both count as success.
int TZahlForm::WritePaymentRecord(const TZPartRow& row) {
  if (row.ZahlBetrag == 0) return B_NO_ERROR;
  // A closed file must not look like success, so a status that reports no error is replaced by
  // B_FILE_NOT_OPEN.
  if (!FPayments->IsOpen()) return FPayments->Status() != B_NO_ERROR ? FPayments->Status() : B_FILE_NOT_OPEN;
  TVAccess& z = *FPayments;
  z.ClearBuffer();
  z.SetIndexNumber(0);
  z.SetFieldValue(QStringLiteral("KommNr"), row.KommNr);
  z.SetFieldValue(QStringLiteral("RechnNr"), row.RechnNr);
  z.SetFieldValue(QStringLiteral("RefNr"), QStringLiteral("1"));
  const int found = z.GetEqual();
  // An existing record is left as it is, so showing the statement again neither duplicates nor
  // overwrites it.
  if (found == B_NO_ERROR) return B_NO_ERROR;
  // Only "not found" and "end of file" mean that the record is absent; another status is handed
  // back before anything is inserted.
  if (found != B_KEY_VALUE_NOT_FOUND && found != B_END_OF_FILE) return found;
  z.ClearBuffer();
  z.SetFieldValue(QStringLiteral("RefNr"), QStringLiteral("1"));
  z.SetFieldValue(QStringLiteral("KommNr"), row.KommNr);
  z.SetFieldValue(QStringLiteral("RechnNr"), row.RechnNr);
  z.SetFieldValue(QStringLiteral("Datum"), DateText(row.Zahldatum));
  ZahlPutDouble(z, "Gezahlt", row.ZahlBetrag);
  // Brutto is the payment plus the discount: 1166.20 paid and 23.80 discount give 1190.00. Without
  // a discount percentage the three fields stay as ClearBuffer left them.
  if (row.SkontoPrz != 0) {
    ZahlPutDouble(z, "Skonto", row.SkontoBtr);
    ZahlPutDouble(z, "SkontoProz", row.SkontoPrz);
    ZahlPutDouble(z, "Brutto", row.ZahlBetrag + row.SkontoBtr);
  }
  return z.Insert();
}

// Returns the payments of the row's invoice in the order of the index, or an empty list when the
// file is closed. It moves the shared FPayments position and overwrites its buffer.
std::vector<TZahlung> TZahlForm::PaymentsOf(const TZPartRow& row) {
  std::vector<TZahlung> result;
  if (!FPayments->IsOpen()) return result;
  TVAccess& z = *FPayments;
  z.ClearBuffer();
  z.SetIndexNumber(0);
  z.SetFieldValue(QStringLiteral("KommNr"), row.KommNr);
  z.SetFieldValue(QStringLiteral("RechnNr"), row.RechnNr);
  // The smallest possible reference makes the search start at the invoice's first payment,
  // whatever its number.
  z.SetFieldValue(QStringLiteral("RefNr"), QString::number(INT_MIN));
  for (int status = z.GetGreaterOrEqual(); status == B_NO_ERROR; status = z.GetNext()) {
    if (ZahlText(z, "KommNr") != row.KommNr || ZahlText(z, "RechnNr") != row.RechnNr) break;
    TZahlung p;
    p.RefNr = ZahlText(z, "RefNr").toInt();
    p.KommNr = row.KommNr;
    p.RechnNr = row.RechnNr;
    p.Datum = ZahlText(z, "Datum");
    p.Gezahlt = ZahlNumber(z, "Gezahlt");
    p.Skonto = ZahlNumber(z, "Skonto");
    p.SkontoProz = ZahlNumber(z, "SkontoProz");
    p.Brutto = ZahlNumber(z, "Brutto");
    result.push_back(p);
  }
  return result;
}

// ---- TZahljourList1 ----

class TZahljourList1::TBands {
 public:
  // These pointers own nothing; the components belong to the report's FHost.
  TQRBand* PageHeader = nullptr;
  TQRBand* RechnBand = nullptr;
  std::vector<TQRSubDetail*> ZahlBands;  // one per payment of the row, made as needed
  TQRSubDetail* GrpFuss = nullptr;
  TQRBand* QRSummen = nullptr;
  TQRBand* PageFooter = nullptr;
  // Head texts read before the print.
  QString Projekt, Auftrag, AuftragsDatum, Kunde, Anrede, Bezeichn, Branche, Strasse, Ort, Baustelle;
  QStringList Betr;
};

TZahljourList1::TZahljourList1(TZahlForm* form)
    : FForm(form), FHost(std::make_unique<TStreamComponent>()), FBands(std::make_unique<TBands>()) {
  // The engine classes have to be registered before Build, which creates its components by class
  // name.
  RegisterEngineClasses();
  Build();
}

TZahljourList1::~TZahljourList1() = default;

// Creates the report, its fixed bands and their labels once. No data is read here: the callbacks
// look up the current values when a band prints, so the same components serve each row and each
// run. The payment bands are left to SelectPayments, as their number differs from row to row.
void TZahljourList1::Build() {
  FRep = MakeComponent<TQuickRep>("TQuickRep", FHost.get(), FHost.get());
  FRep->SetName(QStringLiteral("Zahlungsjournal"));
  // A4 landscape: top margin, length, bottom margin, width, left, right margin, column space.
  FRep->SetFloatListProp("Page.Values", {100, 2100, 100, 2970, 100, 100, 0});
  FRep->SetIdentProp("Page.Orientation", "poLandscape");
  FRep->SetIdentProp("Units", "MM");
  FRep->SetIntProp("HelpContext", 2700);
  FRep->SetOptions(FirstPageHeader | LastPageFooter);
  TBands& b = *FBands;

  auto band = [this](TQRBandType type, const char* hint, double height) {
    auto* x = MakeComponent<TQRBand>("TQRBand", FHost.get(), FRep);
    x->SetBandType(type);
    x->SetStringProp("Hint", QLatin1String(hint));
    // 2770 is the page width of 2970 less the left and right margins of 100 each.
    x->SetGeometryUnits(0, 0, 2770, height);
    return x;
  };
  // Makes a label with a fixed caption or, when value is given, with a text computed at print
  // time. The callback keeps its own copy of value, because it is called long after Build has
  // returned.
  auto label = [this](TQRCustomBand* on, double left, double top, double width, const QString& caption,
                      std::function<QString()> value = {}, bool right = false) {
    auto* l = MakeComponent<TQRLabel>("TQRLabel", FHost.get(), on);
    l->SetGeometryUnits(left, top, width, 40);
    l->SetCaption(caption);
    if (right) l->SetIdentProp("Alignment", "taRightJustify");
    if (value) l->OnPrint = [value](TQRPrintable*, QString& t) { t = value(); };
    return l;
  };

  // Page header.
  b.PageHeader = band(rbPageHeader, "PageHeader", 700);
  TQRCustomBand* h = b.PageHeader;
  label(h, 0, 0, 1200, QStringLiteral("Rechnungs- / Zahlungsaufstellung"));
  label(h, 2200, 0, 200, QStringLiteral("Datum:"));
  label(h, 2400, 0, 300, QString(), [] { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); });
  label(h, 2200, 45, 200, QStringLiteral("Blatt:"));
  label(h, 2400, 45, 300, QString(), [this] { return QString::number(FRep->PageNumber()); });
  label(h, 2200, 90, 200, QStringLiteral("Werte in:"));
  label(h, 2400, 90, 300, QStringLiteral("EURO"));
  // The table names members instead of texts, because the head texts are filled in only when the
  // print starts.
  const struct {
    const char* caption;
    QString TBands::*value;
  } heads[] = {{"Projektnummer:", &TBands::Projekt}, {"Auftragsnummer:", &TBands::Auftrag},
               {"Auftragsdatum:", &TBands::AuftragsDatum}, {"Kunde:", &TBands::Kunde},
               {"", &TBands::Anrede}, {"", &TBands::Bezeichn}, {"", &TBands::Branche},
               {"", &TBands::Strasse}, {"", &TBands::Ort}, {"Baustelle:", &TBands::Baustelle}};
  double top = 80;
  for (const auto& x : heads) {
    label(h, 0, top, 300, QString::fromUtf8(x.caption));
    // The member pointer is copied into the callback, as the loop variable is gone by the time of
    // printing.
    label(h, 300, top, 900, QString(), [this, v = x.value] { return (*FBands).*v; });
    // Ten lines starting at 80 put the last one at 458; with its height of 40 it ends at 498, just
    // above the order values at 500.
    top += 42;
  }
  label(h, 1250, 80, 150, QStringLiteral("Betr.:"));
  for (int i = 0; i < 5; ++i)
    label(h, 1400, 80 + 42 * i, 800, QString(), [this, i] { return i < FBands->Betr.size() ? FBands->Betr[i] : QString(); });
  // Order values.
  const double ov = 500;
  label(h, 0, ov, 300, QStringLiteral("Auftragswerte:"));
  const char* ovHeads[] = {"Netto", "Nachlass", "%", "Zw.-Summe", "MwSt", "%", "Gesamt", "Sicherheit", "%"};
  std::function<QString()> ovValues[] = {
      [this] { return Amount(Order.Net); },      [this] { return Amount(Order.Discount); },
      [this] { return Amount(Order.DiscountPercent); }, [this] { return Amount(Order.Subtotal); },
      [this] { return Amount(Order.Vat); },
      // The VAT-percent label shows the head's rate with flat-rate VAT; otherwise its caption.
      [this] { return FForm->FlatRateVat() ? Amount(Order.VatPercent) : QStringLiteral("MW%"); },
      [this] { return Amount(Order.Total); },    [this] { return Amount(Order.Security); },
      [this] { return Amount(Order.SecurityPercent); }};
  // The ninth column starts at 300 + 8 * 270 = 2460 and ends at 2720, still inside the band's
  // 2770.
  for (int i = 0; i < 9; ++i) {
    label(h, 300 + i * 270, ov, 260, QString::fromUtf8(ovHeads[i]), {}, true);
    label(h, 300 + i * 270, ov + 42, 260, QString(), ovValues[i], true);
  }
  // Column headings.
  const double ch = 640;
  const char* cols[] = {"Art", "Nr.", "Datum", "Rechn.-Nr.", "Netto", "MwSt", "%", "Brutto", "Sicherheit"};
  // The widths of the row band's cells below them.
  const double colLeft[] = {0, 80, 160, 360, 600, 820, 1000, 1100, 1320};
  const double colWidth[] = {70, 70, 190, 230, 200, 170, 90, 200, 200};
  for (int i = 0; i < 9; ++i) label(h, colLeft[i], ch, colWidth[i], QString::fromUtf8(cols[i]), {}, i >= 4);
  label(h, 1560, ch - 42, 300, QStringLiteral("Zahlungen"));
  const char* pays[] = {"Datum", "gezahlt", "Skonto", "%", "Nr.", "Z.-Brutto"};
  // The same positions are used for the payment fields in SelectPayments and for the totals in
  // GrpFuss and QRSummen.
  const double payLeft[] = {1560, 1760, 1980, 2180, 2280, 2360};
  for (int i = 0; i < 6; ++i) label(h, payLeft[i], ch, i == 0 ? 190 : (i == 3 || i == 4 ? 80 : 200),
                                    QString::fromUtf8(pays[i]), {}, i > 0);

  // Row band.
  b.RechnBand = band(rbDetail, "RechnBand", 50);
  TQRCustomBand* r = b.RechnBand;
  // Looks the row up at each call. FRow has to be a valid index then, which holds once NeedData
  // has reported more data.
  auto row = [this]() -> const TZPartRow& { return FForm->ZParts()[size_t(FRow)]; };
  label(r, 0, 0, 70, QString(), [row] { return row().R_Art; });
  label(r, 80, 0, 70, QString(), [row] { return row().LosNr; });
  label(r, 160, 0, 190, QString(), [row] { return DateText(row().ReDatum); });
  label(r, 360, 0, 230, QString(), [row] { return row().RechnNr; });
  label(r, 600, 0, 200, QString(), [row] { return Amount(row().NettoBetrag); }, true);
  label(r, 820, 0, 170, QString(), [row] { return Amount(row().MwStBetrag); }, true);
  // The VAT rate has a handler of its own, because split rows print a fixed text.
  auto* vatCell = label(r, 1000, 0, 90, QString(), {}, true);
  vatCell->OnPrint = [this](TQRPrintable*, QString& t) { QRDBText22Print(t); };
  label(r, 1100, 0, 200, QString(), [row] { return Amount(row().TeilBetrag); }, true);
  label(r, 1320, 0, 200, QString(), [row] { return Amount(row().SichWert); }, true);
  r->BeforePrint = [this](TQRCustomBand*, bool& print) { RechnBandBeforePrint(print); };

  // Row footer and summary.
  b.GrpFuss = MakeComponent<TQRSubDetail>("TQRSubDetail", FHost.get(), FRep);
  b.GrpFuss->SetBandType(rbSubDetail);
  b.GrpFuss->SetStringProp("Hint", QStringLiteral("GrpFuss"));
  b.GrpFuss->SetGeometryUnits(0, 0, 2770, 55);
  label(b.GrpFuss, 1760, 5, 200, QString(), [this] { return Amount(RowPaid); }, true);
  label(b.GrpFuss, 1980, 5, 200, QString(), [this] { return Amount(RowDiscount); }, true);
  label(b.GrpFuss, 2360, 5, 200, QString(), [this] { return Amount(RowGross); }, true);
  b.GrpFuss->BeforePrint = [this](TQRCustomBand*, bool& print) { GrpFussBeforePrint(print); };

  b.QRSummen = band(rbSummary, "QRSummen", 60);
  TQRCustomBand* s = b.QRSummen;
  label(s, 0, 10, 300, QStringLiteral("Summen:"));
  label(s, 600, 10, 200, QString(), [this] { return Amount(SumNet); }, true);
  label(s, 820, 10, 170, QString(), [this] { return Amount(SumVat); }, true);
  label(s, 1100, 10, 200, QString(), [this] { return Amount(SumGross); }, true);
  label(s, 1320, 10, 200, QString(), [this] { return Amount(SumSecurity); }, true);
  label(s, 1760, 10, 200, QString(), [this] { return Amount(SumPaid); }, true);
  label(s, 1980, 10, 200, QString(), [this] { return Amount(SumDiscount); }, true);
  label(s, 2360, 10, 200, QString(), [this] { return Amount(SumPaidGross); }, true);
  s->BeforePrint = [this](TQRCustomBand*, bool& print) { QRSummenBeforePrint(print); };

  b.PageFooter = band(rbPageFooter, "PageFooter", 40);

  FRep->BeforePrint = [this](TQuickRep*, bool& print) { ZahlungsjournalBeforePrint(print); };
  FRep->OnNeedData = [this](TQuickRep*, bool& more) { ZahlungsjournalNeedData(more); };
}

void TZahljourList1::Preview(const QString& projectKey) {
  FRep->SetStringProp("ReportTitle", QStringLiteral("Zahlungsaufstellung ") + projectKey);
  TPreviewOptions options;
  options.ExportAllowed = false;
  options.PrintAllowed = true;
  FRep->PreviewWithOptions(options);
}

// Runs at the start of each print and puts everything back to its starting state: head texts,
// order values, sums and row position. Without this a second run of the same report would add to
// the sums of the first and start behind the last row.
void TZahljourList1::ZahlungsjournalBeforePrint(bool&) {
  TBands& b = *FBands;
  const TVAccess& head = *FForm->Head();
  b.Projekt = ZahlText(head, "KEY");
  b.Auftrag = ZahlText(head, "AUFTRAGSNR");
  b.AuftragsDatum = ZahlText(head, "DATUM");
  b.Kunde = ZahlText(head, "KONTO");
  b.Anrede = ZahlText(head, "ANREDE");
  b.Bezeichn = ZahlText(head, "BEZEICHN");
  b.Branche = ZahlText(head, "BRANCHE");
  b.Strasse = ZahlText(head, "STRASSE");
  b.Ort = ZahlText(head, "ORT");
  b.Baustelle = ZahlText(head, "BAUSTELLE");
  b.Betr.clear();
  for (int i = 1; i <= 5; ++i) b.Betr << head.FieldValue(QStringLiteral("BETR%1").arg(i)).trimmed();
  Order = ComputeOrderValues(ZahlNumber(head, "AUFWNETTO"), ZahlNumber(head, "GRRABATT1"), ZahlNumber(head, "MWST"),
                             ZahlNumber(head, "SICHERHEIT"), FForm->FlatRateVat());
  // These sums are built up by the BeforePrint handlers while the bands print.
  SumNet = SumVat = SumGross = SumSecurity = SumDiscount = SumPaid = SumPaidGross = 0;
  RowPaid = RowDiscount = RowGross = 0;
  FRow = 0;
  FFirstNeed = true;
  FPayments.clear();
}

// Moves to the next row, except on the first call, which has to deliver row 0. With two rows the
// calls give FRow 0, 1 and 2, and the third reports no more data; an empty list ends at the first
// call.
void TZahljourList1::ZahlungsjournalNeedData(bool& moreData) {
  if (!FFirstNeed) ++FRow;
  FFirstNeed = false;
  moreData = FRow >= 0 && FRow < int(FForm->ZParts().size());
  if (moreData) SelectPayments();
}

// Loads the current row's payments and arranges one band for each, followed by the row footer.
// Bands are kept for reuse: after a row with three payments a row with one puts back just the
// first of the three.
void TZahljourList1::SelectPayments() {
  FPayments = FForm->PaymentsOf(FForm->ZParts()[size_t(FRow)]);
  TBands& b = *FBands;
  for (TQRSubDetail* z : b.ZahlBands) FRep->RemoveBand(z);
  // The footer is taken out too, so that it can be added again behind the payment bands.
  FRep->RemoveBand(b.GrpFuss);
  // At least one band is used; for a row without payments ZahlBandBeforePrint suppresses it.
  const size_t needed = std::max<size_t>(1, FPayments.size());
  while (b.ZahlBands.size() < needed) {
    const int i = int(b.ZahlBands.size());
    auto* z = MakeComponent<TQRSubDetail>("TQRSubDetail", FHost.get(), FRep);
    z->SetBandType(rbSubDetail);
    z->SetStringProp("Hint", QStringLiteral("ZahlBand"));
    z->SetGeometryUnits(0, 0, 2770, 45);
    auto field = [this, z, i](double left, double width, bool right, std::function<QString(const TZahlung&)> f) {
      auto* l = MakeComponent<TQRLabel>("TQRLabel", FHost.get(), z);
      l->SetGeometryUnits(left, 0, width, 40);
      if (right) l->SetIdentProp("Alignment", "taRightJustify");
      // The callback captures the band's index, not a payment, so a reused band shows the payment
      // at that place in the current row. The index is tested because FPayments can be shorter
      // than the list of bands.
      l->OnPrint = [this, i, f](TQRPrintable*, QString& t) {
        t = i < int(FPayments.size()) ? f(FPayments[size_t(i)]) : QString();
      };
    };
    field(1560, 190, false, [](const TZahlung& p) { return p.Datum; });
    field(1760, 200, true, [](const TZahlung& p) { return Amount(p.Gezahlt); });
    field(1980, 200, true, [](const TZahlung& p) { return Amount(p.Skonto); });
    field(2180, 80, true, [](const TZahlung& p) { return Amount(p.SkontoProz); });
    field(2280, 60, true, [](const TZahlung& p) { return QString::number(p.RefNr); });
    field(2360, 200, true, [](const TZahlung& p) { return Amount(p.Brutto); });
    z->BeforePrint = [this, i](TQRCustomBand*, bool& print) { ZahlBandBeforePrint(i, print); };
    // MakeComponent has already inserted the band into the report; it is taken out so that the
    // loop below alone decides the order.
    FRep->RemoveBand(z);
    b.ZahlBands.push_back(z);
  }
  for (size_t i = 0; i < needed; ++i) FRep->AddBand(b.ZahlBands[i]);
  FRep->AddBand(b.GrpFuss);
}

// Adds the row to the totals, so it has to run exactly once per row, and clears the row totals
// before the payment bands fill them again. Securities of 50 and 50 followed by a final invoice
// with 80 leave SumSecurity at 80, not 180.
void TZahljourList1::RechnBandBeforePrint(bool& printBand) {
  const TZPartRow& r = FForm->ZParts()[size_t(FRow)];
  SumGross += r.TeilBetrag;
  SumVat += r.MwStBetrag;
  SumNet += r.NettoBetrag;
  // A final invoice's security replaces what the part invoices held back.
  if (r.R_Art == QLatin1String("S")) SumSecurity = r.SichWert;
  else SumSecurity += r.SichWert;
  RowPaid = RowDiscount = RowGross = 0;
  printBand = true;
}

// Adds one payment both to the row totals, which GrpFuss prints, and to the report totals in
// QRSummen. A band without a payment is not printed and adds nothing.
void TZahljourList1::ZahlBandBeforePrint(int payment, bool& printBand) {
  printBand = payment < int(FPayments.size());
  if (!printBand) return;
  const TZahlung& p = FPayments[size_t(payment)];
  SumDiscount += p.Skonto;
  SumPaid += p.Gezahlt;
  SumPaidGross += p.Brutto;
  RowDiscount += p.Skonto;
  RowPaid += p.Gezahlt;
  RowGross += p.Brutto;
}

// The footer also prints for a row without payments and then shows totals of zero.
void TZahljourList1::GrpFussBeforePrint(bool& printBand) { printBand = true; }

void TZahljourList1::QRSummenBeforePrint(bool& printBand) { printBand = true; }

void TZahljourList1::QRDBText22Print(QString& value) {
  const TZPartRow& r = FForm->ZParts()[size_t(FRow)];
  // The split-row text is a literal and does not pass through Amount; with flat-rate VAT a split
  // row prints its stored rate.
  value = (!FForm->FlatRateVat() && r.SplitVat) ? QStringLiteral("0.00") : Amount(r.MwStPro);
}

void ShowPaymentStatement(const QString& projectKey) {
  {
    // Form, report and open files live only inside this block, so the preview has to be finished
    // when ShowStatement returns.
    TZahlForm form;
    form.ShowStatement(projectKey);
  }
  // Pending events are handled after the form is destroyed and its files are closed.
  QCoreApplication::processEvents();
}
