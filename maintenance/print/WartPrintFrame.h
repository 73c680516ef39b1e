#pragma once
// The frame the five maintenance print windows share: a tool bar ("&Drucken", "&Anzeigen",
// "Be&enden"), the line DruckerWarnung, and the tabs "Formular" (the form picker of the
// category "Wartungsliste", the window's own selections, the letter field where the window
// has one) and "Drucker" (the document print's printer page). The frame prepares the picked
// form for every preview and print (WartPrintPreparation.h), switches the page headers and
// keeps the window's placement in "_KZWartung.INI" under the window's section.
//
// A window puts the frame into its MDI child or its dialog, names its bands, its label base
// names and controls, its report events and its preview buttons, and adds its selections to
// Selections(). The frame refuses the window's closing while its buttons are locked (windows
// with a button lock: from "&Anzeigen" until Timer1's first tick after the preview).
//
// Printer page: "Alle" is ticked when the frame shows, so every page prints until the user
// chooses "Seiten" (the range "bis" starts at 99); copies and collation print as chosen.
// The per-form printer record is looked up under FormName, which the windows leave empty, so
// no record applies: the warning line stays empty.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

#include "DocPrintBinding.h"
#include "DocPrintPrinter.h"
#include "PrinterChoice.h"
#include "QuickRep.h"
#include "WartPrintPreparation.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolBar;
class QVBoxLayout;
class TFormPosition;
class TZRGetReport;

class TWartPrintFrame : public QWidget {
  Q_OBJECT
 public:
  struct TSettings {
    QString Section;              // placement section ("WartDruck", ...)
    bool ButtonLock = false;      // "&Anzeigen" locks the buttons until Timer1 ticks
    bool LetterSelection = false; // "Text" and the letter field Anschreiben
    // The error of the button "Eigenschaften", "%1" the printer.
    QString PropertiesFailureText = QStringLiteral("Druckereigenschaften konnten nicht ermittelt werden.\r\nDrucker: %1");
    report::TPreviewOptions Preview;
  };
  // The properties failure of the contract print window.
  static QString DriverFailureText() { return QStringLiteral("\"Druckertreiber\" von %1 nicht korrekt installiert!"); }

  explicit TWartPrintFrame(const TSettings& settings, QWidget* parent = nullptr);
  ~TWartPrintFrame() override;

  // ---- what the window gives ----
  TPrintPreparation& Preparation() { return FPreparation; }
  TPageHeaderSwitch& Headers() { return FHeaders; }
  // Asked before preview / print (CheckLetter, or the window's own confirmation); false stops.
  std::function<bool()> CheckBeforePreview, CheckBeforePrint;
  // The window's own selections are reset when the frame shows.
  std::function<void()> ResetSelections;
  // Called when a preview or print starts, after the mode flags are set.
  std::function<void()> OnRunStart;
  void SetPrintKind(QChar kind);
  QChar PrintKind() const { return FPreparation.PrintKind(); }

  // ---- parts ----
  QToolBar* ToolBar() const { return FToolBar; }
  QAction* PrintAction() const { return A_Print; }
  QAction* PreviewAction() const { return A_Preview; }
  QAction* CloseAction() const { return A_Close; }
  QTabWidget* PageControl() const { return ZRPageControl1; }
  QWidget* FormPage() const { return FFormPage; }
  TDocPrinterPage* PrinterPage() const { return FPrinterPage; }
  TZRGetReport* Finder() const { return ZRGetReport1; }
  QLabel* DruckerWarnung() const { return FWarning; }
  QVBoxLayout* Selections() const { return FSelections; }
  QPushButton* TextButton() const { return FTextButton; }
  QLineEdit* Anschreiben() const { return FAnschreiben; }
  QTimer* Timer1() const { return FTimer1; }
  TPrinterChoice& Choice() { return FChoice; }
  DocPrintBinding::TBindPrinter& Setup() { return FSetup; }
  bool Previewing() const { return FPreviewing; }
  bool Printing() const { return FPrinting; }

  // ---- the frame's routines ----
  void FormShow();
  void TButtonPreviewClick();
  void TButtonPrintClick();
  void TButtonESCClick();
  bool StartPreview();
  bool StartPrint();
  // Print kind "N" without a letter: "Anschreiben auswählen!", the tab "Formular", false.
  bool CheckLetter();
  void EnableButtons(bool on);
  bool CanClose() const;
  void TextButtonClick();
  void AnschreibenDblClick();
  // The open dialog of TextButtonClick (tests put their own): the chosen file or empty.
  static std::function<QString(QWidget* parent, const QString& folder, const QString& filter)>& OpenDialog();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SavePlacement();

  TSettings FSettings;
  DocPrintBinding::TBindPrinter FSetup;
  TPrinterChoice FChoice{FSetup};
  QToolBar* FToolBar;
  QAction *A_Print, *A_Preview, *A_Close;
  QLabel* FWarning;
  QTabWidget* ZRPageControl1;
  QWidget* FFormPage;
  TZRGetReport* ZRGetReport1;
  QVBoxLayout* FSelections;
  QPushButton* FTextButton = nullptr;
  QLineEdit* FAnschreiben = nullptr;
  TDocPrinterPage* FPrinterPage;
  QTimer* FTimer1;
  TPrintPreparation FPreparation;
  TPageHeaderSwitch FHeaders{FPreparation};
  QPointer<TFormPosition> FPosition;
  QPointer<QWidget> FWatchedWindow;
  bool FShown = false;
  bool FPreviewing = false, FPrinting = false;
};
