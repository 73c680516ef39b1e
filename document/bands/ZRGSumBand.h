#pragma once
// The grand-total band that closes a document on screen (kind letter 'G'), laid out as the
// print form's "DocSummary" band: net, the optional overall discount, VAT and gross at the
// normal and the reduced rate, the total and the total converted at the company's euro rate.
// On a down-payment invoice the user types the net amount, or takes a share of the order value
// through TFormAuftragProz ("Abschlag auf Auftragswert", right mouse button on the net).
//
// The figures come from one place: GSumTotals::Compute, built on DocTotalsMath, which document
// printing uses as well, so screen and paper agree (the discount is taken off both rates, in
// cents). The band writes the discount amount and the order values only into the head record
// buffer; the head's save stores them.
//
// Guarantees: the band has no chain record of its own: Save and InitRecord do nothing, leaving
// it never saves and marks the page's CurrentPos with -99. The order-value walk reads through a
// chain view of the band's own, never through the layout thread's or the editor's. A typed net
// amount that cannot be kept is reported, and the stored amount is shown again.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "DocumentRecords.h"
#include "ZRCustomBand.h"

class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class TVAccess;
class TZRBandShape;
class TZRNumEdit;
class TZRNumericEdit;

// The figures of a grand total, free of any widget.
namespace GSumTotals {

struct TInput {
  double Net = 0, Net7 = 0;  // normal- and reduced-rate net before the discount
  double VatRate = 0, VatRate7 = 0;
  double DiscountPercent = 0;
  bool HasDiscount = true;  // the form has the discount lines ("NachlassProz")
  double EuroRate = 0;
};

struct TFigures {
  double Net = 0, Net7 = 0;  // before the discount, rounded to cents
  bool DiscountApplies = false;
  double DiscountAmount = 0;  // off both rates (the head's GRRABATTDM)
  double DiscountNormal = 0;  // the part off the normal-rate net (shown between net and subtotal)
  double NetAfterDiscount = 0, Net7AfterDiscount = 0;
  double Vat = 0, Vat7 = 0, Gross = 0, Gross7 = 0;
  double TotalGross = 0;
  bool HasEuro = false;  // a euro rate other than 0
  double TotalGrossEur = 0;
};

TFigures Compute(const TInput& input);

// The head fields the figures give, into the head's buffer only: GRRABATTDM when the discount
// applies; with an order number (AUFTRAGSNR) AUFWBRUTTO, on an offer or order AUFWNETTO, and
// the reduced-rate net, VAT and gross (AufWNetto7, AufWMwSt7, AufWBrutto7).
void WriteHead(TVAccess& head, const TFigures& figures, TDocType type);

// The down-payment amount of a share of the order value (the dialog's rule): unchanged
// (`current`) while the order value is 0.
double DownPayment(double orderValue, double percent, double current);

// Where the dialog goes: its right edge at the edit's right edge, its top at the edit's top
// (screen coordinates), then kept on the screen (left at least 1, top at least 40, bottom 30
// above the screen's bottom).
QPoint DialogPlace(const QRect& editOnScreen, const QSize& dialog, const QRect& screen);

}  // namespace GSumTotals

// The down-payment dialog: the order value, the percentage typed, the amount it gives.
class TFormAuftragProz : public QDialog {
  Q_OBJECT
 public:
  explicit TFormAuftragProz(QWidget* parent = nullptr);

  TZRNumericEdit* GESAMTANG = nullptr;   // order value, read-only
  TZRNumericEdit* AbschlagProz = nullptr;
  TZRNumericEdit* GESAMTAB = nullptr;    // down-payment amount, read-only
  QPushButton* SpeedButton1 = nullptr;   // "&Beenden"
  QPushButton* SpeedButton2 = nullptr;   // "&Übernehmen"
  std::function<void(TFormAuftragProz* sender)> OnTakeOver;

  void FormCreate();
  void AbschlagProzChange();
  void SpeedButton1Click();
  void SpeedButton2Click();
};

class TZRGSumBand : public TZRCustomBand {
  Q_OBJECT
 public:
  static constexpr int kShapes = 20, kTexts = 20;
  // The result controls, in the order they are made.
  static const std::vector<QString>& ResultNames();

  TZRGSumBand(QWidget* page, TZRPageSizeController* pageSize);
  ~TZRGSumBand() override;

  // Published properties; the editor sets both after creating the band.
  TDocType DocType = dtProjekt;
  int32_t TeilRecNr = 0;

  void LoadTotals(TVAccess* positionTable, TVAccess* textTable, int32_t erstePos, TVAccess* headTable);
  void CalcTotals(QObject* sender = nullptr);
  // Shows or hides the discount lines; paired (nothing when they already are as asked).
  void ShowDiscount(bool show);
  // The down-payment net stored with the part invoice's invoice text (0 without one).
  double GetDownPaymentNet();
  void NetEditExit();
  // Right mouse on the net edit of a down-payment invoice: the dialog.
  void NetEditMouseDown(QMouseEvent* event);
  void TakeOverDownPayment(TFormAuftragProz* dialog);
  // The order value summed over the chain (through the band's own chain view).
  double SumOrderValue();

  int Save() override { return 0; }
  int InitRecord(TVAccess*) override { return 0; }
  void ScaleControls(int, int) override {}
  void ApplyZoom() override;
  void Activate(QObject* sender) override;
  void Deactivate(QObject* sender) override;

  // What the band shows and holds.
  const GSumTotals::TFigures& Figures() const { return FFigures; }
  bool HasDiscount() const { return FHasDiscount; }
  bool DiscountShown() const { return FDiscountShown; }
  int DiscountShift() const { return FDiscountShift; }
  double EuroRate = 0;
  double VatRate = 0, VatRate7 = 0, DiscountPercent = 0, DiscountAmount = 0;
  TZRNumEdit* NetEdit() const { return FNetEdit; }
  QLineEdit* FocusEdit() const { return FFocusEdit; }
  QLabel* ResultText(const QString& name) const;  // nullptr for the net edit and unknown names
  std::vector<QLabel*> Texts;
  std::vector<TZRBandShape*> Shapes;
  // The dialog while it is open (tests drive it), nullptr otherwise.
  TFormAuftragProz* OpenDialog() const { return FDialog; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowAmount(const QString& name, double value, const QString& mask);
  void Show(const QString& name, const QString& text);
  // The figures of the two nets (normal and reduced rate) under the head's rates and discount,
  // written into the head and shown.
  void ApplyTotals(double net, double net7);
  void ShowNetFigures();
  // Reads the part invoice's invoice text into the text table's buffer; true when it is the one.
  bool FindInvoiceText();
  TVAccess* OwnChainView();

  TVAccess* FPositionTable = nullptr;
  TVAccess* FTextTable = nullptr;
  TVAccess* FHeadTable = nullptr;
  int32_t FErstePos = 0;
  std::unique_ptr<TVAccess> FOwnChain;
  GSumTotals::TFigures FFigures;
  bool FHasDiscount = true;
  bool FDiscountShown = true;
  int FDiscountShift = 0;
  TZRNumEdit* FNetEdit = nullptr;
  QLineEdit* FFocusEdit = nullptr;
  struct TResult {
    QString Name;
    QLabel* Text = nullptr;  // nullptr for the net edit
    bool Placed = false;     // the form has the element
  };
  std::vector<TResult> FResults;
  bool FMouseHandler = false;
  TFormAuftragProz* FDialog = nullptr;
};
