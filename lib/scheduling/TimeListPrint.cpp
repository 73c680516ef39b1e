/*
 * Builds a report over a copy of the shown list and runs it for preview or PDF. The constructor
 * creates all bands and labels once; the texts that change are supplied by callbacks while the
 * report runs. The detail callbacks share FLine, the index of the line being printed, which the
 * report's data event moves forward. Prepare runs the report twice, since the page headers need a
 * total that only a finished run can tell.
 */
#include "TimeListPrint.h"

#include "QuickRep.h"

#include <QFontDatabase>

#include <algorithm>
#include <numeric>

using namespace report;

namespace kalendor {

namespace {

template <class T>
T* MakeComponent(const char* cls, TStreamComponent* host, TStreamComponent* parent) {
  // The class is looked up by name, so RegisterEngineClasses has to run before Build; an unknown
  // class would leave a null pointer here. The host becomes the QObject owner that deletes the
  // component, while the parent decides where it is printed.
  auto* c = qobject_cast<T*>(TFormClassRegistry::Create(cls));
  c->setParent(host);
  parent->InsertChild(c);
  return c;
}

// Tahoma where it is installed, else the sans-serif face that stands in for it.
QString HeaderFont() {
  return QFontDatabase::families().contains(QStringLiteral("Tahoma")) ? QStringLiteral("Tahoma")
                                                                       : QStringLiteral("Liberation Sans");
}

// Lengths are in tenths of a millimetre: 2100 by 2970 is A4 and 127 is 12.7 mm.
constexpr double kPageWidth = 2100, kPageLength = 2970, kMargin = 127;
// 96 pixels make one inch, which is 254 tenths of a millimetre, so one pixel is about 2.65 units.
constexpr double kLineHeight = 50, kUnitsPerPixel = 254.0 / 96.0;

}  // namespace

TTimeListPrint::TTimeListPrint(const TTimeList& list, const QDateTime& now)
    : FList(list), FNow(now), FHost(std::make_unique<TStreamComponent>()) {
  RegisterEngineClasses();
  Build();
}

// Defined here, where TStreamComponent is a complete type, because the header only declares it and
// the unique_ptr needs the full type to delete it.
TTimeListPrint::~TTimeListPrint() = default;

QString TTimeListPrint::HeaderText(int page, int pages, const QDateTime& now) {
  // The two leading breaks put the page count on the third line of the label and the date on the
  // fourth.
  return QStringLiteral("\n\nSeite %1 von %2\n").arg(page).arg(pages) + now.toString(QStringLiteral("dd.MM.yy  hh:mm")) +
         QLatin1Char(' ');
}

void TTimeListPrint::Build() {
  FRep = MakeComponent<TQuickRep>("TQuickRep", FHost.get(), FHost.get());
  FRep->SetName(QStringLiteral("Zeitenliste"));
  FRep->SetStringProp("ReportTitle", QStringLiteral("Zeitenliste"));
  FRep->SetFloatListProp("Page.Values", {kMargin, kPageLength, kMargin, kPageWidth, kMargin, kMargin, 0});
  FRep->SetIdentProp("Page.Orientation", "poPortrait");
  FRep->SetIdentProp("Units", "MM");
  FRep->SetStringProp("Font.Name", QStringLiteral("Times New Roman"));
  FRep->SetIntProp("Font.Height", -13);
  FRep->SetOptions(FirstPageHeader | LastPageFooter);

  // The columns at their screen widths, narrowed together when they are wider than the page,
  // and the whole centred across it.
  const double usable = kPageWidth - 2 * kMargin;
  QVector<double> widths;
  // A width of 0 counts as one pixel, so the column keeps a place in the table.
  for (int w : FList.Widths) widths << std::max(1, w) * kUnitsPerPixel;
  const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
  // The usable width is 2100 - 254 = 1846. Columns of 800 pixels together need about 2117 units
  // and shrink by 0.872; columns of 400 pixels need about 1058, keep their size and start about
  // 394 from the left.
  const double scale = total > usable ? usable / total : 1.0;
  for (double& w : widths) w *= scale;
  const double tableWidth = total * scale;
  const double left = (usable - tableWidth) / 2;

  auto band = [this](TQRBandType type, const char* hint, double height) {
    auto* b = MakeComponent<TQRBand>("TQRBand", FHost.get(), FRep);
    b->SetBandType(type);
    b->SetStringProp("Hint", QLatin1String(hint));
    b->SetGeometryUnits(0, 0, kPageWidth - 2 * kMargin, height);
    return b;
  };
  auto label = [this](TQRCustomBand* on, double x, double y, double w, double h, const QString& caption,
                      std::function<QString()> value = {}) {
    auto* l = MakeComponent<TQRLabel>("TQRLabel", FHost.get(), on);
    l->SetGeometryUnits(x, y, w, h);
    l->SetCaption(caption);
    // The function is asked each time the label prints, so one label can show another page number
    // or list line every time. Labels without a function keep their caption.
    if (value) l->OnPrint = [value](TQRPrintable*, QString& t) { t = value(); };
    return l;
  };
  auto cell = [this](TQRCustomBand* on, double x, double w, double h) {
    auto* s = MakeComponent<TQRShape>("TQRShape", FHost.get(), on);
    s->SetGeometryUnits(x, 0, w, h);
    s->SetIdentProp("Shape", "qrsRectangle");
    s->SetIdentProp("Brush.Style", "bsClear");
  };
  const QString headerFont = HeaderFont();

  TQRBand* header = band(rbPageHeader, "PageHeader", 260);
  header->SetBoolProp("ParentFont", false);
  header->SetStringProp("Font.Name", headerFont);
  header->SetIntProp("Font.Height", -11);
  // The total is read when the header prints, not when it is built, so the second run shows the
  // count that Prepare stored after the first.
  TQRLabel* right = label(header, usable - 500, 0, 500, 200, QString(),
                          [this] { return HeaderText(FRep->PageNumber(), FPages, FNow); });
  right->SetIdentProp("Alignment", "taRightJustify");
  right->SetBoolProp("WordWrap", true);
  right->SetBoolProp("AutoSize", false);
  TQRLabel* title = label(header, 0, 60, 900, 80, QStringLiteral("Zeitenliste"));
  title->SetBoolProp("ParentFont", false);
  title->SetStringProp("Font.Name", QStringLiteral("Times New Roman"));
  title->SetIntProp("Font.Height", -19);
  title->SetProp("Font.Style", TValue::FromSet({"fsBold"}));

  TQRBand* columns = band(rbColumnHeader, "ColumnHeader", kLineHeight);
  double x = left;
  for (int c = 0; c < FList.Captions.size(); ++c) {
    // value(c) gives 0 for a column without a width, so a list with fewer widths than captions
    // does not read past the end.
    cell(columns, x, widths.value(c), kLineHeight);
    TQRLabel* l = label(columns, x + 8, 6, widths.value(c) - 16, kLineHeight - 12, FList.Captions[c]);
    l->SetBoolProp("ParentFont", false);
    l->SetStringProp("Font.Name", QStringLiteral("Times New Roman"));
    l->SetProp("Font.Style", TValue::FromSet({"fsBold"}));
    x += widths.value(c);
  }

  TQRBand* detail = band(rbDetail, "Detail", kLineHeight);
  // FLine has to be a valid index here; the data event sees to that by reporting a line only while
  // the index is below the size of the list.
  auto current = [this]() -> const TTimeListLine& { return FList.Lines[FLine]; };
  x = left;
  for (int c = 0; c < FList.Captions.size(); ++c) {
    cell(detail, x, widths.value(c), kLineHeight);
    label(detail, x + 8, 6, widths.value(c) - 16, kLineHeight - 12, QString(), [current, c] {
      const TTimeListLine& l = current();
      // A group row has a single text, which goes into the first cell; the other cells of that row
      // stay empty.
      return l.Group ? (c == 0 ? l.Texts.value(0) : QString()) : l.Texts.value(c);
    });
    x += widths.value(c);
  }

  TQRBand* footer = band(rbPageFooter, "PageFooter", 60);
  footer->SetBoolProp("ParentFont", false);
  footer->SetStringProp("Font.Name", headerFont);
  footer->SetIntProp("Font.Height", -11);
  label(footer, 0, 10, 800, 45, QStringLiteral("Orvilan® Zeitplanung"));
  TQRLabel* firm = label(footer, usable - 800, 10, 800, 45, QStringLiteral("Tessavon Software GmbH"));
  firm->SetIdentProp("Alignment", "taRightJustify");

  FRep->BeforePrint = [this](TQuickRep*, bool& print) {
    // Set back before each run, as Prepare runs the report twice and the second run would
    // otherwise find the list used up.
    FLine = -1;
    print = true;
  };
  FRep->OnNeedData = [this](TQuickRep*, bool& more) {
    // Moving first and testing afterwards is why FLine starts at -1. Three lines give 0, 1 and 2
    // with data and end at 3; an empty list ends on the first call.
    ++FLine;
    more = FLine < FList.Lines.size();
  };
}

int TTimeListPrint::Prepare() {
  // The first run counts the pages that every page header then names.
  FPages = 0;
  FRep->Prepare();
  FPages = FRep->PageStore().PageCount();
  FRep->Prepare();
  return FRep->PageStore().PageCount();
}

bool TTimeListPrint::ExportToPdf(const QString& path, QString* error) {
  // Runs the report itself, so a caller need not call Prepare before exporting.
  Prepare();
  return FRep->QRPrinter().ExportToPdf(path, error);
}

void TTimeListPrint::Preview() {
  Prepare();
  TPreviewOptions options;
  options.LoadAllowed = false;
  FRep->PreviewWithOptions(options);
}

}  // namespace kalendor
