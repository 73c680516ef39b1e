/*
 * Runs the modal window that turns one plan entry or fault order into a Word mail merge. The
 * constructor creates the controls, the merge object and the merge data. SetCall then stores the
 * record positions, and the first showEvent copies them into the data and builds the record. The
 * outcome switches all action buttons on or off together. A click passes the button's tag to the
 * merge object, which reads the record through the pointer set in the constructor.
 */
#include "WartWordDrk.h"

#include "BTRVIParams.h"
#include "FormPosition.h"
#include "Messages.h"
#include "WordMergeData.h"
#include "msWordMerge.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TWartWordDruck::TWartWordDruck(QWidget* owner, btrv::TDM_Btrieve* module) : QDialog(owner) {
  setObjectName(QStringLiteral("WartWordDruck"));
  setWindowTitle(QStringLiteral("Kundendienst / Benachrichtigung über WORD"));
  setWindowFlag(Qt::Tool, true);
  setProperty("HelpContext", kHelpContext);
  FormPosition1 = new TFormPosition(this);
  FormPosition1->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FormPosition1->Bereich = QStringLiteral("WartWordDruck");

  auto* layout = new QVBoxLayout(this);
  auto* masks = new QGroupBox(QStringLiteral("Ausgewählte Masken"), this);
  auto* grid = new QGridLayout(masks);
  dxGerMask = new QLineEdit(masks);
  dxMessMask = new QLineEdit(masks);
  dxGerMask->setObjectName(QStringLiteral("dxGerMask"));
  dxMessMask->setObjectName(QStringLiteral("dxMessMask"));
  for (QLineEdit* e : {dxGerMask, dxMessMask}) {
    e->setReadOnly(true);
    e->setMaxLength(12);
    // Shown, not worked in: the first button takes the focus.
    e->setFocusPolicy(Qt::ClickFocus);
  }
  grid->addWidget(new QLabel(QStringLiteral("Gerätemaske:"), masks), 0, 0);
  grid->addWidget(dxGerMask, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("Messmaske:"), masks), 1, 0);
  grid->addWidget(dxMessMask, 1, 1);
  layout->addWidget(masks);

  const char* captions[] = {"Verbinde nur zu bestehendem Dokument", "Verbinde Daten + öffne Worddokument zur Bearbeitung",
                            "Verbinde zum bestehenden Dokument + drucke", "Erstelle neues Dokument und verbinde Daten",
                            "Erstelle neue Datendatei aus den gewählten Daten"};
  // The tag runs from 0 to 4 and reaches RunAction unchanged, while the object names count from 1,
  // so SpeedButton1 carries tag 0. The buttons stay disabled until BuildMergeData succeeds.
  for (int tag = 0; tag < 5; ++tag) {
    auto* b = new QPushButton(QString::fromUtf8(captions[tag]), this);
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(tag + 1));
    b->setAutoDefault(false);
    b->setEnabled(false);
    connect(b, &QPushButton::clicked, this, [this, tag] { SpeedButtonClick(tag); });
    layout->addWidget(b);
    FButtons[tag] = b;
  }
  layout->addStretch(1);
  T_Button_Beenden = new QPushButton(QStringLiteral("Be&enden"), this);
  T_Button_Beenden->setObjectName(QStringLiteral("T_Button_Beenden"));
  T_Button_Beenden->setToolTip(QStringLiteral("Druckauswahl beenden!"));
  T_Button_Beenden->setAutoDefault(false);
  connect(T_Button_Beenden, &QPushButton::clicked, this, &QDialog::close);
  layout->addWidget(T_Button_Beenden);

  adjustSize();

  FMerge = std::make_unique<TmsWordMerge>(this);
  FMerge->Delimiter = zrsComma;
  FMerge->MergeOption = zrsPreview;
  FMerge->ODBCTextOff = true;
  // FMerge keeps a pointer into FData; the header declares FData first, so FMerge is destroyed
  // before the data it points to. If construction throws, FData stays null, and BuildMergeData and
  // SpeedButtonClick then return at once.
  try {
    FData = std::make_unique<TWordMergeData>(module);
    FMerge->DataSource = &FData->Source();
  } catch (const std::exception& e) {
    FData.reset();
    Messages::ShowError(QStringLiteral("Die Seriendruckdaten konnten nicht erstellt werden: %1").arg(QString::fromUtf8(e.what())));
  }
}

TWartWordDruck::~TWartWordDruck() {
  // The working directory belongs to the whole process. closeEvent resets it too; this covers a
  // window destroyed without a close event.
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

void TWartWordDruck::SetCall(const TWartWordDruckCall& call) { FCall = call; }

// Only the first show fills the window. FCall is read here once, so a call set later changes
// neither the shown form names nor the record.
void TWartWordDruck::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FShown) return;
  FShown = true;
  FormPosition1->RestorePosition();
  FButtons[0]->setFocus();
  dxGerMask->setText(FCall.GFormular);
  dxMessMask->setText(FCall.MFormular);
  BuildMergeData();
}

// All positions must be in FData before Build runs. The form names are trimmed for the data, while
// the two fields show them as they came.
void TWartWordDruck::BuildMergeData() {
  if (!FData) return;
  FData->Monteur = FCall.Monteur;
  FData->Vertrag = FCall.Vertrag;
  FData->Anlage = FCall.Anlage;
  FData->Standort = FCall.Standort;
  FData->Projekt = FCall.Projekt;
  FData->Plan = FCall.Plan;
  FData->Stoerung = FCall.Stoerung;
  FData->GFormular = FCall.GFormular.trimmed();
  FData->MFormular = FCall.MFormular.trimmed();
  const bool ok = FData->Build();
  for (QPushButton* b : FButtons) b->setEnabled(ok);
  if (!ok) Messages::ShowError(QStringLiteral("Die Seriendruckdaten konnten nicht erstellt werden: %1").arg(FData->ErrorText()));
}

void TWartWordDruck::SpeedButtonClick(int tag) {
  if (tag < 0 || tag > 4 || !FData) return;
  FMerge->OutputFile = QDir(TmsWordMerge::GetDocumentsPath()).filePath(QStringLiteral("WartPlan.txt"));
  FMerge->RunAction(tag);
}

void TWartWordDruck::closeEvent(QCloseEvent* event) {
  FormPosition1->SavePosition();
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  QDialog::closeEvent(event);
}

// The window lives on the stack and exec blocks until it closes. SetCall takes a copy, so the
// caller's struct comes back unchanged, and the result is true however the window was closed.
void RegisterWartWordDruck() {
  SetWartWordDruckWindow([](QWidget* owner, TWartWordDruckCall& call) {
    TWartWordDruck window(owner);
    window.SetCall(call);
    window.exec();
    return true;
  });
}
