#pragma once
// The notice window for long messages and check reports: the caller clears InfoBox, appends
// its lines and shows the window; it prints, copies to the clipboard and closes.

#include <QWidget>

class QTextEdit;
class QToolButton;

class TInfo : public QWidget {
  Q_OBJECT

 public:
  explicit TInfo(QWidget* parent = nullptr);

  QTextEdit* InfoBox = nullptr;
  QToolButton* BtnDrucken = nullptr;
  QToolButton* BtnZwischenablage = nullptr;
  QToolButton* BtnSpacer = nullptr;
  QToolButton* BtnBeenden = nullptr;

  void AddLine(const QString& line);
  // Shows the window application-modal and returns when it is closed.
  void ShowModal();
  void DruckenClick();
  void ZwischenablageClick();

  // The width the spacer takes: what the window leaves beside the three buttons, when more than 1.
  static int SpacerWidth(int windowWidth, int buttonsWidth) {
    const int w = windowWidth - buttonsWidth - 25;
    return w > 1 ? w : 0;
  }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class QEventLoop* FLoop = nullptr;
};
