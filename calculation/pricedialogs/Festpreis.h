#pragma once
// The fixed-price choice of an article ("Festpreise"): its ten fixed prices, the sale price and,
// for material, the special purchase price, from the master data; the chosen price and its kind
// go back to the caller. A price of 0 means that nothing was taken.

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class TVAccess;
class TZRNumericEdit;

// The program's list of the ten fixed prices the window shows (emptied whenever it is shown).
std::array<double, 10>& FixedPriceList();

class TFestpreisLogic {
 public:
  enum TKind { fkFixed = 0, fkSale = 1, fkSpecial = 2 };

  // MAT_FP on the material file (key M_Konto), LEI_FP on the service file (key L_Konto).
  void SetTables(TVAccess* material, TVAccess* service);
  void SetArticle(const QString& kind, const QString& account);
  bool IsService() const { return FKind == QLatin1String("S"); }
  // Reads the article: the ten prices into FixedPriceList(), the sale and special prices.
  void Load();
  // The choices; each returns the price taken (0: nothing).
  double TakeFixed(int index);  // 0..9
  double TakeSale();
  double TakeSpecial();
  // Per price unit of the material: a price unit of 0 is written as 1; with prices per price
  // unit a price is divided by it.
  double PerPriceUnit(double price);

  bool Found = false;
  QString Caption;        // "Material" / "Leistung"
  double Sale = 0, Special = 0;
  double ChosenPrice = 0;
  int ChosenKind = fkFixed;

 private:
  TVAccess *FMat = nullptr, *FLei = nullptr;
  QString FKind, FAccount;
};

class TForm_Festpreis : public QDialog {
  Q_OBJECT

 public:
  explicit TForm_Festpreis(QWidget* parent = nullptr, std::function<bool(int, TVAccess*)> open = {});
  ~TForm_Festpreis() override;
  void SetArticle(const QString& kind, const QString& account);
  double ChosenPrice() const { return FLogic.ChosenPrice; }
  int ChosenKind() const { return FLogic.ChosenKind; }
  TFestpreisLogic& Logic() { return FLogic; }

  QLabel* Label1 = nullptr;
  QListWidget* FP = nullptr;
  TZRNumericEdit *VK = nullptr, *SEK = nullptr;
  QLabel* SEKLabel = nullptr;
  QPushButton* SpeedButton1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Choose(double price);
  TFestpreisLogic FLogic;
  std::unique_ptr<TVAccess> MAT_FP, LEI_FP;
  QWidget* FLowerPanel = nullptr;
};
