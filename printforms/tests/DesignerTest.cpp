// The form designer: its rules headless (band check, filters, picture names), the design
// controller on a shown view (insert, drag with snap, marks, resize, delete), the window
// offscreen (open once, new/save/reopen, document pages, plan bands, preview without table,
// save-as cancelled, unsaved edits), and two processes saving one file.
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

#include "BTRVIParams.h"
#include "Messages.h"
#include "QRCompEd.h"
#include "WindowOpener.h"
#include "ZRDesigner.h"

using namespace report;
using namespace ListDesigner;

namespace {

// Records every message and answers from a queue (default: the box's "no change" answer).
class TMessageScript {
 public:
  // The hook captures `this`, so the object must stay at one address and outlive every box it
  // answers. Hooks don't stack: a second script would replace the first, and destroying either one
  // clears the hook, so a test keeps a single instance alive.
  TMessageScript() {
    Messages::SetHook([this](const TMessageRecord& m) {
      Seen.push_back(m.Text);
      if (!Answers.empty()) {
        const int a = Answers.front();
        Answers.pop_front();
        return a;
      }
      // Used once Answers is empty. A box with OK yields mrOk, a Yes/No/Cancel box yields mrNo,
      // and one with neither OK nor No yields mrCancel. OK is tested first, so it wins when a box
      // carries both buttons.
      return (m.Buttons & mbOK) ? int(mrOk) : (m.Buttons & mbNo) ? int(mrNo) : int(mrCancel);
    });
  }
  // The stored lambda would otherwise keep pointing at Seen and Answers after they are gone.
  ~TMessageScript() { Messages::SetHook({}); }
  std::deque<int> Answers;
  QStringList Seen;
};

// A report in a host form with no window, for the rules that work on components alone. Host is a
// value member and exists before the constructor body runs, so the report can be hung into it
// there.
struct TReportFixture {
  TReportFixture() {
    // Runs before Create, which looks the class up by its name in the registry.
    RegisterPrintFormClasses();
    Report = qobject_cast<TZRQuickRep*>(TFormClassRegistry::Create("TZRQuickRep"));
    // The Qt parent owns the report, so Host frees it and the raw Report pointer needs no delete.
    // InsertChild below is a separate step that enters the report among the host's children.
    Report->setParent(&Host);
    Report->SetName(QStringLiteral("ZRQuickRep1"));
    Host.InsertChild(Report);
  }
  TQRCustomBand* Band(TQRBandType type, const QString& id, const QByteArray& cls = "TQRBand") {
    return report::AddBand(Report, cls, type, id);
  }
  // Lists the bands in their placed order on the page, not in the order they were added. The Hint
  // holds the band's identifier and is empty for a band added without one.
  QStringList Hints() const {
    QStringList out;
    for (TQRCustomBand* b : PlacedBands(Report)) out << b->Hint();
    return out;
  }
  TZRHostForm Host;
  TZRQuickRep* Report;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Band check

struct TBandCheckCase {
  const char* Name;
  std::vector<std::pair<TQRBandType, const char*>> Present;
  TQRBandType Type;
  const char* Identifier;
  // Consumed from the front, one per question. If the check asks more often than planned, the
  // script's default answer steps in and the extra text shows up in the comparison of Seen.
  std::deque<int> Answers;
  // True means that a matching band was found, whatever was answered. The cases answered with mrNo
  // expect true although the band stays.
  bool Result;
  QStringList Questions;  // captions asked about, in order
  QStringList Left;       // identifiers of the bands left
};

// One row of the table below makes one test, and each gets its own report and message script.
class BandCheckTest : public ::testing::TestWithParam<TBandCheckCase> {};

TEST_P(BandCheckTest, AsksPerMatchingBandAndDeletesOnYes) {
  const TBandCheckCase& c = GetParam();
  TReportFixture f;
  // Identifiers pass through fromUtf8 here and below because the tables hold UTF-8 literals.
  for (const auto& [type, id] : c.Present) f.Band(type, QString::fromUtf8(id));
  TMessageScript script;
  script.Answers = c.Answers;
  EXPECT_EQ(CheckBandPresent(f.Report, c.Type, QString::fromUtf8(c.Identifier)), c.Result);
  QStringList expected;
  // The table holds bare captions and the full wording comes from BandPresentQuestion, so a
  // changed text needs no change in the rows.
  for (const QString& q : c.Questions) expected << BandPresentQuestion(q);
  EXPECT_EQ(script.Seen, expected);
  QStringList left = f.Hints();
  // Both lists are sorted because the case is about which bands survive. The order of the
  // questions is compared unsorted above, since it is part of the rule.
  left.sort();
  QStringList want = c.Left;
  want.sort();
  EXPECT_EQ(left, want);
}

// An empty identifier matches detail bands whatever their own identifier, while a given one must
// be equal. In TwoNo the page header is passed over because its type differs, so two questions are
// asked. In NoThenYes "Projekt" is kept, "Standort" is deleted, and one band is left. Questions
// show the caption, such as "Wartungsprojekt", not the identifier "Projekt". The last argument
// names the tests, so Name must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Designer, BandCheckTest,
    ::testing::Values(
        // The document "Position" button (detail, no identifier) meets a "Projekt" band.
        TBandCheckCase{"PositionMeetsProjektNo", {{rbDetail, "Projekt"}}, rbDetail, "", {mrNo}, true,
                       {"Wartungsprojekt"}, {"Projekt"}},
        TBandCheckCase{"PositionMeetsProjektYes", {{rbDetail, "Projekt"}}, rbDetail, "", {mrYes}, true,
                       {"Wartungsprojekt"}, {}},
        // Two matching bands: No to the first asks about the second.
        TBandCheckCase{"TwoNo", {{rbDetail, "Projekt"}, {rbDetail, "Standort"}, {rbPageHeader, "PageHeader"}}, rbDetail,
                       "", {mrNo, mrNo}, true, {"Wartungsprojekt", "Wartungsstandort"},
                       {"Projekt", "Standort", "PageHeader"}},
        TBandCheckCase{"NoThenYes", {{rbDetail, "Projekt"}, {rbDetail, "Standort"}}, rbDetail, "", {mrNo, mrYes}, true,
                       {"Wartungsprojekt", "Wartungsstandort"}, {"Projekt"}},
        // Yes ends the walk at once.
        TBandCheckCase{"YesStops", {{rbDetail, "Text"}, {rbDetail, "Text"}}, rbDetail, "Text", {mrYes}, true, {"Text"},
                       {"Text"}},
        // The identifier must match exactly, and the type too.
        TBandCheckCase{"OtherIdentifier", {{rbDetail, "Projekt"}}, rbDetail, "Vertrag", {}, false, {}, {"Projekt"}},
        TBandCheckCase{"OtherType", {{rbPageFooter, "PageFooter"}}, rbPageHeader, "", {}, false, {}, {"PageFooter"}},
        TBandCheckCase{"PageHeader2", {{rbPageHeader, "2.PageHeader"}}, rbPageHeader, "2.PageHeader", {mrNo}, true,
                       {"Seitenkopf 2. Seite"}, {"2.PageHeader"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------------
// Filters and picture names

TEST(DesignerRules, SaveFilterByCategory) {
  // The whole category name decides, not its beginning: "Wartung" gets the WP_ filter, but
  // "Wartungsliste" gets an empty one, as does an empty category.
  const struct {
    const char* Category;
    const char* Filter;
  } kCases[] = {
      {"Projekte", "Report (*.WRL *.wrl)"},
      {"Standorte", "Report (*.WRL *.wrl)"},
      {"Anlagen", "Report (*.WRL *.wrl)"},
      {"Verträge", "Report (*.WRL *.wrl)"},
      {"Wartung", "Dokument-Form (WP_*.WRL wp_*.wrl)"},
      {"Störung", "Dokument-Form (WS_*.WRL ws_*.wrl)"},
      {"Rechnung", "Dokument-Form (WR_*.WRL wr_*.wrl)"},
      {"Anlagenartikel", ""},
      {"Wartungsliste", ""},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(SaveFilter(QString::fromUtf8(c.Category)), QString::fromUtf8(c.Filter)) << c.Category;
  // The extension is added only to a name that has none. An existing one stays as typed, be it
  // lower-case .wrl or a foreign .TXT.
  EXPECT_EQ(WithFormExtension(QStringLiteral("/f/Liste")), QStringLiteral("/f/Liste.WRL"));
  EXPECT_EQ(WithFormExtension(QStringLiteral("/f/WP_Plan.wrl")), QStringLiteral("/f/WP_Plan.wrl"));
  EXPECT_EQ(WithFormExtension(QStringLiteral("/f/Liste.TXT")), QStringLiteral("/f/Liste.TXT"));
}

TEST(DesignerRules, PictureNamesByCaseSensitiveExtension) {
  QTemporaryDir dir;
  QImage img(4, 3, QImage::Format_RGB32);
  img.fill(Qt::red);
  const QStringList names = {"logo.JPG", "logo.jpeg", "Logo.Jpg", "logo.jpg", "logo.bmp", "logo.png"};
  // Each name is written as a readable image with its format given outright. A refused name such
  // as logo.jpeg is therefore refused for its spelling and not because the file is absent or
  // broken. On a file system that ignores case some names share one file, which does no harm as
  // their content is the same.
  for (const QString& n : names) ASSERT_TRUE(img.save(dir.filePath(n), n.endsWith(QLatin1String("bmp")) ? "BMP" : n.endsWith(QLatin1String("png")) ? "PNG" : "JPG"));
  const struct {
    const char* Name;
    bool Stored;
  } kCases[] = {{"logo.JPG", true}, {"logo.jpg", true}, {"logo.bmp", true},
                {"logo.jpeg", false}, {"Logo.Jpg", false}, {"logo.png", false}};
  for (const auto& c : kCases) {
    // A new report for each name, so that no property set by an accepted picture can carry over
    // into a refused case.
    TReportFixture f;
    TQRCustomBand* band = f.Band(rbDetail, QStringLiteral("Picture"));
    auto* image = qobject_cast<TZRImage*>(TFormClassRegistry::Create("TZRImage"));
    image->setParent(&f.Host);
    band->InsertChild(image);
    EXPECT_EQ(AssignPictureFile(image, dir.filePath(QString::fromLatin1(c.Name))), c.Stored) << c.Name;
    if (c.Stored) {
      EXPECT_FALSE(image->Picture().isNull()) << c.Name;
      EXPECT_FALSE(image->IsMetafile());
      // A JPEG is kept as a bitmap.
      EXPECT_TRUE(image->Props().Find("Picture.Data")->Raw.mid(1, 7) == "TBitmap") << c.Name;
      EXPECT_EQ(image->VarName(), QStringLiteral("Picture"));
      EXPECT_TRUE(image->BoolProp("Stretch"));
    } else {
      // A refused file must leave the image untouched: no picture data, and no VarName that would
      // suggest there is some.
      EXPECT_FALSE(image->Props().Has("Picture.Data")) << c.Name;
      EXPECT_TRUE(image->VarName().isEmpty());
    }
  }
  // The same strict spelling holds for metafiles: upper-case .WMF is taken as stored, mixed-case
  // .Wmf is ignored.
  EXPECT_EQ(PictureLoadKind(QStringLiteral("a.WMF")), TPictureLoad::AsStored);
  EXPECT_EQ(PictureLoadKind(QStringLiteral("a.Wmf")), TPictureLoad::Ignore);
}

TEST(DesignerRules, CategoriesAndPlanBands) {
  // The index counts from 0, is case-sensitive and gives -1 for an unknown name.
  EXPECT_EQ(CategoryIndex(QStringLiteral("Projekte")), 0);
  EXPECT_EQ(CategoryIndex(QStringLiteral("Anlagenartikel")), 7);
  EXPECT_EQ(CategoryIndex(QStringLiteral("projekte")), -1);
  // Looser than CategoryIndex: longer names and other capitals count too, so "Wartungsliste" and
  // "STÖRUNGEN" both show the plan bands. The umlaut has to survive the change of case.
  for (const char* c : {"Wartung", "Störung", "Wartungsliste", "STÖRUNGEN"}) EXPECT_TRUE(ShowsPlanBands(QString::fromUtf8(c))) << c;
  for (const char* c : {"Projekte", "Rechnung", ""}) EXPECT_FALSE(ShowsPlanBands(QString::fromUtf8(c))) << c;
}

TEST(DesignerRules, UniqueNamesAndBandPlacing) {
  TReportFixture f;
  // Added in the order footer, detail, header, title, so the expected list can come only from
  // placing by type: header, title, detail, footer. The footer has no identifier and appears as
  // the empty last entry.
  f.Band(rbPageFooter, QString());
  f.Band(rbDetail, QStringLiteral("Projekt"));
  f.Band(rbPageHeader, QStringLiteral("PageHeader"));
  f.Band(rbTitle, QStringLiteral("Vortext"));
  EXPECT_EQ(f.Hints(), QStringList({"PageHeader", "Vortext", "Projekt", ""}));
  QStringList names;
  for (TQRCustomBand* b : f.Report->Bands()) names << b->Name();
  // Names are compared sorted, since Bands() need not list them in the order they were given. The
  // numbers run from 1 without a gap, and the leading T of the class name is dropped.
  names.sort();
  EXPECT_EQ(names, QStringList({"QRBand1", "QRBand2", "QRBand3", "QRBand4"}));
  EXPECT_EQ(UniqueComponentName(&f.Host, "TZRLabel"), QStringLiteral("ZRLabel1"));
  // Band switches: on adds one band of the type, off frees it with its elements.
  EXPECT_TRUE(HasStandardBand(f.Report, rbPageFooter));
  SetStandardBand(f.Report, rbPageFooter, false);
  EXPECT_FALSE(HasStandardBand(f.Report, rbPageFooter));
  // The return value is the newly added band. Null means that nothing was added, as in the second
  // call, so callers must not read it as the existing band.
  EXPECT_NE(SetStandardBand(f.Report, rbSummary, true), nullptr);
  EXPECT_EQ(SetStandardBand(f.Report, rbSummary, true), nullptr);  // already there
}

// ---------------------------------------------------------------------------------------------
// The window

class DesignerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Set before the designer is built, so that the designer sees the temporary folder from its
    // first access on. The value ends in a slash because it serves as a prefix for file names.
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');
    W = std::make_unique<TListDesigner>();
    // Stands in for the file dialog. The request is recorded before the answer is chosen, so a
    // cancelled dialog can be checked as well. An empty Files queue returns an empty string, which
    // the window takes as cancel.
    W->FileDialog = [this](const TDesignerFileRequest& r) {
      Requests.push_back(r);
      if (Files.empty()) return QString();
      const QString f = Files.front();
      Files.pop_front();
      return f;
    };
    W->resize(1000, 700);
    W->show();
    // The mouse tests click at pixel positions taken from the layout, so the window must be on
    // screen at its size first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W.get()));
  }
  void TearDown() override {
    // Ends the open form while Script is still hooked, so a question about unsaved edits is
    // answered by the script instead of waiting on a box. Two tests reset W themselves, hence the
    // null check.
    if (W) W->TButtonSpeichernEndeClick();
    // Done here and not left to the member destructor: the FileDialog lambda uses Files and
    // Requests, which are declared after W and so would be destroyed before it.
    W.reset();
  }
  QString Path(const char* name) const { return FDir.filePath(QString::fromLatin1(name)); }
  TQRDesignView* View() const { return W->View(); }
  // The rectangles are in view pixels and are read from the current layout. Fetch them again after
  // a change that moves or sizes a band or element.
  QRect BandRect(TQRCustomBand* b) const { return View()->Layout().BandRect(b); }
  QRect ElementRect(TQRPrintable* e) const { return View()->Layout().ElementRect(e); }
  // Inserts an element of the class by its button and a click at the band point.
  TQRPrintable* Insert(const QByteArray& cls, TQRCustomBand* band, QPoint offset) {
    // Arming comes first, because a click with nothing armed selects instead of inserting. The new
    // element is the selection after the click, which is how it is found. The result is null if
    // something other than a printable element is selected.
    W->ArmElement(cls);
    const QPoint at = BandRect(band).topLeft() + offset;
    QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, at);
    return qobject_cast<TQRPrintable*>(W->Designer()->Selected());
  }
  bool Visible(QToolBar* bar, const QString& caption) const {
    // Asks the action and not the button, so the answer does not depend on the toolbar itself
    // being shown. A caption that is not on the bar also gives false.
    for (QAction* a : bar->actions())
      if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a)); b && b->text() == caption) return a->isVisible();
    return false;
  }

  // Declared first and so destroyed last: the folder outlives the window that writes into it.
  // Script comes before W for the same reason and is already hooked when SetUp builds the window.
  QTemporaryDir FDir;
  TMessageScript Script;
  std::unique_ptr<TListDesigner> W;
  std::deque<QString> Files;
  std::vector<TDesignerFileRequest> Requests;
};

TEST_F(DesignerWindowTest, OpensOnceThroughTheOpenerAndActivatesAfter) {
  // The fixture's own designer goes first, so the window the opener creates is the sole one and
  // ListDesignerWindow can refer to nothing else.
  W.reset();
  QMdiArea area;
  TWindowOpener opener(&area);
  EXPECT_FALSE(opener.IsAvailable(6));
  RegisterPrintFormWindows(&opener);
  ASSERT_TRUE(opener.IsAvailable(6));
  QWidget* first = opener.OpenChildWindow(6, QStringLiteral("Designer"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), QStringLiteral("ListDesigner"));
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Designer"));
  EXPECT_EQ(ListDesignerWindow.data(), first);
  // Null here means that the window was already open and has been activated, not that opening
  // failed. The two checks below confirm one subwindow, still holding the first widget.
  EXPECT_EQ(opener.OpenChildWindow(6, QStringLiteral("Designer")), nullptr);
  EXPECT_EQ(area.subWindowList().size(), 1);
  EXPECT_EQ(area.activeSubWindow()->widget(), first);
  area.closeAllSubWindows();
  // Lets events posted by the closing run while the area and the opener still exist.
  QApplication::processEvents();
}

TEST_F(DesignerWindowTest, NewSaveReopenKeepsBandsElementsAndCategory) {
  // Without a form there is nothing to save, so the button stays hidden until one is created.
  EXPECT_FALSE(W->FindButton(QStringLiteral("&Speichern"))->isVisible());
  W->TButtonNeuanlegenClick();
  ASSERT_NE(W->Report(), nullptr);
  EXPECT_TRUE(W->FindButton(QStringLiteral("&Speichern"))->isVisible());
  EXPECT_EQ(W->Report()->IntProp("Zoom"), 85);
  // Typing into the box is enough: the text goes straight into the report's DBName, which later
  // picks the save filter and is stored in the file.
  W->DBBox()->setEditText(QStringLiteral("Projekte"));
  EXPECT_EQ(W->Report()->DBName(), QStringLiteral("Projekte"));
  W->BandButton(false, QStringLiteral("Formularkopf"));
  W->BandButton(false, QStringLiteral("Projekt"));
  W->BandButton(false, QStringLiteral("Anlage/Stücklistenzeile"));
  TQRCustomBand* projekt = W->Report()->FindBand(QStringLiteral("Projekt"));
  ASSERT_NE(projekt, nullptr);
  // An armed label lands at the click with its placeholder.
  TQRPrintable* label = Insert("TZRLabel", projekt, QPoint(40, 10));
  ASSERT_NE(qobject_cast<TZRLabel*>(label), nullptr);
  EXPECT_EQ(static_cast<TZRLabel*>(label)->Caption(), QStringLiteral(" leeres Textfeld"));
  EXPECT_EQ(label->StringProp("Hint"), QStringLiteral("|Schrift bearbeiten = Doppelklick"));
  EXPECT_TRUE(label->BoolProp("AutoSize"));
  // The top left corner lands on the clicked pixel, counted from the band's corner.
  EXPECT_EQ(ElementRect(label).topLeft(), BandRect(projekt).topLeft() + QPoint(40, 10));
  // Arming lasts for one insertion. The next plain click selects again.
  EXPECT_TRUE(W->Designer()->Armed().isEmpty());
  TQRPrintable* db = Insert("TZRDBLabel", projekt, QPoint(200, 5));
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(static_cast<TZRDBLabel*>(db)->Caption(), QStringLiteral(" leeres DB-Feld"));
  // The second argument is the value for an absent property. With true there, the check passes
  // only if AutoSize was really written as false.
  EXPECT_FALSE(db->BoolProp("AutoSize", true));
  TQRPrintable* expr = Insert("TZRExpr", projekt, QPoint(300, 5));
  EXPECT_EQ(DesignText(expr), QStringLiteral(" Rechenfeld"));
  // Marks the label on purpose, to see below that saving removes the mark.
  QTest::mouseClick(View(), Qt::LeftButton, Qt::ControlModifier, ElementRect(label).center());
  EXPECT_TRUE(label->IsMarked());
  EXPECT_TRUE(W->Modified());

  W->TButtonSpeichernClick(false);  // no name yet: the save dialog
  // Files is still empty, so this save was cancelled, yet the request was recorded with the filter
  // for "Projekte".
  ASSERT_EQ(Requests.size(), 1u);
  EXPECT_EQ(Requests[0].Filter, QStringLiteral("Report (*.WRL *.wrl)"));
  EXPECT_EQ(Requests[0].DefaultSuffix, QStringLiteral("WRL"));
  Files = {};
  Requests.clear();
  Files.push_back(Path("Liste"));
  W->TButtonSpeichernClick(false);
  // The dialog answered "Liste" without an extension, and the window added it.
  EXPECT_EQ(W->FileName(), Path("Liste.WRL"));
  EXPECT_FALSE(W->Modified());
  EXPECT_FALSE(label->IsMarked());  // cleared before writing
  // Identifier and type are joined in placed order, for example "Projekt:" followed by the number
  // of the type, so a lost, swapped or retyped band makes the lists differ.
  const QStringList bandsBefore = [&] {
    QStringList l;
    for (TQRCustomBand* b : PlacedBands(W->Report())) l << b->Hint() + QLatin1Char(':') + QString::number(b->BandType());
    return l;
  }();
  QStringList elementsBefore;
  for (TStreamComponent* c : W->Report()->Descendants())
    if (qobject_cast<TQRPrintable*>(c)) elementsBefore << QString::fromLatin1(c->ClassName()) + QLatin1Char('/') + c->Name();

  // Nothing has changed since the save, so the form closes without a question. The final check on
  // Script.Seen relies on that.
  W->TButtonSpeichernEndeClick();
  EXPECT_EQ(W->Report(), nullptr);
  Files.push_back(Path("Liste.WRL"));
  W->TButtonBearbeitenClick();
  ASSERT_NE(W->Report(), nullptr);
  EXPECT_EQ(W->windowTitle(), QStringLiteral("Designer: Liste.WRL"));
  EXPECT_EQ(W->Report()->DBName(), QStringLiteral("Projekte"));
  EXPECT_EQ(W->DBBox()->currentText(), QStringLiteral("Projekte"));
  QStringList bandsAfter, elementsAfter;
  for (TQRCustomBand* b : PlacedBands(W->Report())) bandsAfter << b->Hint() + QLatin1Char(':') + QString::number(b->BandType());
  for (TStreamComponent* c : W->Report()->Descendants())
    if (auto* e = qobject_cast<TQRPrintable*>(c)) {
      elementsAfter << QString::fromLatin1(c->ClassName()) + QLatin1Char('/') + c->Name();
      EXPECT_FALSE(e->IsMarked());
    }
  EXPECT_EQ(bandsAfter, bandsBefore);
  EXPECT_EQ(elementsAfter, elementsBefore);
  // "Projekte" is not a plan category, so this button must stay hidden after loading too.
  EXPECT_FALSE(Visible(W->BandsToolbar(), QStringLiteral("Wartungsplanung")));
  EXPECT_TRUE(Script.Seen.isEmpty()) << Script.Seen.join(QLatin1Char('|')).toStdString();
}

TEST_F(DesignerWindowTest, DragSnapsToWholeMillimetresAndHandlesResize) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Detailband"));
  TQRCustomBand* band = W->Report()->Bands().front();
  TQRPrintable* shape = Insert("TZRShape", band, QPoint(20, 8));
  ASSERT_NE(shape, nullptr);
  const double left = shape->LeftUnits();
  const QPoint from = ElementRect(shape).center();
  QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(View(), from + QPoint(7, 3));
  // The drag rectangle exists only between press and release. The element itself is placed on
  // release, and the rectangle must be gone afterwards.
  EXPECT_FALSE(W->Designer()->DragRect().isNull());
  QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, from + QPoint(7, 3));
  const double scale = View()->Layout().Scale();
  // Positions are in tenths of a millimetre, so a multiple of 10 is a whole millimetre.
  EXPECT_EQ(std::fmod(shape->LeftUnits(), 10.0), 0.0);
  EXPECT_EQ(std::fmod(shape->TopUnits(), 10.0), 0.0);
  // 7 pixels are 7 / scale units. Snapping to a step of 10 moves the result by at most 5, for
  // example from 143 to 140, and the extra 0.01 absorbs rounding.
  EXPECT_NEAR(shape->LeftUnits(), left + 7 / scale, 5.01);
  EXPECT_TRUE(W->Designer()->DragRect().isNull());

  // The bottom handle of a band changes its height only.
  W->Designer()->Select(band);
  const double height = band->HeightUnits();
  // Handles belong to the current selection, so they are read after Select. Index 6 is the bottom
  // middle and index 7, used below, the bottom right corner.
  const QRect handle = W->Designer()->Handles()[6];
  QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, handle.center());
  QTest::mouseMove(View(), handle.center() + QPoint(30, 20));
  QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, handle.center() + QPoint(30, 20));
  // The pointer moved by (30, 20), but only the 20 downwards count for a band. The tolerance of 1
  // / scale is one pixel.
  EXPECT_NEAR(band->HeightUnits(), height + 20 / scale, 1 / scale + 0.01);
  // The bottom-right handle of an element sizes it.
  W->Designer()->Select(shape);
  const double width = shape->WidthUnits();
  const QRect corner = W->Designer()->Handles()[7];
  QTest::mousePress(View(), Qt::LeftButton, Qt::NoModifier, corner.center());
  QTest::mouseMove(View(), corner.center() + QPoint(10, 0));
  QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, corner.center() + QPoint(10, 0));
  EXPECT_NEAR(shape->WidthUnits(), width + 10 / scale, 1 / scale + 0.01);
}

TEST_F(DesignerWindowTest, CtrlClickMarksAndUnmarksKeepingTheOwnColour) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Detailband"));
  TQRCustomBand* band = W->Report()->Bands().front();
  TQRPrintable* label = Insert("TZRLabel", band, QPoint(10, 5));
  label->SetIdentProp("Color", "clYellow");
  // A copy of all properties before marking, to compare with after unmarking.
  const TPropertyBag before = label->Props();
  const QPoint at = ElementRect(label).center();
  QTest::mouseClick(View(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_TRUE(label->IsMarked());
  // The mark is written into the Color property itself. That is why the own colour has to be
  // remembered, and why marks are removed before a form is written.
  EXPECT_EQ(label->IdentProp("Color"), QByteArray("clSilver"));
  QTest::mouseClick(View(), Qt::LeftButton, Qt::ControlModifier, at);
  EXPECT_FALSE(label->IsMarked());
  // Compares the whole bag, so unmarking must not leave a helper property behind either.
  EXPECT_TRUE(label->Props() == before);
  // A right click on the band takes the chosen colour.
  W->Designer()->ChooseColor = [](const QColor&) { return QColor(0x10, 0x20, 0x30); };
  // Five pixels in from the lower right corner is inside the band and away from the label near its
  // upper left.
  QTest::mouseClick(View(), Qt::RightButton, Qt::NoModifier, BandRect(band).bottomRight() - QPoint(5, 5));
  // The colour is stored with red in the lowest byte: red 0x10, green 0x20 and blue 0x30 give
  // 0x302010.
  EXPECT_EQ(band->IntProp("Color"), 0x302010);
}

TEST_F(DesignerWindowTest, DeleteKeyFreesElementsAtOnceAndBandsAfterTheQuestion) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Projekt"));
  TQRCustomBand* band = W->Report()->Bands().front();
  // QPointer turns null when the object is destroyed. The check right after the key press
  // therefore shows that the element is freed at once and not by a later event.
  QPointer<TQRPrintable> label = Insert("TZRLabel", band, QPoint(10, 5));
  QTest::keyClick(View(), Qt::Key_Delete);
  EXPECT_TRUE(label.isNull());
  // The selection moves to the report, so no pointer to the freed element remains selected.
  EXPECT_EQ(W->Designer()->Selected(), W->Report());
  QTest::keyClick(View(), Qt::Key_Delete);  // the report stays
  EXPECT_NE(W->Report(), nullptr);
  W->Designer()->Select(band);
  // Any answer but Yes has to keep the band; Cancel stands for that here.
  Script.Answers = {mrCancel};
  QTest::keyClick(View(), Qt::Key_Delete);
  EXPECT_EQ(Script.Seen.back(), QStringLiteral("Dieses Band löschen?"));
  EXPECT_EQ(W->Report()->Bands().size(), 1u);
  Script.Answers = {mrYes};
  QTest::keyClick(View(), Qt::Key_Delete);
  EXPECT_TRUE(W->Report()->Bands().empty());
}

TEST_F(DesignerWindowTest, PageHeaderSwitchAsksBeforeSwitchingOff) {
  W->TButtonNeuanlegenClick();
  // The button is a switch. The first press adds the band without a question, the later ones find
  // it present and ask.
  W->BandButton(false, QStringLiteral("Formularkopf"));
  EXPECT_TRUE(HasStandardBand(W->Report(), rbPageHeader));
  Script.Answers = {mrNo};
  W->BandButton(false, QStringLiteral("Formularkopf"));
  EXPECT_TRUE(HasStandardBand(W->Report(), rbPageHeader));
  EXPECT_EQ(Script.Seen.back(), BandPresentQuestion(QStringLiteral("\"Formularkopf\"")));
  Script.Answers = {mrYes};
  W->BandButton(false, QStringLiteral("Formularkopf"));
  EXPECT_FALSE(HasStandardBand(W->Report(), rbPageHeader));
  // The document "Position" button with a "Projekt" band adds nothing whatever is answered.
  W->DBBox()->setEditText(QStringLiteral("Wartung"));
  // The first argument picks the bar: true is the document bar, false the list bar.
  W->BandButton(true, QStringLiteral("Projekt"));
  Script.Answers = {mrNo};
  W->BandButton(true, QStringLiteral("Position"));
  // Still the "Projekt" band alone. Having found a match, the check reports true and the button
  // adds nothing.
  EXPECT_EQ(W->Report()->Bands().size(), 1u);
  Script.Answers = {mrYes};
  W->BandButton(true, QStringLiteral("Position"));
  // Yes deletes "Projekt", but the "Position" band is not added in the same press, so the report
  // ends up empty.
  EXPECT_TRUE(W->Report()->Bands().empty());
}

TEST_F(DesignerWindowTest, DocumentCategoryShowsCustomPageUntilSaved) {
  W->TButtonNeuanlegenClick();
  W->DBBox()->setEditText(QStringLiteral("Wartung"));
  EXPECT_TRUE(W->DocToolbar()->isVisibleTo(W.get()));
  EXPECT_FALSE(W->BandsToolbar()->isVisibleTo(W.get()));
  // While a document is edited it has a custom page of 11000 by 2130 tenths of a millimetre, that
  // is 1100 by 213 mm, at zoom 75 instead of 85.
  EXPECT_EQ(W->Report()->IdentProp("Page.PaperSize"), QByteArray("Custom"));
  EXPECT_EQ(W->Report()->PaperLength(), 11000);
  EXPECT_EQ(W->Report()->PaperWidth(), 2130);
  EXPECT_EQ(W->Report()->IntProp("Zoom"), 75);
  W->BandButton(true, QStringLiteral("Formularfuß/&Standardfuss"));
  ASSERT_NE(W->Report()->FindBand(QStringLiteral("PageFooter")), nullptr);
  Files.push_back(Path("WP_Plan.WRL"));
  W->TButtonSpeichernClick(false);
  EXPECT_EQ(Requests.back().Filter, QStringLiteral("Dokument-Form (WP_*.WRL wp_*.wrl)"));
  // Saving puts the paper back to A4, 297 mm long, so the long editing page does not end up in the
  // file.
  EXPECT_EQ(W->Report()->IdentProp("Page.PaperSize"), QByteArray("A4"));
  EXPECT_EQ(W->Report()->PaperLength(), 2970);
  ASSERT_TRUE(QFile::exists(Path("WP_Plan.WRL")));
}

TEST_F(DesignerWindowTest, TypedCategoryShowsPlanBandsAfterReopening) {
  W->TButtonNeuanlegenClick();
  W->DBBox()->setEditText(QStringLiteral("Wartungsliste"));
  EXPECT_TRUE(W->BandsToolbar()->isVisibleTo(W.get()));
  Files.push_back(Path("Plan.WRL"));
  W->TButtonSpeichernClick(false);
  // The dialog still appears for this category, but with an empty filter.
  EXPECT_EQ(Requests.back().Filter, QString());
  W->TButtonSpeichernEndeClick();
  Files.push_back(Path("Plan.WRL"));
  W->TButtonBearbeitenClick();
  ASSERT_NE(W->Report(), nullptr);
  EXPECT_EQ(W->Report()->DBName(), QStringLiteral("Wartungsliste"));
  // The category was never chosen again after loading, so the plan buttons must follow from the
  // DBName read out of the file.
  EXPECT_TRUE(Visible(W->BandsToolbar(), QStringLiteral("Wartungsplanung")));
  EXPECT_TRUE(Visible(W->BandsToolbar(), QStringLiteral("Störplanung")));
}

TEST_F(DesignerWindowTest, InvoicePreviewWithoutTableReportsIt) {
  W->TButtonNeuanlegenClick();
  W->DBBox()->setEditText(QStringLiteral("Rechnung"));
  // Precondition of the test: no table is attached for the invoice, and the preview has to cope
  // with null.
  EXPECT_EQ(W->Table(), nullptr);
  W->BandButton(true, QStringLiteral("Position"));
  W->Report()->PreviewWithOptions(TPreviewOptions{});
  EXPECT_TRUE(Script.Seen.contains(QStringLiteral("Anzeige der Daten nicht möglich."))) << Script.Seen.join(QLatin1Char('|')).toStdString();
  // The message is not enough by itself; the preview must also stop before a page is produced.
  EXPECT_EQ(W->Report()->QRPrinter().PageCount(), 0);
}

TEST_F(DesignerWindowTest, SaveAsCancelledKeepsTheFormOpenUnderItsOldName) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Detailband"));
  Files.push_back(Path("Alt.WRL"));
  // With false, a form that has no name yet asks for one and stays open after writing. With true,
  // as below, the dialog comes even though a name is known.
  W->TButtonSpeichernClick(false);
  ASSERT_EQ(W->FileName(), Path("Alt.WRL"));
  W->BandButton(false, QStringLiteral("Summe"));
  W->TButtonSpeichernClick(true);  // the name dialog answers nothing
  ASSERT_NE(W->Report(), nullptr);
  EXPECT_EQ(W->FileName(), Path("Alt.WRL"));
  EXPECT_TRUE(HasStandardBand(W->Report(), rbSummary));
  // Cancelling must not count as saved, or the "Summe" band added after the first save could be
  // lost on closing without a question.
  EXPECT_TRUE(W->Modified());
  // Chosen, the form is written and closed.
  Files.push_back(Path("Neu.WRL"));
  W->TButtonSpeichernClick(true);
  EXPECT_EQ(W->Report(), nullptr);
  EXPECT_TRUE(QFile::exists(Path("Neu.WRL")));
}

TEST_F(DesignerWindowTest, FailedWriteKeepsTheOldFileAndTheForm) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Detailband"));
  Files.push_back(Path("Form.WRL"));
  W->TButtonSpeichernClick(false);
  QFile f(Path("Form.WRL"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The content after the good save is kept for the comparison at the end. The file is closed
  // again so that no open handle stands in the way of the write.
  const QByteArray old = f.readAll();
  f.close();
  W->BandButton(false, QStringLiteral("Summe"));
  // The folder is replaced by a file: nothing can be written there.
  const QString blocked = Path("blocked");
  { QFile b(blocked); ASSERT_TRUE(b.open(QIODevice::WriteOnly)); }
  // The target lies below a plain file, so no file can be created there on whatever platform.
  // WriteForm must return false, tell the user, and leave both the form and its modified state as
  // they were.
  EXPECT_FALSE(W->WriteForm(blocked + QStringLiteral("/Form.WRL")));
  EXPECT_FALSE(Script.Seen.isEmpty());
  EXPECT_NE(W->Report(), nullptr);
  EXPECT_TRUE(W->Modified());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);
}

TEST_F(DesignerWindowTest, ClosingWithEditsAsks) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Detailband"));
  Script.Answers = {mrCancel};
  // close() returns false when the window refuses the close event, which is what Cancel must
  // cause.
  EXPECT_FALSE(W->close());
  EXPECT_EQ(Script.Seen.back(), QStringLiteral("Sollen die Änderungen am Formular gespeichert werden?"));
  EXPECT_NE(W->Report(), nullptr);
  Script.Answers = {mrYes};
  // The form has no name yet, so Yes leads on to the name dialog, which takes this path.
  Files.push_back(Path("Zu.WRL"));
  EXPECT_TRUE(W->close());
  EXPECT_TRUE(QFile::exists(Path("Zu.WRL")));
  // The window is already closed, and with W null TearDown does not touch it again.
  W.reset();
}

TEST_F(DesignerWindowTest, ReselectingDoesNotWireAgainAndPictureDoubleClickAssigns) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Bild"));  // list bar has no "Bild": nothing happens
  EXPECT_TRUE(W->Report()->Bands().empty());
  W->DBBox()->setEditText(QStringLiteral("Störung"));
  W->BandButton(true, QStringLiteral("Bild"));
  TQRCustomBand* band = W->Report()->FindBand(QStringLiteral("Picture"));
  ASSERT_NE(band, nullptr);
  auto* label = static_cast<TZRLabel*>(Insert("TZRLabel", band, QPoint(5, 5)));
  // Insert has given the label its placeholder and left it selected. With the caption emptied, a
  // second wiring would show itself by bringing the placeholder back.
  label->SetCaption(QString());
  QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, ElementRect(label).center());
  EXPECT_TRUE(label->Caption().isEmpty());  // already selected: no wiring
  TQRPrintable* image = Insert("TZRImage", band, QPoint(300, 5));
  ASSERT_NE(qobject_cast<TZRImage*>(image), nullptr);
  EXPECT_TRUE(image->BoolProp("Stretch"));
  QImage pic(8, 8, QImage::Format_RGB32);
  pic.fill(Qt::blue);
  // The extension is in one of the accepted spellings; "Logo.Jpg" would be ignored and the picture
  // would stay null.
  ASSERT_TRUE(pic.save(Path("logo.JPG"), "JPG"));
  Files.push_back(Path("logo.JPG"));
  QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, ElementRect(image).center());
  ASSERT_FALSE(Requests.empty());
  // The same FileDialog hook serves forms and pictures, and Kind tells them apart.
  EXPECT_EQ(Requests.back().Kind, TDesignerFileRequest::Picture);
  EXPECT_EQ(Requests.back().Filter, PictureFilter());
  EXPECT_FALSE(static_cast<TZRImage*>(image)->Picture().isNull());
  EXPECT_EQ(static_cast<TZRImage*>(image)->VarName(), QStringLiteral("Picture"));
}

TEST_F(DesignerWindowTest, DoubleClickOpensTheElementDialogAndCancelChangesNothing) {
  W->TButtonNeuanlegenClick();
  W->BandButton(false, QStringLiteral("Detailband"));
  TQRPrintable* label = Insert("TZRLabel", W->Report()->Bands().front(), QPoint(10, 5));
  Files.clear();
  W->TButtonSpeichernClick(false);  // cancelled: still modified
  ASSERT_TRUE(W->Modified());
  Files.push_back(Path("Dlg.WRL"));
  W->TButtonSpeichernClick(false);
  // Starts from an unmodified form, so that a change made by the cancelled dialog would be visible
  // in Modified().
  ASSERT_FALSE(W->Modified());
  const TPropertyBag before = label->Props();
  QString title;
  // Has to be scheduled before the double click, which does not return until the modal dialog is
  // closed. The timer fires inside the dialog's own event loop and rejects it. Should no dialog
  // appear, title stays empty and the comparison below fails.
  QTimer::singleShot(0, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      title = m->windowTitle();
      if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
    }
  });
  QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, ElementRect(label).center());
  EXPECT_EQ(title, QStringLiteral("DB/Text-Feld"));
  EXPECT_TRUE(label->Props() == before);
  EXPECT_FALSE(W->Modified());
  // The design controller must still be working on the view once the dialog is gone.
  EXPECT_TRUE(W->Designer()->IsAttached());
}

TEST_F(DesignerWindowTest, SettingsDialogWritesTheReportOnlyOnApply) {
  W->TButtonNeuanlegenClick();
  TQRCompEd dialog;
  dialog.SetReport(W->Report());
  EXPECT_EQ(dialog.PaperBox->currentData().toByteArray(), QByteArray("A4"));
  // Length can be edited only for custom paper, since a named size such as A4 fixes it.
  EXPECT_FALSE(dialog.LengthEdit->isEnabled());
  EXPECT_EQ(dialog.ZoomEdit->value(), 85);
  dialog.PaperBox->setCurrentIndex(dialog.PaperBox->findData(QByteArray("Custom")));
  EXPECT_TRUE(dialog.LengthEdit->isEnabled());
  dialog.LengthEdit->setValue(500);
  dialog.WidthEdit->setValue(150);
  dialog.TopEdit->setValue(20);
  dialog.TitleEdit->setText(QStringLiteral("Anlagenliste"));
  dialog.PageHeaderBox->setChecked(true);
  dialog.SummaryBox->setChecked(true);
  dialog.SnapToGridBox->setChecked(false);
  dialog.UnitsBox->setCurrentIndex(1);
  dialog.ZoomEdit->setValue(100);
  EXPECT_TRUE(W->Report()->Bands().empty());  // nothing before Apply
  // Up to here the edits live in the dialog's fields. Apply is the single step that carries them
  // into the report.
  dialog.Apply();
  TZRQuickRep* r = W->Report();
  EXPECT_EQ(r->IdentProp("Page.PaperSize"), QByteArray("Custom"));
  // The dialog works in millimetres and the report in tenths: 500 becomes 5000, 150 becomes 1500,
  // and the top margin 20 becomes 200.
  EXPECT_EQ(r->PaperLength(), 5000);
  EXPECT_EQ(r->PaperWidth(), 1500);
  EXPECT_EQ(r->TopMargin(), 200);
  EXPECT_EQ(r->ReportTitle(), QStringLiteral("Anlagenliste"));
  EXPECT_TRUE(HasStandardBand(r, rbPageHeader));
  EXPECT_TRUE(HasStandardBand(r, rbSummary));
  // Boxes that were not ticked must not add bands.
  EXPECT_FALSE(HasStandardBand(r, rbDetail));
  EXPECT_FALSE(r->BoolProp("SnapToGrid", true));
  EXPECT_EQ(r->IdentProp("Units"), QByteArray("Inches"));
  EXPECT_EQ(r->IntProp("Zoom"), 100);
  // 1/40 inch grid in an inch report.
  EXPECT_NEAR(SnapUnits(r, 10), 254.0 / 40.0 * 2, 1e-9);
  // A report not set to inches uses steps of 10: 14.9 is 1.49 steps and rounds down to 10.
  EXPECT_EQ(SnapUnits(W->Placeholder(), 14.9), 10);
}

// ---------------------------------------------------------------------------------------------
// Two processes saving one file

namespace {
// Carries the target path to the child process and is also its switch: unset or empty, the Writer
// test skips itself.
constexpr char kChildEnv[] = "SERVALO_DESIGNER_WRITER";
constexpr int kWrites = 100;

// Writes the form to the file kWrites times; `bands` tells the processes' forms apart.
void WriteRepeatedly(const QString& path, int bands) {
  // The window is never shown, since WriteForm needs only the report. ASSERT_TRUE leaves just this
  // function, which is why it returns void.
  TListDesigner w;
  w.TButtonNeuanlegenClick();
  for (int i = 0; i < bands; ++i) report::AddBand(w.Report(), "TQRBand", rbDetail, QStringLiteral("B%1").arg(i));
  for (int i = 0; i < kWrites; ++i) ASSERT_TRUE(w.WriteForm(path));
  w.TButtonSpeichernEndeClick();
}
}  // namespace

TEST(DesignerSaveChild, Writer) {
  const QString path = qEnvironmentVariable(kChildEnv);
  if (path.isEmpty()) GTEST_SKIP() << "runs only as the second writer";
  // A file name prefix of its own keeps the child's user data apart from the parent's, so the form
  // file is what the two processes contend for.
  BTRVI::UserDataDir = QFileInfo(path).absolutePath() + QStringLiteral("/child-");
  WriteRepeatedly(path, 40);
}

TEST(DesignerConcurrentSave, TwoProcessesAlwaysLeaveOneWholeForm) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Gemeinsam.WRL"));
  BTRVI::UserDataDir = dir.path() + QLatin1Char('/');
  TMessageScript script;
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QString::fromLatin1(kChildEnv), path);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  child.setProcessEnvironment(env);
  // The test program starts itself again, limited to the Writer test, which gives a real second
  // process with the same saving code.
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DesignerSaveChild.Writer")});
  ASSERT_TRUE(child.waitForStarted());
  int reads = 0;
  // The file may be absent before the first write, and then nothing is counted. Once it exists, it
  // must parse as a whole form at every moment, and its band count must be exactly that of one
  // writer: 3 from the parent or 40 from the child. Another number would mean that the two were
  // mixed.
  auto check = [&] {
    if (!QFile::exists(path)) return;
    TZRHostForm host;
    QString error;
    ASSERT_TRUE(TFormStream::ReadFile(path, &host, &error)) << error.toStdString();
    ASSERT_EQ(host.Reports().size(), 1u);
    const size_t bands = host.Reports().front()->Bands().size();
    EXPECT_TRUE(bands == 3 || bands == 40) << bands;
    ++reads;
  };
  {
    TListDesigner w;
    w.TButtonNeuanlegenClick();
    for (int i = 0; i < 3; ++i) report::AddBand(w.Report(), "TQRBand", rbDetail, QStringLiteral("A%1").arg(i));
    for (int i = 0; i < kWrites; ++i) {
      ASSERT_TRUE(w.WriteForm(path));
      // Reads between the parent's own writes, while the child may be replacing the file.
      check();
    }
    w.TButtonSpeichernEndeClick();
  }
  while (child.state() != QProcess::NotRunning) {
    check();
    // Waits up to 5 ms and also lets QProcess notice the end of the child. No event loop runs
    // here, so without this call state() would not change and the loop would not end.
    child.waitForFinished(5);
  }
  EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
  // A skipped test exits with code 0 as well, so the exit code alone does not prove that the child
  // took part.
  EXPECT_TRUE(child.readAllStandardOutput().contains("[  PASSED  ] 1 test"));  // it wrote, not skipped
  check();
  // check() returns silently when the file is absent, so the counter shows that at least as many
  // reads as parent writes really took place.
  EXPECT_GE(reads, kWrites);
  // No write in this process may have raised a message, even when it met the other writer.
  EXPECT_TRUE(script.Seen.isEmpty());
}
