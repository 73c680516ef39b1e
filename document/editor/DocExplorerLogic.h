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

  // The lines of the project's part-payment records ("Z"); `belongs` tells whether the first
  // record read belongs to the project.
  static QStringList ReadPartPayments(TVAccess& payments, const QString& projectKey, bool* belongs,
                                      int* status = nullptr);
};
