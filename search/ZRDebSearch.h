#pragma once
// The customer search: a modal window over the caller's own open control on the address file
// (customers view). The browse list walks that control; the chosen customer is left as the
// control's current record and Cancelled becomes false. Other folders call it through
// SearchWindows.h (ShowDebSearch).

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;
class QToolButton;
class TBTR_ListBox;
class TFormPosition;
class TVAccess;

class TDebSearch : public QDialog {
  Q_OBJECT

 public:
  explicit TDebSearch(QWidget* owner = nullptr);

  // Binds the list to the caller's control (list kind "D").
  void SetAccess(TVAccess* control);
  bool Cancelled = true;
  int ReadStatus() const { return FReadStatus; }

  QLineEdit* SDebKonto = nullptr;
  QLineEdit* SDebName = nullptr;
  QLineEdit* SDebStrasse = nullptr;
  QLineEdit* SDebOrt = nullptr;
  TBTR_ListBox* DEBListe = nullptr;
  QTextEdit* Memo1 = nullptr;
  QPushButton* TakeButton = nullptr;
  QToolButton* SBFragment = nullptr;
  QLabel* Heading = nullptr;

  // Takes the highlighted line's customer (read first; a failed read takes nothing).
  void Take();
  void ShowDetail();
  void SBFragmentClick();
  // F2 in the list: the notes of the highlighted customer.
  void OpenNotes();
  // The notes window; tests put their own in place (the file is the only argument).
  static std::function<void(QWidget* owner, const QString& file)> NotesWindow;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void FieldEntered(int key);
  void ReadLine();
  std::array<QLineEdit*, 4> Fields() const { return {SDebKonto, SDebName, SDebStrasse, SDebOrt}; }

  QPointer<TVAccess> FAccess;
  TFormPosition* FFormPosition;
  int FReadStatus = 0;
};
