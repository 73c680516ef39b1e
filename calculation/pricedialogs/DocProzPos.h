#pragma once
// The percentage position ("Prozentposition"): the base of the percentage (the whole price or
// one cost type) and the range of the document's positions it refers to, whose ends the user
// picks from a list of the document's positions. Only the caller's record buffer is written;
// the band stores the record.

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TVAccess;

class TDocProzPosLogic {
 public:
  // The base buttons in their order: "Gesamtpreis", "nur Lohn" … "nur Sonstiges".
  static constexpr int kBases = 6;
  static QChar BaseLetter(int index);

  void OpenPercentPosition(TVAccess* head, TVAccess* position, bool setText);
  // The document's positions along the chain from its first element: lot, title and number,
  // with the text, of every position that is not a subtotal and has a text or a quantity.
  QStringList FillPositionList(TVAccess& positions) const;
  // A line picked from the list: the beginning of the range, then its end, then a new range.
  void PickLine(const QString& line);
  // "&Weiter": base, range, unit and (for a position without text) its text into the buffer.
  void Take();

  int32_t FirstRecord = 0;
  TVAccess* Head = nullptr;
  QString Project;
  TVAccess* PositionTable = nullptr;
  bool SetText = false;
  int Down = 0;  // the base button that is down, -1 when all are up
  QString vonL, vonT, vonP, bisL, bisT, bisP;
};

class TDocProzPos : public QDialog {
  Q_OBJECT

 public:
  // Open: how the window opens its controls (file number, control); by default the program's.
  explicit TDocProzPos(QWidget* parent = nullptr, std::function<bool(int, TVAccess*)> open = {});
  ~TDocProzPos() override;
  void OpenPercentPosition(TVAccess* head, TVAccess* position, bool setText);
  TDocProzPosLogic& Logic() { return FLogic; }

  QToolButton* Base[TDocProzPosLogic::kBases] = {};
  QLineEdit *vonL = nullptr, *vonT = nullptr, *vonP = nullptr, *bisL = nullptr, *bisT = nullptr, *bisP = nullptr;
  QListWidget* PosBox = nullptr;
  QPushButton *TButtonWeiter = nullptr, *TButtonESC = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowRange();
  void ReadRange();
  void PosBoxDblClick();
  void TButtonWeiterClick();

  TDocProzPosLogic FLogic;
  std::unique_ptr<TVAccess> LOSDP, TITELDP, POSDP;
};
