#pragma once
// The form designer "Report - Designer" (window kind 6): one report of a form file on the
// design view, the category of the form, the band tool bars of lists and documents, the
// element buttons, and the file commands. The designer edits a report owned by a hidden host
// form, which is what a form file stores.
//
// Writing goes through the form writer (QSaveFile): a failed write shows the error and the
// old file stays as it was. "Speichern unter" whose name dialog is cancelled keeps the form
// open under its old name. Edits are tracked (insert, move, size, delete, dialog take-over,
// category, bands); closing or leaving a form with edits asks "Sollen die Änderungen am
// Formular gespeichert werden?" (Ja / Nein / Abbrechen).
//
// The rules that need no window (categories, band captions, file filters, picture names,
// the band check) are free functions below, tested headless.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

#include "QRDesigner.h"
#include "ZRLabel.h"

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolBar;
class QToolButton;
class TFormPosition;
class TVAccess;
class TWindowOpener;

namespace ListDesigner {

struct TCategory {
  const char* Text;
  int FileNumber;      // 0: no table ("Rechnung")
  bool DocumentBands;  // the document tool bar and the custom page
};
// The eight categories in box order.
const std::array<TCategory, 8>& Categories();
// Position of a category text in the box; -1 for a text that is not in it.
int CategoryIndex(const QString& text);

// The caption under which the band check names a band.
QString BandCheckCaption(const QString& identifier);
// The question of the band check for that caption.
QString BandPresentQuestion(const QString& caption);
// Walks the report's bands: each band of the type whose `Hint` is the identifier (every
// band of the type for an empty identifier) is asked about; Yes frees it and ends the walk.
// True when a band matched (the caller then adds none).
bool CheckBandPresent(report::TQuickRep* report, report::TQRBandType type, const QString& identifier);

// The save dialog's filter of a category (patterns in both letter cases); empty: none.
QString SaveFilter(const QString& category);
// The open dialog's filter.
QString OpenFilter();
// The picture dialog's filter.
QString PictureFilter();
// A typed name with "WRL" appended when it has no extension.
QString WithFormExtension(const QString& name);

enum class TPictureLoad { Ignore, AsStored, JpegAsBitmap };
// How a chosen picture is taken: by the name's last four characters, letter case counting.
TPictureLoad PictureLoadKind(const QString& fileName);
// Loads the picture into the element by that rule and sets `VarName` (the band's
// identifier) and `Stretch`. False when the name is ignored or the file cannot be read.
bool AssignPictureFile(TZRImage* image, const QString& fileName);

// The plan-band buttons show for categories naming maintenance or faults.
bool ShowsPlanBands(const QString& category);

// The custom page of the document categories and the A4 page they are written with.
void SetCustomPage(report::TQuickRep* report);
void SetA4Page(report::TQuickRep* report);

// The element's wiring on selection: hint, placeholder caption and size flags.
void WireElement(report::TStreamComponent* element, bool attached);
// The text the design view shows for an element (calculated fields their name).
QString DesignText(const report::TQRPrintable* element);

}  // namespace ListDesigner

// What the window asks of a file dialog (tests answer it themselves).
struct TDesignerFileRequest {
  enum TKind { Open, Save, Picture } Kind = Open;
  QString Directory;
  QString Filter;
  QString DefaultSuffix;
};

class TListDesigner : public QWidget {
  Q_OBJECT
 public:
  explicit TListDesigner(QWidget* parent = nullptr);
  ~TListDesigner() override;

  // Lifecycle and commands (the buttons call these).
  void FormShow();
  void DBBoxChange(const QString& text);
  void BindCategoryTable(int kind);
  void TButtonNeuanlegenClick();
  void TButtonBearbeitenClick();
  bool LoadForm(const QString& fileName);
  void TButtonSpeichernClick(bool saveAs);
  bool SaveForm();
  bool WriteForm(const QString& fileName);
  void TButtonSpeichernEndeClick();
  void CloseReport();
  bool CheckBandPresent(report::TQRBandType type, const QString& identifier);
  void ArmElement(const QByteArray& className);
  void ElementSelected(report::TStreamComponent* control);
  void EditElement(report::TQRPrintable* element);
  void AssignPicture(TZRImage* element);
  void TButtonSetupClick();
  void TButtonAusrichtenClick();
  void TButtonCopyClick();
  void TButtonExplorerClick();
  void ReportBeforePrint(report::TQuickRep* report, bool& printReport);
  void ReportNeedData(report::TQuickRep* report, bool& moreData);
  void UnmarkAll();
  // Band buttons by caption within their tool bar (menu entries: "Caption/Entry").
  void BandButton(bool documentBar, const QString& caption);
  // Asks about unsaved edits; false when the user cancelled.
  bool ConfirmDiscard();

  TZRQuickRep* Report() const { return FReport; }
  TZRHostForm* HostForm() const { return FHostForm; }
  report::TQRDesigner* Designer() const { return FDesigner; }
  report::TQRDesignView* View() const { return FView; }
  TVAccess* Table() const { return FTable; }
  QString FileName() const { return FFileName; }
  bool Modified() const { return FModified; }
  QComboBox* DBBox() const { return FDBBox; }
  QToolBar* BandsToolbar() const { return FBandsToolbar; }
  QToolBar* DocToolbar() const { return FDocToolbar; }
  QToolBar* LabelToolbar() const { return FLabelToolbar; }
  QWidget* FindButton(const QString& caption) const;
  TZRQuickRep* Placeholder() const { return FQuickRep1; }

  std::function<QString(const TDesignerFileRequest& request)> FileDialog;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetEditMode(int mode);
  void SetToolsEnabled(bool on);
  void ShowPlanButtons(bool on);
  void MakeCurrent(TZRQuickRep* report);
  void InstallDataEvents(TZRQuickRep* report);
  void NewReport();
  void MarkModified();
  void AfterDialog();
  QString AskFile(const TDesignerFileRequest& request);
  QToolBar* MakeBandBar(bool documents);

  TZRHostForm* FHostForm = nullptr;
  report::TQRDesigner* FDesigner = nullptr;
  report::TQRDesignView* FView = nullptr;
  QScrollArea* FScroll = nullptr;
  TZRQuickRep* FReport = nullptr;
  TZRQuickRep* FQuickRep1 = nullptr;
  std::unique_ptr<TZRHostForm> FPlaceholderHost;
  QString FFileName;
  bool FModified = false;
  QPointer<TVAccess> FTable;
  std::array<TVAccess*, 7> FAccess{};  // PRO, STO, ANL, VER, WPL, WST, WAL
  TFormPosition* FFormPosition = nullptr;

  QComboBox* FDBBox = nullptr;
  QToolBar* FReportToolbar = nullptr;
  QToolBar* FBandsToolbar = nullptr;
  QToolBar* FDocToolbar = nullptr;
  QToolBar* FLabelToolbar = nullptr;
  QToolButton* FSetupButton = nullptr;
  QToolButton* FCopyButton = nullptr;
  QPushButton* FBearbeiten = nullptr;
  QPushButton* FNeu = nullptr;
  QPushButton* FSpeichern = nullptr;
  QPushButton* FSpeichernUnter = nullptr;
  QPushButton* FNichtSpeichern = nullptr;
  QPushButton* FExplorer = nullptr;
  QPushButton* FAusrichten = nullptr;
  QPushButton* FAusgabe = nullptr;
  QPushButton* FSpacer = nullptr;
  QPushButton* FBeenden = nullptr;
  QToolButton* FPlanWartung = nullptr;
  QToolButton* FPlanStoerung = nullptr;
  std::vector<QToolButton*> FElementButtons;
  std::vector<QToolButton*> FBandButtons;  // both band bars
};

// The designer's global: the open designer, or nullptr.
extern QPointer<TListDesigner> ListDesignerWindow;

// Registers the print-form windows (the form designer, kind 6) with the window opener.
void RegisterPrintFormWindows(TWindowOpener* opener);
