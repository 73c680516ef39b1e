#pragma once
// "Anlagenartikel": the material and service lines of one device (ArticleListLogic.h) in a grid
// with the sum of the line totals in its footer. Articles come from the catalogues through the
// catalogue picker (F2 material, F3 service); Ins puts a new line before the focused one (or
// after the last), Del deletes the selected lines; quantity, unit, texts, purchase price and
// factor are edited in the cells, and every edit recalculates and saves the line.
//
// The host sets ProjectNumber, SiteNumber and DeviceNumber, then shows it modally.

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

#include "ArticleListLogic.h"

class QToolBar;
class QToolButton;
class TFormPosition;
class TZRGrid;
namespace btrv {
class TDM_Btrieve;
}

class TWArtList : public QDialog {
 public:
  explicit TWArtList(QWidget* owner = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TWArtList() override;

  int ProjectNumber = 0;
  QString SiteNumber, DeviceNumber;

  // The commands, as the user reaches them.
  void AddMaterial() { AddArticle(QLatin1Char('M')); }
  void AddService() { AddArticle(QLatin1Char('S')); }
  void InsertLine();           // Ins
  void DeleteSelectedLines();  // Del
  void Reload();

  TArticleListLogic* Logic() const { return FLogic.get(); }
  const QVector<TArticleLine>& Lines() const { return FLines; }
  double NextPosition() const { return FNext; }
  bool Inserting() const { return FInserting; }

  TZRGrid* dxDBGrid1 = nullptr;
  QToolBar* ToolBar = nullptr;
  QToolButton *T_Button_Beenden = nullptr, *T_Button_Material = nullptr, *T_Button_Leistung = nullptr;
  QWidget* Spacer = nullptr;
  QWidget* Navigator = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void AddArticle(QChar area);
  void FillGrid();
  void Focus(int row, double idx);
  int FocusedRow() const;
  bool CellEdited(const QString& key, const QString& field, const QString& value);
  void SizeSpacer();

  std::unique_ptr<TArticleListLogic> FLogic;
  TFormPosition* FPosition = nullptr;
  QVector<TArticleLine> FLines;
  double FNext = 1.0;        // the position for the next article
  bool FFollowing = false;   // the last insert had a line after it
  bool FInserting = false;   // a new line waits for its article
};
