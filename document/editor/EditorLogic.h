#pragma once
// The page editor's rules that need no window: when the wanted page counts as laid out, where
// the wanted page falls back to after a wait, and how the work page zooms. The document type's
// print-form kind is DocTypeFormKind of DocumentRecords.h (one table for every caller).
//
// Guarantees: every function is pure; none reads a file or touches a widget.

#include <QRect>
#include <QString>
#include <QStringList>
#include <QtCore/qnamespace.h>

#include <functional>

#include "DocumentRecords.h"

// Whether the layout thread has laid out enough for the wanted page: a finished pass always;
// while the pass runs, page 1 once the thread has begun page 2, a page n >= 2 once it has begun
// page n (it is then built from the entries written so far).
bool PageIsReady(int wanted, int counter, bool finished);

// The wanted page after a wait: the number of pages begun when fewer were, and never below 1.
int ClampWantedPage(int wanted, int counter);

// The work page's zoom (250 = normal). Values outside kMinZoom..kMaxZoom are ignored.
constexpr int kNormalZoom = 250;
constexpr int kMinZoom = 2;
constexpr int kMaxZoom = 2000;

struct TZoomStep {
  bool Applied = false;  // false: the value was out of range and nothing changes
  int Zoom = kNormalZoom;
  int BaseZoom = kNormalZoom;  // the new base (= Zoom once applied)
  int Width = 0;
  int Height = 0;
  // The children's bounds scale by Numerator / Denominator (the new zoom over the old base).
  int Numerator = 1;
  int Denominator = 1;
};

// The step from (baseZoom, width, height) to value: height := value / base × height and
// width := value / base × (width + 5), each to the nearest integer.
TZoomStep ZoomStep(int value, int baseZoom, int width, int height);

// A child's bounds scaled by numerator / denominator: each edge to the nearest integer, so that
// neighbours lying edge to edge still touch.
QRect ScaleBounds(const QRect& bounds, int numerator, int denominator);

// ---- fragment search of the position search ----

// The fragments of a search text: trimmed, upper-cased when ignoreCase, each pair of blanks
// made one (a single pass), split at blanks. Empty pieces are dropped, so that a run of blanks
// never yields a fragment that every text contains.
QStringList PrepareFragments(const QString& text, bool ignoreCase);
// The text a position is tested against: "PosBez1" + " " + "PosBez2", upper-cased when
// ignoreCase.
QString PrepareFragmentText(const QString& bez1, const QString& bez2, bool ignoreCase);
// True when every fragment occurs in text (case-sensitive substring test on the prepared
// texts). No fragments match nothing: an empty search text finds no position.
bool MatchAllFragments(const QStringList& fragments, const QString& text);

// ---- insert and delete ----

// Whether a new band of the kind still fits on the page below the insertion band's area
// (areaBottom = the area's top + height): a lot ('L') needs more than 45 pixels of the body
// below it, a title ('T') more than 20, a position or text at least 20.
bool BandFits(QChar kind, int bodyHeight, int areaBottom);

// What a delete of one element does about the numbers of the positions after it.
enum class TDeleteRenumber {
  Keep,    // no renumbering and no question
  Silent,  // renumbered without asking (the company's "AutoUmnum")
  Ask,     // the user is asked
};
struct TDeleteCase {
  bool HasSuccessor = false;    // the record is not the last of the chain
  bool SuccessorRead = false;   // the successor could be read
  QChar SuccessorKind;          // its "KZ"
  bool SameLotAndTitle = false; // the successor's lot and title numbers are the record's
  QChar Kind;                   // the record's "KZ"
  QChar Kennung;                // the record's "Kennung" ('Z' subtotal)
  bool AutoNumbering = true;    // "Nr. autom."
  bool AutoUmnum = false;
};
TDeleteRenumber DeleteAsksRenumber(const TDeleteCase& c);

// ---- new document ----

// What the new-document dialog's document kind (0..5) makes: the print form kind, the document
// type and the pre-text template's name (empty: none). Valid false outside 0..5.
struct TNewDocumentKind {
  bool Valid = false;
  int FormKind = -1;
  TDocType Type = dtProjekt;
  QString PreTextTemplate;
};
TNewDocumentKind NewDocumentKind(int docKind);
// ---- the page editor's keyboard ----

// What the key handler knows of the active band. NoPage: no page is shown at all.
enum class TKeyBand { NoPage, None, Position, Title, Lot, Text, InvoiceText, GrandTotal, Continuation, Other };

// The buttons whose state a key looks at (bits of enabledButtons).
enum TKeyButton : unsigned {
  kbRefresh = 1,   // "Seite aktualisieren" enabled and visible
  kbLos = 2,       // "L&os" enabled
  kbTitel = 4,     // "&Titel" enabled
  kbPosition = 8,  // "&Position" enabled
};

enum class TKeyAction {
  None,
  Bearbeiten,      // no page: open a document
  Position,        // the position command
  MoveBandFocus,   // paging and band navigation
  OrderOverview,   // of the active position
  SearchPositions, // the catalogue picker for new positions ('D')
  ImportPositions, // the catalogue picker of the position import ('P')
  Kalk, Stkl, Refresh, Kre, Aufmass, Los, Titel,
};

struct TKeyCommand {
  TKeyAction Action = TKeyAction::None;
  // The key goes no further (the handler clears it).
  bool Consumed = false;
};

// The command a key pressed with shift in the page editor runs. docType is the active grand-total
// band's document type (read only for that band).
TKeyCommand KeyCommand(int key, Qt::KeyboardModifiers shift, TKeyBand band, TDocType docType, unsigned enabledButtons);

// Where an arrow or page key moves the focus from band n (0: none) of a page with bandCount
// bands; isHeader tells whether a band number is the position header.
struct TBandMove {
  enum { Stay, ToBand, PrevPage, NextPage } Kind = Stay;
  int Band = 0;  // for Kind == ToBand
};
TBandMove BandMove(int key, int n, int bandCount, const std::function<bool(int band)>& isHeader);
