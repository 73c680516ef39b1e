#pragma once
// The page "Drucker" of "Dokumente drucken": which printer, paper and bins a run uses (the
// form's automatic printer record or the printer's defaults), copies, collation and the page
// range. TDocPrinterLogic decides and fills the run's PrinterSetup; TDocPrinterPage shows it.
//
// Guarantees:
// - PrinterSetup always holds what the page shows: printer index, paper (index into the paper
//   table, 0 = "automatisch"), bins (-1 when the printer has none), copies, pages, collation.
// - A printer whose capabilities cannot be read leaves PrinterKnown false: the error panel
//   stays up and "&Drucken" goes through the system print dialog.
// - The warning strip is up exactly while the automatic printer control chose the printer.

#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>

#include "DocPrintBinding.h"
#include "PrinterChoice.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TDocPrintRun;

class TDocPrinterLogic {
 public:
  static constexpr int kWarningColour = 8421631;  // as BGR: light red
  static constexpr int kSilver = 0xC0C0C0;
  static constexpr int kLastPage = 9999;

  explicit TDocPrinterLogic(TPrinterChoice& choice);
  explicit TDocPrinterLogic(TDocPrintRun& run);

  // What the page shows.
  QStringList PrinterNames;
  int PrinterIndex = -1;  // the printer box
  QString Status, Type, Location;
  QStringList PaperNames;
  int PaperBoxIndex = -1;
  QVector<int> PaperBoxCodes;  // the paper-table index of each paper box line
  QStringList BinNames;
  QVector<int> BinBoxCodes;    // the driver's bin code of each bin box line
  int FirstBinBoxIndex = -1, OtherBinBoxIndex = -1;
  QVector<int> BinCodes;
  int CopiesSpin = 1;
  bool AllPages = true;
  int FromPageSpin = 1, ToPageSpin = kLastPage;
  // What "bis" shows when the page opens (the range prints only while "Seiten" is ticked).
  int ToPageDefault = kLastPage;
  bool Collated = true;
  QString WarningText;
  int WarningColour = kSilver;
  QString Caption = QStringLiteral("Dokumente drucken");

  // The dialog opens: printer list, copies, pages, the printer with automatic control.
  void Open();
  void FillPrinterList();
  bool SetupPrinter(bool useAutomatic);
  void FillPaperSizes(bool useAutomatic, int paperIndex);
  void FillPaperBins(bool useAutomatic, int defaultBin);
  void PrintersBoxChange(int index);
  void ExSpinEditChange(int copies);
  void allPageCheckedClick();
  void fromtoCheckedClick();
  void fromPageSpinChange(int page);
  void toPageSpinChange(int page);
  void SortBoxClick(bool collated);
  // A paper or bin box line chosen (windows whose boxes can be chosen).
  void PaperSizeBoxChange(int boxIndex);
  void Schacht1BoxChange(int boxIndex);
  void Schacht2BoxChange(int boxIndex);

  // The current settings as the printer layer takes them (for the system print dialog).
  struct TSystemSettings {
    QString Printer;
    int PaperCode = 0, FirstBin = 0, NextBin = 0, Copies = 1, FromPage = 0, ToPage = 0;
    bool Collate = true;
  };
  TSystemSettings SystemSettings() const;
  bool Known() const;
  DocPrintBinding::TBindPrinter& RunSetup();

 private:
  bool HasAutomaticRecord();
  void ShowWarning(bool on);
  TPrinterChoice& FChoice;
};

// How a window shows the page: the document print's dialog takes the defaults.
struct TDocPrinterPageOptions {
  QStringList ErrorLines = {QStringLiteral("Druckereigenschaften nicht eindeutig erkannt ! "),
                            QStringLiteral("Wenn Sie auf Drucken klicken, öffnet sich nun der Systeminterne"),
                            QStringLiteral("bzw. der Herstellerdialog. Nehmen Sie hier die Einstellungen vor'.")};
  int ToPageDefault = TDocPrinterLogic::kLastPage;
  // Whether the page names its printer in the window's caption (CaptionChanged).
  bool Caption = true;
  // Whether the page shows the warning strip itself (a window may show it above its tabs).
  bool WarningStrip = true;
  // Whether printer, paper and bins can be chosen in the boxes.
  bool Choosable = false;
  // With a text: the button "Eigenschaften" opens the current printer's properties and shows
  // this error, "%1" the printer's name, when they cannot be opened. Empty: no button.
  QString PropertiesFailureText;
};

class TDocPrinterPage : public QWidget {
  Q_OBJECT
 public:
  TDocPrinterPage(TDocPrintRun& run, QWidget* parent = nullptr);
  TDocPrinterPage(TPrinterChoice& choice, const TDocPrinterPageOptions& options, QWidget* parent = nullptr);

  TDocPrinterLogic& Logic() { return FLogic; }
  // The dialog shows: everything from the logic's Open.
  void Open();
  // Shows what the logic holds.
  void Sync();

  QComboBox* PrinterBox() const { return FPrinter; }
  QComboBox* PaperBox() const { return FPaper; }
  QComboBox* FirstBinBox() const { return FBin1; }
  QComboBox* OtherBinBox() const { return FBin2; }
  QSpinBox* CopiesSpin() const { return FCopies; }
  QSpinBox* FromSpin() const { return FFrom; }
  QSpinBox* ToSpin() const { return FTo; }
  QRadioButton* AllButton() const { return FAll; }
  QRadioButton* PagesButton() const { return FPages; }
  QCheckBox* SortBox() const { return FSort; }
  QLabel* WarningStrip() const { return FWarning; }
  QWidget* ErrorPanel() const { return FError; }
  QPushButton* PropertiesButton() const { return FProperties; }

  // The system print dialog, replaceable by tests; true when confirmed.
  static std::function<bool(QPrinter& printer, QWidget* parent)>& SystemPrintDialog();
  // Without a known printer: the system print dialog on the page's settings.
  bool AskSystemPrintDialog();

 signals:
  void CaptionChanged(const QString& caption);

 private:
  TDocPrinterLogic FLogic;
  QComboBox *FPrinter, *FPaper, *FBin1, *FBin2;
  QLabel *FStatus, *FType, *FLocation, *FWarning;
  QSpinBox *FCopies, *FFrom, *FTo;
  QRadioButton *FAll, *FPages;
  QCheckBox* FSort;
  QLabel* FSortPicture;
  QWidget* FError;
  QPushButton* FProperties = nullptr;
  TDocPrinterPageOptions FOptions;
  bool FSyncing = false;
};
