#pragma once
// "Material speichern": the twin of "Leistung speichern" for the material catalogue
// (KZ_MAT_1.DAT): a typed position becomes a new material with its long text (kind "M"). It
// never changes an existing material and copies no parts list. While the user edits the prices
// the window keeps purchase price, discounts and sales price consistent by the catalogue's own
// rules (TMaterialPrices), so a material stored here computes as one entered in the catalogue.
//
// TPosInMaterialLogic holds the price rules and the store without a display; the material and
// both forms of its long text are written in one engine transaction.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "StoreAsCommon.h"

class TEditorControl;
class TVAccess;
class TZRNumericEdit;
class TZRRichEdit;
class TZRStringEdit;

struct TPosInMaterialPrices {
  double EK = 0, VK = 0, R1 = 0, R2 = 0;
};

struct TPosInMaterialData {
  QString MatNr, MatSuch, Bez1, Bez2, Einheit, MwSt, Gruppe;
  double Zeit = 0, Lohn = 0;
  TPosInMaterialPrices Prices;
  QByteArray Rtf;
  QStringList Paragraphs;
};

class TPosInMaterialLogic : public TStoreAsLogic {
 public:
  TPosInMaterialLogic(TVAccess& mat, TVAccess& ltx, TVAccess& lxn) : TStoreAsLogic(ltx, lxn), FMat(mat) {}

  // True when discount 1 is 0 and both prices are set: then leaving a price changes nothing.
  static bool DiscountGuard(const TPosInMaterialPrices& p);
  // 'E': purchase price from the sales price and the discounts; 'V': sales price from the
  // purchase price. Discount 2 applies with or without discount 1, both ways; a discount of
  // exactly 100 gives 0. Results have 2 places.
  static void CalcPrices(QChar direction, TPosInMaterialPrices& p);
  // Time (minutes) × calculation wage / 60, 0 without a calculation wage; 2 places.
  static double WagePrice(double zeit, double calcLohn);

  TResult Store(const TPosInMaterialData& data, const QString& today);

  static QString StoredMessage(const QString& matNr);
  static QString NumberUsedMessage();

 private:
  int InsertMaterial(const TPosInMaterialData& data, const QString& today);

  TVAccess& FMat;
};

class TPosInMaterial : public TStoreAsDialog {
  Q_OBJECT

 public:
  explicit TPosInMaterial(QWidget* parent = nullptr);
  ~TPosInMaterial() override;

  // Called by the position band before the window is shown (with SetBez1, SetBez2, SetEinheit).
  void LoadPosition(TVAccess* rtfTable, TVAccess* lineTable, const QString& projectKey, const QString& posNr,
                    const QString& titleNr, const QString& lotNr, QChar kind);
  void SetZeit(double value);
  void SetLohn(double value);
  void SetEinkauf(double value);

  void MatNrExit() { KeysChanged(); }
  void RechneGesamt();
  void NE_VKExit();
  void NE_EKEnter();
  void NE_EKExit();
  void NE_RabExit();
  void NE_ZeitExit();
  void T_Button_SpeichernClick();

  TZRStringEdit* MatNr;
  TZRStringEdit* MatSuch;
  TEditorControl* EditorControl1;
  TZRRichEdit* HiddenRich;
  TZRNumericEdit* ZRNumericEdit3;  // "Preiseinh.:", not stored
  TZRNumericEdit* NE_VK;
  TZRNumericEdit* NE_Rab1;
  TZRNumericEdit* NE_Rab2;
  TZRNumericEdit* NE_EK;
  TZRNumericEdit* NE_Zeit;
  TZRNumericEdit* NE_Lohn;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TPosInMaterialPrices Prices() const;
  void ShowPrices(const TPosInMaterialPrices& p);

  std::unique_ptr<TVAccess> FMat, FGrp;
  double FEkOnEnter = 0;
};
