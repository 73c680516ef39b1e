#pragma once
// What the windows that store a typed position as a new service or material share: the store
// of the record with its long text in one engine transaction, and the parts of the window both
// show alike (number and search keys, the description lines, the units, the toolbar, the files
// they open, their place on the screen).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QComboBox;
class QDialog;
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
