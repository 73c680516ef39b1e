#pragma once
// "Leistung speichern": a position typed into a document becomes a new service of the
// catalogue (KZ_LEI_1.DAT), with its long text in the master text files (kind "S") and the
// position's parts list as the service's bill of materials (KZ_LMA_1.DAT). Opened modally by
// the position band (Ctrl+F2) with the position's values filled in; it never changes an
// existing service.
//
// TPosInLeistungLogic stores without a display. The service, its bill of materials and both
// forms of its long text are written in one engine transaction: a number already used, or any
// failing write, leaves the catalogue as it was, and the message names the status.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "StoreAsCommon.h"

class QStandardItemModel;
class QTableView;
class TVAccess;
class TZRNumericEdit;
class TZRRichEdit;
class TZRStringEdit;

// The key of the position whose values and parts list are taken over.
struct TPosInKey {
  QString KommNr, LosNr, TitelNr, PosNr;
};

struct TPosInLeistungData {
  QString LeiNr, LeiSuch, Bez1, Bez2, Einheit, MwSt, Gruppe;
  double Zeit = 0;
  std::array<double, 5> Netto{};  // wage, material, external work, devices, other
  double VK = 0;
  QByteArray Rtf;            // the long text as rich text; empty: no formatted form
  QStringList Paragraphs;    // the long text's plain paragraphs
};

class TPosInLeistungLogic : public TStoreAsLogic {
 public:
  // Lei, Lma, Ltx (lines), Lxn (chunks): the master files; Pma: the positions' parts lists
  // (may be null: no parts list is copied).
  TPosInLeistungLogic(TVAccess& lei, TVAccess& lma, TVAccess& ltx, TVAccess& lxn, TVAccess* pma)
      : TStoreAsLogic(ltx, lxn), FLei(lei), FLma(lma), FPma(pma) {}

  // The total of the five net prices, rounded to 2 places.
  static double Gesamt(const std::array<double, 5>& netto);

  // Stores the service; Message() is what the window shows afterwards.
  TResult Store(const TPosInLeistungData& data, const TPosInKey& position);

  static QString StoredMessage(const QString& leiNr);
  static QString NumberUsedMessage();

 private:
  int InsertService(const TPosInLeistungData& data);
  int CopyPartsList(const QString& lKonto, const TPosInKey& position);

  TVAccess& FLei;
  TVAccess& FLma;
  TVAccess* FPma;
};

class TPosInLeistung : public TStoreAsDialog {
  Q_OBJECT

 public:
  explicit TPosInLeistung(QWidget* parent = nullptr);
  ~TPosInLeistung() override;

  // Called by the position band before the window is shown (with SetBez1, SetBez2, SetEinheit).
  void LoadPosition(TVAccess* rtfTable, TVAccess* lineTable, const QString& projectKey, const QString& posNr,
                    const QString& titleNr, const QString& lotNr, QChar kind);
  void SetZeit(double value);
  void SetLohn(double value);
  void SetMaterial(double value);
  void SetFremdleistung(double value);
  void SetGeraete(double value);
  void SetSonstiges(double value);

  void LeiNrExit() { KeysChanged(); }
  void RechneGesamt();
  void T_Button_SpeichernClick();

  TZRStringEdit* LeiNr;
  TZRStringEdit* LeiSuch;
  TZRNumericEdit* ZeitEdit;
  TZRNumericEdit* LohnEdit;
  TZRNumericEdit* MaterialEdit;
  TZRNumericEdit* FremdlEdit;
  TZRNumericEdit* GeraetEdit;
  TZRNumericEdit* SonstEdit;
  TZRNumericEdit* GesamtEdit;
  TZRNumericEdit* VKEdit;
  TZRRichEdit* RichEdit;
  QTableView* StkGrid;
  QStandardItemModel* StkModel;

  TVAccess* LeiStam() const { return FLei.get(); }

 private:
  void FillPartsList();

  std::unique_ptr<TVAccess> FLei, FLma, FPma;
  TPosInKey FKey;
  QChar FKind = QLatin1Char(' ');
};
