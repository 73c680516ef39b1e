#pragma once
// The contract print "Vertragsdruck": the contract on which the projects window stands, on a
// form of the kind "WL_V*.WRL". The "Text" band takes the contract letter, merged for the
// project, site, device and contract; then "Position" and the device's articles ("STKKopf",
// one "STKPosition" per article, "STKSumme" with the sum) under "PageHeader" on page 1 (its
// operator block closed up) and "2.PageHeader" on every later page. The other named bands
// of a contract form ("Projekt", "Standort", "Anlage", "Vertrag", "Stückliste", "Vortext")
// never print here.
//
// The window reads through record-access controls of its own, placed on the records of the
// controls the caller hands over; the caller's controls are not moved.

#include <QDialog>

#include <array>
#include <memory>

#include "ServicePrintLogic.h"
#include "WartPrintPreparation.h"

class QCheckBox;
class QTextEdit;
class TVAccess;
class TWartPrintFrame;

namespace report {
class TQRCustomBand;
class TQuickRep;
}  // namespace report

class TWartVERDruck : public QDialog {
  Q_OBJECT
 public:
  explicit TWartVERDruck(QWidget* owner = nullptr);
  ~TWartVERDruck() override;

  // The caller's controls of projects, sites, devices, contracts and device articles, on their
  // current records; read when a run starts.
  TVAccess* ProjectView = nullptr;
  TVAccess* SiteView = nullptr;
  TVAccess* DeviceView = nullptr;
  TVAccess* ContractView = nullptr;
  TVAccess* ArticleView = nullptr;

  void SetPrintKind(QChar kind);

  TWartPrintFrame* Frame() const { return FFrame; }
  QCheckBox* CBVertragstext() const { return FCBVertragstext; }
  QTextEdit* RichEdit1() const { return FRichEdit1; }
  // The window's own controls (project, site, device, contract, articles).
  TVAccess* Own(int level) const { return FOwn[size_t(level)].get(); }

  // ---- handlers ----
  void ZRGetReport1ItemClick();
  void CBVertragstextClick() { ZRGetReport1ItemClick(); }

 private:
  void FormShow();
  void PlaceControls();
  void BeforePrint(report::TQuickRep* report, bool& printReport);
  void NeedData(report::TQuickRep* report, bool& moreData);
  bool FillText(report::TQRCustomBand* band);
  void ArrangeHeader(report::TQRCustomBand* header, int page);

  TWartPrintFrame* FFrame;
  QCheckBox* FCBVertragstext;
  QTextEdit* FRichEdit1;
  std::array<std::unique_ptr<TVAccess>, 5> FOwn;
  bool FTablesOpen = false;
  ServicePrint::TArticleWalk FArticles;
  TOperatorBlock FOperator;
  bool TextPending = true, PositionPending = true;
};

// Puts the window behind the seam of MaintenanceCalls.h.
void RegisterWartVERDruck();
