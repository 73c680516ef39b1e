#pragma once
// The report-form finder panel of every print window: the file list of the forms of one
// category in the company's forms directory, the comment of the selected form under it, and
// the loading and binding of a form to up to four record-access controls.
//
// A host form handed out (GetSelectedReportForm, GetReportFormByName) stays alive while its
// holder keeps the shared pointer, even when the finder loads the next form. Loading runs no
// event loop; a load request that arrives while one is running is ignored.
//
// List walk: the finder answers the report's BeforePrint and OnNeedData itself and walks the
// records of VAccess1 on IndexNumber: the from-to range (texts cut to the key field's width
// before they are written), the selector letter, for customers ("Kunden") the turnover range
// and the remark filter, every record ItemRepeat times, and the dynamic lines of services
// (bill-of-materials lines under "Stückliste"), open items (the subtotal "OPZwSummary" after
// each account) and articles (the picture of "BildDatei"). Numeric database fields add to up
// to 100 running sums and keep their value for the record; calculated fields evaluate
// formulas ("@...") or print a running sum ("name", "!name" resets it after printing).
// A record that disappears or changes under the walk (another process) just ends or moves
// the walk: every read's status is checked, nothing is written back.

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

#include "MathParser.h"
#include "ZRLabel.h"

class TVAccess;

class TZRGetReport : public QWidget {
  Q_OBJECT
 public:
  explicit TZRGetReport(QWidget* parent = nullptr);
  ~TZRGetReport() override;

  QString DBName() const { return FDBName; }
  void SetDBName(const QString& name);
  QString DocName() const { return FDocName; }
  void SetDocName(const QString& name);
  QString Directory() const { return FDirectory; }
  // Points the list at company path 9; the value passed is not used.
  void SetDirectory(const QString& unused = QString());
  QChar VASelect() const { return FVASelect; }
  void SetVASelect(QChar select) { FVASelect = select; }
  int IndexNumber() const { return FIndexNumber; }
  void SetIndexNumber(int index) { FIndexNumber = index; }
  bool Euro() const { return FEuro; }
  void SetEuro(bool euro) { FEuro = euro; }
  QString Mask() const { return FMask; }
  QString FileName() const { return FFileName; }
  // The directory the list shows, as a native path (tests and tools may set it directly).
  void SetNativeDirectory(const QString& directory);
  QString NativeDirectory() const { return FNativeDirectory; }

  QPointer<TVAccess> VAccess1, VAccess2, VAccess3, VAccess4;
  int ItemRepeat = 1;
  QString SetFrom, SetTo, SetFrom2, SetTo2, SetBEMFrom, SetBEMTo;
  QStringList VAKeys;
  QString VASelKey;
  QString MailRecipientText;

  QListWidget* FileList() const { return FFileList; }
  QPlainTextEdit* CommentMemo() const { return FCommentMemo; }
  std::shared_ptr<TZRHostForm> HostForm() const { return FHostForm; }
  TZRQuickRep* Report() const { return FReport; }
  TZRQuickRep* BandStore() const { return FBandStore.get(); }
  QStringList SumNames;
  void ClearSums();
  static constexpr int kMaxSums = 100;
  std::array<double, kMaxSums> Sums{};
  QStringList ValueNames;
  std::array<double, kMaxSums> Values{};

  // The walk's handlers (connected to the loaded report).
  void WalkBeforePrint(report::TQuickRep* report, bool& printReport);
  void WalkNeedData(report::TQuickRep* report, bool& moreData);
  // The sum handler of numeric database fields and the formula handler of calculated fields,
  // with the text the element is about to print.
  void SumField(const QString& varName, QString& text);
  void EvaluateCalculatedField(TZRExpr* field, QString& text);
  // A formula variable: "DB_<field>" of VAccess1, "DB2_<field>" of VAccess2, else the record
  // value of the element of that VarName (0 when there is none).
  long double VariableValue(const QString& name) const;

  void SelectFirstForm();
  void LoadSelectedForm();
  bool LoadFormByName(const QString& name);
  std::shared_ptr<TZRHostForm> GetSelectedReportForm();
  std::shared_ptr<TZRHostForm> GetReportFormByName(const QString& name);
  void PreviewReport(bool exportAllowed, bool loadAllowed, bool reserved, bool printAllowed);
  void PrintReport();

  // Detail-band exchange of the list walk.
  void StoreDetailBand();
  void UseStoredBand(const QString& identifier);
  void SwapIn(const QString& identifier);

  // Fired after a form from the list was loaded, before binding (sender: the list or the finder).
  std::function<void(QObject* sender)> OnItemClick;

 private:
  void RefreshList();
  void Bind(bool listLoading);
  void ConnectReport();
  void LoadSelected(QObject* sender);
  void BeginLoad();
  // Walk steps.
  QString Field(TVAccess* access, const QString& name) const;
  QString KeyField() const { return VAKeys.value(FIndexNumber); }
  bool IsCustomers() const { return FDBName == QLatin1String("Kunden"); }
  bool IsOP() const { return FDBName == QLatin1String("OffenePosten"); }
  bool IsServices() const { return FDBName == QLatin1String("Leistungen"); }
  bool IsSelective() const;
  bool TurnoverRange() const { return IsCustomers() && !SetFrom2.isEmpty(); }
  bool InCustomerRanges() const;
  bool SeekCustomerRanges(int status);
  bool RemarkFilter();
  bool MatchSelector();
  bool PastRangeEnd() const;
  bool AccountChanged();
  void SetServicePrice();
  void ReadExtendedAddress();
  void PrepareArticleLine();
  bool NextBomLine();
  void RecordValue(const QString& varName, double value);
  bool FirstRecord = false;
  int RepeatCount = 0;
  int LastAccount = 0, CurrentAccount = 0;
  bool BomMode = false;
  int BomIndex = -1;
  bool OPPending = false, EndReached = false;
  TMathParser FParser;

  QString FDBName, FDocName, FDirectory, FNativeDirectory, FFileName;
  QString FMask = QStringLiteral("*.*");
  QChar FVASelect = QLatin1Char(' ');
  int FIndexNumber = 0;
  bool FEuro = false;
  bool FLoading = false;
  QListWidget* FFileList;
  QPlainTextEdit* FCommentMemo;
  std::shared_ptr<TZRHostForm> FHostForm;
  std::unique_ptr<TZRQuickRep> FBandStore;
  TZRQuickRep* FReport = nullptr;
};
