#pragma once
// The services window's non-visual half: the files it works on, its edit modes and toolbar
// layouts, navigation, new, edit, save, discard, delete and copy of a service with its bill of
// materials, the wage/time coupling of the price fields, and the multi-user record lock. The
// window shows what this class decides; the tests drive it without a display.
//
// Guarantees beyond the plain record operations:
// - A failed insert or update is reported with its status; the window keeps its mode, its
//   flags and the typed data, and nothing else (lines, long text) is written. A duplicate
//   number (5) gets its own message and leaves the window in mode 12.
// - The bill of materials is written only after the record was stored, in one engine
//   transaction (TZRLMA_RWK::Write_Parts); a failure is reported and the old lines stay.
// - Delete removes the record first, then its lines and both long-text forms, all in one
//   engine transaction: any failing status aborts it and the service stays whole.
// - Discarding a changed bill of materials with "No" reads the record and its lines again.
// - A list of more than 199 stored lines is shown read-only and never rewritten.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "ZRLMA_RWK.h"

class TForm_Controll;
class TLongTextStore;
class TVAccess;

enum TLeiMode : int {
  lmBrowse = 11,
  lmNew = 12,
  lmEdit = 13,
  lmSearch = 14,
  lmDelete = 15,
  lmQuickSearch = 16,
};

class TLeiLogic : public QObject {
  Q_OBJECT

 public:
  explicit TLeiLogic(QObject* parent = nullptr);
  ~TLeiLogic() override;

  // LEI_Stamm, LEI_Tmp, Lei_List_Stamm (9), LTX_Stamm (10), LTXN_Stamm (11), DTX_Stamm (16)
  // and LEI_GRP (56), as at the window's creation.
  bool OpenFiles(TForm_Controll* fc);
  // Opened on first need; each is closed only when it was opened.
  TVAccess* Lma();
  bool EnsureCopyTexts();
  bool EnsureSearchTree();
  // The table of a picked kind (M 6, S 9, G 13, F 15, L 14), opened on first use.
  TVAccess* SourceTable(QChar kind);

  TVAccess* Lei() const { return FLei.get(); }
  TVAccess* LeiTmp() const { return FLeiTmp.get(); }
  TVAccess* LeiList() const { return FLeiList.get(); }
  TVAccess* Ltx() const { return FLtx.get(); }
  TVAccess* Lxn() const { return FLxn.get(); }
  TVAccess* Dtx() const { return FDtx.get(); }
  TVAccess* Grp() const { return FGrp.get(); }
  TVAccess* CLtx() const { return FCLtx.get(); }
  TVAccess* CLxn() const { return FCLxn.get(); }
  TVAccess* SubK() const { return FSubK.get(); }
  TVAccess* SubN() const { return FSubN.get(); }
  TZRLMA_RWK& Bom() { return FBom; }

  int Mode() const { return FMode; }
  void SetMode(int mode) { FMode = mode; }
  int Layout() const { return FLayout; }
  int LastStatus() const { return FLastStatus; }
  bool LockHeld() const { return FLockHeld; }
  bool ReadOnly() const { return FReadOnly; }  // locked at another workstation
  bool NumberTaken() const { return FNumberTaken; }
  bool TextCopied() const { return FTextCopied; }
  void SetTextCopied(bool on) { FTextCopied = on; }
  bool HasWage() const { return FHasWage; }
  bool CopyEnabled() const { return FCopyEnabled; }
  bool ToolbarEnabled() const { return FToolbarEnabled; }

  QString Field(const QString& name) const;
  double Number(const QString& name) const;
  void SetField(const QString& name, const QString& text);
  void SetNumber(const QString& name, double value);

  // Layout 1..4; 99 re-applies the current one.
  void SetToolbarLayout(int layout);
  // One engine operation on LEI_Stamm with the window's rules around it; the status.
  int DoBtrOp(int op);
  // PgUp/PgDn/Home/End: nothing in modes 12 and 13.
  int Navigate(int op);
  // True when the record is locked at another workstation (the window turns read-only).
  bool LockRecord();
  void UnlockRecord();
  // Deactivated, closed or minimised while a lock is held: asks and saves or unlocks.
  bool ConfirmPendingEdit();

  void ClearRecord();
  void StartNew();
  // Leaving the number field in mode 12 with the typed text; false when the number is taken
  // (after the user's answer: OK keeps mode 12 with the toolbar off, Cancel returns to 11).
  bool NumberLeft(const QString& typed);
  bool StartEdit();
  bool Save();
  void Discard();
  void BeginDelete();
  void CancelDelete();
  bool ConfirmDelete();
  // "&Kopieren": the master search dialog for kind "S"; false without a pick.
  bool Copy(QWidget* owner);
  // Takes a picked service into the new record (number as typed, lines under the new number).
  bool TakeCopy(const QString& pickedNumber);
  void OpenByWindowKey();

  // Reads the lines of the current service into the rows; reports a list that is too long.
  void ReadParts();
  // EP = Netto1 + ... + Netto5.
  void RecalcEP();
  // The calculation wage per hour of the company.
  double Wage() const;
  void SetWageForTest(double wage) { FWageOverride = wage; }
  // Leaving Zeit1 / Netto1 with the value held on entering.
  void ZeitLeft(double onEnter);
  void Netto1Left(double onEnter);
  // Leaving Festfakt1..9 (and every change of Festfakt10).
  void FestfaktLeft(int level);

  // Hooks of the window: the long text of the current record, the copied text and whether
  // the editor is editing.
  std::function<void()> OnLoadText;
  std::function<bool(const QString& pickedNumber)> OnLoadCopiedText;
  std::function<int(const QString& number)> OnSaveCopiedText;

  static QString LockedCaption();

 signals:
  void LayoutChanged(int layout);
  void LockedDisplayChanged(bool locked);
  void CaptionChanged(const QString& caption, bool marquee);
  void RecordChanged();  // the buffer of LEI_Stamm holds another record: refresh every control
  void PartsChanged();   // the rows were replaced
  void EditStarted();
  void FocusNumber();
  void FocusSearchTerm();

 private:
  std::unique_ptr<TVAccess> Open(int file, const char* name);
  void ReadRecordAgain();
  int Report(int status, const QString& text);

  TForm_Controll* FFc = nullptr;
  std::unique_ptr<TVAccess> FLei, FLeiTmp, FLeiList, FLtx, FLxn, FDtx, FGrp, FLma, FCLtx, FCLxn, FSubK, FSubN;
  std::unique_ptr<TVAccess> FMatSt, FGerSt, FFrmSt, FLeiSt, FLhaSt;
  TZRLMA_RWK FBom;
  int FMode = lmBrowse;
  int FLayout = 1;
  int FLastStatus = 0;
  int FLockBias = 0;
  bool FLockHeld = false;
  bool FReadOnly = false;
  bool FNumberTaken = false;
  bool FTextCopied = false;
  bool FHasWage = false;
  bool FCopyEnabled = false;
  bool FToolbarEnabled = true;
  double FWageOverride = -1;
};
