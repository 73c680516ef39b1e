#pragma once
// The price rules of a material record, on its field buffer: list price, discounts and purchase
// price determine each other; surcharges, overhead and the calculation factor give the cost and
// calculation prices; fixed prices follow the purchase price by factors; time and wage price
// follow the company's hourly wage; material data give the purchase price per weight; copper
// data give surcharges; turnover months compare with the previous year. The same EK/VK and
// discount rules serve the supplier-price rows.
//
// Every value is read from and written to the buffer as text (German number format); a
// computed value is in the buffer at once and stored with the next save. A reverse entry whose
// divisor is 0 changes nothing.

#include <QString>
#include <QStringList>

#include <array>

#include "ZRMessages.h"

class TFieldBuffer;
class TVAccess;

// The supplier row the user took over.
struct TSupplierChoice {
  QString LifNr, Name, Bestell, Warengr, Rabattgr;
  double VK = 0, Rab1 = 0, Rab2 = 0, EK = 0;
};

// What the currency buttons show after a switch.
struct TCurrencyDisplay {
  bool EuroButton = false;  // "Werte in EURO Anzeige!"
  bool DmButton = false;    // "Werte in DM anzeigen!"
  TCurrency Broadcast = curNone;  // curNone: nothing is sent
  QString Caption;                // the currency captions
};

class TMaterialPrices {
 public:
  explicit TMaterialPrices(TFieldBuffer* material) : FMat(material) {}

  // EK and VK from each other with the names of the fields that hold them ("Einkauf",
  // "Verkauf", "Rabatt1", "Rabatt2" for a material; the supplier rows use their own names).
  static double PurchaseFromList(double vk, double r1, double r2);
  static double ListFromPurchase(double ek, double r1, double r2);
  // The discount that turns VK into EK, 7 decimals.
  static double DiscountOf(double ek, double vk);

  // 'E': Einkauf from Verkauf and the discounts; 'V': Verkauf from Einkauf. Then the
  // surcharges with overhead and the price per weight unit.
  void Rechne_EK_VK(QChar direction);
  // Discount '1' or '2' from EK and VK, only while it is 0 and both prices are not; true when
  // it was computed.
  bool Rechne_Rab(QChar which);

  struct TSurcharges {
    std::array<double, 4> Value{};  // surcharge values 1-4
    double Cost = 0;                // "Einstandspreis:"
    double Overhead = 0;
    double FactorAmount = 0;
    double KalkEk = 0;              // stored
    double Net = 0;                 // "Kalk.-Nettopreis:"
  };
  TSurcharges CalcSurcharges(bool withOverhead);
  // Reverse entries of the surcharge tab (a value of 0 changes nothing).
  void SurchargeValueEntered(int i, double value);
  void OverheadEntered(double amount);
  void FactorAmountEntered(double amount);

  // Fixed prices i = 1..10.
  void FixedFactorEntered(int i);
  void FixedPriceEntered(int i);
  void RecalcFixedPrices();

  // Time (minutes) and wage price with the hourly wage W.
  void TimeEntered(double wage);
  void WagePriceEntered(double wage);

  // Material kinds stored as index + 1 in Werks_Art1.
  static QStringList MaterialKinds();
  // Einkauf := price per weight unit × weight, then discount 1 or the list price.
  void WeightPriceEntered();

  struct TCopperPrices {
    double Surcharge = 0, VkInclusive = 0, EkInclusive = 0;
  };
  TCopperPrices Zeige_VKEK_CU(double copperPrice);

  // Differences of the twelve months in percent, 2 decimals.
  std::array<double, 12> RechneUmsatz();

  // The supplier row of the article's main supplier gets the article's prices; true when it
  // was found (the caller updates it). Fixed prices and surcharges are recalculated.
  bool SyncSupplierPrice(TVAccess* lip);
  // The chosen supplier row's prices into the record; Neudatum := WorkDate (dd.mm.yy).
  void TakeOverSupplierPrice(const TSupplierChoice& row, const QString& workDate);

  // The currency buttons and captions for the display flag (true: shown in euro).
  static TCurrencyDisplay ApplyCurrencyDisplay(bool showEuro);

  double Value(const QString& field) const;
  void SetValue(const QString& field, double value, int decimals);

 private:
  TFieldBuffer* FMat;
};
