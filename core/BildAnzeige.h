#pragma once
// The picture window: one picture at full size. A window that shows a picture assigns it to
// Image1, sizes the window to the picture, sets the caption and shows it modally.

#include <QDialog>
#include <QLabel>

class TViewForm : public QDialog {
  Q_OBJECT

 public:
  explicit TViewForm(QWidget* parent = nullptr);
  QLabel* Image1 = nullptr;
  // Assigns the picture and sizes the window's client area to it.
  void ShowPicture(const QPixmap& picture, const QString& caption);
};

extern TViewForm* ViewForm;
