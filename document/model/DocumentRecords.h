#pragma once
// The records of a project document and the one way to walk, find and check its element chain.
//
// A document is one head record of KZ_FKT_1.DAT (view FKT_Table) and a chain of element records
// of KZ_LTP_1.DAT (views LOS_Table, Titel_Table, POS_Table, POS_TXT_Table, ZAHL_Table, chosen by
// the kind letter KZ), linked by record position: VOR and NAECHST name the neighbours, SELBST
// the element itself, the head's ERSTEPOS the first element. The chain order is the document
// order and has nothing to do with any key order.
//
// What every writer of the chain keeps (CheckChain reports each break as a German line):
// - ERSTEPOS is the first element's position, 0 for an empty document;
// - every element's SELBST is its own record position once it is inserted (0 while it is
//   being inserted, which keeps it out of the unique key of project and position);
// - for neighbours a, b: a.NAECHST = b.SELBST and b.VOR = a.SELBST; the ends hold 0;
// - ART carries the +99 of a renumbering only while the renumbering runs;
// - every element of the project is on its chain: the document chain, or for invoice texts (R)
//   the chain of their part invoice; part-payment entries (Z) stand aside.
//
// Guarantees: TChainWalker ends on every chain, also a broken one (a failed read, NAECHST 0, a
// position met before); it reads each element once, by position. FindFirstElement and
// CheckChain read only the given project's records; neither writes a record.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <unordered_set>

class TVAccess;

// ---- document types ----

enum TDocType : int {
  dtProjekt = 0,
  dtAngebot = 1,
  dtAuftrag = 2,
  dtAbschlagsrechnung = 3,
  dtTeilRechnung = 4,
  dtRechnung = 5,
  dtSchlussrechnung = 6,
  dtDirektrechnung = 7,  // kept for its ordinal; no window yields it
  dtGutschrift = 8,
};

// The type text the print command hands to document printing ("Angebot", "AbschlRech", ...);
// empty for dtDirektrechnung and for values outside the type.
QString DocTypeText(TDocType type);
// The kind of print form the page editor chooses for the type; -1 where there is none.
int DocTypeFormKind(TDocType type);
// Whether documents of the type carry a part number (down-payment, part and final invoices).
bool DocTypeHasPartNumber(TDocType type);

// ---- kind letters (KZ) and sub-kinds (KENNUNG) ----

namespace ChainKind {
constexpr char Lot = 'L';
constexpr char Title = 'T';
constexpr char Position = 'P';
constexpr char PreText = 'V';
constexpr char ClosingText = 'A';
constexpr char Text = 'X';
constexpr char Picture = 'B';
constexpr char InvoiceText = 'R';  // own chain per part invoice: LOSNR = its number
constexpr char PartPayment = 'Z';  // written by document printing; not walked
// KENNUNG of a position
constexpr char TextPosition = 'T';
constexpr char Subtotal = 'Z';
}  // namespace ChainKind

// The view of KZ_LTP_1.DAT that reads an element of the kind ("POS_Table" for P, ...); empty
// for a letter that is no kind.
QString ChainViewName(QChar kind);

// ART of an element set aside by a renumbering run, and the offset of copy numbering.
constexpr int kArtSetAside = 99;
constexpr int kArtCopyNumbering = 128;

// ---- keys and fields ----

// Writes the chain key texts into the control's buffer as the files store them: project
// left-justified to 10, lot left-justified to 2, title and position key-justified to 10.
void SetChainKey(TVAccess& control, const QString& project, const QString& lot, const QString& title,
                 const QString& position);
// Finds the invoice text ("R" record) of part `part` of the project on key 0 of `text` (any view
// of the chain file) and leaves it in the buffer: true when the record read is that project's
// "R" record of that part (a down-payment invoice keeps the part's amount in its Wert).
bool FindInvoiceTextRecord(TVAccess& text, const QString& project, int part);
// The stored form of a project number (KOMMNR, the head's KEY).
QString ProjectKey(const QString& project);

// The quantity column of part n (0 = the document itself): MENGE followed by n + 1 in two
// digits ("MENGE01" ... "MENGE41"); empty outside 0..40.
QString QuantityField(int part);

// Whether a position counts in price sums: STATDR 0, 2, 4, 5 or 6 and NACHTRAG "False".
bool IsPricedStatus(int statDr);
bool IsPriced(const TVAccess& position);
// A percentage unit: its first character is "%" and its second is not "Z" ("%Z" is a unit of
// its own, priced as any other unit, the way the calculation prices it).
bool IsPercentUnit(const QString& unit);

// TForm_Controll::RoundReal(decimals, value) (0..15 decimals), without writing the value as text
// where it stands clear of a half step: the sums over every position of a document round each
// figure several times.
double RoundFigure(int decimals, double value);

// ---- the open document ----

// Program-wide values of the document the page editor has open, read by the bands and the
// layout thread (any thread): price level 1..3 (head AUFEBENE), numbering step (head
// PosAbstand, at least 1), copies of the head's KONTO and Ausgeschrieben, the contact person
// of the document's customer.
class TOpenDocument {
 public:
  static int CurrentAufEbene();
  static void SetCurrentAufEbene(int level);  // outside 1..3 counts as 1
  static int PosAbStand();
  static void SetPosAbStand(int step);        // 0 or less counts as 1
  static QString HeadKonto();
  static void SetHeadKonto(const QString& konto);
  static int HeadAusgeschrieben();
  static void SetHeadAusgeschrieben(int value);
  static QString DocAnsprechpartner();
  static void SetDocAnsprechpartner(const QString& name);
  // Back to no document: level 1, step 1, texts empty.
  static void Clear();
};

// ---- walking, finding, checking ----

// Walks a chain from a start position along NAECHST, reading every element into the view's
// buffer by position. It stops at NAECHST 0, at the first failed read, at a position it has
// met before, so that a broken chain never walks forever, and at an element of another project
// (a link damaged into a reused record position), which is not read as the document's own:
// the walk stays in the project given, or without one in the start element's.
class TChainWalker {
 public:
  enum TEnd { ceNotEnded, ceLastElement, ceReadFailed, ceCycle, ceForeign };

  TChainWalker(TVAccess& view, int32_t start);
  TChainWalker(TVAccess& view, int32_t start, const QString& project);
  // Reads the next element (the start element first); false when the walk has ended.
  bool Next();
  // The position of the element in the buffer.
  int32_t Position() const { return FCurrent; }
  // How the walk ended, and the engine status of a failed read.
  TEnd End() const { return FEnd; }
  int Status() const { return FStatus; }
  int Count() const { return FCount; }
  // Whether the walk ended on a broken chain (a failed read, a cycle, a foreign element).
  bool Broken() const { return FEnd == ceReadFailed || FEnd == ceCycle || FEnd == ceForeign; }
  // The element a foreign or cyclic end met (0 otherwise).
  int32_t BrokenAt() const { return FBrokenAt; }
  // The German line for a broken end ("" for a sound one).
  QString BrokenText() const;

 private:
  bool OwnProject();

  TVAccess& FView;
  int FNaechst;    // field index of NAECHST in the view
  int FKommNr;     // and of KOMMNR
  QByteArray FProject;  // the start element's KOMMNR as stored; empty until it is read
  QString FProjectText;  // the project given
  bool FGivenProject = false;
  int32_t FBrokenAt = 0;
  int32_t FNext;   // the position to read next, 0 at the end
  int32_t FCurrent = 0;
  TEnd FEnd = ceNotEnded;
  int FStatus = 0;
  int FCount = 0;
  std::unordered_set<int32_t> FMet;
};

// The first element of the project's document chain (0 for an empty document), also written
// into the head buffer's ERSTEPOS (the head is not saved). ERSTEPOS serves when its record
// reads, belongs to the project and is no invoice text or part-payment entry; otherwise the
// first element by key of the kinds V, L, T, P, X and then of any kind but R and Z. Either is
// followed back along VOR to the element whose VOR is 0, since a stale ERSTEPOS or an element
// found by key need not be the first. Uses key 0 of the positions view.
int32_t FindFirstElement(TVAccess& head, TVAccess& positions, const QString& project);

// Every broken invariant of the project's chains as one German line (empty: sound). Reads the
// head by key 6 into the head control's buffer and the project's elements through positions
// (any view of KZ_LTP_1.DAT), whose buffer and key are left elsewhere.
QStringList CheckChain(TVAccess& head, TVAccess& positions, const QString& project);
