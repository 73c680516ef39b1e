#pragma once
// "Material drucken": lists of material records on a print form of the category "Artikel",
// for a range of article numbers, search terms, main stores or EAN numbers, each article
// repeated a chosen number of times. The report-form finder does the printing; the range
// choice is TMATListSelLogic, which runs without a display.

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;
class TVAccess;
class TZRGetReport;
class TZRSpinEdit;

class TMATListSelLogic {
 public:
  struct TPanel {
    const char* Item;
    const char* FromLabel;
    const char* ToLabel;
    const char* FromDefault;
    const char* ToDefault;
    int Length;
  };
  static const std::array<TPanel, 4>& Panels();

  TMATListSelLogic();
  // The texts of the eight bound fields, by panel.
  std::array<QString, 4> From, To;
  int KeyIndex = 0;
  QString LowerBound, UpperBound;
  bool Currency = false;  // the list prints the stored amounts unconverted

  // An article number puts both number bounds on it.
  void SetArticle(const QString& article);
  // The sort item (or a change in one of its fields) takes its key index and bounds.
  void SelectSort(int item);
  // Hands the range, the repeat count and the currency flag to the finder.
  void Apply(TZRGetReport& finder, int repeat) const;
};

// The finder's part, apart since the finder's and the entry controls' headers do not mix.
namespace MATListSelReport {
// The finder of the category "Artikel" on the material, long-text and RTF files with the key
// names of the four ranges; `widget` gets it as the widget to place.
TZRGetReport* CreateFinder(QWidget* parent, TVAccess* mat, TVAccess* ltx, TVAccess* rtf,
                           std::function<void()> onItemClick, QWidget** widget);
// On showing: the company's forms directory, the stock rows as fourth file, the first form.
void Prepare(TZRGetReport* finder, TVAccess* lag);
void Print(TZRGetReport* finder);
// The preview with the option bit 16 of the loaded report set.
void Preview(TZRGetReport* finder);
}  // namespace MATListSelReport

class TMATAusgabe : public QDialog {
  Q_OBJECT
 public:
  explicit TMATAusgabe(QWidget* parent = nullptr);
  ~TMATAusgabe() override;

  TMATListSelLogic Logic;
  // Before showing: both number bounds on the article (when not empty).
  void SetArticle(const QString& article);

  TZRGetReport* ZRGetReport1 = nullptr;
  TZRSpinEdit* Anzahl = nullptr;
  QLabel* PrinterLabel = nullptr;
  QButtonGroup* Sortierung = nullptr;
  QLineEdit* FromField(int panel) const { return FFrom[size_t(panel)]; }
  QLineEdit* ToField(int panel) const { return FTo[size_t(panel)]; }

  void FormShow();
  void SortClick(int item);
  void DruckenClick();
  void AnzeigenClick();
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FieldsChanged(int panel);

  TVAccess *FMat, *FLtx, *FRtf, *FLag;
  QStackedWidget* FPanels = nullptr;
  std::array<QLineEdit*, 4> FFrom{}, FTo{};
  bool FShown = false;
};

// "&Ausgabe" of the material window: the dialog on the current article (empty: all
// articles), shown modally and freed.
void ShowMaterialListOutput(QWidget* owner, const QString& article);
