#pragma once
// The bands that show free rich text instead of numbered elements:
// - TZRTextBand: a pre-text ("V"), a text between positions ("X") or a closing text ("A"),
//   which the user can mark as a supplement (Nachtrag) with the right mouse button;
// - TZRFreeTextBand: the text of a part invoice ("R"), the invoice text proper or its closing
//   part, all "R" records of one part invoice forming one chain of their own;
// - TZRLangtextBand: the part of a long text that did not fit on the previous page, starting
//   below the height already shown there; it edits a part of another record's text.
//
// Guarantees: a failed write of a record or its text is reported ("Der Text konnte nicht
// gespeichert werden (Status n).") and never counted as saved. The chain walks (to the
// document's end, to the end of a part invoice's texts) stop at a link of 0, a record that
// links to itself and a record seen twice, so a damaged chain never hangs the editor. A
// continuation whose text cannot be copied stores nothing.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "ZRCustomBand.h"

class QLabel;
class QMenu;
class TZRRichEdit;

namespace TextBandChain {

// The last record of the chain from First along NAECHST (0 for an empty chain). Status: the
// engine status of a failed read (0 otherwise); a walk stopped by a damaged link answers the
// last sound record.
int32_t ChainEnd(TVAccess& chain, int32_t first, int* status);

// The last "R" record of one part invoice's chain. Found false when the part invoice has no
// text yet (then Last is 0): a chain end is never confused with a record position.
struct TInvoiceTextEnd {
  bool Found = false;
  int32_t Last = 0;
  int Status = 0;
};
TInvoiceTextEnd FindLastInvoiceText(TVAccess& chain, const QString& project, int partNumber);

// The first line a continuation shows: lines are counted as shown while their summed heights
// stay below the height already shown − 16.
int ContinuationFirstLine(const std::vector<int>& lineHeights, int shownHeight);

// The message of a failed text write.
QString SaveFailedText(int status);

}  // namespace TextBandChain

class TZRTextBand : public TZRCustomBand {
  Q_OBJECT
 public:
  TZRTextBand(QWidget* page, TZRPageSizeController* pageSize);
  ~TZRTextBand() override;

  bool Abschlusstext = false;
  int GetSize = 0;

  void LoadText(TVAccess* textTable, QChar kind, TVAccess* rtfTable, TVAccess* lineTable, TVAccess* positionTable,
                TVAccess* headTable, const QString& projectKey, int32_t recordPos);

  int Save() override;
  int InitRecord(TVAccess* table) override;
  int LoadData() override;
  void NotifyTextHeight(int height) override;

  // The supplement menu's two commands.
  void SetSupplement(bool on);
  bool Supplement() const { return FSupplement; }
  QMenu* SupplementMenu() const { return FMenu; }

  TZRRichEdit* Edit() const { return FEdit; }
  QLabel* SupplementLabel() const { return FSupplementLabel; }
  QLabel* ContinuationMarker() const { return FMarker; }
  QChar TextKind() const { return FKind; }
  QString KeyLot() const { return FLot; }
  QString KeyTitle() const { return FTitle; }
  QString KeyPos() const { return FPos; }

  void TextResized(int requested);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void ComputeKey(TVAccess* table, int32_t recordPos);
  void WriteSupplement(TVAccess* table);
  int StoreText();

  QLabel* FSupplementLabel = nullptr;
  QLabel* FMarker = nullptr;
  QMenu* FMenu = nullptr;
  TZRRichEdit* FEdit = nullptr;
  TVAccess *FLineTable = nullptr, *FRtfTable = nullptr, *FHeadTable = nullptr, *FPositionTable = nullptr;
  QString FLot, FTitle, FPos;
  bool FSupplement = false, FSupplementChanged = false;
  QChar FKind = QLatin1Char('X');
};

class TZRFreeTextBand : public TZRCustomBand {
  Q_OBJECT
 public:
  TZRFreeTextBand(QWidget* page, TZRPageSizeController* pageSize, bool endText = false);
  static TZRFreeTextBand* CreateEndText(QWidget* page, TZRPageSizeController* pageSize);
  ~TZRFreeTextBand() override;

  int TeilRecNr = 0;
  bool Abschlusstext = false;
  int GetSize = 0;
  bool IsEndtext() const { return FEndText; }

  void LoadText(TVAccess* textTable, int32_t recordPos, TVAccess* rtfTable, TVAccess* lineTable,
                TVAccess* positionTable, TVAccess* headTable, const QString& projectKey);

  int Save() override;
  int InitRecord(TVAccess* table) override;
  int LoadData() override;
  void NotifyTextHeight(int height) override;

  TZRRichEdit* Edit() const { return FEdit; }
  void TextResized(int requested);

 private:
  void WriteValues(TVAccess* table);
  int StoreText(int32_t position);

  TZRRichEdit* FEdit = nullptr;
  TVAccess *FLineTable = nullptr, *FRtfTable = nullptr, *FHeadTable = nullptr, *FPositionTable = nullptr;
  bool FEndText = false;
};

class TZRLangtextBand : public TZRCustomBand {
  Q_OBJECT
 public:
  // The height of each line of the loaded text, as the layout thread measures it; replaceable
  // in tests.
  using TLineHeights = std::function<std::vector<int>(TZRRichEdit* edit)>;
  static TLineHeights& LineHeights();

  TZRLangtextBand(QWidget* page, int continuationKind, TZRPageSizeController* pageSize);
  ~TZRLangtextBand() override;

  int GetSize = 0;
  std::function<void(QObject* sender, QPoint caret)> OnCurMoved;

  // Entry: the layout stream's 100-byte entry (record position at offset 4, the height already
  // shown at offset 96).
  void LoadContinuation(TVAccess* table, const QByteArray& entry, TVAccess* lineTable, TVAccess* rtfTable,
                        const QString& projectKey);
  int Save() override;
  void NotifyTextHeight(int height) override;

  TZRRichEdit* Edit() const { return FEdit; }
  int ContinuationStart() const { return FStart; }
  int ContinuationKind() const { return FKindFlag; }
  void TextResized(int requested);

 private:
  bool LoadWhole(TZRRichEdit* edit, const QString& lot, const QString& title, const QString& pos);

  TZRRichEdit* FEdit = nullptr;
  TVAccess *FLineTable = nullptr, *FRtfTable = nullptr;
  int FStart = 0;
  int FKindFlag = 0;
  bool FFixedHeight = false;
};
