/*
 * Implements the window in which print forms are created, loaded, edited and saved, together with
 * the rules it works by. The ListDesigner functions decide on categories, bands, file names,
 * pictures and page sizes; two button tables drive the band bars. A form enters FHostForm through
 * NewReport or LoadForm, MakeCurrent joins it to FDesigner and FView, and SaveForm passes it to
 * WriteForm. FReport, FFileName, FModified and FTable are the state the methods share. The
 * designer is detached before the form is replaced, deleted, written or given to most dialogs, and
 * MakeCurrent attaches it again.
 */
#include "ZRDesigner.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DesignerDialogs.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Messages.h"
#include "QRCompEd.h"
#include "TPathHelper.h"
#include "TShell.h"
#include "TVAccess.h"
#include "WindowOpener.h"

using namespace report;

// Points to the window constructed last. A window clears it on destruction only if it still points
// to that window.
QPointer<TListDesigner> ListDesignerWindow;

namespace ListDesigner {

// The order is fixed by its users: SaveFilter switches on the position, SaveForm takes 4 to 6 as
// the document categories, and BindCategoryTable counts the same entries from 1. File number 0
// means the category has no table of its own.
const std::array<TCategory, 8>& Categories() {
  static const std::array<TCategory, 8> kCategories{{
      {"Projekte", 75, false},
      {"Standorte", 76, false},
      {"Anlagen", 77, false},
      {"Verträge", 78, false},
      {"Wartung", 80, true},
      {"Störung", 81, true},
      {"Rechnung", 0, true},
      {"Anlagenartikel", 85, false},
  }};
  return kCategories;
}

// The database box can be edited freely, so -1 is an ordinary result, for example while a name is
// half typed. The comparison is exact and respects case.
int CategoryIndex(const QString& text) {
  for (int i = 0; i < int(Categories().size()); ++i)
    if (text == QString::fromUtf8(Categories()[size_t(i)].Text)) return i;
  return -1;
}

// An identifier without an entry is its own caption: "PosHeader" gives "Positionsüberschrift",
// "Langtext" stays "Langtext".
QString BandCheckCaption(const QString& identifier) {
  static const struct {
    const char* Id;
    const char* Caption;
  } kCaptions[] = {
      {"PageHeader", "Seitenkopf 1. Seite"}, {"2.PageHeader", "Seitenkopf 2. Seite"},
      {"PageFooter", "Seitenfuss"},          {"PageUebFooter", "Übertragfuss"},
      {"PosHeader", "Positionsüberschrift"}, {"Picture", "Bild/Logo"},
      {"Projekt", "Wartungsprojekt"},        {"DetailStoerung", "Detail Störung"},
      {"DetailWartung", "Detail Wartung"},   {"Standort", "Wartungsstandort"},
      {"Anlage", "Wartungsanlage"},          {"Vertrag", "Wartungsvertrag"},
      {"Vortext", "Einleitungs-/Abschlusstext"}, {"DocSummary", "Endsumme (Anzeige)"},
  };
  for (const auto& c : kCaptions)
    if (identifier == QLatin1String(c.Id)) return QString::fromUtf8(c.Caption);
  return identifier;
}

// Yes means delete, and both places that ask this question act on it that way.
QString BandPresentQuestion(const QString& caption) {
  return QStringLiteral("Formularband: ") + caption + QStringLiteral(" ist schon vorhanden!!") + QStringLiteral("\r\r") +
         QStringLiteral("Formularband löschen = Ja");
}

// True means that a matching band was found, whether the user kept it or had it deleted, so the
// caller must not add one. An empty identifier matches each band of the type. After a No the
// search goes on and asks about the next match.
bool CheckBandPresent(TQuickRep* report, TQRBandType type, const QString& identifier) {
  if (!report) return false;
  bool present = false;
  for (TQRCustomBand* band : report->Bands()) {
    if (band->BandType() != type) continue;
    if (!identifier.isEmpty() && band->Hint() != identifier) continue;
    present = true;
    const int answer = Messages::MessageDlg(BandPresentQuestion(BandCheckCaption(band->Hint())), TMsgDlgType::mtWarning, mbYesNo);
    if (answer == mrYes) {
      // Leaves at once, so one call removes at most one band and the freed one is not used again.
      FreeBand(band);
      return true;
    }
  }
  return present;
}

QString SaveFilter(const QString& category) {
  // The case numbers are positions in Categories(). "Anlagenartikel" and free text get an empty
  // filter, and AskFile then sets none.
  switch (CategoryIndex(category)) {
    case 0: case 1: case 2: case 3: return QStringLiteral("Report (*.WRL *.wrl)");
    case 4: return QStringLiteral("Dokument-Form (WP_*.WRL wp_*.wrl)");
    case 5: return QStringLiteral("Dokument-Form (WS_*.WRL ws_*.wrl)");
    case 6: return QStringLiteral("Dokument-Form (WR_*.WRL wr_*.wrl)");
    default: return QString();
  }
}

QString OpenFilter() { return QStringLiteral("Wartungsformular (*.WR* *.wr*)"); }

QString PictureFilter() {
  return QStringLiteral("Bilder (*.BMP; *.JPG; *.WMF) (*.BMP *.JPG *.WMF *.bmp *.jpg *.wmf)");
}

QString WithFormExtension(const QString& name) {
  if (name.isEmpty()) return name;
  // "Rechnung" becomes "Rechnung.WRL", while "Rechnung.txt" and "Rechnung." stay as typed.
  return QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')) ? name + QStringLiteral(".WRL") : name;
}

TPictureLoad PictureLoadKind(const QString& fileName) {
  // Only the last four characters count, in all upper or all lower case: ".Jpg" and ".jpeg" are
  // both ignored.
  const QString ext = fileName.right(4);
  if (ext == QLatin1String(".BMP") || ext == QLatin1String(".bmp") || ext == QLatin1String(".WMF") ||
      ext == QLatin1String(".wmf"))
    return TPictureLoad::AsStored;
  if (ext == QLatin1String(".JPG") || ext == QLatin1String(".jpg")) return TPictureLoad::JpegAsBitmap;
  return TPictureLoad::Ignore;
}

// Each failure returns before SetPicture, so the element keeps its old picture when the file
// cannot be opened or a JPEG cannot be decoded.
bool AssignPictureFile(TZRImage* image, const QString& fileName) {
  if (!image) return false;
  const TPictureLoad kind = PictureLoadKind(fileName);
  if (kind == TPictureLoad::Ignore) return false;
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.read(TFormStream::kMaxFileSize);
  const bool wmf = fileName.right(4).compare(QLatin1String(".wmf"), Qt::CaseInsensitive) == 0;
  if (kind == TPictureLoad::JpegAsBitmap || !wmf) {
    // A bitmap: a JPEG is decoded and kept as a bitmap, a BMP as read.
    QByteArray bmp = bytes;
    if (kind == TPictureLoad::JpegAsBitmap) {
      QImage img;
      if (!img.loadFromData(bytes, "JPG")) return false;
      bmp.clear();
      // The buffer writes straight into bmp, which therefore holds the finished BMP file once save
      // succeeds.
      QBuffer buffer(&bmp);
      buffer.open(QIODevice::WriteOnly);
      if (!img.save(&buffer, "BMP")) return false;
    }
    image->SetPicture("TBitmap", bmp);
  } else {
    image->SetPicture("TMetafile", bytes);
  }
  const TQRCustomBand* band = image->Band();
  // The picture takes its band's Hint as name, or an empty one when it lies on no band.
  image->SetStringProp("VarName", band ? band->Hint() : QString());
  image->SetBoolProp("Stretch", true);
  return true;
}

// A looser test than CategoryIndex: it looks for part of the text and ignores case, so
// "Wartungsliste" passes although it is no category.
bool ShowsPlanBands(const QString& category) {
  const QString lower = category.toLower();
  return lower.contains(QStringLiteral("störung")) || lower.contains(QStringLiteral("wartung"));
}

// Fills a short list up to seven values, so the callers can write to index 1 and 3 without a
// check. Values already present are kept. They count tenths of a millimetre: index 1 is the length
// and index 3 the width, 2970 by 2100 for A4.
static std::vector<double> PageValues(const TQuickRep* report) {
  std::vector<double> page = report->FloatListProp("Page.Values");
  const double defaults[7] = {100, 2970, 100, 2100, 100, 100, 0};
  for (size_t i = page.size(); i < 7; ++i) page.push_back(defaults[i]);
  return page;
}

// Gives a document form a page 1100 mm long for editing, 213 mm wide or 297 mm in landscape.
// SaveForm sets the length back through SetA4Page.
void SetCustomPage(TQuickRep* report) {
  if (!report) return;
  std::vector<double> page = PageValues(report);
  page[1] = 11000;
  page[3] = report->IdentProp("Page.Orientation", "poPortrait") == "poLandscape" ? 2970 : 2130;
  report->SetIdentProp("Page.PaperSize", "Custom");
  report->SetFloatListProp("Page.Values", page);
}

void SetA4Page(TQuickRep* report) {
  if (!report) return;
  std::vector<double> page = PageValues(report);
  // Only the length and the paper name are set; the width and the other values stay as the list
  // holds them.
  page[1] = 2970;
  report->SetIdentProp("Page.PaperSize", "A4");
  report->SetFloatListProp("Page.Values", page);
}

namespace {
// The opposite value serves as default, so a property that is not stored counts as different and
// gets written out, whereas one that already has the value is left alone.
void SetFlag(TStreamComponent* c, const QByteArray& name, bool value) {
  if (c->BoolProp(name, !value) != value) c->SetBoolProp(name, value);
}
// Sets the width to that of the text while the left edge stays. Differences up to half a unit are
// ignored, which spares a geometry change that would show nothing.
void FitLabel(TQRLabel* label) {
  if (label->BoolProp("AutoSize")) {
    const double w = LabelTextWidth(label);
    if (w > 0 && std::abs(w - label->WidthUnits()) > 0.5)
      label->SetGeometryUnits(label->LeftUnits(), label->TopUnits(), w, label->HeightUnits());
  }
}
}  // namespace

// Gives an element its hint, its flags and, where the caption is empty, a placeholder text. The
// first cast that fits decides, so a derived class must be tested before its base. Captions with
// content are kept and flags are written only when they differ, so repeated calls do no harm;
// AfterDialog relies on that.
void WireElement(TStreamComponent* element, bool attached) {
  if (!element) return;
  if (auto* db = qobject_cast<TZRDBLabel*>(element)) {
    db->SetStringProp("Hint", QStringLiteral("|Schrift bearbeiten, Datenbankfeld = Doppelklick"));
    if (db->Caption().isEmpty()) db->SetCaption(QStringLiteral(" leeres DB-Feld"));
    SetFlag(db, "AutoSize", false);
  } else if (auto* label = qobject_cast<TZRLabel*>(element)) {
    label->SetStringProp("Hint", QStringLiteral("|Schrift bearbeiten = Doppelklick"));
    if (label->Caption().isEmpty()) label->SetCaption(QStringLiteral(" leeres Textfeld"));
    SetFlag(label, "AutoSize", true);
    FitLabel(label);
  } else if (auto* expr = qobject_cast<TZRExpr*>(element)) {
    expr->SetStringProp("Hint", QStringLiteral("|Summenfelder, Rechenfeld = Doppelklick"));
    SetFlag(expr, "AutoSize", false);
  } else if (auto* rich = qobject_cast<TZRRichText*>(element)) {
    rich->SetStringProp("Hint", QStringLiteral("Dateneinstellung bearbeiten = Doppelklick"));
    SetFlag(rich, "AutoStretch", false);
    Q_UNUSED(attached);  // the design view paints the text itself; no inner editor to hide
  } else if (auto* shape = qobject_cast<TZRShape*>(element)) {
    shape->SetStringProp("Hint", QStringLiteral("|Figuren zuweisen bzw. bearbeiten = Doppelklick"));
  } else if (auto* image = qobject_cast<TZRImage*>(element)) {
    image->SetStringProp("Hint", QStringLiteral("|Bild zuweisen = Doppelklick"));
    SetFlag(image, "Stretch", true);
  } else if (auto* sys = qobject_cast<TZRSysData*>(element)) {
    sys->SetStringProp("Hint", QStringLiteral("|Datentyp zuweisen  = Doppelklick"));
  }
}

// Text the design view shows for an element: the field name where there is one, else a placeholder
// or the caption. Database fields are tested before plain labels so that the field name takes
// precedence. Elements of other kinds give an empty text.
QString DesignText(const TQRPrintable* element) {
  if (auto* expr = qobject_cast<const TZRExpr*>(element)) {
    return expr->VarName().isEmpty() ? QStringLiteral(" Rechenfeld") : expr->VarName();
  }
  if (auto* db = qobject_cast<const TZRDBLabel*>(element))
    return db->VarName().isEmpty() ? db->Caption() : db->VarName();
  if (auto* label = qobject_cast<const TQRLabel*>(element)) return label->Caption();
  return QString();
}

}  // namespace ListDesigner

using namespace ListDesigner;

// ---------------------------------------------------------------------------------------------
// Band tool bars

namespace {

// Decides what BandButton does on a click: Switch turns a standard band on or off, Band adds one
// or asks about the one present, Menu takes the entry chosen from its list, and None does nothing.
enum class TBandKind { Switch, Band, Menu, None };
// Identifier is the text CheckBandPresent compares with a band's Hint; when empty, the type alone
// decides.
struct TBandEntry {
  const char* Caption;
  const char* BandClass;
  TQRBandType Type;
  const char* Identifier;
};
// For Menu and None, Band is left zeroed, so its Identifier is a null pointer and must be tested
// before use, as MakeBandBar does.
struct TBandButton {
  const char* Caption;
  TBandKind Kind;
  TBandEntry Band;  // Switch: Type; Band: all
  std::vector<TBandEntry> Menu;
};

// Captions are also the keys by which BandButton finds an entry. They must be unique within a bar,
// and a button's own caption must not contain '/', which separates it from the menu entry.
const std::vector<TBandButton>& ListBandButtons() {
  static const std::vector<TBandButton> kButtons = {
      {"Formularkopf", TBandKind::Switch, {"", "TQRBand", rbPageHeader, ""}, {}},
      {"Kopf 2. Seite", TBandKind::Band, {"", "TQRBand", rbPageHeader, "2.PageHeader"}, {}},
      {"Zeilenkopf", TBandKind::Switch, {"", "TQRBand", rbColumnHeader, ""}, {}},
      {"Gruppenkopf", TBandKind::Band, {"", "TQRGroup", rbGroupHeader, ""}, {}},
      {"Textzeile", TBandKind::Menu, {}, {{"Einleitungstext", "TQRBand", rbDetail, "Text"}, {"Langtext", "TQRBand", rbDetail, "Langtext"}}},
      {"Detailband", TBandKind::Switch, {"", "TQRBand", rbDetail, ""}, {}},
      {"Projekt", TBandKind::Band, {"", "TQRBand", rbDetail, "Projekt"}, {}},
      {"Standort", TBandKind::Band, {"", "TQRBand", rbDetail, "Standort"}, {}},
      {"Anlage", TBandKind::Menu, {}, {{"Anlagedaten", "TQRBand", rbDetail, "Anlage"}, {"Stücklistenkopf", "TQRBand", rbDetail, "STKKopf"},
                                      {"Stücklistenzeile", "TQRBand", rbDetail, "STKPosition"}, {"Stücklistensumme", "TQRBand", rbDetail, "STKSumme"}}},
      {"Vertrag", TBandKind::Band, {"", "TQRBand", rbDetail, "Vertrag"}, {}},
      {"Wartungsplanung", TBandKind::Band, {"", "TQRBand", rbDetail, "DetailWartung"}, {}},
      {"Störplanung", TBandKind::Band, {"", "TQRBand", rbDetail, "DetailStoerung"}, {}},
      {"Geraete", TBandKind::Band, {"", "TQRBand", rbDetail, "Geraet"}, {}},
      {"Gruppenfuß", TBandKind::Band, {"", "TQRBand", rbGroupFooter, ""}, {}},
      {"Summe", TBandKind::Switch, {"", "TQRBand", rbSummary, ""}, {}},
      {"Formularfuß", TBandKind::Switch, {"", "TQRBand", rbPageFooter, ""}, {}},
  };
  return kButtons;
}

// The bar for the document categories. Many entries share the type rbDetail and are told apart by
// their identifier alone.
const std::vector<TBandButton>& DocBandButtons() {
  static const std::vector<TBandButton> kButtons = {
      {"Formularkopf", TBandKind::Band, {"", "TQRBand", rbPageHeader, "PageHeader"}, {}},
      {"Kopf 2. Seite", TBandKind::Band, {"", "TQRBand", rbPageHeader, "2.PageHeader"}, {}},
      {"Textzeilen", TBandKind::Menu, {}, {{"Einleitungstext", "TQRBand", rbTitle, "Vortext"}, {"Langtext", "TQRBand", rbDetail, "Langtext"},
                                          {"Textzeilen /Schlußtext", "TQRBand", rbDetail, "Text"}}},
      {"Zeilenkopf", TBandKind::Band, {"", "TQRBand", rbColumnHeader, "PosHeader"}, {}},
      {"Position", TBandKind::Band, {"", "TQRBand", rbDetail, ""}, {}},
      {"Projekt", TBandKind::Band, {"", "TQRBand", rbDetail, "Projekt"}, {}},
      {"Standort", TBandKind::Band, {"", "TQRBand", rbDetail, "Standort"}, {}},
      {"Anlage", TBandKind::None, {}, {}},
      {"Vertrag", TBandKind::Band, {"", "TQRBand", rbDetail, "Vertrag"}, {}},
      {"Geraete", TBandKind::Band, {"", "TQRBand", rbDetail, "Geraet"}, {}},
      {"Bild", TBandKind::Band, {"", "TQRBand", rbDetail, "Picture"}, {}},
      {"Summe", TBandKind::Band, {"", "TQRBand", rbDetail, "DocSummary"}, {}},
      {"Formularfuß", TBandKind::Menu, {}, {{"&Übertragfuss", "TQRBand", rbPageFooter, "PageUebFooter"},
                                           {"&Standardfuss", "TQRBand", rbPageFooter, "PageFooter"}}},
  };
  return kButtons;
}

// With an identifier the tip is its caption, as "Positionsüberschrift" for "PosHeader"; without
// one it is the name of the band type.
QString BandTip(const TBandEntry& e) {
  const QString id = QString::fromUtf8(e.Identifier);
  return id.isEmpty() ? BandTypeName(e.Type) : BandCheckCaption(id);
}

struct TElementButton {
  const char* Caption;
  const char* ClassName;
};
const TElementButton kElementButtons[] = {
    {"Beschriftung", "TZRLabel"}, {"Datenbankfeld", "TZRDBLabel"}, {"Rechenfeld", "TZRExpr"},
    {"Fließtext", "TZRRichText"}, {"Figur", "TZRShape"},          {"Bild", "TZRImage"},
    {"Datum / Zeit", "TZRSysData"},
};

// The result points into a static table and stays valid for the rest of the run; null means that
// the bar has no such button.
const TBandButton* FindBandButton(bool documents, const QString& caption) {
  for (const TBandButton& b : documents ? DocBandButtons() : ListBandButtons())
    if (caption == QString::fromUtf8(b.Caption)) return &b;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Window

TListDesigner::TListDesigner(QWidget* parent) : QWidget(parent) {
  // Has to come before the first Create below, which looks up a form class by its name.
  RegisterPrintFormClasses();
  setObjectName(QStringLiteral("ListDesigner"));
  setWindowTitle(QStringLiteral("Report - Designer"));
  setProperty("HelpContext", 6700);

  for (TVAccess*& a : FAccess) a = new TVAccess(this);
  // The order matches the indexes BindCategoryTable uses. The setup dialog offers these names as
  // data sets.
  const char* accessNames[] = {"PROAccess", "STOAccess", "ANLAccess", "VERAccess", "WPLAccess", "WSTAccess", "WALAccess"};
  for (int i = 0; i < 7; ++i) FAccess[size_t(i)]->setObjectName(QLatin1String(accessNames[i]));

  // The placeholder shown while no form is open.
  FPlaceholderHost = std::make_unique<TZRHostForm>();
  // The placeholder lives in a host form of its own, so loading, saving and clearing, which work
  // on FHostForm, leave it alone.
  FQuickRep1 = qobject_cast<TZRQuickRep*>(TFormClassRegistry::Create("TZRQuickRep"));
  FQuickRep1->setParent(FPlaceholderHost.get());
  FQuickRep1->SetName(QStringLiteral("QuickRep1"));
  FPlaceholderHost->InsertChild(FQuickRep1);
  FQuickRep1->SetIdentProp("Units", "MM");
  FQuickRep1->SetIntProp("Zoom", 100);
  FQuickRep1->SetBoolProp("SnapToGrid", true);
  FQuickRep1->SetOptions(FirstPageHeader | LastPageFooter);
  FQuickRep1->SetStringProp("Font.Name", QStringLiteral("Arial"));

  // Left dock: report, band, document and element tool bars.
  FReportToolbar = new QToolBar(this);
  FReportToolbar->setObjectName(QStringLiteral("ReportToolbar"));
  FReportToolbar->setOrientation(Qt::Vertical);
  FSetupButton = new QToolButton;
  FSetupButton->setText(QStringLiteral("Einstellungen"));
  // Lets eventFilter see the mouse presses on this button; Shift with the right button opens the
  // alignment dialog.
  FSetupButton->installEventFilter(this);
  FCopyButton = new QToolButton;
  FCopyButton->setText(QStringLiteral("Kopieren"));
  FReportToolbar->addWidget(FSetupButton);
  FReportToolbar->addWidget(FCopyButton);
  FReportToolbar->addWidget(new QLabel(QStringLiteral("Datenbank:")));
  FDBBox = new QComboBox;
  FDBBox->setEditable(true);
  for (const TCategory& c : Categories()) FDBBox->addItem(QString::fromUtf8(c.Text));
  // Starts without a category. DBBoxChange is connected only at the end of the layout, so filling
  // the box does not call it while the bars and the view it uses do not exist yet.
  FDBBox->setCurrentIndex(-1);
  FDBBox->setEditText(QString());
  FReportToolbar->addWidget(FDBBox);

  FBandsToolbar = MakeBandBar(false);
  FDocToolbar = MakeBandBar(true);

  FLabelToolbar = new QToolBar(QStringLiteral("Steuerung Beschriftung"), this);
  FLabelToolbar->setObjectName(QStringLiteral("LabelToolbar"));
  FLabelToolbar->setOrientation(Qt::Vertical);
  for (const TElementButton& b : kElementButtons) {
    auto* button = new QToolButton;
    button->setText(QString::fromUtf8(b.Caption));
    // Copied into the lambda by value because the click comes long after this loop has ended.
    const QByteArray cls(b.ClassName);
    connect(button, &QToolButton::clicked, this, [this, cls] { ArmElement(cls); });
    FLabelToolbar->addWidget(button);
    FElementButtons.push_back(button);
  }

  auto* dock = new QVBoxLayout;
  dock->addWidget(FReportToolbar);
  dock->addWidget(FBandsToolbar);
  dock->addWidget(FDocToolbar);
  dock->addWidget(FLabelToolbar);
  dock->addStretch(1);

  FView = new TQRDesignView;
  FView->PaintBandCaption = [](QPainter& p, const TQRCustomBand* band, const QRect& r, const QFont& font) {
    PaintDesignBandCaption(p, band, r, font);
  };
  FView->ElementText = [](const TQRPrintable* e) { return DesignText(e); };
  FScroll = new QScrollArea;
  FScroll->setWidget(FView);
  FScroll->setWidgetResizable(false);

  auto* middle = new QHBoxLayout;
  middle->addLayout(dock);
  middle->addWidget(FScroll, 1);

  // Bottom bar: the file commands.
  auto* bottom = new QHBoxLayout;
  auto makeButton = [&](const QString& caption) {
    auto* b = new QPushButton(caption);
    bottom->addWidget(b);
    return b;
  };
  FBearbeiten = makeButton(QStringLiteral("&Bearbeiten"));
  FNeu = makeButton(QStringLiteral("Neu &anlegen"));
  FSpeichern = makeButton(QStringLiteral("&Speichern"));
  FSpeichernUnter = makeButton(QStringLiteral("Speichern &unter"));
  FNichtSpeichern = makeButton(QStringLiteral("&Nicht speichern"));
  FExplorer = makeButton(QStringLiteral("&Formular-Ordner"));
  FAusrichten = makeButton(QStringLiteral("Ausrichten"));
  FAusgabe = makeButton(QStringLiteral("Aus&gabe"));
  FAusgabe->setVisible(false);
  // An empty, disabled button that serves as a gap; resizeEvent widens it to push "Beenden" to the
  // right.
  FSpacer = makeButton(QString());
  FSpacer->setEnabled(false);
  FSpacer->setFlat(true);
  FBeenden = makeButton(QStringLiteral("Be&enden"));

  auto* root = new QVBoxLayout(this);
  root->addLayout(middle, 1);
  root->addLayout(bottom);

  connect(FBearbeiten, &QPushButton::clicked, this, &TListDesigner::TButtonBearbeitenClick);
  connect(FNeu, &QPushButton::clicked, this, &TListDesigner::TButtonNeuanlegenClick);
  connect(FSpeichern, &QPushButton::clicked, this, [this] { TButtonSpeichernClick(false); });
  connect(FSpeichernUnter, &QPushButton::clicked, this, [this] { TButtonSpeichernClick(true); });
  connect(FNichtSpeichern, &QPushButton::clicked, this, &TListDesigner::TButtonSpeichernEndeClick);
  connect(FExplorer, &QPushButton::clicked, this, &TListDesigner::TButtonExplorerClick);
  connect(FAusrichten, &QPushButton::clicked, this, &TListDesigner::TButtonAusrichtenClick);
  connect(FBeenden, &QPushButton::clicked, this, &QWidget::close);
  connect(FSetupButton, &QToolButton::clicked, this, &TListDesigner::TButtonSetupClick);
  connect(FCopyButton, &QToolButton::clicked, this, &TListDesigner::TButtonCopyClick);
  connect(FDBBox, &QComboBox::editTextChanged, this, &TListDesigner::DBBoxChange);

  // Creation: plan-band buttons hidden, placement file in the user's folder, host form and
  // design controller.
  ShowPlanButtons(false);
  FFormPosition = new TFormPosition(this);
  // The settings have to be complete before FormShow at the end of the constructor restores the
  // position from them.
  FFormPosition->Bereich = QStringLiteral("ListDesigner");
  FFormPosition->SaveNewKey = true;
  FFormPosition->REG_CanCreate = false;
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FHostForm = new TZRHostForm(this);
  FHostForm->SetName(QStringLiteral("ReportForm"));
  FDesigner = new TQRDesigner(this);
  FDesigner->OnSelect = [this](TStreamComponent* c) { ElementSelected(c); };
  FDesigner->OnDblClick = [this](TQRPrintable* e) { EditElement(e); };
  FDesigner->OnChanged = [this] { MarkModified(); };
  // Only a Yes confirms; Cancel and a closed box count as refusal.
  FDesigner->Confirm = [](const QString& q) {
    return Messages::MessageDlg(q, TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes;
  };
  FView->SetReport(FQuickRep1);
  ListDesignerWindow = this;
  // Comes last because it uses the bars, the buttons and FFormPosition created above.
  FormShow();
}

TListDesigner::~TListDesigner() {
  if (FTable) FTable->Close();
  // Detaches while the view and the host form still exist; as children of the window they are
  // deleted after this body has run.
  FDesigner->Detach();
  if (ListDesignerWindow == this) ListDesignerWindow = nullptr;
}

QToolBar* TListDesigner::MakeBandBar(bool documents) {
  auto* bar = new QToolBar(documents ? QStringLiteral("Steuerung Dokumente") : QStringLiteral("Steuerung Bänder"), this);
  bar->setObjectName(documents ? QStringLiteral("DocToolbar") : QStringLiteral("BandsToolbar"));
  bar->setOrientation(Qt::Vertical);
  for (const TBandButton& b : documents ? DocBandButtons() : ListBandButtons()) {
    auto* button = new QToolButton;
    const QString caption = QString::fromUtf8(b.Caption);
    button->setText(caption);
    // Captions such as "Projekt" occur on both bars. The prefix keeps the object names apart, so
    // FindButton can be asked for "Doc_Projekt".
    button->setObjectName((documents ? QStringLiteral("Doc_") : QStringLiteral("List_")) + caption);
    if (b.Kind == TBandKind::Menu) {
      auto* menu = new QMenu(button);
      QStringList tips;
      for (const TBandEntry& e : b.Menu) {
        const QString entry = QString::fromUtf8(e.Caption);
        tips << BandTip(e);
        // The path joins button and entry, as "Anlage/Stücklistenkopf", and BandButton splits it
        // at the first slash. Button and menu entries thus share one handler.
        menu->addAction(entry, this, [this, documents, caption, entry] { BandButton(documents, caption + QLatin1Char('/') + entry); });
      }
      button->setMenu(menu);
      button->setPopupMode(QToolButton::InstantPopup);
      button->setToolTip(tips.join(QStringLiteral(", ")));
    } else {
      if (b.Kind != TBandKind::None) button->setToolTip(BandTip(b.Band));
      connect(button, &QToolButton::clicked, this, [this, documents, caption] { BandButton(documents, caption); });
    }
    bar->addWidget(button);
    // Buttons of both bars are collected here, so SetToolsEnabled also reaches the bar that is
    // hidden.
    FBandButtons.push_back(button);
    // The pointer is tested first because menu buttons have no identifier of their own. The two
    // buttons found here are the ones ShowPlanButtons shows and hides.
    if (!documents && b.Band.Identifier && QLatin1String(b.Band.Identifier) == QLatin1String("DetailWartung")) FPlanWartung = button;
    if (!documents && b.Band.Identifier && QLatin1String(b.Band.Identifier) == QLatin1String("DetailStoerung")) FPlanStoerung = button;
  }
  return bar;
}

QWidget* TListDesigner::FindButton(const QString& caption) const {
  // The first child button whose text or object name fits wins; a caption used on both bars needs
  // the object name to be unambiguous.
  for (QAbstractButton* b : findChildren<QAbstractButton*>())
    if (b->text() == caption || b->objectName() == caption) return b;
  return nullptr;
}

void TListDesigner::ShowPlanButtons(bool on) {
  // Tool bar actions carry the visibility of widgets placed on a tool bar.
  for (QToolButton* b : {FPlanWartung, FPlanStoerung})
    if (b)
      for (QAction* a : FBandsToolbar->actions())
        if (FBandsToolbar->widgetForAction(a) == b) a->setVisible(on);
}

// The copy button is not included, since it also depends on the category; callers set it
// themselves.
void TListDesigner::SetToolsEnabled(bool on) {
  FSetupButton->setEnabled(on);
  FDBBox->setEnabled(on);
  for (QToolButton* b : FBandButtons) b->setEnabled(on);
  for (QToolButton* b : FElementButtons) b->setEnabled(on);
}

// Only 1 means editing. The buttons for opening and creating and those for saving and aligning
// exclude each other, while "Beenden" stays in both modes.
void TListDesigner::SetEditMode(int mode) {
  const bool edit = mode == 1;
  if (!edit) setWindowTitle(QStringLiteral("Designer"));
  FBearbeiten->setVisible(!edit);
  FNeu->setVisible(!edit);
  for (QPushButton* b : {FSpeichern, FSpeichernUnter, FNichtSpeichern, FExplorer, FAusrichten}) b->setVisible(edit);
}

// Puts the controls into the state without a form: list bar shown, tools disabled, start buttons
// visible. It leaves FReport and the view alone, so callers have to reset these themselves.
void TListDesigner::FormShow() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FFormPosition->RestorePosition();
  FDocToolbar->setVisible(false);
  FCopyButton->setEnabled(false);
  FBandsToolbar->setVisible(true);
  FLabelToolbar->setVisible(true);
  SetToolsEnabled(false);
  SetEditMode(0);
  QApplication::restoreOverrideCursor();
}

void TListDesigner::MarkModified() { FModified = true; }

// Runs on each change of the text, not only on a choice from the list, and stores the text in the
// report even when it is no category. The bars are first set for a list form and changed only for
// a document category.
void TListDesigner::DBBoxChange(const QString& text) {
  FCopyButton->setEnabled(false);
  if (FReport) {
    // The comparison keeps LoadForm, which passes the report's own name, from marking the form as
    // changed.
    if (FReport->DBName() != text) FModified = true;
    FReport->SetDBName(text);
  }
  FDocToolbar->setVisible(false);
  FBandsToolbar->setVisible(true);
  FLabelToolbar->setVisible(true);
  const int index = CategoryIndex(text);
  // Free text ends here with the list bar shown and the previously bound table kept.
  if (index < 0) return;
  if (index == 0) {
    // BindCategoryTable counts from 1, so each call passes index + 1.
    BindCategoryTable(1);
    FCopyButton->setEnabled(true);
  } else if (!Categories()[size_t(index)].DocumentBands) {
    BindCategoryTable(index + 1);
  } else {
    BindCategoryTable(index + 1);
    if (FReport) {
      // Document forms are edited on a long page at a smaller zoom; without a report only the bars
      // and the table change.
      SetCustomPage(FReport);
      SetReportZoom(FReport, 75);
    }
    FBandsToolbar->setVisible(false);
    FDocToolbar->setVisible(true);
    FCopyButton->setEnabled(true);
  }
  if (FReport) FView->Relayout();
}

void TListDesigner::BindCategoryTable(int kind) {
  if (kind < 1 || kind > 8) return;
  const TCategory& c = Categories()[size_t(kind - 1)];
  // This also covers kind 7, "Rechnung", which has no access control of its own.
  if (c.FileNumber == 0) return;  // no table: the previous one stays
  // Seven controls serve eight categories. Kind 5, "Wartung", opens file 80 in FAccess[4]; kind 8
  // opens file 85 in FAccess[6], the index that "Rechnung" leaves free.
  TVAccess* control = FAccess[size_t(kind == 8 ? 6 : kind - 1)];
  if (FormControll) FormControll->OpenTable(c.FileNumber, control);
  FTable = control;
}

void TListDesigner::InstallDataEvents(TZRQuickRep* report) {
  report->BeforePrint = [this](TQuickRep* r, bool& print) { ReportBeforePrint(r, print); };
  report->OnNeedData = [this](TQuickRep* r, bool& more) { ReportNeedData(r, more); };
}

// Counterpart of FDesigner->Detach: methods that detach for a dialog or for writing call this
// afterwards, otherwise the form could no longer be edited.
void TListDesigner::MakeCurrent(TZRQuickRep* report) {
  FReport = report;
  FDesigner->Attach(report, FView);
  FView->Relayout();
}

void TListDesigner::NewReport() {
  // Drops the form that is open without a question; asking is up to the caller.
  CloseReport();
  auto* report = qobject_cast<TZRQuickRep*>(TFormClassRegistry::Create("TZRQuickRep"));
  report->setParent(FHostForm);
  report->SetName(UniqueComponentName(FHostForm, "TZRQuickRep"));
  FHostForm->InsertChild(report);
  report->SetIdentProp("Page.Orientation", "poPortrait");
  report->SetIdentProp("Page.PaperSize", "A4");
  report->SetFloatListProp("Page.Values", {100, 2970, 100, 2100, 100, 100, 0});
  report->SetOptions(FirstPageHeader | LastPageFooter);
  report->SetBoolProp("PrintIfEmpty", true);
  report->SetBoolProp("SnapToGrid", true);
  report->SetIdentProp("Units", "MM");
  report->SetIntProp("Zoom", 100);
  report->SetStringProp("Font.Name", QStringLiteral("Arial"));
  report->SetIntProp("Font.Height", -13);
  MakeCurrent(report);
  InstallDataEvents(report);
  SetReportZoom(report, 85);
  FView->Relayout();
  SetToolsEnabled(true);
  setWindowTitle(QStringLiteral("Designer"));
  // Cleared last, so that nothing done while setting up the form counts as a change by the user.
  FModified = false;
}

// Asks nothing, because the button is visible only outside edit mode, when no form is open.
void TListDesigner::TButtonNeuanlegenClick() {
  SetEditMode(1);
  NewReport();
}

QString TListDesigner::AskFile(const TDesignerFileRequest& r) {
  // A FileDialog function, if set, takes the place of the Qt dialog. In both cases an empty name
  // means cancelled.
  if (FileDialog) return FileDialog(r);
  QFileDialog dialog(this);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(r.Directory);
  if (!r.Filter.isEmpty()) dialog.setNameFilter(r.Filter);
  if (r.Kind == TDesignerFileRequest::Save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(r.DefaultSuffix);
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().front();
}

void TListDesigner::TButtonBearbeitenClick() {
  // Stops when the user cancels or when saving the changes fails, so the open form is not lost.
  if (!ConfirmDiscard()) return;
  const QString name = AskFile({TDesignerFileRequest::Open, FormsDirectory(), OpenFilter(), QString()});
  if (name.isEmpty()) {
    setWindowTitle(QStringLiteral("Designer"));
  } else if (LoadForm(name)) {
    setWindowTitle(QStringLiteral("Designer: ") + QFileInfo(name).fileName());
    SetEditMode(1);
  }
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

bool TListDesigner::LoadForm(const QString& fileName) {
  // The designer and FReport have to let go of the old form before the host form is read anew.
  FDesigner->Detach();
  FReport = nullptr;
  QString error;
  bool ok = TFormStream::ReadFile(fileName, FHostForm, &error);
  // A file that reads without error but holds no report is treated like one that failed.
  const std::vector<TZRQuickRep*> reports = ok ? FHostForm->Reports() : std::vector<TZRQuickRep*>();
  if (!ok || reports.empty()) {
    // Nothing usable was read: the window stays without a form.
    for (TStreamComponent* c : FHostForm->Descendants()) delete c;
    FFileName.clear();
    Messages::MessageDlg(QStringLiteral("Orvilan-Report nicht gefunden, oder fehlerhaft!"), TMsgDlgType::mtInformation, mbOK);
    FView->SetReport(FQuickRep1);
    FormShow();
    return false;
  }
  // Database fields show their field name as caption, whatever caption the file held.
  for (TStreamComponent* c : FHostForm->Descendants()) {
    if (auto* db = qobject_cast<TZRDBLabel*>(c); db && !db->VarName().isEmpty()) db->SetCaption(db->VarName());
  }
  // If the file holds several reports, the last one is edited. The others stay in the host form,
  // which WriteForm writes as a whole.
  TZRQuickRep* report = reports.back();
  for (TStreamComponent* c : report->Descendants())
    if (auto* e = qobject_cast<TQRPrintable*>(c)) e->SetMarked(false);
  FFileName = fileName;
  FCopyButton->setEnabled(false);
  InstallDataEvents(report);
  // Set before DBBoxChange, which applies the page and zoom of a document category to FReport.
  FReport = report;
  {
    // With signals blocked, the new text does not call DBBoxChange. The direct call below does it
    // exactly once, also when the text is the same as before and no signal would come.
    const QSignalBlocker block(FDBBox);
    FDBBox->setEditText(report->DBName());
  }
  DBBoxChange(report->DBName());
  MakeCurrent(report);
  FScroll->horizontalScrollBar()->setValue(0);
  FScroll->verticalScrollBar()->setValue(0);
  ShowPlanButtons(ShowsPlanBands(FDBBox->currentText()));
  // Enabled again here because DBBoxChange leaves the button disabled for some categories, such as
  // "Standorte".
  FCopyButton->setEnabled(true);
  SetToolsEnabled(true);
  // Cleared last, since the steps above may have set it.
  FModified = false;
  return true;
}

void TListDesigner::TButtonSpeichernClick(bool saveAs) {
  if (!FReport) return;
  const QString oldName = FFileName;
  // An empty name makes SaveForm ask for one. The old name is put back if nothing was written.
  if (saveAs) FFileName.clear();
  const bool written = SaveForm();
  if (!saveAs) return;
  if (!written) {
    // The name dialog was cancelled or the write failed: the form stays open as it was.
    FFileName = oldName;
    return;
  }
  // After a successful save under a new name the form is closed and the window returns to its
  // start state, whereas a plain save keeps the form open.
  CloseReport();
  FormShow();
  FView->SetReport(FQuickRep1);
}

// False covers a missing report, a cancelled dialog and a failed write alike, and ConfirmDiscard
// treats them all as a reason to stop.
bool TListDesigner::SaveForm() {
  if (!FReport) return false;
  const int category = CategoryIndex(FDBBox->currentText());
  if (!FFileName.isEmpty()) {
    // Positions 4 to 6 are the document categories, whose long editing page must not get into the
    // file.
    if (category >= 4 && category <= 6) SetA4Page(FReport);
    return WriteForm(FFileName);
  }
  if (category >= 4 && category <= 6) SetA4Page(FReport);
  const QString name = AskFile({TDesignerFileRequest::Save, FormsDirectory(), SaveFilter(FDBBox->currentText()),
                                QStringLiteral("WRL")});
  if (name.isEmpty()) {
    // The page was already set to A4 above, so the view has to be laid out again although nothing
    // was saved.
    FView->Relayout();
    return false;
  }
  return WriteForm(WithFormExtension(name));
}

void TListDesigner::UnmarkAll() {
  if (!FHostForm) return;
  for (TStreamComponent* c : FHostForm->Descendants())
    if (auto* e = qobject_cast<TQRPrintable*>(c)) e->SetMarked(false);
}

bool TListDesigner::WriteForm(const QString& fileName) {
  if (!FReport) return false;
  // Selection and marks belong to editing; they are removed first so that the file holds the form
  // alone.
  FDesigner->Detach();
  UnmarkAll();
  QString error;
  const bool ok = TFormStream::WriteFile(fileName, FHostForm, &error);
  // Attached again before the result is looked at, so the form stays editable after a failed
  // write.
  MakeCurrent(FReport);
  if (!ok) {
    Messages::MessageDlg(error.isEmpty() ? QStringLiteral("Das Formular konnte nicht gespeichert werden.") : error,
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Name and flag change only on success; after a failure the form still counts as changed.
  FFileName = fileName;
  FModified = false;
  return true;
}

// Discards the form without a question and shows the placeholder. Tools and edit mode stay as they
// are, so callers such as TButtonSpeichernEndeClick reset them afterwards.
void TListDesigner::CloseReport() {
  FDesigner->Detach();
  if (FReport) {
    for (TStreamComponent* c : FReport->Descendants()) delete c;
    delete FReport;
    FReport = nullptr;
  }
  for (TStreamComponent* c : FHostForm->Descendants()) delete c;
  FFileName.clear();
  FModified = false;
  FView->SetReport(FQuickRep1);
}

// True means the caller may go on. Without changes or after a No that is immediate. After a Yes it
// depends on the saving, so a cancelled name dialog also stops the caller. Cancel, or closing the
// box without an answer, gives false.
bool TListDesigner::ConfirmDiscard() {
  if (!FReport || !FModified) return true;
  const int answer = Messages::MessageDlg(QStringLiteral("Sollen die Änderungen am Formular gespeichert werden?"),
                                          TMsgDlgType::mtConfirmation, mbYesNoCancel);
  if (answer == mrCancel || answer == mrNone) return false;
  if (answer == mrYes) return SaveForm();
  return true;
}

// The explicit way to drop changes, hence no question before closing.
void TListDesigner::TButtonSpeichernEndeClick() {
  CloseReport();
  FDocToolbar->setVisible(false);
  FCopyButton->setEnabled(false);
  SetToolsEnabled(false);
  SetEditMode(0);
  FView->SetReport(FQuickRep1);
}

bool TListDesigner::CheckBandPresent(TQRBandType type, const QString& identifier) {
  const bool present = ListDesigner::CheckBandPresent(FReport, type, identifier);
  if (present) {
    // The selected band may be the one just deleted, so the selection moves to the report.
    FDesigner->Select(FReport);
    FView->Relayout();
  }
  return present;
}

// Handles the clicks of both bars. The path "Anlage/Stücklistenkopf" leads to the button "Anlage"
// and its entry with the identifier STKKopf. An entry's caption may itself contain a slash, as
// "Textzeilen /Schlußtext" does, because only the first slash splits.
void TListDesigner::BandButton(bool documentBar, const QString& caption) {
  if (!FReport) return;
  const int slash = caption.indexOf(QLatin1Char('/'));
  const TBandButton* button = FindBandButton(documentBar, slash < 0 ? caption : caption.left(slash));
  if (!button) return;
  TBandEntry entry = button->Band;
  if (button->Kind == TBandKind::None) return;
  if (button->Kind == TBandKind::Menu) {
    const QString item = caption.mid(slash + 1);
    const TBandEntry* found = nullptr;
    for (const TBandEntry& e : button->Menu)
      if (item == QString::fromUtf8(e.Caption)) found = &e;
    if (slash < 0 || !found) return;
    entry = *found;
  }
  if (button->Kind == TBandKind::Switch) {
    // The current state decides the direction. Only removing the page header asks first; the other
    // standard bands are switched off directly.
    const bool on = HasStandardBand(FReport, entry.Type);
    if (on && entry.Type == rbPageHeader) {
      const QString question = BandPresentQuestion(QStringLiteral("\"Formularkopf\""));
      if (Messages::MessageDlg(question, TMsgDlgType::mtWarning, mbYesNo) != mrYes) return;
    }
    SetStandardBand(FReport, entry.Type, !on);
  } else {
    const QString id = QString::fromUtf8(entry.Identifier);
    // A band already present is never doubled: the click then only offers to delete it, and a new
    // one takes another click.
    if (CheckBandPresent(entry.Type, id)) {
      FModified = true;
      return;
    }
    AddBand(FReport, entry.BandClass, entry.Type, id);
  }
  FModified = true;
  FDesigner->Select(FReport);
  FView->Relayout();
}

// Only notes the class for the designer; without a form the click has no effect.
void TListDesigner::ArmElement(const QByteArray& className) {
  if (FReport) FDesigner->Arm(className);
}

void TListDesigner::ElementSelected(TStreamComponent* control) {
  if (!control || control == FDesigner->Selected()) return;
  // Bands and the report itself are left out, as WireElement sets up only the elements placed on
  // bands.
  if (qobject_cast<TQRCustomBand*>(control) || qobject_cast<TQuickRep*>(control)) return;
  WireElement(control, FDesigner->IsAttached());
}

void TListDesigner::EditElement(TQRPrintable* element) {
  if (!element) return;
  // A barcode also passes the cast to TZRImage, so it is excluded here and goes to the element
  // dialog instead of the file choice.
  if (auto* image = qobject_cast<TZRImage*>(element); image && !qobject_cast<TZRBarcode*>(element)) {
    AssignPicture(image);
    return;
  }
  FDesigner->Detach();
  const bool changed =
      DesignerDialogs::EditElement(this, element, FHostForm, FTable, FReport ? FReport->DBName() : QString());
  if (FReport) MakeCurrent(FReport);
  if (changed) {
    FModified = true;
    // The dialog may have changed the caption or the font, and with it the width of a label that
    // sizes itself.
    if (auto* label = qobject_cast<TQRLabel*>(element)) FitLabel(label);
    FView->Relayout();
  }
  FDesigner->Select(element);
}

void TListDesigner::AssignPicture(TZRImage* element) {
  QString dir = TPathHelper::NativePath(BTRVI::Pfad[8], BTRVI::RootPath);
  const QString name = AskFile({TDesignerFileRequest::Picture, dir, PictureFilter(), QString()});
  // A file of another kind or one that cannot be read changes neither the element nor FModified.
  if (!name.isEmpty() && AssignPictureFile(element, name)) {
    FModified = true;
    FView->update();
  }
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

void TListDesigner::TButtonSetupClick() {
  if (!FReport) return;
  TQRCompEd dialog(this);
  QStringList sets;
  // The object names given in the constructor are what the dialog lists as data sets.
  for (TVAccess* a : FAccess) sets << a->objectName();
  dialog.SetDataSets(sets);
  dialog.SetReport(FReport);
  if (dialog.exec() == QDialog::Accepted) FModified = true;
  FDesigner->Select(FReport);
  FView->Relayout();
}

// The hooks keep the bare window pointer and must not outlive the window; they are passed only to
// dialogs that the window itself opens. NewName gives copies a name unique within the host form.
DesignerDialogs::TDesignerHooks TListDesignerHooks(TListDesigner* window) {
  DesignerDialogs::TDesignerHooks hooks;
  hooks.IsMarked = [](const TQRPrintable* e) { return e->IsMarked(); };
  hooks.Unmark = [](TQRPrintable* e) { e->SetMarked(false); };
  hooks.Changed = [window] { window->View()->Relayout(); };
  hooks.NewName = [window](const QByteArray& cls) { return UniqueComponentName(window->HostForm(), cls); };
  return hooks;
}

void TListDesigner::TButtonAusrichtenClick() {
  if (!FReport) return;
  FDesigner->Detach();
  // The dialog is placed 200 pixels to the right of and 50 below the setup button's upper left
  // corner.
  const QPoint at = FSetupButton->mapToGlobal(QPoint(200, 50));
  if (DesignerDialogs::FormOptions(this, FReport, FHostForm, TListDesignerHooks(this), at)) FModified = true;
  MakeCurrent(FReport);
}

// Goes over the whole host form, since copied bands bring elements that have no hint or flags yet;
// for the others the call changes next to nothing.
void TListDesigner::AfterDialog() {
  for (TStreamComponent* c : FHostForm->Descendants()) WireElement(c, true);
}

void TListDesigner::TButtonCopyClick() {
  if (!FReport) return;
  FDesigner->Detach();
  const QPoint at = FCopyButton->mapToGlobal(QPoint(200, 50));
  if (DesignerDialogs::CopyBands(this, FReport, FHostForm, TListDesignerHooks(this), at)) FModified = true;
  // Done while the designer is still detached, so the layout in MakeCurrent already sees the
  // adjusted elements.
  AfterDialog();
  MakeCurrent(FReport);
}

void TListDesigner::TButtonExplorerClick() {
  const QString dir = FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath();
  // Without a file name, with a folder that is gone or when opening fails, only the beep remains.
  if (!dir.isEmpty() && QDir(dir).exists() && TShell::OpenFolder(dir)) return;
  QApplication::beep();
}

void TListDesigner::ReportBeforePrint(TQuickRep*, bool& printReport) {
  if (!FTable) {
    Messages::MessageDlg(QStringLiteral("Anzeige der Daten nicht möglich."), TMsgDlgType::mtError, mbOK);
    printReport = false;
    return;
  }
  // Reads the first record ahead of printing; a status other than 0, as with an empty table,
  // cancels the output.
  printReport = FTable->GetFirst() == 0;
}

void TListDesigner::ReportNeedData(TQuickRep*, bool& moreData) {
  if (!FTable) {
    moreData = false;
    return;
  }
  // The first call stands on the record BeforePrint read.
  if (moreData) return;
  // Reached only when the caller passes false. Status 0 means another record was read, and
  // anything else ends the data.
  moreData = FTable->GetNext() == 0;
}

// Only Shift with the right button is consumed. A normal click passes through and reaches
// TButtonSetupClick.
bool TListDesigner::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FSetupButton && event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() == Qt::RightButton && (me->modifiers() & Qt::ShiftModifier)) {
      TButtonAusrichtenClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TListDesigner::closeEvent(QCloseEvent* event) {
  // The question comes before anything is stored, so a refused close changes neither the window
  // nor the saved position.
  if (!ConfirmDiscard()) {
    event->ignore();
    return;
  }
  FFormPosition->SavePosition();
  event->accept();
}

void TListDesigner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The room left between the start of the gap and "Beenden", less 30 for margins: a width of
  // 1000, a gap starting at 700 and a button of 80 give 190. When nothing is left, the old minimum
  // stays.
  const int w = width() - FSpacer->x() - FBeenden->width() - 30;
  if (w > 0) FSpacer->setMinimumWidth(std::min(w, 2000));
}

void RegisterPrintFormWindows(TWindowOpener* opener) {
  if (!opener) return;
  // Each request for kind 6 creates a new window without a parent and hands it to the opener.
  opener->RegisterKind(6, [](const TOpenRequest&) -> QWidget* { return new TListDesigner; });
}
