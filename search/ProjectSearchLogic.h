#pragma once
// The headless half of the project selection ("Projekte suchen..."): the words and the match of
// the position fragment search, the lines of the project information panel, the node texts and
// parent rules of the element tree, the marking of tree nodes with its entries, and the copy
// options of the "PositionsKopie" section.
//
// Nothing here touches a widget or a data file: records come in through field getters (field
// name -> text as the record shows it), so that the window, its tree worker, the tests and the
// benchmark use one rule set.
//
// Guarantees: an empty search text and empty words search nothing (a blank or "[ ]" would
// otherwise be contained in every text and list the whole file). A tree built by TTreeBuilder
// is in pre-order (every node comes after its parent and before the next sibling of any of its
// ancestors), which the marking walks rely on.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace ProjectSearch {

using TFieldGetter = std::function<QString(const QString& field)>;

// ---- position fragment search ----

// The words of a search text: trimmed, upper-cased when `upper`; double blanks reduced; every
// "[...]" (both brackets present) is one word with its inner blanks; the rest split at blanks.
// Empty words are dropped; an empty list means: do not search.
QStringList SplitWords(const QString& text, bool upper);
// Whether POSBEZ1 + " " + POSBEZ2 (upper-cased when `upper`) contains every word. Words as
// SplitWords gives them; false for an empty word list.
bool MatchesWords(const QStringList& words, const QString& bez1, const QString& bez2, bool upper);
// The shown form of a price of the position results (",0.00;-,0.00").
QString PriceText(double value);

// ---- information panel ----

// The lines of a project head (fields of KZ_FKT_1.DAT).
QStringList ProjectInfoLines(const TFieldGetter& head);
// The block of a position (fields of KZ_LTP_1.DAT): the row form of the position result list,
// or the form shown with the tree of a project taken from a row.
enum TPositionBlockForm { pbRow, pbTree };
QStringList PositionBlockLines(const TFieldGetter& position, TPositionBlockForm form);

// ---- element tree ----

enum TNodeKind { nkRoot, nkLot, nkTitle, nkPosition, nkText, nkSupplement };

struct TTreeNode {
  QString Text;
  int32_t Position = 0;      // record position in KZ_LTP_1.DAT, 0 for the root
  TNodeKind Kind = nkRoot;   // the picture's kind; a supplement element of any kind is nkSupplement
  char ElementKind = 0;      // 'L', 'T', 'P', 'X'; 0 for the root
  int Parent = -1;           // index of the parent node, -1 for the root
  bool Marked = false;
};

// One chain record as the tree needs it. For texts, TextFound says whether a stored text was
// found and Text is that text as plain text.
struct TTreeElement {
  int32_t Position = 0;
  QChar Kind;              // the first character of KZ
  bool Supplement = false; // NACHTRAG "True"
  QString PosNr, Kennung, PosBez1, PosBez2;
  double Preis1 = 0;
  QString LosNr, LBez1, LBez2;     // lot
  QString TitelNr, TBez1, TBez2;   // title
  bool TextFound = false;
  QString Text;
};

// The root node's text: KEY + " " + BEZEICHN.
QString RootText(const QString& key, const QString& bezeichn);
// The node text of an element; empty when the element gets no node (a position numbered "!...",
// a text without stored text, another kind).
QString NodeText(const TTreeElement& element);

// Adds nodes in chain order with the parent rules: lots under the root, titles under the
// current lot (after a lot) or the root, positions and texts under the current title, else the
// current lot, else the root.
class TTreeBuilder {
 public:
  void Clear();
  int AddRoot(const QString& text);
  // The new node's index, or -1 when the element gets no node (or there is no root).
  int Add(const TTreeElement& element);
  const std::vector<TTreeNode>& Nodes() const { return FNodes; }
  std::vector<TTreeNode> TakeNodes();

 private:
  std::vector<TTreeNode> FNodes;
  int FCurrentLot = -1, FCurrentTitle = -1;
  bool FInLot = false, FInTitle = false;
};

// The marking of the tree's nodes and the entries of Markiert ("L;", "T;", "P;", "X;" + the
// record position in decimal; subtotals and supplements "P;").
enum TMarkManner { mmToggle, mmOn, mmOff };
enum TSelectionMode { smPositionCopy, smBomCopy, smPrintSelection };

class TMarkTree {
 public:
  TSelectionMode Mode = smPositionCopy;
  // The window's Markiert; kept across trees (another project opened in the same show).
  QStringList Markiert;
  int MarkedLots = 0;

  void SetNodes(std::vector<TTreeNode> nodes);
  void AppendNodes(const std::vector<TTreeNode>& nodes);  // more nodes of the same tree, in order
  void ClearNodes() { FNodes.clear(); }
  const std::vector<TTreeNode>& Nodes() const { return FNodes; }
  const TTreeNode& Node(int i) const { return FNodes[size_t(i)]; }
  int Count() const { return int(FNodes.size()); }

  static QString Entry(const TTreeNode& node);
  void MarkNode(int node, TMarkManner manner);

  struct TClickResult {
    bool Ignored = false;
    QString Message;          // shown as information
    bool HandOver = false;    // the bill-of-material copy runs "&Kopieren" at once
  };
  // Shift+left click or Enter on a node.
  TClickResult MarkClick(int node);
  // "Alle auswählen" (on) / "Alle abwählen" (off): Markiert cleared, then every node from the
  // root's first child on (wholeTree) or the root's children only forced.
  void SetAll(bool on, bool wholeTree);
  // The entry of a bill-of-material hand-over ("p;" or "s;") for the node: empty when the node
  // is no unmarked position with a record position.
  QString BomEntry(int node, const QString& prefix) const;

 private:
  void Walk(int node, bool forceOff);
  std::vector<TTreeNode> FNodes;
};

// ---- copy options ----

struct TCopyOptions {
  int KopiePosFakt = 0;                 // 0..2
  bool StdLohnAusZielProjekt = false;
  bool KopieMitAufmass = false;
  bool KopieNewFestpreis = false;

  // From the program-wide values, and back.
  static TCopyOptions Current();
  void MakeCurrent() const;
  // The section "PositionsKopie" of the file; the defaults where a value is missing. Load leaves
  // the options alone when the file does not exist.
  bool Load(const QString& iniFile);
  // False when the file could not be written.
  bool Save(const QString& iniFile) const;
};

// The per-user "_Orvilan.ini" and "_KZSearch.ini".
QString OrvilanIni();
QString KZSearchIni();

}  // namespace ProjectSearch
