#pragma once
// The form letters "Wartungsdruck": notifications of customers about their scheduled visit
// ("Benachrichtigung", print kind 'N', forms "WP_N*.WRL", one letter per plan entry) and
// contract letters ('V', forms "WL_V*.WRL", one letter per contract falling due). Every
// letter is the form's "Text" band holding the chosen letter file with its merge fields
// filled, and starts on a new page; its first page carries "PageHeader", its further pages
// "2.PageHeader", both with the operator's address block (empty lines closed up) and the
// page number within the letter. The window only reads.

#include <QWidget>

#include <array>
#include <memory>

#include "LetterWalk.h"
#include "WartPrintPreparation.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTextDocument;
class QTextEdit;
class TDataModuleRich;
class TVAccess;
class TWartPrintFrame;
class TZRDateEdit;

namespace report {
class TQRCustomBand;
class TQuickRep;
}  // namespace report

class TWartDOCDruck : public QWidget {
  Q_OBJECT
 public:
  explicit TWartDOCDruck(QWidget* parent = nullptr);
  ~TWartDOCDruck() override;

  void SetPrintKind(QChar kind);
  QChar PrintKind() const { return FWalk.PrintKind; }

  TWartPrintFrame* Frame() const { return FFrame; }
  TZRDateEdit* DE_vonWart() const { return FVon; }
  TZRDateEdit* DE_bisWart() const { return FBis; }
  QLineEdit* MonteurVon() const { return FMonteurVon; }
  QLineEdit* MonteurBis() const { return FMonteurBis; }
  QLineEdit* KundeVon() const { return FKundeVon; }
  QLineEdit* KundeBis() const { return FKundeBis; }
  QComboBox* CBWartStatus() const { return FCBWartStatus; }
  QLabel* WartStatusCaption() const { return FStatusCaption; }
  TLetterWalk& Walk() { return FWalk; }

  // ---- handlers ----
  void SuchenDblClick(QLineEdit* field);

  static int HelpContextOf(QChar kind) { return kind == QLatin1Char('V') ? 10210 : 10320; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum { DrD_WPL, DrD_PRO, DrD_STO, DrD_ANL, DrD_Ver, kTables };
  void FormShow();
  void TakeSelections();
  void LetterBeforePrint(report::TQuickRep* report, bool& printReport);
  void LetterNeedData(report::TQuickRep* report, bool& moreData);
  void LoadLetterText(report::TQRCustomBand* band);
  void PageHeaderBeforePrint(report::TQRCustomBand* header);

  TWartPrintFrame* FFrame;
  TZRDateEdit *FVon, *FBis;
  QLineEdit *FMonteurVon, *FMonteurBis, *FKundeVon, *FKundeBis;
  QComboBox* FCBWartStatus;
  QLabel* FStatusCaption;
  QTextEdit* FRichEdit1;
  std::array<std::unique_ptr<TVAccess>, kTables> FTables;
  // One module serves all letters of the window; each merge starts clean.
  std::unique_ptr<TDataModuleRich> FRich;
  // The letter file as read in this run, so that many letters read and parse it once.
  std::shared_ptr<QTextDocument> FLetter;
  TOperatorBlock FOperator;
  TLetterWalk FWalk;
  bool FFirstRequest = true, FFirstLetter = true, FLetterPrinted = false;
};

// Puts kind 10 into the opener.
class TWindowOpener;
void RegisterWartDOCDruck(TWindowOpener* opener);
