#pragma once
// Services the band engine asks of the print dialog while it prints a position: its quantity of a
// part invoice, whether the user's position tree leaves it in the print range, and the long
// texts of its assigned articles appended to the printed position text ("mit Langtext").
//
// Guarantees:
// - PartQuantity never reads outside MENGE01 ... MENGE41: a part number outside 0..40 gives 0.
// - The position tree keeps the last choice made in the project selection; a tree never opened,
//   or one closed with nothing chosen, leaves every element in the print range.
// - FillAssignedLongTexts changes the position text only by appending: an article without long
//   text, or a line without Art1, contributes nothing. A formatted text that is missing is
//   looked for in the line form.
// Caveats: GUI thread. The long-text files (10 and 11) are opened through FormControll on first
// use and stay open as long as the object.

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "BOMLineSource.h"

class QAbstractButton;
class QTextEdit;
class QWidget;
class TLongTextStore;
class TVAccess;

// The position's quantity of part N (its QuantityField), rounded by its unit EM; 0 for N
// outside 0..40.
double PartQuantity(const TVAccess& position, int n);

// The print range of "Positionsbaum".
class TDocPositionTree {
 public:
  static QString Caption() { return QStringLiteral("Positionsbaum"); }
  static QString Hint() { return QStringLiteral("Druckbereich eingrenzen & Positionsbaum anzeigen!?"); }

  // Opens the project selection in position-selection mode for the document whose head
  // position is given, modally, and keeps what is chosen there.
  void Bt_PosBaumClick(QWidget* owner, int32_t headPosition);
  // Whether the choice narrows the print range.
  bool Narrowed() const { return FOpened && !FMarkiert.isEmpty(); }
  const QStringList& Markiert() const { return FMarkiert; }
  // True when the element (kind letter, record position) is in the print range.
  bool IsPositionSelected(QChar kind, int32_t position) const;

  // Makes Button the tree's button: caption and hint, a click opens the tree for the head that
  // HeadPosition gives, and the caption turns green and bold while the range is narrowed.
  void Attach(QAbstractButton* button, std::function<int32_t()> headPosition);
  // The button's look for the current choice.
  void StyleButton(QAbstractButton* button) const;

 private:
  bool FOpened = false;
  QStringList FMarkiert;
};

// The long texts of the articles of a position's bill of materials.
class TAssignedLongTexts {
 public:
  TAssignedLongTexts();
  ~TAssignedLongTexts();
  TAssignedLongTexts(const TAssignedLongTexts&) = delete;
  TAssignedLongTexts& operator=(const TAssignedLongTexts&) = delete;

  // ONFillStkLangtext: appends to the position text, after the text it holds, the long text of
  // every line of Lines with an Art1 (kind = its first letter, article = Konto): the formatted
  // text after a line " ", else the text's lines.
  void FillAssignedLongTexts(QTextEdit* positionText, const TPrintBOMLineSource& lines);

 private:
  bool OpenFiles();
  bool AppendLongText(QTextEdit* hidden, QChar kind, const QString& account);

  std::unique_ptr<TVAccess> FLines;  // file 10
  std::unique_ptr<TVAccess> FRich;   // file 11
  std::unique_ptr<TLongTextStore> FStore;
};
