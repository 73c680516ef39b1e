#pragma once
// What the search dialogs decide without a display: the layout of each kind of the master-record
// search (caption, file, list kind, search fields), the results a taken record gives, the
// detail lines of an address, the prices with VAT, and the beep rule of the address grid.

#include <QChar>
#include <QColor>
#include <QString>
#include <QVector>

#include <array>
#include <functional>

#include "SearchWindows.h"

namespace SearchLogic {

using TFieldGetter = std::function<QString(const QString& field)>;

struct TSearchField {
  QString Label;
  int Width = 0;
  int MaxLength = 0;
};

struct TKindLayout {
  bool Valid = false;
  QString Caption;
  int FileNumber = 0;
  QString ControlName;  // DEBS, KRES, ...
  QChar ListKind;
  QVector<TSearchField> Fields;  // key 0.. (empty for L)
};

// The layout of a kind letter; Valid false for a letter not in the table.
TKindLayout Layout(QChar kind, bool nurMonteure);

// The results of a taken record of the kind, read through Field (the kind's own control).
// Without ExternAccess: every result of the kind; the caller reads Konto/Key through its own
// control for D, K and P with ExternAccess (ExternResults).
void FillResults(QChar kind, const TFieldGetter& field, int32_t position, TSearchDialogCall& call);
// D, K and P with the caller's control: number and key only, read there.
void FillExternResults(const TFieldGetter& field, TSearchDialogCall& call);
void ClearResults(TSearchDialogCall& call);

struct TDetailLine {
  QString Text;
  bool Red = false;
};
// The detail lines of an address in the master-record search (D, K, P).
QVector<TDetailLine> AddressDetail(QChar kind, const TFieldGetter& field);
// The detail lines of the customer search (Konto, Key, Anrede, Bezeichn; Branche and Postfach
// when not empty; Strasse, Ort, Telefon; Ansprech and Telefon1 when not empty; in red the
// internal note when I_Hinweis is "True"; Bemerkung and Bemerkung1 when not empty).
QVector<TDetailLine> CustomerDetail(const TFieldGetter& field);

// A price with VAT: price + price × rate × 0.01, 0 for a price of 0; the rate is the company's
// rate of the record's VAT code 1-5, of code 1 otherwise.
double WithVat(double price, const QString& vatCode);

// The address grid's beep: a record was found on the key and the first characters of its
// field (as many as typed) differ from the typed text, or nothing was found. Letter case is
// ignored on the keys that ignore it (1-3).
bool BeepAfterSeek(int key, const QString& typed, bool found, const QString& foundField);

}  // namespace SearchLogic
