#pragma once
// The modal window "Gerätedaten": the device data or the measurement values of one device in an
// entry mask built at run time from the device's form, with saving, deleting, and editing and
// printing of the form's text. The opener sets KZ, Konto, StOrtNr, AnlNr and FormFile and shows
// it modally (exec).
//
// Guarantees beyond the plain mask:
// - A sheet is edited under a record lock: "&Bearbeiten" and "&Neu anlegen" read it again with a
//   lock, so another workstation editing it is told, and a sheet another workstation created
//   meanwhile is loaded rather than overwritten.
// - A write the engine refuses is reported with its status and the window stays in edit mode.
// - Values the file cannot hold exactly (a byte 255 in the stored value) are named before the
//   save, which the user may then cancel.
// - The save starts from the block read: values the mask does not show ("B" lines, slots of
//   other masks) stay as they are.
// - A data field past the 70th has no slot: it is disabled, with one notice.

#include <QDialog>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPrinter;
class QToolBar;
class QToolButton;
class TDMGeraet;

class TWFormGER : public QDialog {
  Q_OBJECT

 public:
  explicit TWFormGER(QWidget* parent = nullptr);
  ~TWFormGER() override;

  // Set by the opener before the window is shown.
  QString KZ;  // "G" device data, "M" measurement values
  QString Konto, StOrtNr, AnlNr;
  QString FormFile;  // with its extension

  // One entry field of the mask and the form entry it shows.
  struct TMaskField {
    QLineEdit* Edit = nullptr;
    int Entry = 0;
    QChar Type;
    QString Loaded;  // the text shown after loading, to see what the user changed
  };

  QWidget* Mask = nullptr;  // the entry mask's area
  QPlainTextEdit* Editor = nullptr;
  QToolBar* ToolBar = nullptr;
  QToolButton *T_Button_Bearbeiten = nullptr, *T_Button_Neuanlegen = nullptr, *T_Button_Drucken = nullptr,
              *T_Button_Formular = nullptr, *T_Button_NLoeschen = nullptr, *T_Button_LoeschenOK = nullptr,
              *T_Button_Speichern = nullptr, *T_Button_NSpeichern = nullptr, *T_Button_Loeschen = nullptr,
              *T_Button_Beenden = nullptr;

  const std::vector<TMaskField>& Fields() const { return FFields; }
  std::vector<QLabel*> Labels;
  std::vector<QFrame*> Frames;  // frames and separator lines
  TDMGeraet& Module() { return *FDM; }
  int Mode() const { return FMode; }
  bool IsNew() const { return FIsNew; }
  bool FormTextMode() const { return FFormText; }

  void T_Button_BearbeitenClick();
  void T_Button_NeuanlegenClick();
  void T_Button_LoeschenClick();
  void T_Button_LoeschenOKClick();
  void T_Button_NLoeschenClick();
  void T_Button_SpeichernClick();
  void T_Button_NSpeichernClick();
  void T_Button_FormularClick();
  void T_Button_DruckenClick();
  void T_Button_BeendenClick();

  // Prints the form text on the printer (the print dialog's printer).
  void PrintFormText(QPrinter& printer);

  static constexpr int kDesignedWidth = 681;
  static constexpr int kDesignedHeight = 403;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  QToolButton* AddButton(const QString& text, void (TWFormGER::*slot)());
  void FormShow();
  void BuildMask();
  void LoadData();
  void ShowValues();
  bool SaveData();
  void SetMode(int mode);
  void ColourFields(const QColor& colour);
  void ShowMask(bool on);
  bool EnterEdit(bool creating);
  void DropEdit();
  QAction* ActionOf(QToolButton* b) const;
  int ToolBarWidth() const;

  std::unique_ptr<TDMGeraet> FDM;
  std::vector<TMaskField> FFields;
  std::map<QToolButton*, QAction*> FActions;
  int FMode = 1;
  bool FIsNew = false;
  bool FFormText = false;
  bool FShown = false;
  bool FLocked = false;
};
