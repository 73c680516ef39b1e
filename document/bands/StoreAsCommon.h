#pragma once
// What the windows that store a typed position as a new service or material share: the store
// of the record with its long text in one engine transaction, and the window both build on
// (number and search keys, the description lines, tax code, unit and group, the toolbar, the
// files of the long text, the answer to a store, their place on the screen).

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QComboBox;
class QPushButton;
class QToolBar;
class QVBoxLayout;
class TFormPosition;
class TVAccess;
class TZRStringEdit;

class TStoreAsLogic {
 public:
  enum TResult { srStored, srNumberUsed, srFailed };
  QString Message() const { return FMessage; }

  // "&Speichern" is enabled exactly while the number and the search key are filled.
  static bool CanSave(const QString& number, const QString& search);

 protected:
  // What one store writes and says. The record's key field names the long text's owner.
  struct TStoreSteps {
    TVAccess& Record;
    const char* KeyField;    // "L_Konto", "M_Konto"
    QChar TextKind;          // 'S' service, 'M' material
    QString What;            // "Die Leistung", "Das Material": the subject of the failure message
    std::function<int()> Insert;  // the record; a duplicate key means the number is used
    // After the long text (may be empty): 0 or the status, with the subject of its failure.
    std::function<int(const QString& key, QString& what)> More;
    QString NumberUsed, Stored;
  };
  TStoreAsLogic(TVAccess& ltx, TVAccess& lxn) : FLtx(ltx), FLxn(lxn) {}
  // The record, its long text (rich text and plain paragraphs) and what More writes, all or
  // nothing; Message() says what happened.
  TResult StoreInTransaction(const TStoreSteps& steps, const QByteArray& rtf, const QStringList& paragraphs);

  TVAccess& FLtx;
  TVAccess& FLxn;
  QString FMessage;
};

namespace storeas {

// The number and search key in a row, the two description lines below.
struct TKeyEdits {
  TZRStringEdit *Number, *Search, *Line1, *Line2;
};
TKeyEdits AddKeyRows(QDialog* dialog, QVBoxLayout* layout, const QString& numberCaption, const char* numberName,
                     const char* searchName);

// The toolbar with "Be&enden", "&Speichern" (disabled until both keys are filled) and
// "&Nicht speichern"; ending and not storing close the window.
struct TStoreButtons {
  QToolBar* Bar;
  QPushButton *End, *Save, *DontSave;
};
TStoreButtons AddStoreToolBar(QDialog* dialog, QVBoxLayout* layout);

// The units the firm has set up.
void FillUnits(QComboBox* box);
// The files by their numbers, through the program's form control (or one of their own).
void OpenFiles(std::initializer_list<std::pair<std::unique_ptr<TVAccess>*, int>> files);
// The window's place, kept in the user's INI under its area.
TFormPosition* MakePlacement(QDialog* dialog, const QString& area);

}  // namespace storeas

// The window of a store-as: what both show alike. The derived window builds its own fields
// between the key rows and the toolbar and stores on "&Speichern".
class TStoreAsDialog : public QDialog {
  Q_OBJECT

 public:
  ~TStoreAsDialog() override;

  // Called by the position band before the window is shown.
  void SetBez1(const QString& text);
  void SetBez2(const QString& text);
  void SetEinheit(const QString& text);

  void done(int result) override;

  TZRStringEdit* TXTZeile1 = nullptr;
  TZRStringEdit* TXTZeile2 = nullptr;
  TZRStringEdit* MwSt = nullptr;
  QComboBox* EinheitBox = nullptr;
  QComboBox* Gruppe = nullptr;
  QToolBar* ToolBar = nullptr;
  QPushButton* T_Button_Beenden = nullptr;
  QPushButton* T_Button_Speichern = nullptr;
  QPushButton* T_Button_NSpeichern = nullptr;

 protected:
  // name: the window's object name and its area in the user's INI.
  TStoreAsDialog(QWidget* parent, const QString& name, const QString& caption, int minWidth, int minHeight);

  // The number and search key and the description lines (TXTZeile1, TXTZeile2); editing or
  // leaving a key enables "&Speichern" when both are filled.
  storeas::TKeyEdits AddKeyRows(QVBoxLayout* layout, const QString& numberCaption, const char* numberName,
                                const char* searchName);
  // The toolbar (ToolBar, T_Button_*): ending and not storing close the window.
  void AddStoreToolBar(QVBoxLayout* layout);
  // Enables "&Speichern" by the keys.
  void KeysChanged();
  bool KeysFilled() const;
  // What a store said, shown: stored closes the window; a number in use is emptied for another.
  void ShowStoreResult(TStoreAsLogic::TResult result, const QString& message);

  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

  std::unique_ptr<TVAccess> FLtx, FLxn;  // the long text's lines and chunks

 private:
  TZRStringEdit* FNumber = nullptr;
  TZRStringEdit* FSearch = nullptr;
  TFormPosition* FPlacement = nullptr;
};
