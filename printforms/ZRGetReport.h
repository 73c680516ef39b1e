#pragma once
// The report-form finder panel of every print window: the file list of the forms of one
// category in the company's forms directory, the comment of the selected form under it, and
// the loading and binding of a form to up to four record-access controls.
//
// A host form handed out (GetSelectedReportForm, GetReportFormByName) stays alive while its
// holder keeps the shared pointer, even when the finder loads the next form. Loading runs no
// event loop; a load request that arrives while one is running is ignored.
// The record walk, running sums and calculated fields belong to the list-print walk; its
// handlers are stubs here (the report prints its details once).

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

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
