/*
 * Builds the list-print dialog for one of three kinds of address list from a row of a constant
 * table and hands the user's choices to the finder that prints them. Sort buttons and range fields
 * write into a small selection object, which maps the chosen panel to the index number the report
 * runs over. Nothing reaches the finder until Print or Preview copies the selection over,
 * customers adding turnover and remark texts. The finder holds plain pointers to the dialog's two
 * tables, so both are attached in the constructor and detached in the destructor. A replaceable
 * hook can take over from the dialog at the entry point.
 */
#include "AddressListDialog.h"

#include <QButtonGroup>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DebListSel.h"
#include "FormControll.h"
#include "KreListSel.h"
#include "PERListSel.h"
#include "ZRFunctions.h"
#include "ZRGetReport.h"

namespace {

// Indexed by the enum value, so the rows must stay in the order Customers, Suppliers, Staff.
constexpr TAddressListKindInfo kKinds[] = {
    {"Kunden", "nach Straße", "10000", "69999", "Staße", "Kunden", 'D', 3, true, true},
    {"Lieferanten", "nach Strasse", "70000", "99999", "Straße", "Lieferanten", 'K', 4, false, false},
    {"Personal", "nach Strasse", "0000", "9999", "Straße", "Personal", 'P', 5, false, true},
};

// Panel captions, field presets and lengths in layout order (account, search word, place, street).
constexpr const char* kPanelFrom[] = {nullptr, "A", "00000", "A"};
// Entry 0 is null here and above because the account range comes from the kind's row; the
// constructor must not read it for panel 0.
constexpr const char* kPanelTo[] = {nullptr, "ü", "999999", "ü"};
constexpr int kPanelLength[] = {8, 30, 7, 30};
constexpr int kTurnoverLength = 8;

}  // namespace

const TAddressListKindInfo& AddressListKindInfo(TAddressListKind kind) { return kKinds[int(kind)]; }

// The position in the list is the index number. For customers the "-" entry occupies index 4, so
// that Umsatz lands on 5 and UmsatzVJ on 6.
QStringList AddressListKeys(TAddressListKind kind) {
  QStringList keys{QStringLiteral("Konto"), QStringLiteral("Key"), QStringLiteral("Strasse"), QStringLiteral("Ort")};
  if (kind == TAddressListKind::Customers) keys << QStringLiteral("-") << QStringLiteral("Umsatz") << QStringLiteral("UmsatzVJ");
  return keys;
}

// Sort items list street before place, the panels the other way round: item 2 (street) shows panel
// 3 and item 3 (place) shows panel 2. Anything out of range falls back to the account panel.
int TAddressListSelection::PanelOfSortItem(int item) {
  static constexpr int kPanels[] = {0, 1, 3, 2};
  return item >= 0 && item < 4 ? kPanels[item] : 0;
}

// Undoes the swap of PanelOfSortItem: street is item 2, panel 3 and again index 2, which is
// "Strasse" in AddressListKeys.
int TAddressListSelection::IndexOfPanel(int panel) {
  // Street is index 2, place index 3, while place is laid out before street.
  static constexpr int kIndexes[] = {0, 1, 3, 2};
  return panel >= 0 && panel < 4 ? kIndexes[panel] : 0;
}

// From2 and To2 stay as they are, so a turnover range survives a change of sort order.
void TAddressListSelection::UsePanel(int panel, const QString& from, const QString& to) {
  Index = IndexOfPanel(panel);
  From = from;
  To = to;
}

// The turnover fields sit in the account panel, so the index goes back to account. From and To
// keep the account range already chosen.
void TAddressListSelection::UseTurnover(const QString& from, const QString& to) {
  Index = 0;
  From2 = from;
  To2 = to;
}

TAddressListDialog::TAddressListDialog(TAddressListKind kind, QWidget* owner)
    : QDialog(owner), FKind(kind), FInfo(AddressListKindInfo(kind)) {
  setWindowTitle(QStringLiteral("Drucken"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  TitleLabel = new QLabel(QString::fromUtf8(FInfo.Title), this);
  QFont big = TitleLabel->font();
  big.setPointSize(big.pointSize() + 4);
  big.setBold(true);
  TitleLabel->setFont(big);
  layout->addWidget(TitleLabel);

  auto* middle = new QHBoxLayout;
  layout->addLayout(middle);
  FFinder = new TZRGetReport(this);
  middle->addWidget(FFinder, 1);
  auto* right = new QVBoxLayout;
  middle->addLayout(right);

  SortGroup = new QGroupBox(QStringLiteral("Sortierung"), this);
  auto* sortLayout = new QVBoxLayout(SortGroup);
  FSortButtons = new QButtonGroup(this);
  const QString items[] = {QStringLiteral("nach Konto-Nr."), QStringLiteral("nach Suchbegriff"),
                           QString::fromUtf8(FInfo.StreetItem), QStringLiteral("nach Ort")};
  for (int i = 0; i < 4; ++i) {
    SortItems[i] = new QRadioButton(items[i], SortGroup);
    // The button id is the sort item number, which idClicked later passes to ChooseSortItem.
    FSortButtons->addButton(SortItems[i], i);
    sortLayout->addWidget(SortItems[i]);
  }
  SortItems[0]->setChecked(true);
  right->addWidget(SortGroup);

  FilterGroup = new QGroupBox(QStringLiteral("Filterung"), this);
  auto* filterLayout = new QVBoxLayout(FilterGroup);
  const QString captions[] = {QStringLiteral("Konto-Nr."), QStringLiteral("Suchbegriff"), QStringLiteral("Ort"),
                              QString::fromUtf8(FInfo.StreetCaption)};
  // Widens the upper account preset for customers from 69999 to 99999999 in this mode.
  const bool fenuroCustomers = FInfo.Customers && BTRVI::FenuroMode;
  for (int p = 0; p < 4; ++p) {
    Panels[p] = new QGroupBox(captions[p], FilterGroup);
    auto* grid = new QGridLayout(Panels[p]);
    FromEdits[p] = new QLineEdit(Panels[p]);
    ToEdits[p] = new QLineEdit(Panels[p]);
    const QString from = p == 0 ? QString::fromLatin1(FInfo.AccountFrom) : QString::fromUtf8(kPanelFrom[p]);
    const QString to = p == 0 ? (fenuroCustomers ? QStringLiteral("99999999") : QString::fromLatin1(FInfo.AccountTo))
                              : QString::fromUtf8(kPanelTo[p]);
    FromEdits[p]->setText(from);
    ToEdits[p]->setText(to);
    // setMaxLength cuts longer text, and it runs after the presets are set. They all fit: the
    // longest, 99999999, has exactly the 8 characters allowed for accounts. A longer preset needs
    // a larger entry in kPanelLength.
    if (FInfo.LimitLengths) {
      FromEdits[p]->setMaxLength(kPanelLength[p]);
      ToEdits[p]->setMaxLength(kPanelLength[p]);
    }
    grid->addWidget(new QLabel(QStringLiteral("von:"), Panels[p]), 0, 0);
    grid->addWidget(FromEdits[p], 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("bis:"), Panels[p]), 1, 0);
    grid->addWidget(ToEdits[p], 1, 1);
    // For the other kinds the turnover fields stay null, which the connections below test for.
    if (p == 0 && FInfo.Customers) {
      TurnoverFrom = new QLineEdit(Panels[p]);
      TurnoverTo = new QLineEdit(Panels[p]);
      TurnoverFrom->setMaxLength(kTurnoverLength);
      TurnoverTo->setMaxLength(kTurnoverLength);
      grid->addWidget(new QLabel(QStringLiteral("Umsatz"), Panels[p]), 0, 2);
      grid->addWidget(TurnoverFrom, 0, 3);
      grid->addWidget(new QLabel(QStringLiteral("von - bis"), Panels[p]), 1, 2);
      grid->addWidget(TurnoverTo, 1, 3);
    }
    filterLayout->addWidget(Panels[p]);
  }
  right->addWidget(FilterGroup);

  if (FInfo.Customers) {
    RemarkGroup = new QGroupBox(QStringLiteral("Filterung nach Bemerkung 1+2"), this);
    auto* remarks = new QVBoxLayout(RemarkGroup);
    Remark1 = new QLineEdit(RemarkGroup);
    Remark2 = new QLineEdit(RemarkGroup);
    remarks->addWidget(Remark1);
    remarks->addWidget(Remark2);
    right->addWidget(RemarkGroup);
  }

  auto* printerGroup = new QGroupBox(QStringLiteral("Drucker"), this);
  auto* printerLayout = new QVBoxLayout(printerGroup);
  PrinterLabel = new QLabel(printerGroup);
  printerLayout->addWidget(PrinterLabel);
  layout->addWidget(printerGroup);

  auto* buttons = new QHBoxLayout;
  PrintButton = new QPushButton(QStringLiteral("&Drucken"), this);
  PreviewButton = new QPushButton(QStringLiteral("&Anzeigen"), this);
  CloseButton = new QPushButton(QStringLiteral("Be&enden"), this);
  for (QPushButton* b : {PrintButton, PreviewButton, CloseButton}) {
    // Without this, Enter in a range field would press one of the buttons, because QDialog
    // triggers an auto-default button on Enter.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  // The finder as the form resource sets it up; the selector before the category, whose file
  // mask depends on it.
  FFinder->SetVASelect(QLatin1Char(FInfo.VASelect));
  FFinder->SetEuro(false);
  FFinder->SetIndexNumber(0);
  FFinder->VASelKey = QStringLiteral("KZ");
  FFinder->VAKeys = AddressListKeys(kind);
  FFinder->SetDBName(QString::fromLatin1(FInfo.DBName));

  // Uses the global controller when there is one. Otherwise the dialog creates its own, and the
  // destructor deletes it.
  TForm_Controll* fc = FormControll;
  if (!fc) fc = FOwnControll = new TForm_Controll;
  fc->OpenTable(FInfo.FileNumber, &Addresses);
  // The finder keeps the address of a member of this dialog, so the destructor has to clear it.
  FFinder->VAccess1 = &Addresses;
  if (FInfo.Customers) {
    fc->OpenTable(92, &Extended);
    FFinder->VAccess2 = &Extended;
  }

  ShowPanel(0);
  // Leaves index 0 with empty ranges; showEvent fills in the account presets.
  FSelection.Clear();
  ZRFunctions::ShowCurrentPrinter(PrinterLabel);

  // Signals are connected last, so the presets written above do not count as edits of the
  // selection.
  connect(FSortButtons, &QButtonGroup::idClicked, this, &TAddressListDialog::ChooseSortItem);
  for (int p = 0; p < 4; ++p)
    for (QLineEdit* e : {FromEdits[p], ToEdits[p]})
      connect(e, &QLineEdit::textChanged, this, [this, p] { OnRangeEdited(p); });
  if (TurnoverFrom)
    for (QLineEdit* e : {TurnoverFrom, TurnoverTo})
      connect(e, &QLineEdit::textChanged, this,
              [this] { FSelection.UseTurnover(TurnoverFrom->text(), TurnoverTo->text()); });
  connect(PrintButton, &QPushButton::clicked, this, &TAddressListDialog::Print);
  connect(PreviewButton, &QPushButton::clicked, this, &TAddressListDialog::Preview);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The finder is a child widget, and the QWidget base destroys children after this class's members
// are gone. Its table pointers are therefore cleared first. The tables are closed before the
// controller that opened them is deleted.
TAddressListDialog::~TAddressListDialog() {
  FFinder->VAccess1 = nullptr;
  FFinder->VAccess2 = nullptr;
  Addresses.Close();
  Extended.Close();
  delete FOwnControll;
}

// Puts the account range into the selection, so printing works without a click or edit; customers
// start with 10000 to 69999. The form directory is set before the first form in it is selected.
void TAddressListDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FSelection.UsePanel(0, FromEdits[0]->text(), ToEdits[0]->text());
  FFinder->SetDirectory();
  FFinder->SelectFirstForm();
}

void TAddressListDialog::ShowPanel(int panel) {
  for (int p = 0; p < 4; ++p) Panels[p]->setVisible(p == panel);
}

// Also works when called from code: the button is then checked here. setChecked does not emit
// idClicked, so this method is not entered again.
void TAddressListDialog::ChooseSortItem(int item) {
  if (item < 0 || item > 3) return;
  if (!SortItems[item]->isChecked()) SortItems[item]->setChecked(true);
  const int panel = TAddressListSelection::PanelOfSortItem(item);
  ShowPanel(panel);
  FSelection.UsePanel(panel, FromEdits[panel]->text(), ToEdits[panel]->text());
}

// The edited panel becomes the selected one, so text set from code in a hidden panel also switches
// the index.
void TAddressListDialog::OnRangeEdited(int panel) {
  FSelection.UsePanel(panel, FromEdits[panel]->text(), ToEdits[panel]->text());
}

// Remark texts are read straight from the widgets because the selection does not hold them. The
// Customers test also keeps the null remark fields of the other kinds from being used.
void TAddressListDialog::HandTheFinder() {
  FFinder->SetIndexNumber(FSelection.Index);
  FFinder->SetFrom = FSelection.From;
  FFinder->SetTo = FSelection.To;
  if (FInfo.Customers) {
    FFinder->SetFrom2 = FSelection.From2;
    FFinder->SetTo2 = FSelection.To2;
    FFinder->SetBEMFrom = Remark1->text();
    FFinder->SetBEMTo = Remark2->text();
  }
}

void TAddressListDialog::Print() {
  HandTheFinder();
  FFinder->PrintReport();
}

void TAddressListDialog::Preview() {
  HandTheFinder();
  // Without a report there are no options to set, so the preview ends here.
  if (!FFinder->Report()) return;
  FFinder->Report()->SetOptions(FFinder->Report()->Options() | report::Compression);
  FFinder->PreviewReport(true, false, false, true);
}

// QDialog's accept and reject both end in done, so the working directory returns to the root path
// however the user answers.
void TAddressListDialog::done(int result) {
  QDir::setCurrent(BTRVI::RootPath);
  QDialog::done(result);
}

namespace {
// A function-local static is constructed on first use, so the hook can be set even during static
// initialisation of another source file.
std::function<void(QWidget*, TAddressListKind)>& AddressListPrintHook() {
  static std::function<void(QWidget*, TAddressListKind)> hook;
  return hook;
}
}  // namespace

void SetAddressListPrintHook(std::function<void(QWidget* owner, TAddressListKind kind)> hook) {
  AddressListPrintHook() = std::move(hook);
}

// A set hook replaces the dialog entirely. A new kind needs a case in this switch as well as a row
// in kKinds, since the pointer would otherwise still be null at exec().
void ShowAddressListPrint(QWidget* owner, TAddressListKind kind) {
  if (AddressListPrintHook()) {
    AddressListPrintHook()(owner, kind);
    return;
  }
  std::unique_ptr<TAddressListDialog> dialog;
  switch (kind) {
    case TAddressListKind::Customers: dialog = std::make_unique<TKdAusgabe>(owner); break;
    case TAddressListKind::Suppliers: dialog = std::make_unique<TKreAusgabe>(owner); break;
    case TAddressListKind::Staff: dialog = std::make_unique<TPerAusgabe>(owner); break;
  }
  dialog->exec();
}
