#pragma once
// The customer-service print "Kundendienst / Benachrichtigung": one letter per entry that a
// planning window hands over, plan entries (kind "K", forms "WP_K*.WRL") or fault orders
// (kind "S", forms "WS_K*.WRL"). Each letter starts on a new page: the merged letter ("Text"),
// optionally the device's installation note ("Langtext"), the device data sheet ("Geraet"),
// "Position" and the device's articles with their sum, under "PageHeader" on the letter's first
// page and "2.PageHeader" on its later ones, both carrying the address block (the project's
// operator or billing recipient for plan entries, the order's customer for fault orders) and
// the letter's page number.
//
// An entry that no longer exists when the run reaches it gets no letter; after the run the
// window names those entries.

#include <QDialog>

#include <array>
#include <map>
#include <memory>

#include "ServicePrintLogic.h"

class QCheckBox;
class TDMGeraet;
class TDataModuleRich;
class QLabel;
class QTextDocument;
class QTextEdit;
class TVAccess;
class TWartPrintFrame;

namespace report {
class TQRCustomBand;
class TQuickRep;
}  // namespace report

class TWartKDSDruck : public QDialog {
  Q_OBJECT
 public:
  explicit TWartKDSDruck(QWidget* owner = nullptr);
  ~TWartKDSDruck() override;

  void SetPrintKind(QChar kind);
  QChar PrintKind() const { return FKind; }
  // The entries of the calling grid ("S" / "-" + counter), filled before the window shows.
  QStringList& Selection() { return FEntries.Entries; }

  TWartPrintFrame* Frame() const { return FFrame; }
  QLabel* labInfo() const { return FlabInfo; }
  QCheckBox* CBNotiz() const { return FCBNotiz; }
  QCheckBox* cbxNurSelektierte() const { return FcbxNurSelektierte; }
  QCheckBox* cbxDateinameAusFormular() const { return FcbxDateinameAusFormular; }
  QTextEdit* RichEdit1() const { return FRichEdit1; }

  // ---- handlers ----
  void ZRGetReport1ItemClick();
  void cbxDateinameAusFormularClick() { ZRGetReport1ItemClick(); }

 private:
  enum { DrD_WPL, DrD_WST, DrD_PRO, DrD_STO, DrD_ANL, DrD_Ver, DrD_WAL, DrD_GER, DrD_DEB, kTables };
  TVAccess& T(int i) const { return *FTables[size_t(i)]; }
  bool Confirm(const char* what);
  void BeforePrint(report::TQuickRep* report, bool& printReport);
  void NeedData(report::TQuickRep* report, bool& moreData);
  void ResetEntryFlags();
  bool NextEntry();
  bool ReadLevel(int table, const QStringList& fields, const QStringList& keys);
  bool FillLetter(report::TQRCustomBand* band, bool note);
  void PrintDevice(report::TQuickRep* report);
  void FillHeader(report::TQRCustomBand* header);
  void RunEnded();

  TWartPrintFrame* FFrame;
  QLabel* FlabInfo;
  QCheckBox *FCBNotiz, *FcbxNurSelektierte, *FcbxDateinameAusFormular;
  QTextEdit* FRichEdit1;
  std::array<std::unique_ptr<TVAccess>, kTables> FTables;
  // Made at the first letter and kept while the window lives: each merge starts clean, and
  // the sheet's form is read again only when the next device names another.
  std::unique_ptr<TDataModuleRich> FRich;
  std::unique_ptr<TDMGeraet> FSheetModule;
  QString FSheetForm;
  // The letter and the notes as read in this run, by file name.
  std::map<QString, std::shared_ptr<QTextDocument>> FLetters;
  std::map<QString, QString> FLetterPaths;  // where each was found in this run
  QChar FKind = QLatin1Char('K');

  ServicePrint::TEntryList FEntries;
  ServicePrint::TArticleWalk FArticles;
  ServicePrint::TDeviceSheet FSheet;
  ServicePrint::TAddressBlock FAddress;
  // The current entry.
  int FCounter = 0;
  QString FCustomer, FProject, FSite, FDevice, FContract;
  QStringList FMissing;  // counters of entries deleted since the list was made
  ServicePrint::TAddressBlock::TLines FLines;
  int FHeadersFilled = 0;
  bool TextPending = true, NotePending = false, DevicePending = true, PositionPending = true;
};

// Puts the window behind the seam of MaintenanceCalls.h.
void RegisterWartKDSDruck();
