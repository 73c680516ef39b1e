#pragma once
// The document library's wait window: the program's waiting window with a cancel button whose
// flag the caller's wait loop reads.

#include "Waiting.h"

class QPushButton;

namespace archivon {

class TWaitForm : public ::TWaitForm {
  Q_OBJECT

 public:
  // 330 x 110, a tool window on top; the cancel button hidden.
  explicit TWaitForm(QWidget* parent = nullptr);

  // Shows "&Abbruch", clears the cancelled flag, 420 x 110, lets pending messages run.
  void ShowCancelButton();
  bool Cancelled() const { return FCancelled; }
  QPushButton* Button1 = nullptr;

 private:
  void Button1Click();
  bool FCancelled = false;
};

}  // namespace archivon
