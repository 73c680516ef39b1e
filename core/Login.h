#pragma once
// The login dialog "Anmeldung": user and password, and with the database directory's flags
// the client and the company. The checks live in TLoginLogic.

#include "LoginLogic.h"

#include <QDialog>

#include <functional>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TVAccess;

class TPasswordDlg1 : public QDialog {
  Q_OBJECT

 public:
  explicit TPasswordDlg1(QWidget* owner = nullptr);
  ~TPasswordDlg1() override;

  QLineEdit* Benutzer = nullptr;
  QLineEdit* Password = nullptr;
  QWidget* PanelMandant = nullptr;
  QComboBox* Mandant = nullptr;
  QWidget* PanelFirma = nullptr;
  QComboBox* Firma = nullptr;
  QLabel* Label9 = nullptr;   // "Mandant:"
  QLabel* Label10 = nullptr;  // "Firma:"
  QLabel* LastLoginLabel = nullptr;
  QPushButton* Bt_OK = nullptr;
  QPushButton* Bt_Abbruch = nullptr;

  bool LoginSucceeded() const { return FLogic.LoginSucceeded(); }
  TLoginLogic& Logic() { return FLogic; }
  // The engine status of opening the users file (0 open).
  int OpenStatus() const { return FOpenStatus; }
  // Whether the dialog reported an error of the users file (not opened, a record damaged or
  // not written): a start whose login then does not succeed ended on an error.
  bool FileErrorShown() const { return FFileErrorShown; }

  // Handlers.
  void FormShow();
  void BenutzerExit();
  void Bt_OKClick();
  void Bt_AbbruchClick();
  void Label9DblClick();
  void Label10DblClick();
  bool CheckPasswort();

  // Opens the notes window on a new client's database directory file (the main window sets it).
  std::function<void(const QString& file)> OnEditDatabaseDirectory;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SizeDialog();
  void CheckAndCloseOnKey();
  // The users file as the messages name it.
  QString UsersFileName() const;

  std::unique_ptr<TVAccess> BEN;
  std::unique_ptr<TVAUserFile> FUserFile;
  TLoginLogic FLogic{nullptr};
  int FOpenStatus = 0;
  bool FShown = false;
  bool FFileErrorShown = false;
};
