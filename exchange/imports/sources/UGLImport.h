#pragma once
// The options dialog of a wholesaler import ("UGL Import Optionen" / "UGS Import Optionen"):
// the chosen file, the supplier mark put in front of every article number, and how the
// articles are taken. For UGS files the three further options are off and cannot be changed.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TFormPosition;
struct TSearchDialogCall;

class TUGLImport : public QDialog {
  Q_OBJECT

 public:
  TUGLImport(QWidget* owner, bool ugs, const QString& fileName);

  QLabel* labDateiname = nullptr;
  QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
  QLabel *labLief = nullptr, *labLiefInfo = nullptr;
  QPushButton* butLiefSuchen = nullptr;
  QCheckBox *cbxMitKurztext = nullptr, *cbxMitFremdmaterial = nullptr, *cbxinStueckliste = nullptr;
  QPushButton *Button2 = nullptr, *Button3 = nullptr;

  QChar SupplierMark = u' ';  // blank: none
  QString SupplierAccount;
  QString SupplierText;
  bool Confirmed = false;

  void SetSupplierMode(bool on);
  void SearchSupplier();

  // Tests: answers the supplier search in place of the search window.
  using TSearchHook = std::function<bool(QWidget* owner, TSearchDialogCall& call)>;
  static void SetSearchHook(TSearchHook hook);

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int result) override;

 private:
  TFormPosition* FPlacement = nullptr;
};
