#include "StoreAsCommon.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "LongTextStore.h"
#include "StoreAsEdits.h"
#include "TVAccess.h"
#include "btrapi.h"

TStoreAsLogic::TResult TStoreAsLogic::StoreInTransaction(const TStoreSteps& s, const QByteArray& rtf,
                                                         const QStringList& paragraphs) {
  FMessage.clear();
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    status = s.Insert();
    if (status == B_DUPLICATE_KEY_VALUE) {
      TLongTextStore::AbortTransaction();
      FMessage = s.NumberUsed;
      return srNumberUsed;
    }
  }
  QString what = s.What;
  if (status == 0) {
    const QString key = s.Record.FieldValue(QLatin1String(s.KeyField)).trimmed();
    TLongTextStore store(&FLtx, &FLxn);
    status = store.Save(TLongTextKey::Owner(s.TextKind, key), rtf, paragraphs);
    if (status != 0) what = QStringLiteral("Der Langtext");
    if (status == 0 && s.More) status = s.More(key, what);
  }
  if (status == 0) status = TLongTextStore::EndTransaction();
  if (status != 0) {
    if (TLongTextStore::TransactionDepth() > 0) TLongTextStore::AbortTransaction();
    FMessage = what + QStringLiteral(" konnte nicht gespeichert werden; es wurde nichts gespeichert.\r\nStatus: ") +
               QString::number(status);
    return srFailed;
  }
  FMessage = s.Stored;
  return srStored;
}

namespace storeas {

TKeyEdits AddKeyRows(QDialog* dialog, QVBoxLayout* layout, const QString& numberCaption, const char* numberName,
                     const char* searchName) {
  TKeyEdits e{};
  auto* keys = new QHBoxLayout;
  e.Number = StoreAsTextEdit(dialog, numberName, 15);
  e.Search = StoreAsTextEdit(dialog, searchName, 30);
  keys->addWidget(new QLabel(numberCaption, dialog));
  keys->addWidget(e.Number);
  keys->addWidget(new QLabel(QStringLiteral("Suchbegr.:"), dialog));
  keys->addWidget(e.Search, 1);
  layout->addLayout(keys);
  auto* desc = new QGridLayout;
  e.Line1 = StoreAsTextEdit(dialog, "TXTZeile1", 40);
  e.Line2 = StoreAsTextEdit(dialog, "TXTZeile2", 40);
  desc->addWidget(new QLabel(QStringLiteral("Beschreibung:"), dialog), 0, 0);
  desc->addWidget(e.Line1, 0, 1);
  desc->addWidget(e.Line2, 1, 1);
  layout->addLayout(desc);
  return e;
}

TStoreButtons AddStoreToolBar(QDialog* dialog, QVBoxLayout* layout) {
  TStoreButtons b{};
  b.Bar = new QToolBar(QStringLiteral("Steuerung Leistungen"), dialog);
  auto* spacer = new QWidget(b.Bar);
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  b.Bar->addWidget(spacer);
  b.End = new QPushButton(QStringLiteral("Be&enden"), b.Bar);
  b.End->setToolTip(QStringLiteral("Leistungsverwaltung beenden!"));
  b.Save = new QPushButton(QStringLiteral("&Speichern"), b.Bar);
  b.Save->setToolTip(QStringLiteral(
      "Neu eingegebene Daten abspeichern! Wenn Konto-Nr oder Suchbegriff nicht gefüllt, erfolgt kein speichern!"));
  b.Save->setEnabled(false);
  b.DontSave = new QPushButton(QStringLiteral("&Nicht speichern"), b.Bar);
  b.DontSave->setToolTip(QStringLiteral("Die eingegebenen Daten NICHT speichern!"));
  for (QPushButton* button : {b.End, b.Save, b.DontSave}) {
    button->setAutoDefault(false);
    b.Bar->addWidget(button);
  }
  layout->addWidget(b.Bar);
  QObject::connect(b.End, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(b.DontSave, &QPushButton::clicked, dialog, &QDialog::reject);
  return b;
}

void FillUnits(QComboBox* box) {
  for (int i = 1; i <= 10; ++i)
    if (!BTRVI::Mengeneinheiten[size_t(i)].trimmed().isEmpty()) box->addItem(BTRVI::Mengeneinheiten[size_t(i)].trimmed());
}

void OpenFiles(std::initializer_list<std::pair<std::unique_ptr<TVAccess>*, int>> files) {
  std::unique_ptr<TForm_Controll> local;
  TForm_Controll* fc = FormControll;
  if (!fc) {
    local = std::make_unique<TForm_Controll>();
    fc = local.get();
  }
  for (const auto& [control, number] : files) {
    *control = std::make_unique<TVAccess>();
    fc->OpenTable(number, control->get());
  }
}

TFormPosition* MakePlacement(QDialog* dialog, const QString& area) {
  auto* placement = new TFormPosition(dialog);
  placement->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  placement->Bereich = area;
  return placement;
}

}  // namespace storeas
