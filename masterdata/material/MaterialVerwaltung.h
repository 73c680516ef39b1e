#pragma once
// The material window (window kind 2, caption "Material"): one article in bound entry fields
// above a page control, the browse list below a splitter, a toolbar whose buttons follow the
// edit mode, the search panel with five search fields, and the locked display while another
// workstation edits the article. Modes, layouts and record operations live in TMaterialLogic;
// the price rules in TMaterialPrices. The stock window, the supplier prices (F3, "Lieferant:")
// and the material list output ("&Ausgabe") live in their own files and are reached through
// hooks that are filled where the window is created; without a hook its button does nothing
// ("&Ausgabe" stays hidden).

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>

#include "MaterialLogic.h"
#include "MaterialPrices.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class TLTX_Edit;
class TNotizForm;
class TZRNumericEdit;
class QSplitter;
class QTimer;
class QToolButton;
class TBTR_ListBox;
class TZRNotifyPanel;
class TZRPageControl;
class TZRStringEdit;

class TMaterialVerwaltung : public QWidget {
  Q_OBJECT

 public:
  explicit TMaterialVerwaltung(QWidget* parent = nullptr);
  ~TMaterialVerwaltung() override;

  TMaterialLogic* Logic() { return &FLogic; }
  QToolButton* Button(const QString& name) const { return FButtons.value(name); }
  TZRStringEdit* MatNummer() const { return FMatNummer; }
  QWidget* Entry(const QString& field) const { return FEntries.value(field.toLower()); }
  TBTR_ListBox* List() const { return FList; }
  QString Hint() const { return FHint; }
  QTimer* Timer1() const { return FTimer1; }

  // The stock window, shown modally on the call; it fills in the call's results.
  std::function<void(TStockWindowCall& call)> OnStockTab;
  // The supplier-price window, shown modally; true when a row was taken over into Choice.
  std::function<bool(const TSupplierPriceRequest& request, TSupplierChoice& choice)> OnSupplierPrices;
  // The material list output, modal, with the article number as both range limits (or empty).
  std::function<void(const QString& number)> OnListOutput;
  // Dialogs, replaceable by tests: the picture file to choose (empty: cancelled) and the notes
  // window's modal run.
  std::function<QString(const QString& folder)> AskPictureFile;
  std::function<void(TNotizForm* notes)> ExecNotes;

  TLTX_Edit* LtxEdit() const { return FLtxEdit; }
  QLabel* PictureImage() const { return FImage; }
  QLabel* NoPicture() const { return FNoPicture; }
  QFrame* PictureFrame() const { return FPictureFrame; }
  TZRNumericEdit* Display(const QString& name) const { return FDisplays.value(name); }
  QWidget* SearchPanel() const { return FSuchPanel; }
  bool SearchExtended() const { return FSearchExtended; }

  // The tabs.
  void AnzeigenImage();
  void Notiz(const QString& fileName);
  void Langtext_Edit();
  void LangtextClick();
  bool LeseLager();
  void LagerverwaltungClick();
  void ChoosePicture();
  void EnlargePicture();
  // The price tabs' displays from the record.
  void ShowSurcharges();
  void ShowTurnover();
  void ShowCopper();
  // "&Kopieren", the fragment search, "Lieferant:"/F3.
  void TBKopierenClick();
  void FragmentSearch();
  void LiefPreisButtonClick();
  void SetSearchExtended(bool extended);

  void SetEditable(bool readOnly);
  void SetEntryColor(const QColor& color);
  void RefreshControls();
  void SucheMAT(int keyNumber, const QString& text);
  void MAT_ListReposition();

  // Toolbar actions.
  void TBSuchenClick();
  void TBSuchEndeClick();
  void TBBeendenClick();
  void FormShow();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QToolButton* AddButton(QWidget* bar, const char* name, const QString& text);
  QWidget* Bind(QWidget* parent, const QString& field, bool numeric, int maxLength = 0);
  QWidget* BindUnits(QWidget* parent, const QString& field);
  TZRNumericEdit* AddDisplay(QWidget* parent, const QString& name, bool readOnly);
  void OnExit(const QString& field, std::function<void()> action);
  void EditorFocusChanged(QWidget* old, QWidget* now);
  void RefreshActiveTab();
  void TBSuchEndeHide();
  bool Editing() const;
  void ApplyLayout(int layout);
  void ApplyLocked(bool locked);
  void SetCaptionText(const QString& caption, bool marquee);
  void Timer1Timer();

  TMaterialLogic FLogic;
  QHash<QString, QToolButton*> FButtons;
  QHash<QString, QWidget*> FEntries;
  TZRStringEdit* FMatNummer = nullptr;
  TZRNotifyPanel* FTop = nullptr;
  TZRPageControl* FPages = nullptr;
  QWidget* FSuchPanel = nullptr;
  QLineEdit* FSearch[5] = {};
  TBTR_ListBox* FList = nullptr;
  QSplitter* FSplitter = nullptr;
  QTimer* FTimer1 = nullptr;
  QString FHint;
  bool FShown = false;
  QHash<QString, TZRNumericEdit*> FDisplays;
  QComboBox* FKind = nullptr;
  TLTX_Edit* FLtxEdit = nullptr;
  QFrame* FPictureFrame = nullptr;
  QLabel* FImage = nullptr;
  QLabel* FNoPicture = nullptr;
  QImage FPicture;
  QList<QLineEdit*> FStockFields;
  bool FSearchExtended = false;
  bool FTextsBound = false;
};
