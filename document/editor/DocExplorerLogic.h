#pragma once
// The project explorer's tree of a project apart from its widgets: the head's documents, the
// part payments, the linked documents of the register (KZ_DOC_1.DAT) and the tenders
// (KZ_FVK_1.DAT).
//
// Guarantees:
// - Every file is read over the key range of the project alone (register key 4, tender key 0,
//   part payments key 0), so a project key never acts as a filter expression and the work is
//   proportional to the project's own records.
// - A read that fails ends that branch of the tree and is reported in `Status`; what was read
//   before stays.

#include <QString>
#include <QVector>

#include <cstdint>

class TVAccess;

class TDocExplorerLogic {
 public:
  struct TNode {
    QString Text;
    int32_t Data = 0;  // the record position of a linked document, else 0
    QVector<TNode> Children;
    const TNode* Find(const QString& text) const;
  };
  struct TResult {
    TNode Root;
    int Status = 0;  // the first engine failure other than the end of a range
  };

  // `head` holds the project's head record; the other views may be null (the branch stays empty).
  static TResult LoadProject(const TVAccess& head, TVAccess* payments, TVAccess* documents,
                             TVAccess* tenders);

  // The "Positionen" tree: root KEY + " " + BEZEICHN, then the chain from ERSTEPOS read through
  // `chain` (a position view); lots under the root, titles under the current lot (a lot ends
  // the title before it), positions under the current title, each position's text ending in
  // "\" + its record position. `lot` and `title` decode those elements' own fields. The walk
  // stops at NAECHST 0, at a failed read (Status) and at an element met before.
  // From the chain's true first element (the head's buffer takes it, nothing is written).
  static TResult PositionTree(TVAccess& head, TVAccess& chain, TVAccess& lot, TVAccess& title);
  // The record position a position node's text carries after its first "\" (0 for none).
  static int32_t NodePosition(const QString& text);

  // The lines of the project's part-payment records ("Z"); `belongs` tells whether the first
  // record read belongs to the project.
  static QStringList ReadPartPayments(TVAccess& payments, const QString& projectKey, bool* belongs,
                                      int* status = nullptr);
};
