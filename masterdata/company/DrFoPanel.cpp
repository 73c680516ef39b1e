/*
 * Turns one stored form-to-printer assignment into an editable row and hands the edited values
 * back. Choosing a printer, by the user or through SetPrinters, runs PrinterChanged, which refills
 * the paper and tray boxes from that printer's capabilities and puts them on defaults. Stored
 * paper, trays and copies therefore have to be set after the printer. The application's focus
 * signal tells the row when it is entered and left; on leaving, PanelExit passes the row's current
 * values to the DataBase.
 */
#include "DrFoPanel.h"

#include "GetFormularPrinter.h"
#include "TPaperTable.h"
#include "TPrinters.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace {

QComboBox* MakeBox(QWidget* parent, int left, int width) {
  auto* box = new QComboBox(parent);
  // Editable with a read-only line, so that a name that is not in the list can still be shown.
  box->setEditable(true);
  box->lineEdit()->setReadOnly(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setGeometry(left, 3, width, 21);
  return box;
}

}  // namespace

TDrFoPanel::TDrFoPanel(QWidget* owner) : QFrame(owner) {
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(RowHeight);
  setAutoFillBackground(true);
  FCaption = new QLabel(this);
  FCaption->setGeometry(4, 3, 136, 21);
  FCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FPrinterBox = MakeBox(this, 143, 173);
  FPaperBox = MakeBox(this, 315, 163);
  FBin1Box = MakeBox(this, 478, 112);
  FBin2Box = MakeBox(this, 591, 112);
  FCopies = new QSpinBox(this);
  FCopies->setGeometry(704, 2, 58, 23);
  FCopies->setRange(0, 999);
  FCopies->setValue(1);
  setMinimumWidth(766);
  connect(FPrinterBox, qOverload<int>(&QComboBox::activated), this, [this](int) { PrinterChanged(); });
  // focusChanged is application-wide, so the row hears moves anywhere in the program and
  // FocusChanged picks out the ones that cross its own border.
  connect(qApp, &QApplication::focusChanged, this, &TDrFoPanel::FocusChanged);
  SetRowColor(palette().color(QPalette::Button));
}

TDrFoPanel::~TDrFoPanel() {
  // The focus moves on while the children go; a half-destroyed row must not hear of it.
  disconnect(qApp, nullptr, this, nullptr);
}

QWidget* TDrFoPanel::CreateHeader(QWidget* parent) {
  auto* head = new QWidget(parent);
  head->setFixedHeight(20);
  head->setMinimumWidth(766);
  // The left offsets repeat those of the controls in the constructor (4, 143, 315, 478, 591, 704);
  // moving a column means changing both places.
  const struct {
    const char* Text;
    int Left, Width;
  } heads[] = {{" Formular", 4, 136},     {"Drucker", 143, 170},        {"Papiergröße", 315, 160},
               {"1. Seite", 478, 110},    {"folgende Seiten", 591, 110}, {"Kopien", 704, 58}};
  for (const auto& h : heads) {
    auto* label = new QLabel(QString::fromUtf8(h.Text), head);
    label->setGeometry(h.Left, 2, h.Width, 16);
  }
  return head;
}

QString TDrFoPanel::FormName() const { return FCaption->text(); }
void TDrFoPanel::SetFormName(const QString& name) { FCaption->setText(name); }

int TDrFoPanel::IndexOfItem(const QString& text, const QStringList& list) {
  for (int i = 0; i < list.size(); ++i)
    if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString TDrFoPanel::Printers() const {
  return FPrinterBox->currentIndex() >= 0 ? FPrinterBox->itemText(FPrinterBox->currentIndex()) : QString();
}

void TDrFoPanel::SetPrinters(const QString& name) {
  QStringList items;
  for (int i = 0; i < FPrinterBox->count(); ++i) items << FPrinterBox->itemText(i);
  // The name is matched without regard to case. An unknown printer leaves -1 in FPrinterIndex, and
  // the printer tab marks the row by it.
  FPrinterIndex = IndexOfItem(name, items);
  if (FPrinterIndex >= 0) {
    FPrinterBox->setCurrentIndex(FPrinterIndex);
    // setCurrentIndex does not emit activated, so the refill has to be called by hand.
    PrinterChanged();
    QPalette p = FPrinterBox->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
    FPrinterBox->setPalette(p);
  } else {
    FPrinterBox->setCurrentIndex(-1);
    FPrinterBox->setEditText(name);
  }
}

void TDrFoPanel::FillPrinters(bool refresh) {
  FPrinterBox->clear();
  FPrinterBox->addItems(TPrinters::Printers());
  FPrinterBox->setCurrentIndex(TPrinters::CurrentIndex());
  // Without refresh the paper and tray boxes stay as they are; a caller that goes on to
  // SetPrinters gets them filled there.
  if (refresh) PrinterChanged();
}

void TDrFoPanel::PrinterChanged() {
  const QString printer = Printers();
  FPaperBox->clear();
  FBin1Box->clear();
  FBin2Box->clear();
  FBinCodes.clear();
  if (printer.isEmpty()) return;
  TPrinters::SetCurrentPrinter(printer);
  FPrinterIndex = TPrinters::IndexOf(printer);
  const TPrinterCaps caps = TPrinters::Capabilities(printer);
  int current = TPaperTable::CodeForWindows(caps.DefaultPaper);
  if (current < 0) current = 0;
  for (int windows : caps.PaperCodes) {
    const int code = TPaperTable::CodeForWindows(windows);
    // Papers for which the table gives no code above 0 are left out of the list.
    if (code > 0) FPaperBox->addItem(TPaperTable::DisplayName(code));
  }
  SetPaperSize(current);
  FBinCodes = caps.BinCodes;
  FBin1Box->addItems(caps.BinNames);
  FBin2Box->addItems(caps.BinNames);
  FBin1Box->setCurrentIndex(FBin1Box->count() ? 0 : -1);
  FBin2Box->setCurrentIndex(FBin2Box->count() ? 0 : -1);
  FCopies->setValue(1);
}

int TDrFoPanel::PaperSize() const {
  const int code = TPaperTable::CodeForDisplayName(FPaperBox->currentText());
  return code < 0 ? 0 : code;
}

void TDrFoPanel::SetPaperSize(int code) {
  const QString name = TPaperTable::DisplayName(code);
  const int at = FPaperBox->findText(name, Qt::MatchExactly);
  FPaperBox->setCurrentIndex(at);
  if (at < 0) FPaperBox->setEditText(name);
}

int TDrFoPanel::BinFromBox(const QComboBox* box, const QVector<int>& codes) {
  // Box positions and codes run in parallel, so the index picks the code. With codes 7, 15 and
  // 400, position 1 gives 15, position 2 gives 0 because 400 is above 300, and no selection gives
  // 0 as well.
  const int at = box->currentIndex();
  if (at < 0 || at >= codes.size()) return 0;
  const int code = codes[at];
  return code >= 0 && code <= 300 ? code : 0;
}

void TDrFoPanel::SelectBin(QComboBox* box, const QVector<int>& codes, int tray) {
  // A tray whose code is not in the list leaves the box where it was, after PrinterChanged on the
  // first tray.
  const int at = codes.indexOf(TGetFormularPrinter::BinCode(tray));
  if (at >= 0 && at < box->count()) box->setCurrentIndex(at);
}

int TDrFoPanel::Bin1() const { return BinFromBox(FBin1Box, FBinCodes); }
void TDrFoPanel::SetBin1(int tray) { SelectBin(FBin1Box, FBinCodes, tray); }
int TDrFoPanel::Bin2() const { return BinFromBox(FBin2Box, FBinCodes); }
void TDrFoPanel::SetBin2(int tray) { SelectBin(FBin2Box, FBinCodes, tray); }
int TDrFoPanel::Duplicates() const { return FCopies->value(); }
void TDrFoPanel::SetDuplicates(int copies) { FCopies->setValue(copies); }

void TDrFoPanel::SetRowColor(const QColor& color) {
  QPalette p = palette();
  p.setColor(QPalette::Window, color);
  setPalette(p);
}

void TDrFoPanel::SetTextColor(const QColor& color) {
  QPalette p = FCaption->palette();
  p.setColor(QPalette::WindowText, color);
  FCaption->setPalette(p);
}

void TDrFoPanel::PanelEnter() {
  FHasFocus = true;
  SetRowColor(QApplication::palette().color(QPalette::ToolTipBase));
}

void TDrFoPanel::PanelExit() {
  FHasFocus = false;
  SetRowColor(QApplication::palette().color(QPalette::Button));
  // A row being deleted must not write itself back, and a detached one has nowhere to write.
  if (FDataBase && !FDeleted)
    FDataBase->SetFormular(FormName(), Printers(), FPrinterIndex, PaperSize(), Bin1(), Bin2(), Duplicates());
}

void TDrFoPanel::FocusChanged(QWidget* old, QWidget* now) {
  // Moving from one box to another inside the row makes both true and triggers neither call, so
  // the settings are written once, when the row as a whole is left.
  const bool wasInside = old && isAncestorOf(old);
  const bool isInside = now && isAncestorOf(now);
  if (isInside && !FHasFocus) PanelEnter();
  if (wasInside && !isInside && FHasFocus) PanelExit();
}
