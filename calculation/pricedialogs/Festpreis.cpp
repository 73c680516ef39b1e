/*
 * Offers the ten fixed prices of an article together with its sale price and, for a material, the
 * special purchase price, and records which one was taken. SetArticle chooses the kind and account
 * before the window is shown, and showing it loads the record and fills the controls. Keys and
 * double clicks lead to one of the Take methods, which leave price and kind in the logic for the
 * caller to read after the window has closed. The prices are displayed as stored; for a material
 * they are converted to the price unit when taken.
 */
#include "Festpreis.h"

#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "ZRBoundControls.h"

// One list for the whole program. It outlives the window and keeps its prices until the next Load
// sets it to 0.
std::array<double, 10>& FixedPriceList() {
  static std::array<double, 10> list{};
  return list;
}

void TFestpreisLogic::SetTables(TVAccess* material, TVAccess* service) {
  FMat = material;
  FLei = service;
}

void TFestpreisLogic::SetArticle(const QString& kind, const QString& account) {
  // The first letter is enough to tell the kind, in either case and with blanks in front.
  FKind = kind.trimmed().left(1).toUpper();
  FAccount = account.trimmed();
}

void TFestpreisLogic::Load() {
  // Everything is reset before the first early return, so a table that is not open offers zeros
  // and not the prices of the article before.
  FixedPriceList().fill(0);
  Found = false;
  Sale = Special = 0;
  TVAccess* table = IsService() ? FLei : FMat;
  Caption = IsService() ? QStringLiteral("Leistung") : QStringLiteral("Material");
  if (!table || !table->IsOpen()) return;
  table->SetIndexNumber(0);
  // The order matters: clearing after the account is set would erase the key that GetEqual
  // searches with.
  table->ClearBuffer();
  table->SetFieldValue(IsService() ? QStringLiteral("L_Konto") : QStringLiteral("M_Konto"), FAccount);
  Found = table->GetEqual() == 0;
  // An article that is not there offers nothing: no fixed, sale or special price from whatever
  // the buffer held before.
  if (!Found) return;
  TVAccessFieldBuffer b(*table);
  // The fields are numbered from 1 and the list from 0: Festpr1 goes to index 0, Festpr10 to index
  // 9.
  for (int i = 0; i < 10; ++i) FixedPriceList()[size_t(i)] = b.FieldDouble(QStringLiteral("Festpr%1").arg(i + 1));
  if (IsService()) {
    Sale = b.FieldDouble(QStringLiteral("VK"));
  } else {
    Sale = b.FieldDouble(QStringLiteral("Verkauf"));
    // A service is never given this price and keeps the 0 set above.
    Special = b.FieldDouble(QStringLiteral("Werkpreis"));
  }
}

double TFestpreisLogic::PerPriceUnit(double price) {
  // The price unit is read from the material record that Load left in the buffer, so without a
  // found record there is nothing to convert by. Services are not converted.
  if (IsService() || !FMat || !Found) return price;
  TVAccessFieldBuffer b(*FMat);
  return TForm_Controll::GetPriceUnit(&b, price);
}

double TFestpreisLogic::TakeFixed(int index) {
  // Any index outside the list gives 0, including the -1 a list widget reports when no row is
  // current. The kind is still set to the fixed price.
  ChosenPrice = index >= 0 && index < 10 ? PerPriceUnit(FixedPriceList()[size_t(index)]) : 0;
  ChosenKind = fkFixed;
  return ChosenPrice;
}

double TFestpreisLogic::TakeSale() {
  ChosenPrice = IsService() ? Sale : PerPriceUnit(Sale);
  ChosenKind = fkSale;
  return ChosenPrice;
}

double TFestpreisLogic::TakeSpecial() {
  // A service has no special purchase price.
  ChosenPrice = IsService() ? 0 : PerPriceUnit(Special);
  ChosenKind = fkSpecial;
  return ChosenPrice;
}

// ---- the window -----------------------------------------------------------------------------

TForm_Festpreis::TForm_Festpreis(QWidget* parent, std::function<bool(int, TVAccess*)> open) : QDialog(parent) {
  setObjectName(QStringLiteral("Form_Festpreis"));
  setWindowTitle(QStringLiteral("Festpreise"));
  setWindowFlag(Qt::Tool, true);
  if (!open) open = [](int n, TVAccess* c) { return FormControll && FormControll->OpenTable(n, c); };
  MAT_FP = std::make_unique<TVAccess>();
  LEI_FP = std::make_unique<TVAccess>();
  open(6, MAT_FP.get());
  open(9, LEI_FP.get());
  // The logic keeps plain pointers, while the window owns the controls behind them.
  FLogic.SetTables(MAT_FP.get(), LEI_FP.get());

  auto* root = new QVBoxLayout(this);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  root->addWidget(Label1);
  FP = new QListWidget(this);
  FP->setObjectName(QStringLiteral("FP"));
  // The prices in a fixed-pitch font, so that they stand aligned under their numbers.
  FP->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FP->setToolTip(QStringLiteral("Auswahl + RETURN oder Doppelklick = Übernahme Preis!;"));
  // The ten rows are created once; showing the window merely replaces their texts.
  for (int i = 0; i < 10; ++i) FP->addItem(QString());
  FP->installEventFilter(this);
  root->addWidget(FP, 1);
  FLowerPanel = new QWidget(this);
  auto* lower = new QGridLayout(FLowerPanel);
  lower->setContentsMargins(0, 0, 0, 0);
  auto price = [this](const char* name) {
    auto* e = new TZRNumericEdit(FLowerPanel);
    e->setObjectName(QString::fromLatin1(name));
    e->SetPictureMask(QStringLiteral("#######.##"));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The edits are read-only, but the filter still lets V, S and a double click on them take a
    // price.
    e->installEventFilter(this);
    return e;
  };
  VK = price("VK");
  SEK = price("SEK");
  auto* vkLabel = new QLabel(QStringLiteral("&Verkaufspreis"), FLowerPanel);
  vkLabel->setBuddy(VK);
  lower->addWidget(vkLabel, 0, 0);
  lower->addWidget(VK, 0, 1);
  SEKLabel = new QLabel(QStringLiteral("&Sondereinkauf"), FLowerPanel);
  SEKLabel->setBuddy(SEK);
  lower->addWidget(SEKLabel, 1, 0);
  lower->addWidget(SEK, 1, 1);
  root->addWidget(FLowerPanel);
  SpeedButton1 = new QPushButton(QStringLiteral("&Beenden"), this);
  SpeedButton1->setToolTip(QStringLiteral("Festpreisanwahl ohne Übernahme beenden!"));
  // Keeps Return for the list, where it takes the price, instead of pressing this button.
  SpeedButton1->setAutoDefault(false);
  root->addWidget(SpeedButton1);
  connect(SpeedButton1, &QPushButton::clicked, this, &QDialog::reject);
  // The row number is the index into the price list, so the rows must stay in the order of the
  // list.
  connect(FP, &QListWidget::itemDoubleClicked, this, [this] { Choose(FLogic.TakeFixed(FP->currentRow())); });
  resize(240, 330);
}

// Defined here, where TVAccess is a complete type that unique_ptr can delete.
TForm_Festpreis::~TForm_Festpreis() = default;

void TForm_Festpreis::SetArticle(const QString& kind, const QString& account) {
  FLogic.SetArticle(kind, account);
  // A service has no special purchase price, so its row disappears and the window gives up the
  // height.
  if (FLogic.IsService()) {
    SEK->hide();
    SEKLabel->hide();
    FLowerPanel->setFixedHeight(44);
    resize(width(), height() - 40);
  }
}

void TForm_Festpreis::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Reads the article again on each showing, which is why SetArticle has to be called before.
  FLogic.Load();
  Label1->setText(FLogic.Caption);
  // German format with two places. The number takes 4 characters and the price is filled to 12, so
  // 12.5 in the first row becomes "1." and 2 blanks, then 7 blanks and "12,50".
  const QLocale de(QLocale::German, QLocale::Germany);
  for (int i = 0; i < 10; ++i)
    FP->item(i)->setText(QStringLiteral("%1.").arg(i + 1).leftJustified(4) +
                         de.toString(FixedPriceList()[size_t(i)], 'f', 2).rightJustified(12));
  VK->SetAsFloat(FLogic.Sale);
  SEK->SetAsFloat(FLogic.Special);
  // The first row is current and has the focus, so Return takes a price at once.
  FP->setCurrentRow(0);
  FP->setFocus();
}

// The price needs no handling here: the Take method called for the argument has already stored it
// and its kind in the logic.
void TForm_Festpreis::Choose(double) { accept(); }

bool TForm_Festpreis::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && (watched == FP || watched == VK || watched == SEK)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return takes a fixed price from the list alone; in the two price edits it goes on to the
    // dialog.
    if (watched == FP && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      Choose(FLogic.TakeFixed(FP->currentRow()));
      return true;
    }
    // V and S take their prices wherever the focus is (the list would search with them).
    if (key == Qt::Key_V || key == Qt::Key_S) {
      Choose(key == Qt::Key_V ? FLogic.TakeSale() : FLogic.TakeSpecial());
      // Returning true ends the event here, so neither the list's search nor keyPressEvent sees
      // the key a second time.
      return true;
    }
  }
  // Only the two edits are handled here; a double click on the list arrives through its own
  // signal.
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == VK) {
      Choose(FLogic.TakeSale());
      return true;
    }
    if (watched == SEK) {
      Choose(FLogic.TakeSpecial());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Catches V and S when the focus is on a control without the event filter, such as the button.
// Other keys go on to QDialog, which closes the window on Escape.
void TForm_Festpreis::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_V) {
    Choose(FLogic.TakeSale());
    return;
  }
  if (event->key() == Qt::Key_S) {
    Choose(FLogic.TakeSpecial());
    return;
  }
  event->ignore();
  QDialog::keyPressEvent(event);
}
