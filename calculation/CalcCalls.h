#pragma once
// The calculation windows as the position band reaches them: one call struct per window with
// what the band hands over and what it reads back, and one function per window that runs it.
// Each window puts itself in place through its hook when its folder starts up; while a hook is
// not set, the call shows "Dieses Kalkulationsfenster ist noch nicht verfügbar." and returns
// false, so that a band never depends on a window that is not there.
//
// Windows that need more than these calls add their own call structs here, beside these.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TVAccess;

// The manual-price window on one level of the position.
struct TManualPricesCall {
  TVAccess* Head = nullptr;
  TVAccess* Position = nullptr;
  int Level = 1;
  QPoint Point;  // where the window opens (screen)
};

// The percentage-position window: the range of positions a percentage position refers to.
struct TPercentPositionCall {
  TVAccess* Head = nullptr;
  TVAccess* Position = nullptr;
  bool SetText = false;  // the window writes the range into the position's text
  // Out.
  bool Taken = false;
};

// The fixed-price choice of an article: its fixed prices 1..10.
struct TFixedPriceCall {
  QString Kind;     // kind letter of the article (M, S)
  QString Account;  // its number
  QPoint Point;
  // Out.
  double Price = 0;
  int PriceKind = 0;  // 0 one of the ten fixed prices, 1 the sale price, 2 the special purchase price
};

// The calculation-group window of the position.
struct TCalcGroupCall {
  TVAccess* Position = nullptr;
  QPoint Point;
  // Out.
  bool Accepted = false;
};

// The partial quantities of the position.
struct TPartialQuantitiesCall {
  TVAccess* Position = nullptr;
  int PartNumber = 0;
  QPoint Point;
};

// The calculation window on one position of the page editor (mode 0 with the bill of
// materials, mode 1 calculation only); only the editor opens it, there is no window kind.
struct TKalkulationCall {
  TVAccess* Kopf = nullptr;  // the document head, positioned on its record
  int32_t PositionRecord = 0;
  int32_t ErstePos = 0;
  QString ProjektKey;
  int Modus = 1;
  bool OhneEndpreis = false;
  // (window, tag "EP", position control, gross unit price), after the close command stored.
  std::function<void(QWidget*, const QString&, TVAccess*, double)> OnPositionChanged;
  // Out.
  bool FKopfGeschrieben = false;  // the head was written: the shown page is recalculated
  bool FPositionenNeu = false;    // the document's positions were re-priced: laid out again
};

// Each returns what its hook returns (true: the window was accepted); false without a hook.
bool ShowManualPrices(QWidget* owner, TManualPricesCall& call);
bool ShowPercentPosition(QWidget* owner, TPercentPositionCall& call);
bool ShowFixedPrice(QWidget* owner, TFixedPriceCall& call);
bool ShowCalcGroup(QWidget* owner, TCalcGroupCall& call);
bool ShowPartialQuantities(QWidget* owner, TPartialQuantitiesCall& call);
bool ShowKalkulation(QWidget* owner, TKalkulationCall& call);

// An empty function removes the hook.
void SetManualPricesHook(std::function<bool(QWidget*, TManualPricesCall&)> hook);
void SetPercentPositionHook(std::function<bool(QWidget*, TPercentPositionCall&)> hook);
void SetFixedPriceHook(std::function<bool(QWidget*, TFixedPriceCall&)> hook);
void SetCalcGroupHook(std::function<bool(QWidget*, TCalcGroupCall&)> hook);
void SetPartialQuantitiesHook(std::function<bool(QWidget*, TPartialQuantitiesCall&)> hook);
void SetKalkulationHook(std::function<bool(QWidget*, TKalkulationCall&)> hook);

// The quantity take-off window of one position, as the page editor drives it: shown modally, or
// given a text and stored without being shown.
class TTakeoffWindow {
 public:
  // Sender: the window; Tag "MAS"; the new quantity; no record-access control.
  using TQuantityStored = std::function<void(QObject* sender, const QString& tag, double value, TVAccess* access)>;
  virtual ~TTakeoffWindow() = default;
  // PartIndex: the part number + 1 (1 = offer quantity, 2..41 = partial quantities 1..40).
  virtual void OpenPosition(int recordPosition, int firstPosition, const QString& tag, int partIndex) = 0;
  virtual void SetOnQuantityStored(TQuantityStored event) = 0;
  // The measurement editor's evaluator errors.
  virtual void SetOnCalcError(std::function<void(int errorNumber)> event) = 0;
  // Loads the stored lines into the editor; showing then does not load them again.
  virtual void LoadMeasurement() = 0;
  virtual void SetLoadOnShow(bool on) = 0;
  virtual QString Text() const = 0;
  virtual void SetText(const QString& text) = 0;
  virtual void SetModified(bool on) = 0;
  // Stores the lines and writes the quantities into the position in one transaction; false
  // (the user has been told) when nothing was written.
  virtual bool SaveAndStore() = 0;
  virtual int ShowModal() = 0;
};
// Null (after the missing-window message) while no hook is set.
std::unique_ptr<TTakeoffWindow> CreateTakeoffWindow(QWidget* owner);
void SetTakeoffWindowHook(std::function<std::unique_ptr<TTakeoffWindow>(QWidget*)> hook);

// The text a call shows while its window is not in place.
QString CalcWindowMissingText();
