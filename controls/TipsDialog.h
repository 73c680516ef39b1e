#pragma once
// The tips-at-start dialog: a component that keeps the tips, the current tip number, the
// "show at start" choice and three free buttons, and shows them in its window TTipsBox.

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace TipsLogic {
// A tip number outside 1..count becomes 1.
int NormalizeTip(int tip, int count);
// The next tip number, from the last back to 1.
int NextTip(int tip, int count);
// The tips the window shows: an empty list gets the single tip "...".
QStringList ShownTips(const QStringList& tips);
// The tips of a tip file, one per non-empty line (Windows code page); empty when it cannot be read.
QStringList LoadTipFile(const QString& fileName);
}  // namespace TipsLogic

class TTipsBox : public QDialog {
  Q_OBJECT

 public:
  explicit TTipsBox(QWidget* parent = nullptr);

  QLabel* Logo = nullptr;
  QLabel* Heading = nullptr;
  QLabel* TipText = nullptr;
  QCheckBox* ShowAtStartBox = nullptr;
  QPushButton* BtnNext = nullptr;
  QPushButton* BtnClose = nullptr;
  QPushButton* Btn[3] = {};

  QStringList Tips;
  int CurrentTip = 1;
  QString Topic;

  // Shows the current tip after the next one was chosen; called when the window is shown.
  void Prepare();
  void NextClick();

 private:
  void ShowTip();
};

class TTipsDialog : public QObject {
  Q_OBJECT

 public:
  explicit TTipsDialog(QObject* owner = nullptr);

  QStringList Tips;
  int CurrentTip = 1;
  bool ShowAtStart = false;
  QString Topic = QStringLiteral("Willkommen zu ...");
  QString Btn1Caption = QStringLiteral("&Neue Datei");
  QString Btn2Caption = QStringLiteral("Datei ö&ffnen");
  QString Btn3Caption = QStringLiteral("Neui&gkeiten");
  bool Btn1Visible = true, Btn2Visible = true, Btn3Visible = true;
  std::function<void(QObject*)> OnBtn1Click, OnBtn2Click, OnBtn3Click;

  // Shows the window modally (through ExecBox when set, for tests), takes back the choice and
  // the tip number, and fires the event of the free button that closed it. True only for an
  // OK result.
  bool Execute(QWidget* parent = nullptr);
  std::function<int(TTipsBox*)> ExecBox;
};
