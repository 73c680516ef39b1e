/*
 * Keeps the printer part of a document's print dialog: the logic class turns each choice into
 * values of the run's printer setup, and the page class shows that state in widgets. Opening lists
 * the printers, picks the form's own printer or the current one and fills paper sizes and bins
 * from what that printer reports. User input then goes from a widget signal to a logic method,
 * which writes the setup; where other widgets depend on the change, Sync copies the logic's state
 * back to them. A flag held during Sync keeps those writes from being taken for input. Open has to
 * run before the lists and the setup mean anything.
 */
#include "DocPrintPrinter.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DocPrintRun.h"
#include "GetFormularPrinter.h"
#include "Messages.h"
#include "ZRFunctions.h"
#include "TPaperTable.h"
#include "TPrinters.h"

namespace {

// The highest bin code that BinIndexForCode accepts.
constexpr int kBinListLast = 300;

// The first bin-list index whose code is Code (entry 0 and entry 1 both stand for code 1);
// -1 when the list has none.
int BinIndexForCode(int code) {
  // Code 1 takes entry 0, and codes 2 to 300 are their own index, so 7 gives 7. Codes 0, 301 and
  // negative ones give -1, which callers take as "do not change the setup".
  if (code == 1) return 0;
  return code >= 2 && code <= kBinListLast ? code : -1;
}

// The colour holds red in its lowest byte, so the bytes are read from the low end: 0x00C0FF
// becomes rgb(255, 192, 0).
QString ColourSheet(int bgr) {
  return QStringLiteral("background-color: rgb(%1, %2, %3);").arg(bgr & 0xFF).arg((bgr >> 8) & 0xFF).arg((bgr >> 16) & 0xFF);
}

}  // namespace

TPrinterChoice::TPrinterChoice(DocPrintBinding::TBindPrinter& setup) : PrinterSetup(setup) {}
TPrinterChoice::~TPrinterChoice() = default;

TDocPrinterLogic::TDocPrinterLogic(TPrinterChoice& choice) : FChoice(choice) {}
TDocPrinterLogic::TDocPrinterLogic(TDocPrintRun& run) : FChoice(run.PrinterChoice) {}

// The null test comes first, so a choice without a printer store simply has no record. The methods
// here use the answer before they rely on the content of a record.
bool TDocPrinterLogic::HasAutomaticRecord() {
  return FChoice.FormPrinters && FChoice.FormPrinters->HasFormularPrinter(FChoice.FormName);
}

// Text and colour change together, and nothing is visible until the next Sync puts them on the
// strip.
void TDocPrinterLogic::ShowWarning(bool on) {
  WarningText = on ? QStringLiteral(" ACHTUNG: automatische Druckersteuerung eingeschaltet!") : QString();
  WarningColour = on ? kWarningColour : kSilver;
}

// PrinterIndex counts into this list, so it has to be filled before a name is looked up by index.
void TDocPrinterLogic::FillPrinterList() { PrinterNames = TPrinters::Printers(); }

// The order matters: the printer list comes first because SetupPrinter takes the printer's name
// from it, and the warning is decided last because SetupPrinter may still switch the printer.
void TDocPrinterLogic::Open() {
  FillPrinterList();
  CopiesSpin = std::clamp(FChoice.Copies, 1, 100);
  FChoice.PrinterSetup.Copies = CopiesSpin;
  AllPages = true;
  FromPageSpin = 1;
  // This is only the value offered in the "bis" box. While all pages are selected the setup gets
  // kLastPage instead, whatever the default is.
  ToPageSpin = std::clamp(ToPageDefault, 1, kLastPage);
  FChoice.PrinterSetup.FirstPage = FromPageSpin;
  FChoice.PrinterSetup.LastPage = kLastPage;
  FChoice.PrinterSetup.Collate = Collated;
  PrinterIndex = TPrinters::CurrentIndex();
  FChoice.AutoPrinterIndex = -1;
  SetupPrinter(true);
  ShowWarning(false);
  // SetupPrinter has already moved to the record's printer if it was found. The test for an index
  // of at least 0 keeps "no printer" from matching a record whose printer is not found. Only a
  // match is remembered in AutoPrinterIndex, which PrintersBoxChange later uses to recognise a
  // return to this printer.
  if (HasAutomaticRecord() && PrinterIndex >= 0) {
    TFormularPrinterRec record;
    FChoice.FormPrinters->GetFormularRecord(FChoice.FormName, record);
    if (TPrinters::IndexOf(record.PrinterName()) == PrinterIndex) {
      ShowWarning(true);
      FChoice.AutoPrinterIndex = PrinterIndex;
    }
  }
}

// Makes one printer the current one and reloads everything that depends on it. With useAutomatic
// the form's record decides, falling back to the current printer; without it the PrinterIndex set
// by the caller stands. Returns whether the printer's capabilities could be read.
bool TDocPrinterLogic::SetupPrinter(bool useAutomatic) {
  FChoice.PrinterKnown = false;
  TFormularPrinterRec record;
  bool automatic = false;
  // The local flag automatic becomes true only when the record's printer is found, so the paper,
  // trays and copies of a record are not applied to a different printer.
  if (useAutomatic && HasAutomaticRecord()) {
    FChoice.FormPrinters->GetFormularRecord(FChoice.FormName, record);
    const int index = TPrinters::IndexOf(record.PrinterName());
    if (index >= 0) {
      PrinterIndex = index;
      automatic = true;
    }
  }
  if (useAutomatic && !automatic) PrinterIndex = TPrinters::CurrentIndex();
  // The choice becomes the current printer of TPrinters as well; the properties button asks there
  // for the printer it should open.
  if (PrinterIndex >= 0) TPrinters::SetCurrentIndex(PrinterIndex);
  FChoice.PrinterSetup.PrinterIndex = PrinterIndex;
  const QString name = PrinterIndex >= 0 && PrinterIndex < PrinterNames.size() ? PrinterNames[PrinterIndex] : QString();

  const TPrinterCaps caps = name.isEmpty() ? TPrinterCaps() : TPrinters::Capabilities(name);
  FChoice.PrinterSetup.Copies = std::max(1, FChoice.Copies);
  if (caps.Known) {
    Status = caps.DeviceName;
    Type = caps.Driver.left(63);
    Location = caps.Port;
    FChoice.PrinterKnown = true;
    // The default paper arrives as a Windows code and is translated to the paper table's code. A
    // negative result is raised to 0, which stands for the paper the printer has set.
    const int paper = TPaperTable::CodeForWindows(caps.DefaultPaper);
    // The printer's paper codes and bins are asked of the printer anew by the fill steps.
    FillPaperSizes(automatic, automatic ? int(record.PaperSize()) : std::max(paper, 0));
    FillPaperBins(automatic, caps.DefaultBin);
    // The record's number of copies replaces the one set above, held to the range of the spin box:
    // 0 becomes 1 and 150 becomes 100.
    if (automatic) {
      CopiesSpin = std::clamp(int(record.Copies()), 1, 100);
      FChoice.PrinterSetup.Copies = CopiesSpin;
    }
  } else {
    // Without capabilities the lists are emptied and the box indexes set to -1, so that Sync does
    // not go on showing the previous printer's papers and bins.
    Status.clear();
    Type.clear();
    Location.clear();
    PaperNames.clear();
    PaperBoxCodes.clear();
    PaperBoxIndex = -1;
    BinNames.clear();
    BinBoxCodes.clear();
    FirstBinBoxIndex = OtherBinBoxIndex = -1;
  }
  Caption = QStringLiteral("Dokumente drucken (Drucker: ") + name + QLatin1Char(')');
  return caps.Known;
}

// Fills two parallel lists, the names for the box and the paper codes behind them. The flag is not
// evaluated, as the caller has already put the record's paper into paperIndex when it applies.
void TDocPrinterLogic::FillPaperSizes(bool useAutomatic, int paperIndex) {
  Q_UNUSED(useAutomatic);
  PaperNames.clear();
  PaperBoxCodes.clear();
  const QString name = PrinterIndex >= 0 && PrinterIndex < PrinterNames.size() ? PrinterNames[PrinterIndex] : QString();
  const TPrinterCaps caps = TPrinters::Capabilities(name);
  const int reported = int(std::min<qsizetype>(caps.PaperCodes.size(), 255));
  for (int i = 0; i < reported; ++i) {
    const int code = TPaperTable::CodeForWindows(caps.PaperCodes[i]);
    // A paper the table does not know is left out of both lists, which keeps them parallel. The
    // shortfall against the reported number is what triggers the extra entry below.
    if (code < 1) continue;
    PaperNames << TPaperTable::DisplayName(code);
    PaperBoxCodes << code;
  }
  const int index = paperIndex >= 0 && paperIndex < TPaperTable::Count ? paperIndex : 0;
  // The box index is -1 when the printer does not report the wanted paper; the setup still
  // receives the code, so box and setup can differ here.
  PaperBoxIndex = int(PaperBoxCodes.indexOf(index));
  FChoice.PrinterSetup.PaperIndex = index;
  // With ten papers reported and eight of them known, "automatisch" is added as the ninth entry,
  // the box goes to index 8 and the setup gets code 0. This selection replaces the one made just
  // above.
  if (PaperNames.size() < reported) {
    PaperNames << QStringLiteral("automatisch");
    PaperBoxCodes << 0;
    PaperBoxIndex = int(PaperNames.size()) - 1;
    FChoice.PrinterSetup.PaperIndex = 0;
  }
}

// Fills the bin box and chooses the bins of the first and the following pages. A box index counts
// the named bins only, so it has to go through BinBoxCodes and then BinIndexForCode before it
// reaches the setup.
void TDocPrinterLogic::FillPaperBins(bool useAutomatic, int defaultBin) {
  BinNames.clear();
  BinBoxCodes.clear();
  FirstBinBoxIndex = OtherBinBoxIndex = -1;
  const QString name = PrinterIndex >= 0 && PrinterIndex < PrinterNames.size() ? PrinterNames[PrinterIndex] : QString();
  const TPrinterCaps caps = TPrinters::Capabilities(name);
  BinCodes = caps.BinCodes.mid(0, 65);
  for (int i = 0; i < BinCodes.size(); ++i) {
    const QString bin = i < caps.BinNames.size() ? caps.BinNames[i].left(24) : QString();
    // Bins without a name are dropped from both lists. Codes 1, 2 and 4 with the second name blank
    // leave codes 1 and 4, so box index 1 means code 4.
    if (bin.trimmed().isEmpty()) continue;
    BinNames << bin;
    BinBoxCodes << BinCodes[i];
  }
  // A printer that reports no bins gets -1 for both, which leaves the paper feed as the printer
  // has it.
  if (BinCodes.isEmpty()) {
    FChoice.PrinterSetup.FirstBinIndex = -1;
    FChoice.PrinterSetup.OtherBinIndex = -1;
    return;
  }
  // Bins were reported but none has a name. Returning here leaves the setup's bins alone and
  // avoids reading entry 0 of an empty code list further down.
  if (BinNames.isEmpty()) return;
  FirstBinBoxIndex = OtherBinBoxIndex = 0;
  // Each tray of the record is looked up separately; one that this printer lacks leaves its box on
  // the first entry without affecting the other.
  if (useAutomatic && HasAutomaticRecord()) {
    TFormularPrinterRec record;
    FChoice.FormPrinters->GetFormularRecord(FChoice.FormName, record);
    const int first = int(BinBoxCodes.indexOf(TGetFormularPrinter::BinCode(record.Tray1())));
    const int other = int(BinBoxCodes.indexOf(TGetFormularPrinter::BinCode(record.Tray2())));
    if (first >= 0) FirstBinBoxIndex = first;
    if (other >= 0) OtherBinBoxIndex = other;
  } else {
    const int found = int(BinBoxCodes.indexOf(defaultBin));
    if (found >= 0) FirstBinBoxIndex = OtherBinBoxIndex = found;
  }
  // A code the bin list lacks leaves the setup's bins as they were.
  const int first = BinIndexForCode(BinBoxCodes[FirstBinBoxIndex]);
  const int other = BinIndexForCode(BinBoxCodes[OtherBinBoxIndex]);
  if (first >= 0) FChoice.PrinterSetup.FirstBinIndex = first;
  if (other >= 0) FChoice.PrinterSetup.OtherBinIndex = other;
}

// Handles a printer picked by the user. The first setup run ignores the form's record so that the
// pick stands; if the pick is the printer remembered by Open, a second run applies the record's
// paper, trays and copies again.
void TDocPrinterLogic::PrintersBoxChange(int index) {
  PrinterIndex = index;
  FChoice.PrinterSetup.PrinterIndex = index;
  SetupPrinter(false);
  // A change of printer starts again at one copy. It has to follow SetupPrinter(false), which
  // writes its own number, and precede SetupPrinter(true), so that the record's number wins.
  ExSpinEditChange(1);
  if (FChoice.FormPrinters) {
    TFormularPrinterRec record;
    FChoice.FormPrinters->GetFormularRecord(FChoice.FormName, record);
    if (!HasAutomaticRecord() || TPrinters::IndexOf(record.PrinterName()) != index) ShowWarning(false);
  }
  // The second condition keeps an index of -1 from matching an AutoPrinterIndex of -1, which means
  // that no automatic printer is in use.
  if (FChoice.PrinterSetup.PrinterIndex == FChoice.AutoPrinterIndex && FChoice.AutoPrinterIndex >= 0) {
    SetupPrinter(true);
    if (HasAutomaticRecord()) ShowWarning(true);
  }
}

// Also receives the number confirmed in the system print dialog, so the clamp covers values that
// did not come from the spin box.
void TDocPrinterLogic::ExSpinEditChange(int copies) {
  CopiesSpin = std::clamp(copies, 1, 100);
  FChoice.PrinterSetup.Copies = CopiesSpin;
}

// The two spin values are left alone, so switching back to a page range brings the earlier range
// back.
void TDocPrinterLogic::allPageCheckedClick() {
  AllPages = true;
  FChoice.PrinterSetup.FirstPage = 1;
  FChoice.PrinterSetup.LastPage = kLastPage;
}

void TDocPrinterLogic::fromtoCheckedClick() {
  AllPages = false;
  FChoice.PrinterSetup.FirstPage = FromPageSpin;
  FChoice.PrinterSetup.LastPage = ToPageSpin;
}

// While all pages are selected the number is only remembered: entering 3 leaves the setup at page
// 1 until fromtoCheckedClick copies the range.
void TDocPrinterLogic::fromPageSpinChange(int page) {
  FromPageSpin = std::clamp(page, 1, 1000);
  if (!AllPages) FChoice.PrinterSetup.FirstPage = FromPageSpin;
}

void TDocPrinterLogic::toPageSpinChange(int page) {
  ToPageSpin = std::clamp(page, 1, kLastPage);
  if (!AllPages) FChoice.PrinterSetup.LastPage = ToPageSpin;
}

void TDocPrinterLogic::SortBoxClick(bool collated) {
  Collated = collated;
  FChoice.PrinterSetup.Collate = collated;
}

// The box position is not a paper code, so it is translated through PaperBoxCodes. Index -1, which
// a box without a selection has, is ignored.
void TDocPrinterLogic::PaperSizeBoxChange(int boxIndex) {
  if (boxIndex < 0 || boxIndex >= PaperBoxCodes.size()) return;
  PaperBoxIndex = boxIndex;
  FChoice.PrinterSetup.PaperIndex = PaperBoxCodes[boxIndex];
}

// The box selection moves in any case, but a code outside the bin list leaves the setup's first
// bin as it was.
void TDocPrinterLogic::Schacht1BoxChange(int boxIndex) {
  if (boxIndex < 0 || boxIndex >= BinBoxCodes.size()) return;
  FirstBinBoxIndex = boxIndex;
  const int bin = BinIndexForCode(BinBoxCodes[boxIndex]);
  if (bin >= 0) FChoice.PrinterSetup.FirstBinIndex = bin;
}

void TDocPrinterLogic::Schacht2BoxChange(int boxIndex) {
  if (boxIndex < 0 || boxIndex >= BinBoxCodes.size()) return;
  OtherBinBoxIndex = boxIndex;
  const int bin = BinIndexForCode(BinBoxCodes[boxIndex]);
  if (bin >= 0) FChoice.PrinterSetup.OtherBinIndex = bin;
}

// Translates the setup into the printer's own terms for the system dialog: Windows paper code, bin
// codes instead of indexes, and 0 for an open end.
TDocPrinterLogic::TSystemSettings TDocPrinterLogic::SystemSettings() const {
  TSystemSettings s;
  const auto& p = FChoice.PrinterSetup;
  s.Printer = PrinterIndex >= 0 && PrinterIndex < PrinterNames.size() ? PrinterNames[PrinterIndex] : QString();
  s.PaperCode = std::max(TPaperTable::WindowsCode(p.PaperIndex), 0);
  // A bin index of -1 gives 0, index 0 gives code 1 and index 5 gives 5, the same rule as
  // BinCodeForIndex.
  s.FirstBin = p.FirstBinIndex < 0 ? 0 : std::max(p.FirstBinIndex, 1);
  s.NextBin = p.OtherBinIndex < 0 ? 0 : std::max(p.OtherBinIndex, 1);
  s.Copies = std::max(p.Copies, 1);
  s.FromPage = p.FirstPage;
  // kLastPage is the setup's mark for "to the end" and becomes 0 here; a smaller last page is
  // passed on unchanged.
  s.ToPage = p.LastPage >= kLastPage ? 0 : p.LastPage;
  s.Collate = p.Collate;
  return s;
}

bool TDocPrinterLogic::Known() const { return FChoice.PrinterKnown; }
DocPrintBinding::TBindPrinter& TDocPrinterLogic::RunSetup() { return FChoice.PrinterSetup; }

// ---- the page ----

TDocPrinterPage::TDocPrinterPage(TDocPrintRun& run, QWidget* parent)
    : TDocPrinterPage(run.PrinterChoice, TDocPrinterPageOptions(), parent) {}

// Builds and connects the widgets but does not ask for a printer. The lists, the status and the
// error lines take their state from the first Sync, which Open runs.
TDocPrinterPage::TDocPrinterPage(TPrinterChoice& choice, const TDocPrinterPageOptions& options, QWidget* parent)
    : QWidget(parent), FLogic(choice), FOptions(options) {
  // Has to be set before Open, which takes the starting value of ToPageSpin from it.
  FLogic.ToPageDefault = options.ToPageDefault;
  auto* layout = new QVBoxLayout(this);
  FWarning = new QLabel(this);
  FWarning->setAlignment(Qt::AlignCenter);
  FWarning->setAutoFillBackground(true);
  FWarning->setMinimumHeight(22);
  layout->addWidget(FWarning);
  FWarning->setVisible(options.WarningStrip);

  auto* printerGroup = new QGroupBox(QStringLiteral(" Drucker "), this);
  auto* pg = new QGridLayout(printerGroup);
  FPrinter = new QComboBox(printerGroup);
  FPrinter->setObjectName(QStringLiteral("PrinterList"));
  FPrinter->setMinimumWidth(250);
  FPrinter->setEnabled(options.Choosable);
  FStatus = new QLabel(printerGroup);
  FType = new QLabel(printerGroup);
  FLocation = new QLabel(printerGroup);
  pg->addWidget(new QLabel(QStringLiteral("Name:"), printerGroup), 0, 0);
  pg->addWidget(FPrinter, 0, 1);
  pg->addWidget(new QLabel(QStringLiteral("Status:"), printerGroup), 1, 0);
  pg->addWidget(FStatus, 1, 1);
  pg->addWidget(new QLabel(QStringLiteral("Type:"), printerGroup), 2, 0);
  pg->addWidget(FType, 2, 1);
  pg->addWidget(new QLabel(QStringLiteral("Standort:"), printerGroup), 3, 0);
  pg->addWidget(FLocation, 3, 1);
  pg->setColumnStretch(1, 1);
  // The button exists only if the options bring a text for the failure message, into which the
  // printer's name is inserted.
  if (!options.PropertiesFailureText.isEmpty()) {
    FProperties = new QPushButton(QStringLiteral("Eigenschaften"), printerGroup);
    FProperties->setObjectName(QStringLiteral("SpeedButton1"));
    pg->addWidget(FProperties, 0, 2);
    connect(FProperties, &QPushButton::clicked, this, [this] {
      const QString printer = TPrinters::CurrentPrinter();
      if (!ZRFunctions::ShowPrinterProperties(printer))
        Messages::ShowError(FOptions.PropertiesFailureText.arg(printer));
    });
  }
  layout->addWidget(printerGroup);

  auto* row = new QHBoxLayout;
  auto* paperGroup = new QGroupBox(QStringLiteral(" Papier "), this);
  auto* ppg = new QGridLayout(paperGroup);
  FPaper = new QComboBox(paperGroup);
  FBin1 = new QComboBox(paperGroup);
  FBin2 = new QComboBox(paperGroup);
  for (QComboBox* box : {FPaper, FBin1, FBin2}) box->setEnabled(options.Choosable);
  ppg->addWidget(new QLabel(QStringLiteral("Größe:"), paperGroup), 0, 0);
  ppg->addWidget(FPaper, 0, 1);
  ppg->addWidget(new QLabel(QStringLiteral("Papierzufuhr aus"), paperGroup), 1, 0, 1, 2);
  ppg->addWidget(new QLabel(QStringLiteral("Seite1:"), paperGroup), 2, 0);
  ppg->addWidget(FBin1, 2, 1);
  ppg->addWidget(new QLabel(QStringLiteral("Folgeseiten:"), paperGroup), 3, 0);
  ppg->addWidget(FBin2, 3, 1);
  ppg->setColumnStretch(1, 1);
  row->addWidget(paperGroup, 1);

  auto* sortGroup = new QGroupBox(QStringLiteral("Sortierung"), this);
  auto* sg = new QGridLayout(sortGroup);
  FCopies = new QSpinBox(sortGroup);
  FCopies->setRange(1, 100);
  FSort = new QCheckBox(QStringLiteral("Sortierung"), sortGroup);
  FSortPicture = new QLabel(sortGroup);
  FSortPicture->setMinimumWidth(60);
  sg->addWidget(new QLabel(QStringLiteral("Exemplare:"), sortGroup), 0, 0);
  sg->addWidget(FCopies, 0, 1);
  sg->addWidget(FSort, 1, 0);
  sg->addWidget(FSortPicture, 1, 1);
  row->addWidget(sortGroup);

  auto* rangeGroup = new QGroupBox(QStringLiteral("Druckbereich"), this);
  auto* rg = new QGridLayout(rangeGroup);
  FAll = new QRadioButton(QStringLiteral("Alle"), rangeGroup);
  FPages = new QRadioButton(QStringLiteral("Seiten"), rangeGroup);
  // Checked before the signals are connected further down, so this initial state does not run a
  // handler.
  FAll->setChecked(true);
  FFrom = new QSpinBox(rangeGroup);
  FFrom->setRange(1, 1000);
  FTo = new QSpinBox(rangeGroup);
  FTo->setRange(1, TDocPrinterLogic::kLastPage);
  FTo->setValue(std::clamp(options.ToPageDefault, 1, TDocPrinterLogic::kLastPage));
  FFrom->setEnabled(false);
  FTo->setEnabled(false);
  rg->addWidget(FAll, 0, 0, 1, 4);
  rg->addWidget(FPages, 1, 0, 1, 4);
  rg->addWidget(new QLabel(QStringLiteral("von: "), rangeGroup), 2, 0);
  rg->addWidget(FFrom, 2, 1);
  rg->addWidget(new QLabel(QStringLiteral("bis:"), rangeGroup), 2, 2);
  rg->addWidget(FTo, 2, 3);
  row->addWidget(rangeGroup);
  layout->addLayout(row);

  FError = new QWidget(this);
  auto* el = new QVBoxLayout(FError);
  for (const QString& line : options.ErrorLines) {
    auto* l = new QLabel(line, FError);
    l->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    el->addWidget(l);
  }
  layout->addWidget(FError);
  layout->addStretch(1);

  // Setting a widget from Sync sends the same signal as a user's input. The flag test in these
  // handlers stops such echoes from being written back to the logic.
  connect(FCopies, &QSpinBox::valueChanged, this, [this](int copies) {
    if (FSyncing) return;
    FLogic.ExSpinEditChange(copies);
  });
  // A switch between the two radio buttons sends a signal from both; only the one switched on
  // acts. Sync then enables or disables the page boxes.
  connect(FAll, &QRadioButton::toggled, this, [this](bool on) {
    if (FSyncing || !on) return;
    FLogic.allPageCheckedClick();
    Sync();
  });
  connect(FPages, &QRadioButton::toggled, this, [this](bool on) {
    if (FSyncing || !on) return;
    FLogic.fromtoCheckedClick();
    Sync();
  });
  connect(FFrom, &QSpinBox::valueChanged, this, [this](int page) {
    if (!FSyncing) FLogic.fromPageSpinChange(page);
  });
  connect(FTo, &QSpinBox::valueChanged, this, [this](int page) {
    if (!FSyncing) FLogic.toPageSpinChange(page);
  });
  // Needs no flag test because Sync only reads this box and does not set it.
  connect(FSort, &QCheckBox::toggled, this, [this](bool on) {
    FLogic.SortBoxClick(on);
    FSortPicture->setText(on ? QStringLiteral("1 2 3 · 1 2 3") : QStringLiteral("1 1 · 2 2 · 3 3"));
  });
  connect(FPaper, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!FSyncing) FLogic.PaperSizeBoxChange(index);
  });
  connect(FBin1, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!FSyncing) FLogic.Schacht1BoxChange(index);
  });
  connect(FBin2, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!FSyncing) FLogic.Schacht2BoxChange(index);
  });
  // Without the flag test, Sync's own selection of the printer would count as a pick and put the
  // copies back to 1. The full Sync afterwards is needed since papers, bins, copies and warning
  // may all have changed.
  connect(FPrinter, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (FSyncing || index < 0) return;
    FLogic.PrintersBoxChange(index);
    Sync();
  });
}

void TDocPrinterPage::Open() {
  FLogic.Collated = FSort->isChecked();
  FLogic.Open();
  Sync();
}

// Copies state from the logic to the widgets, with the sort box as the exception: there the logic
// takes the value from the widget.
void TDocPrinterPage::Sync() {
  FSyncing = true;
  const TDocPrinterLogic& l = FLogic;
  if (FPrinter->count() != l.PrinterNames.size()) {
    FPrinter->clear();
    FPrinter->addItems(l.PrinterNames);
  }
  FPrinter->setCurrentIndex(l.PrinterIndex);
  FStatus->setText(l.Status);
  FType->setText(l.Type);
  FLocation->setText(l.Location);
  // Papers and bins belong to the selected printer, so their boxes are refilled each time. The
  // index is set after the items, since clearing the box loses its selection.
  FPaper->clear();
  FPaper->addItems(l.PaperNames);
  FPaper->setCurrentIndex(l.PaperBoxIndex);
  FBin1->clear();
  FBin1->addItems(l.BinNames);
  FBin1->setCurrentIndex(l.FirstBinBoxIndex);
  FBin2->clear();
  FBin2->addItems(l.BinNames);
  FBin2->setCurrentIndex(l.OtherBinBoxIndex);
  FCopies->setValue(l.CopiesSpin);
  // Qt does not let the checked button of an exclusive group be unchecked directly. For a page
  // range it is therefore the next line, checking FPages, that switches FAll off.
  FAll->setChecked(l.AllPages);
  FPages->setChecked(!l.AllPages);
  FFrom->setEnabled(!l.AllPages);
  FTo->setEnabled(!l.AllPages);
  FFrom->setValue(l.FromPageSpin);
  FTo->setValue(l.ToPageSpin);
  FWarning->setText(l.WarningText);
  FWarning->setStyleSheet(ColourSheet(l.WarningColour) + QStringLiteral(" color: black; font-weight: bold;"));
  FSortPicture->setText(FSort->isChecked() ? QStringLiteral("1 2 3 · 1 2 3") : QStringLiteral("1 1 · 2 2 · 3 3"));
  FLogic.Collated = FSort->isChecked();
  FError->setVisible(!l.Known());
  // Cleared before the caption is announced, so a widget change made by a receiver of the signal
  // counts as input again.
  FSyncing = false;
  if (FOptions.Caption) emit CaptionChanged(l.Caption);
}

// Returns a reference to the one function that every page uses, so a caller can replace the real
// dialog with its own, for example in a test. By default it opens Qt's print dialog and reports
// whether it was accepted.
std::function<bool(QPrinter& printer, QWidget* parent)>& TDocPrinterPage::SystemPrintDialog() {
  static std::function<bool(QPrinter&, QWidget*)> dialog = [](QPrinter& printer, QWidget* parent) {
    QPrintDialog box(&printer, parent);
    return box.exec() == QDialog::Accepted;
  };
  return dialog;
}

// Shows the system dialog preset with the current choice and takes over what was confirmed. A
// cancelled dialog, or an empty dialog function, returns false before the logic or the setup is
// changed.
bool TDocPrinterPage::AskSystemPrintDialog() {
  const TDocPrinterLogic::TSystemSettings s = FLogic.SystemSettings();
  TPrintSettings settings;
  settings.PaperCode = s.PaperCode;
  settings.FirstBin = s.FirstBin;
  settings.NextBin = s.NextBin;
  settings.Copies = s.Copies;
  settings.Collate = s.Collate;
  settings.FromPage = s.FromPage;
  settings.ToPage = s.ToPage;
  QPrinter printer;
  TPrinters::SetupQPrinter(printer, s.Printer, settings);
  auto& dialog = SystemPrintDialog();
  if (!dialog || !dialog(printer, this)) return false;
  // What was confirmed there is what the run prints with.
  const int index = TPrinters::IndexOf(printer.printerName());
  // A printer name that is not in the list leaves the previous printer selected.
  if (index >= 0) FLogic.PrinterIndex = index;
  FLogic.ExSpinEditChange(printer.copyCount());
  FLogic.SortBoxClick(printer.collateCopies());
  // Only an explicit page range is taken over; otherwise the earlier range stays. An unset start
  // becomes page 1 and the end is raised to at least the start, so 4 to 0 becomes 4 to 4.
  // fromtoCheckedClick then copies both into the setup.
  if (printer.printRange() == QPrinter::PageRange) {
    FLogic.FromPageSpin = std::max(printer.fromPage(), 1);
    FLogic.ToPageSpin = std::max(printer.toPage(), FLogic.FromPageSpin);
    FLogic.fromtoCheckedClick();
  }
  if (index >= 0) FLogic.RunSetup().PrinterIndex = index;
  Sync();
  return true;
}
