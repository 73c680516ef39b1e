#pragma once
// The material window's non-visual half: the files it works on, its edit modes and toolbar
// layouts, navigation, new, edit, save, delete with the dependent rows (long texts, stock
// rows, supplier prices), copy and renumbering of an article, and the multi-user record lock.
// The window shows what this class decides; the tests drive it without a display.
//
// Guarantees beyond the plain record operations:
// - Whether a new article number exists is looked up on a second view of the material file,
//   so the record being edited stays as typed; an existing or an empty new number is refused.
// - Copy and renumbering insert every dependent row under the new number before the old one
//   goes, all inside one engine transaction; the first failing status aborts it and is
//   reported in a German message naming it, leaving the old article whole.
// - Delete removes the article first and its rows after it, stopping at (and reporting) the
//   first failing status; in a new record "Löschen" only discards the entry.
// - A failing insert or update is reported and the typed data stays in the window.

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class TForm_Controll;
class TLongTextStore;
class TVAccess;

// What the stock window gets and gives back. The window lives in its own file; the material
// window reaches it through its OnStockTab hook.
struct TStockWindowCall {
  QString ArtikelNr, Hauptlager, ArtikelKey, Bezeichnung1, Bezeichnung2;  // in, trimmed
  double GesamtMenge = 0;     // in/out: total over all stores
  double EKDurchschnitt = 0;  // in/out: EinkaufD
  double EKPreis = 0;         // in/out: Einkauf
  int GewaehltePosition = 0;  // out: the row taken over as main store; 0 none
  bool LagerGeloescht = false;  // out: the main store's row was deleted
};

// What the supplier-price window gets for an article (reached through OnSupplierPrices).
struct TSupplierPriceRequest {
  QString ArtikelNr, LiefNr, Bezeichnung;
  double PreisEinh = 1;
  bool Euro = false;  // the window's currency display flag
};

// The picture and notes of an article, apart from any widget.
namespace MaterialTabs {
// The picture file of Bilddatei in Folder; empty when the name holds a separator or "..", is
// empty, or the file is missing (the picture then reads "Kein Bild").
QString PictureFile(const QString& folder, const QString& bilddatei);
// The picture by its upper-cased extension: ".BMP", ".ICO" and ".JPG"/".JPEG" are read;
// ".WMF"/".EMF" have no reader here and, like every other extension, give a null image.
QImage LoadPicture(const QString& folder, const QString& bilddatei);
// The image's place in a frame of FrameSize (frame coordinates): a picture that fits stays
// unscaled at the top left, a bigger one is scaled into the frame and centred.
QRect PictureRect(const QSize& picture, const QSize& frameSize);
// M_Konto + ".TXM", "/" and "\" replaced by "_", so that the name stays in its folder.
QString NotesFileName(const QString& mKonto);
inline const char* const PictureFilter =
    "Alle Dateien (*.bmp;*.ico;*.emf;*.wmf;*.jpg)|*.bmp;*.ico;*.emf;*.wmf;*.jpg|Bitmaps (*.bmp)|*.bmp|Symbole "
    "(*.ico)|*.ico|Erweiterte Metadateien (*.emf)|*.emf|Jpg-Dateien|*.jpg|Metadateien (*.wmf)|*.wmf";
inline const char* const NotesFilter = "|Materialinfo(*.TXM)|*.TXM";
}  // namespace MaterialTabs

enum TMaterialMode : int {
  emBrowse = 11,
  emNew = 12,
  emEdit = 13,
  emSearch = 14,
  emDelete = 15,
  emQuickSearch = 16,
  emCopy = 17,
};

class TMaterialLogic : public QObject {
  Q_OBJECT

 public:
  explicit TMaterialLogic(QObject* parent = nullptr);
  ~TMaterialLogic() override;

  // MAT, MAT_LIST (file 6), LIP (7) and MAT_GRP (56), as at the window's creation.
  bool OpenFiles(TForm_Controll* fc);
  // The groups opened on first use; each has its own flag and is closed only when opened.
  bool EnsureStock();
  bool EnsureTexts();
  bool EnsureSearchTree();

  TVAccess* Mat() const { return FMat.get(); }
  TVAccess* MatList() const { return FMatList.get(); }
  TVAccess* Lip() const { return FLip.get(); }
  TVAccess* Grp() const { return FGrp.get(); }
  TVAccess* Lag() const { return FLag.get(); }
  TVAccess* LtxMat() const { return FLtx.get(); }
  TVAccess* LtxMatN() const { return FLxn.get(); }
  TVAccess* DtxMat() const { return FDtx.get(); }
  TVAccess* SubKey() const { return FSubK.get(); }
  TVAccess* SubNr() const { return FSubN.get(); }
  TLongTextStore* Texts();

  int Mode() const { return FMode; }
  void SetMode(int mode) { FMode = mode; }
  int Layout() const { return FLayout; }
  bool LockHeld() const { return FLockHeld; }
  bool LockedElsewhere() const { return FLockedElsewhere; }
  bool ReadOnly() const { return FReadOnly; }
  int LastStatus() const { return FLastStatus; }
  QString NumberOnEnter() const { return FNumberOnEnter; }
  void SetNumberOnEnter(const QString& n) { FNumberOnEnter = n; }
  // The date of new records and price changes (dd.mm.yy); today unless a test sets it.
  QString WorkDate() const;
  void SetWorkDate(const QString& date) { FWorkDate = date; }

  QString Field(const QString& name) const;
  void SetField(const QString& name, const QString& text);

  // Toolbar layout 1..4; 1 makes the fields read-only, the others editable.
  void SetToolbarState(int layout);
  // One engine operation on MAT with the window's rules around it; the status.
  int DoBtrOp(int op);
  // Keyboard navigation (6 next, 7 previous, 12 first, 13 last); nothing in modes 12 and 13.
  int Navigate(int op);

  bool StartEdit();
  void StartNew();
  // Leaving the article-number field with the typed text.
  void ArticleNumberLeft(const QString& typed);
  bool Save();
  void Cancel();
  // "&Löschen" in layout 2, "&Nicht löschen", "&Löschen" in layout 3.
  void BeginDelete();
  void CancelDelete();
  bool ConfirmDelete();
  // The article picked for copying becomes the source (mode 17); without keeping the turnover
  // its 24 months are set to 0. False when it does not exist.
  bool PickCopySource(const QString& number, bool keepTurnover);
  // F2 in the article-number field: renumbers the edited article (mode 13 only).
  bool Renumber(const QString& newNumber);
  bool TransferArticleNumber(bool move, const QString& newNumber);
  void OpenOnWindowKey();

  bool LockRecord();
  void UnlockRecord();
  bool ConfirmPendingEdit();

  // Deletes every row of Access whose Field (on key Key) holds Value; 0 or the failing status.
  static int DeleteRows(TVAccess* access, int key, const QString& field, const QString& value);

  static QString LockedCaption();

  // The stock tab: the article's total over its rows (LAGERMENGE, or VERBESTAND where that is
  // 0) into Lagermenge when it has rows, and the main store's row left in the buffer of LAG;
  // true when that row was found (otherwise the buffer is cleared).
  bool LeseLager();
  double StockTotal() const { return FStockTotal; }
  // The stock window's inputs from the record shown.
  TStockWindowCall StockWindowInput() const;
  // Takes the stock window's results back: total, average price, the main store taken over
  // (with "Neuen EK übernehmen?" asked through AskNewEk when its price differs from the one
  // before), or an emptied main store when its own row went. TotalBefore is the total shown
  // when the window opened; a changed total saves the record and goes on editing.
  void StockWindowReturned(const TStockWindowCall& call, double totalBefore, double ekBefore);
  // The purchase price was changed: price date and the list price (or discount 1) follow.
  void PurchasePriceChanged();

 signals:
  void LayoutChanged(int layout);
  void LockedDisplayChanged(bool locked);
  void CaptionChanged(const QString& caption, bool marquee);
  void RecordChanged();     // the buffer of MAT holds another record: refresh every control
  void Navigated();         // a navigation landed and the record is not locked elsewhere
  void EditStarted();
  void FocusArticleNumber();
  void FocusSearchTerm();

 private:
  bool ExistsElsewhere(const QString& number);
  int CopyRows(TVAccess* access, int key, const QString& field, const QString& oldNr, const QString& newNr,
               bool move, bool stockKey);
  int Report(int status, const QString& what);
  std::unique_ptr<TVAccess> Open(TForm_Controll* fc, int file, const char* name);

  TForm_Controll* FFc = nullptr;
  std::unique_ptr<TVAccess> FMat, FMatList, FLip, FGrp, FLag, FLagSearch, FLtx, FLxn, FDtx, FCLtx, FCLxn,
      FSubK, FSubN, FMatCheck;
  std::unique_ptr<TLongTextStore> FTexts;
  int FMode = emBrowse;
  int FLayout = 1;
  bool FReadOnly = false;
  bool FLockHeld = false;
  bool FLockedElsewhere = false;
  bool FLockedDisplay = false;
  int FLockBias = 200;
  int FLastStatus = 0;
  QString FNumberOnEnter;
  QString FWorkDate;
  double FStockTotal = 0;
};
