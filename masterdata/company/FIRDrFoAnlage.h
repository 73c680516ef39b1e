#pragma once
// "Drucker-Formularzuordnung": picks one or more document kinds for new printer rows.

#include <QDialog>

class QListWidget;
class QPushButton;
#include <QStringList>

class TFIRDrFoAnlage : public QDialog {
  Q_OBJECT

 public:
  // Selected, when given, receives every selected kind when "Anlegen" is pressed.
  explicit TFIRDrFoAnlage(QWidget* parent = nullptr, QStringList* selected = nullptr);

  static const QStringList& DocumentKinds();

  bool Accepted() const { return FAccepted; }
  QString FocusedItem() const { return FFocused; }
  QListWidget* List() const { return FList; }
  QPushButton* AnlegenButton() const { return FAnlegen; }

  void AnlegenClick();
  void BeendenClick();

 private:
  QListWidget* FList;
  QPushButton* FAnlegen;
  QPushButton* FBeenden;
  QStringList* FSelected;
  bool FAccepted = false;
  QString FFocused;
};
