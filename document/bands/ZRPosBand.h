#pragma once
// The position band: one position record of a document on a page of the page editor, with its
// number, quantity, unit, short or long text, unit price and total placed where the document's
// print form prints them. The band numbers a new position, keeps its long text, prices it at the
// document's level (TPosValues, which does the arithmetic headless), opens its calculation
// windows and stores it when it is left.
//
// Guarantees: a record is written only after the band's re-read by position succeeded; no other
// record is written by a save, and a failed update or long-text save is reported (German
// message) with the band's values kept and its changed flag still set, so the next leave tries
// again. A duplicate number (status 5) brings the number query. A number query always ends on
// Cancel. The new number is written key-justified at once.
// Caveats: the record buffer of the position table is shared by all bands of a page; every
// operation positions the table on the band's record first.

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "PosValues.h"
#include "ZRCustomBand.h"

class QColor;
class QLabel;
class QMenu;
class QMouseEvent;
class QTextEdit;
class TZREdit;
class TZRNumEdit;
class TZRRichEdit;
class TZRCustomPage;

class TZRPosBand : public TZRCustomBand {
  Q_OBJECT
 public:
  using TPreisBerechnungEvent = std::function<void(int32_t ofs)>;
  // The number query of a duplicate number (caption, prompt, text in and out); false: cancelled.
  using TInputQuery = std::function<bool(const QString& caption, const QString& prompt, QString& text)>;

  TZRPosBand(TZRCustomPage* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize);
  ~TZRPosBand() override;

  // Published properties besides the base's (OnClipBoard, OnLeiSearch, OnCheckGSumBand,
  // OnGPreisChanged, OnPosGehoertZuAlternativTitel).
  int SetZoom = 250;
  TNotifyEvent OnNextPage;  // never fired
  TNotifyEvent OnPriceChanged;
  TPreisBerechnungEvent OnPreisBerechnung;  // cleared after firing
  int TeilRecNr() const { return FValues.TeilRecNr; }
  void SetTeilRecNr(int part) { FValues.TeilRecNr = part; }
  bool ResetMarks() const { return FValues.ResetMarks; }
  void SetResetMarks(bool on) { FValues.ResetMarks = on; }
  bool MakeAlternative() const { return FValues.MakeAlternative; }
  void SetMakeAlternative(bool on) { FValues.MakeAlternative = on; }

  // Binding and showing.
  void LoadPosition(TVAccess* positionTable, int32_t recordPos, const QString& projectKey, TVAccess* headTable,
                    TVAccess* lineTable, TVAccess* rtfTable, TVAccess* textModuleTable, TVAccess* supplierTable,
                    bool shortMode);
  // Reads the band's record by position (no lock); the status, 0 for a band without record.
  int RereadRecord();
  void SetShortMode(bool shortMode);
  bool ShortMode() const { return FShortMode; }
  void SetShortText(const QString& line1, const QString& line2);
  void ShowShortText();
  void ShowLongText();
  // Load true: from the tables into the band's stream (true when found); false: the stream into
  // both tables (false when the save failed; the band keeps its text).
  bool TransferLongText(TVAccess* rtfTable, TVAccess* lineTable, QChar kind, const QString& lotNr,
                        const QString& titleNr, const QString& posNr, bool load);
  void OpenLongTextEditor();
  bool AdoptPlaceholderTexts();
  void ResetColors();
  void SetEditsEnabled(bool enabled);

  // Numbers.
  void PosNrEnter();
  void PosNrExit();
  bool CheckPosNrUnique(bool retry);
  void CommitPosNr();

  // Reading, writing and pricing (the values in TPosValues, the edits shown).
  void ReadPosition(TVAccess* table, const QString& numberOverride = QString());
  void RefreshFromRecord(TVAccess* table) { ReadPosition(table); }
  // False when the long text could not be saved (reported; the band keeps it).
  bool SavePosition(TVAccess* table);
  void CalcPrice(QObject* control = nullptr);
  void UpdateTotal(QObject* control);
  void QuantityChanged(QObject* control);
  void AcceptTypedPrice(QObject* control = nullptr);
  void AdjustFactors(QObject* control, double typedPrice);
  void SetFixedPrice(bool force);
  // 0 stored, else the status (already reported).
  int StorePosition();
  void RecalcDependants();

  // Calculation windows.
  void OpenManualCalculation();
  void OpenPercentagePosition();
  void OpenFixedPrices();
  void OpenSupplierPrices();
  void OpenPartialQuantities();
  void OpenCalcGroup();

  // Marks: the print status with its marker and "E.P." labels, the supplement mark, the number
  // edit's colours, the quantity's decimals by unit, and the multi-selection mark the editor's
  // copy command reads.
  void SetPrintStatus(uint8_t status);
  void StatusMenuClick(const QString& caption);
  void MarkSupplement();
  void UnmarkSupplement();
  void ColorPosNr();
  void UnitChanged();
  bool Marked() const { return FMarked; }
  void SetMarked(bool marked);
  QLabel* StatusLabel() const { return FStatusLabel; }
  QLabel* EPLabel() const { return FEPLabel; }

  // Menus (each opens above the given global cursor place) and their items.
  void ShowBandMenu(const QPoint& globalPos);
  void ShowNumberMenu(const QPoint& globalPos);
  void ShowUnitMenu(const QPoint& globalPos);
  void UnitMenuClick(const QString& unit);
  void ShowQuantityMenu(const QPoint& globalPos);
  void PriceMouseDown();
  void CopyClick();
  void PasteClick();
  void CopyMenuValue(const QString& caption);

  // Keys.
  void EditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  void BandKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) override;
  // A character typed into the unit edit; true when the band took it (a unit by digit, "%").
  bool UnitKeyPress(QChar typed);
  void FireLeiSearch(const QString& text);
  // The store-as windows (modal), filled from the band's re-read record.
  void OpenStoreAsService();
  void OpenStoreAsMaterial();

  // The program's clipboard line of this position, and filling a new band from one (the
  // source record, when it still reads, replaces the line's values). Parse raises
  // EConvertError for a bad number before anything changes. False: no "KZ" line, or the save failed.
  QString GetClipboardLine() const;
  bool PasteClipboardLine(const QString& line);
  // The text a drag of the band offers to other programs.
  QString DragText() const;

  // Handlers of the edits.
  void EditExit(QObject* control);
  void TextResize(int height);
  void FitHeightToText();

  // The base's virtual operations.
  void SetFocus();
  int Save() override;
  int InitRecord(TVAccess* table) override;
  int LoadData() override;
  int RenumberSubRecords(const QString& lotNr, const QString& titleNr, int pass, TVAccess* table,
                         const QString& posNr) override;
  void RefreshNumbers(TVAccess* table) override;
  void MarkModified(QObject* sender) override;
  void NotifyTextHeight(int height) override;
  void Activate(QObject* sender) override;
  void Deactivate(QObject* sender) override;
  void ApplyZoom() override;

 protected:
  // The edits' mouse buttons and the unit edit's characters.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 public:

  // The controls (a control whose field the print form lacks has no parent).
  TZREdit* NumberEdit() const { return FPosNr; }
  // "Menge, Einzelpreis und Gesamtpreis dürfen höchstens … betragen." and that nothing was stored.
  static QString AmountTooLargeText();
  TZRNumEdit* QuantityEdit() const { return FMenge; }
  TZREdit* UnitEdit() const { return FEinheit; }
  TZRRichEdit* TextEdit() const { return FText; }
  TZRNumEdit* PriceEdit() const { return FPreis; }
  TZRNumEdit* TotalEdit() const { return FGesamt; }
  QLabel* AccountLabel() const { return FKonto; }
  // The least height that shows the article line whole (0 without an article number).
  int ArticleLineHeight() const;

  // The working copy and the texts.
  const TPosValues& Values() const { return FValues; }
  TPosValues& Values() { return FValues; }
  QStringList ShortLines() const { return FValues.ShortLines; }
  QByteArray LongText() const { return FLongText; }
  void SetLongText(const QByteArray& rtf) { FLongText = rtf; }
  int LongTextHeight() const { return FLongTextHeight; }
  TVAccess* HeadTable() const { return FHeadTable; }
  TVAccess* LineTable() const { return FLineTable; }
  TVAccess* RTFTable() const { return FRTFTable; }
  TVAccess* SupplierTable() const { return FSupplierTable; }
  QString LotNr() const { return FValues.LotNr; }
  QString TitleNr() const { return FValues.TitleNr; }
  QString PosNr() const { return FValues.PosNr; }
  bool NumberChanged() const { return FNumberChanged; }

  // Test hook: the number query (default QInputDialog).
  static TInputQuery& InputQuery();
  // The renumbering dialog's choice (default: TStepsDlg shown modally).
  static std::function<int(QWidget* owner)>& StepsChoice();
  // The text of a failed position save.
  static QString SaveFailedText(int status);
  // Why a number change was not written (another workstation holds a record, or a write failed).
  static QString NumberNotChangedText(int status);

  // The band's height rules, shared with the layout thread's measurer so that a page break falls
  // where the band ends. A band follows its text edit (its requested height + 5) but never ends
  // above its article line; once loaded, a band lower than 25 of a marked print status is 32
  // high. articleLine: the bottom of the article line, 0 when the band shows none.
  static int FollowText(int textHeight, int articleLine);
  static int LoadedHeight(int height, int articleLine, int statDr);
  // The bottom of the article line placed at the form field's rectangle.
  static int ArticleLineBottom(const QRect& field);
  // Whether the first of the two short lines fits one line of the text edit at that width (the
  // second then keeps a line of its own, else the two are joined).
  static bool FitsOneLine(const QTextEdit& edit, const QString& line, int width);

 private:
  void CreateControls();
  // The short lines of a record's two text lines (SetShortText without clearing the edit).
  void TakeShortLines(const QString& line1, const QString& line2);
  // ShowShortText; cleared: the edit has been cleared since anything was put into it.
  void ShowShortLines(bool cleared);
  void PullEdits();
  void ShowValues();
  void ShowFixedStyle();
  void TakeNewNumber();
  void StoreLongTextHeight(TVAccess* table);
  int ReportSaveStatus(int status);
  void SyncChanged();
  QPoint PricePoint(int dx, int dy) const;
  QPoint CursorPlace(int height) const;

  TPosValues FValues;
  QByteArray FLongText;  // the long text (RTF)
  int FLongTextHeight = 0;
  bool FShortMode = true;
  bool FNumberChanged = false;
  bool FSupplementHere = false;
  bool FPriceReconciledOnEnter = false;
  QString FRememberedNr;
  TVAccess* FHeadTable = nullptr;
  TVAccess* FLineTable = nullptr;
  TVAccess* FRTFTable = nullptr;
  TVAccess* FSupplierTable = nullptr;
  QLabel* FKonto = nullptr;
  TZREdit* FPosNr = nullptr;
  TZREdit* FEinheit = nullptr;
  // Whether quantity, price and total of the edits fit the position's fields.
  bool AmountsFit();
  TZRNumEdit* FMenge = nullptr;
  TZRNumEdit* FPreis = nullptr;
  TZRNumEdit* FGesamt = nullptr;
  TZRRichEdit* FText = nullptr;
  QLabel* FStatusLabel = nullptr;
  QLabel* FEPLabel = nullptr;
  int FTextFontHeight = 0;  // the print form's text font height (pixels)
  int FFreshTextRevision = -1;  // the text document's revision when the band made the edit
  bool FLoading = false;   // edits filled by code: no change handlers
  bool FSaveFailed = false;  // the last save failed: the next leave tries again
  bool FLongTextFailed = false;  // the last long-text save failed (reported)
  bool FInEditExit = false;
  bool FMarked = false;  // multi-selection mark (Ctrl+click)
  void SetMarkColour(const QColor& colour);
  void ExecMenu(QMenu& menu, const QPoint& globalPos, int above);
};
