/*
 * Edits the company parameters, read through three views as the records with FirNr 1, 2 and 3, and
 * the user's printer assignments. The constructor builds the pages once; FormShow then reads the
 * records, locks the first in multi-user mode and fills the boxes that are not bound to a field.
 * Edits collect in the record buffers until SpeichernClick writes them and refreshes the
 * program-wide parameters. Costs and operating prices are converted between the stored and the
 * shown currency on their way to and from the boxes. Printer rows are built when their tab is
 * shown and write to FSettings instead of the records.
 */
#include "Firm_MDIChild.h"

#include "BTRVIParams.h"
#include "DrFoPanel.h"
#include "FIRDrFoAnlage.h"
#include "FieldExits.h"
#include "FirmLogic.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GermanFormat.h"
#include "GetFirPara.h"
#include "GetFormularPrinter.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TPathHelper.h"
#include "TVABoundControls.h"
#include "TVAccess.h"
#include "ZRFormSize.h"
#include "WindowClose.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kLockedText = QStringLiteral("Firmendaten werden schon bearbeitet!");

QGridLayout* GridOf(QWidget* page) {
  // The grid is made on first use, so the builders can add to a page in any order. The printer
  // page has a vertical layout of its own and must not go through here, because a widget takes a
  // single layout.
  auto* grid = qobject_cast<QGridLayout*>(page->layout());
  if (!grid) {
    grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
  }
  return grid;
}

void Finish(QWidget* page) {
  QGridLayout* grid = GridOf(page);
  // The stretch goes to the row and column after the last used ones and pushes the content to the
  // top left. Widgets added after this call could land in the stretched row, so Finish comes last
  // in a builder.
  grid->setRowStretch(grid->rowCount(), 1);
  grid->setColumnStretch(grid->columnCount(), 1);
}

}  // namespace

TFirm_MDIChild::TFirm_MDIChild(QWidget* parent)
    : QWidget(parent),
      FFir(std::make_unique<TVAccess>()),
      FFirLw(std::make_unique<TVAccess>()),
      FFirTx(std::make_unique<TVAccess>()) {
  setObjectName(QStringLiteral("Firm_MDIChild"));
  setWindowTitle(QStringLiteral("Betriebsparameter"));
  setMinimumSize(570, 450);
  setProperty("HelpContext", HelpContext);
  FFir->setObjectName(QStringLiteral("FIR"));
  FFirLw->setObjectName(QStringLiteral("FIR_LW"));
  FFirTx->setObjectName(QStringLiteral("FIR_TX"));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  FPages = new QTabWidget(this);
  outer->addWidget(FPages);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("Steuerung Betriebsdaten"));
  bar->setFocusPolicy(Qt::StrongFocus);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(4, 2, 4, 2);
  FBeenden = new QPushButton(QStringLiteral("B&eenden"), bar);
  FBeenden->setToolTip(QStringLiteral("Nicht speichern & Programmende"));
  FSpeichern = new QPushButton(QStringLiteral("&Speichern"), bar);
  FSpeichern->setToolTip(QStringLiteral("Daten speichern"));
  FSpacer = new QPushButton(bar);
  FSpacer->setEnabled(false);
  FSpacer->setFlat(true);  // a spacer, not an empty button
  barLayout->addWidget(FBeenden);
  barLayout->addWidget(FSpacer);
  barLayout->addWidget(FSpeichern);
  barLayout->addStretch();
  outer->addWidget(bar);
  connect(FBeenden, &QPushButton::clicked, this, &TFirm_MDIChild::BeendenClick);
  connect(FSpeichern, &QPushButton::clicked, this, &TFirm_MDIChild::SpeichernClick);

  // Creation 3: the three views of the company file, buffers cleared.
  if (FormControll) {
    FormControll->OpenTable(0, FFir.get());
    FormControll->OpenTable(2, FFirLw.get());
    FormControll->OpenTable(1, FFirTx.get());
  }
  // A view that could not be opened is passed over; LoadRecord and UpdateRecord test IsOpen again
  // for the same reason.
  for (TVAccess* c : {FFir.get(), FFirLw.get(), FFirTx.get()})
    if (c->IsOpen()) c->ClearBuffer();

  auto addPage = [this](const QString& title) {
    auto* page = new QWidget;
    page->setObjectName(title.trimmed());
    FPages->addTab(page, title);
    return page;
  };
  BuildBetriebsdaten(addPage(QStringLiteral("Betriebsdaten")));
  FVoreinstellungPage = addPage(QStringLiteral("Voreinstellung"));
  BuildVoreinstellung(FVoreinstellungPage);
  BuildTexte(addPage(QStringLiteral("Zahlungs-/Texte")));
  FDrivesPage = addPage(QStringLiteral("Laufwerke / Formulare "));
  BuildLaufwerke(FDrivesPage);
  BuildSystem(addPage(QStringLiteral("System")));
  FPrinterPage = addPage(QStringLiteral("Drucker"));
  BuildDrucker(FPrinterPage);
  // Connected after the pages have been added, because adding the first tab already changes the
  // current index and would run the handler on a half-built window. Entering the default settings
  // recalculates the costs, which also writes them into the buffer of record 1.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* page = FPages->widget(index);
    if (page == FDrivesPage) DirectoriesTabShown();
    if (page == FPrinterPage) PrinterTabShown();
    if (page == FVoreinstellungPage) CostsExit('G');
  });

  // Creation 1 and 2: the resizer on the per-user folder, with the program's fonts when set.
  FResizer = new TZRFormSize(this);
  FResizer->RootDir = BTRVI::UserDataDir;
  FResizer->FontChange = BTRVI::UseCustomFonts;
  FResizer->Prepare();

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");

  // Creation 4: the printer settings of this user.
  FSettings = std::make_unique<TGetFormularPrinter>();
  FConfiguration->setText(FSettings->Description());
  FRefreshPrinterTab = true;

  // Creation 5: the flat-rate text waits for the show.
  FWartLabel->hide();
  FWartText->hide();

  FMarqueeTimer = new QTimer(this);
  FMarqueeTimer->setInterval(100);
  connect(FMarqueeTimer, &QTimer::timeout, this, &TFirm_MDIChild::MarqueeTick);

  // Returns Accepted instead of the result of exec, because the dialog also closes with accept
  // when no entry was current. The selected list is filled by the dialog itself through the
  // pointer.
  ChooseForms = [this](QStringList& selected, QString& focused) {
    TFIRDrFoAnlage dialog(this, &selected);
    dialog.exec();
    focused = dialog.FocusedItem();
    return dialog.Accepted();
  };
  // An empty name means cancelled; value(0) also gives an empty string when the dialog returns no
  // file, so the caller needs a single test.
  ChooseImportFile = [this] {
    QFileDialog dialog(this, QStringLiteral("Druckereinstellungen importieren"), BTRVI::UserDataDir,
                       QStringLiteral("Druckereinstellungen (Druck*.dat Druck*.DAT);;Alle Dateien (*)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
  ChooseExportFile = [this] {
    QFileDialog dialog(this, QStringLiteral("Druckereinstellungen als Text speichern"),
                       BTRVI::RootPath + QStringLiteral("DATA"),
                       QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
  };
}

TFirm_MDIChild::~TFirm_MDIChild() {
  // The exits go first: tearing down the controls moves the focus, and a field handler must not
  // run against views and controls that are already being closed.
  DisconnectFieldExits(this);
  if (FPosition) FPosition->SavePosition();
  // The rows hold a plain pointer to FSettings and are removed while it still exists. Saving comes
  // last, after no row can change the settings.
  FreeRows();
  for (TVAccess* c : {FFir.get(), FFirLw.get(), FFirTx.get()}) c->Close();
  if (FSettings) FSettings->Save();
}

void TFirm_MDIChild::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // A refused close keeps the window in use, so the field exits stay connected in that case.
  if (event->isAccepted()) DisconnectFieldExits(this);
}

// Finds a text box by its data field, without regard to case, or returns null. Bank1 and Bank2 are
// bound twice, on the account and on the IBAN tab; the box created first is the one returned.
// Check boxes are not in FAllTexts and cannot be found this way.
TVAText* TFirm_MDIChild::Field(const QString& name) const {
  for (TVAText* t : FAllTexts)
    if (t->DataField().compare(name, Qt::CaseInsensitive) == 0) return t;
  return nullptr;
}

// Puts the label in the given column and the box in the next one. An empty label leaves the first
// cell free, which callers use to place a label they need to keep, for instance to hide it later.
// A length or width of 0 leaves the control's default.
TVAText* TFirm_MDIChild::AddText(QWidget* page, int row, int col, const QString& label, const QString& field,
                                 TVAccess* access, int maxLength, int width) {
  QGridLayout* grid = GridOf(page);
  if (!label.isEmpty()) grid->addWidget(new QLabel(label, page), row, col);
  auto* edit = new TVAText(page);
  edit->setObjectName(field);
  edit->SetVAccess(access);
  edit->SetDataField(field);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  if (width > 0) edit->setMaximumWidth(width);
  grid->addWidget(edit, row, col + 1);
  FAllTexts.append(edit);
  return edit;
}

// The box covers two columns, the same space as a label with its text box, so both kinds of row
// line up in one grid.
TVACheck* TFirm_MDIChild::AddCheck(QWidget* page, int row, int col, const QString& text, const QString& field,
                                   TVAccess* access) {
  auto* box = new TVACheck(page);
  box->setText(text);
  box->setObjectName(field);
  box->SetVAccess(access);
  box->SetDataField(field);
  GridOf(page)->addWidget(box, row, col, 1, 2);
  return box;
}

void TFirm_MDIChild::BuildBetriebsdaten(QWidget* page) {
  TVAccess* f = FFir.get();
  const struct {
    const char* Label;
    const char* Field;
    int Max;
  } address[] = {{"Firma:", "NL_Nr", 2},          {"Mandant:", "FibuMandant", 2}, {"Anlage:", "Datum", 8},
                 {"Name 1:", "Name1", 30},        {"Name 2:", "Name2", 30},       {"Straße/Nr.:", "Strasse", 30},
                 {"PLZ / Ort:", "Ort", 30},       {"Telefon:", "Telefon", 15},    {"Fax:", "Telex", 20},
                 {"Domain:", "Domain", 29}};
  int row = 0;
  for (const auto& a : address) AddText(page, row++, 0, QString::fromUtf8(a.Label), QString::fromLatin1(a.Field), f, a.Max);
  // Creation 6: the counters' lengths.
  const struct {
    const char* Label;
    const char* Field;
    int Max;
  } counters[] = {{"Projekt-Nr.:", "ProjNr", 10},    {"Angebotsnr.:", "AngebNr", 10}, {"Liefernr.:", "LiefNr", 8},
                  {"Auftragsnr.:", "AuftrNr", 10},   {"Rech.-Nr.:", "RechnNr", 10},   {"Gutsch.-Nr.:", "GutschrNr", 10},
                  {"Bestellnr.:", "BestellNr", 10},  {"Vertragsnr.:", "W_VertragNr", 8}, {"Kassenbel.:", "KassenNr", 8},
                  {"Tgl-Projektnr.:", "EinLiefNr", 8}, {"Ausschreibung:", "AusSchreibNr", 10}};
  row = 0;
  for (const auto& c : counters) AddText(page, row++, 2, QString::fromUtf8(c.Label), QString::fromLatin1(c.Field), f, c.Max, 110);

  FCompanySub = new QTabWidget(page);
  // Row 12 lies below both columns: the address fields fill rows 0 to 9 and the counters rows 0 to
  // 10.
  GridOf(page)->addWidget(FCompanySub, 12, 0, 1, 4);
  auto* mwst = new QWidget;
  FCompanySub->addTab(mwst, QStringLiteral("MwSt"));
  for (int i = 1; i <= 5; ++i) {
    AddText(mwst, i - 1, 0, QStringLiteral("MwSt %1:").arg(i), QStringLiteral("MwStS%1").arg(i), f, 6, 70);
    AddText(mwst, i - 1, 2, QStringLiteral("Konto:"), QStringLiteral("Mwstkto%1").arg(i), f, 8, 90);
  }
  AddText(mwst, 0, 4, QStringLiteral("UstIDNr.:"), QStringLiteral("Ust_ID"), f, 15);
  AddText(mwst, 1, 4, QStringLiteral("Steuernr.:"), QStringLiteral("Steuernummer"), f, 20);
  AddText(mwst, 2, 4, QStringLiteral("MwSt - Nachforderung:"), QStringLiteral("Kto_Mwst_Nach"), f, 8);
  Finish(mwst);

  FRevenuePage = new QWidget;
  FCompanySub->addTab(FRevenuePage, QStringLiteral("Erlöskonten"));
  const struct {
    const char* Label;
    const char* Field;
  } revenue[] = {{"Lohn :", "Ekto1"},          {"Material:", "Ekto2"},          {"Rechnung:", "Erloeskonto"},
                 {"Kassenkonto:", "Ekto3"},    {"Kassengegenkonto:", "Ekto4"},  {"Kassenrechnungskonto:", "Ekto5"},
                 {"Kassenkostenstelle:", "Ekto6"}, {"Teil-/Abschlagsrechnung", "Ekto7"}};
  row = 0;
  for (const auto& r : revenue) {
    // Four entries stand in a column pair before the next pair begins: entry 5 goes to row 1 (5 %
    // 4) and column 2 (5 / 4 * 2).
    TVAText* t = AddText(FRevenuePage, row % 4, (row / 4) * 2, QString::fromUtf8(r.Label), QString::fromLatin1(r.Field), f, 8, 100);
    // An entry the account cannot take is refused with the range message.
    connect(t, &QLineEdit::editingFinished, this, [t] {
      const QString text = t->text().trimmed();
      // An empty entry is allowed. Text such as "84a" fails the conversion, and after the message
      // the box is refreshed from the field.
      bool ok = text.isEmpty();
      if (!ok) {
        const qlonglong v = text.toLongLong(&ok);
        ok = ok && v >= INT32_MIN && v <= INT32_MAX;
      }
      if (!ok) {
        Messages::ShowError(QStringLiteral("Ihre Eingabe liegt nicht im zugelassenen Wertebereich!"));
        t->RefreshFromField();
      }
    });
    ++row;
  }
  FSplit = AddCheck(FRevenuePage, 4, 0, QStringLiteral("Splitting Erlöskonten"), QStringLiteral("ErloseKtoSplitt"), f);
  // clicked reports the user's own action, unlike toggled, so setting the box while a record is
  // loaded does not bring up the warning.
  connect(FSplit, &QCheckBox::clicked, this, &TFirm_MDIChild::CheckRevenueSplit);
  Finish(FRevenuePage);

  // The booking kinds are not kept by this program: the sub-tab stays hidden and empty.
  auto* booking = new QWidget;
  const int bookingIndex = FCompanySub->addTab(booking, QStringLiteral("Buchungsarten"));
  FCompanySub->setTabVisible(bookingIndex, false);

  auto* bank = new QWidget;
  FCompanySub->addTab(bank, QStringLiteral("BLZ/Konto"));
  // Three rows per bank: bank 1 takes rows 0 to 2, bank 2 rows 3 to 5.
  for (int i = 1; i <= 2; ++i) {
    AddText(bank, (i - 1) * 3, 0, QStringLiteral("Bank %1:").arg(i), QStringLiteral("Bank%1").arg(i), f, 20);
    AddText(bank, (i - 1) * 3 + 1, 0, QStringLiteral("BLZ %1:").arg(i), QStringLiteral("BLZ%1").arg(i), f, 10);
    AddText(bank, (i - 1) * 3 + 2, 0, QStringLiteral("Konto %1:").arg(i), QStringLiteral("Konto%1").arg(i), f, 15);
  }
  Finish(bank);
  auto* iban = new QWidget;
  FCompanySub->addTab(iban, QStringLiteral("BIC/IBAN"));
  for (int i = 1; i <= 2; ++i) {
    AddText(iban, (i - 1) * 3, 0, QStringLiteral("Bank %1:").arg(i), QStringLiteral("Bank%1").arg(i), f, 20);
    AddText(iban, (i - 1) * 3 + 1, 0, QStringLiteral("BIC %1:").arg(i), QStringLiteral("BIC%1").arg(i), f, 11);
    AddText(iban, (i - 1) * 3 + 2, 0, QStringLiteral("IBAN %1:").arg(i), QStringLiteral("IBAN%1").arg(i), f, 34);
  }
  Finish(iban);
  Finish(page);
}

void TFirm_MDIChild::BuildVoreinstellung(QWidget* page) {
  TVAccess* f = FFir.get();
  QGridLayout* grid = GridOf(page);
  const char* costLabels[] = {"Kalkulatorischer Mittellohn:", "Lohngebundene Nebenkosten:", "Allgemeine Nebenkosten:",
                              "", "", "Bruttostundenlohn:"};
  // W, Pd (per cent), Pa (per cent), Dd, Da (amounts), B.
  for (int i = 0; i < 6; ++i) {
    FCost[size_t(i)] = new QLineEdit(page);
    FCost[size_t(i)]->setAlignment(Qt::AlignRight);
    FCost[size_t(i)]->setMaximumWidth(90);
  }
  // The gross wage is a result of CalcCosts; CostsExit does not read this box, so typing here
  // would have no effect.
  FCost[5]->setReadOnly(true);
  grid->addWidget(new QLabel(QString::fromUtf8(costLabels[0]), page), 0, 0);
  // The grid order differs from the array order: the amounts FCost[3] and FCost[4] stand to the
  // right of their percentages FCost[1] and FCost[2]. CostsExit and ShowCosts go by the array
  // index.
  grid->addWidget(FCost[0], 0, 1);
  grid->addWidget(new QLabel(QString::fromUtf8(costLabels[1]), page), 1, 0);
  grid->addWidget(FCost[1], 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("%"), page), 1, 2);
  grid->addWidget(FCost[3], 1, 3);
  grid->addWidget(new QLabel(QString::fromUtf8(costLabels[2]), page), 2, 0);
  grid->addWidget(FCost[2], 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("%"), page), 2, 2);
  grid->addWidget(FCost[4], 2, 3);
  grid->addWidget(new QLabel(QString::fromUtf8(costLabels[5]), page), 3, 0);
  grid->addWidget(FCost[5], 3, 3);
  for (int r : {0, 1, 2, 3}) {
    auto* dm = new QLabel(QStringLiteral(" DM"), page);
    FCurrencyLabels.append(dm);
    grid->addWidget(dm, r, 4);
  }
  // The mode tells which side is the source: leaving the wage or a percentage recalculates the
  // amounts, leaving an amount (mode W) recalculates the percentages. CalcCosts tests for W alone,
  // so P and G work alike.
  connect(FCost[0], &QLineEdit::editingFinished, this, [this] { CostsExit('P'); });
  connect(FCost[1], &QLineEdit::editingFinished, this, [this] { CostsExit('P'); });
  connect(FCost[2], &QLineEdit::editingFinished, this, [this] { CostsExit('P'); });
  connect(FCost[3], &QLineEdit::editingFinished, this, [this] { CostsExit('W'); });
  connect(FCost[4], &QLineEdit::editingFinished, this, [this] { CostsExit('W'); });
  AddText(page, 4, 0, QStringLiteral("Materialgemeinkosten:"), QStringLiteral("M_GemKosten"), f, 8, 90);

  const char* factorRows[] = {"Lohn:", "Material:", "Fremdleistung:", "Geräte:", "Sonstiges:"};
  for (int level = 1; level <= 3; ++level) grid->addWidget(new QLabel(QStringLiteral("Ebene %1").arg(level), page), 5, level);
  for (int r = 0; r < 5; ++r) {
    grid->addWidget(new QLabel(QString::fromUtf8(factorRows[r]), page), 6 + r, 0);
    for (int level = 1; level <= 3; ++level) {
      auto* t = new TVAText(page);
      t->SetVAccess(f);
      // The field name is built from row and level, both counted from 1: the second row at level 3
      // is bound to Fakt23.
      t->SetDataField(QStringLiteral("Fakt%1%2").arg(r + 1).arg(level));
      t->setMaximumWidth(70);
      FAllTexts.append(t);
      grid->addWidget(t, 6 + r, level);
    }
  }
  AddText(page, 11, 0, QStringLiteral("Stunden/Tag:"), QStringLiteral("Std_Pro_Tag"), f, 6, 70);

  FEuroPicture = new QLabel(QStringLiteral("€"), page);
  grid->addWidget(FEuroPicture, 0, 6);
  FEuroBox = new QCheckBox(QStringLiteral("Berechnung in EURO"), page);
  grid->addWidget(FEuroBox, 0, 7, 1, 2);
  // This box is not bound, so its state is put into the field by hand before the amounts are shown
  // again in the chosen currency.
  connect(FEuroBox, &QCheckBox::clicked, this, [this](bool on) {
    FFir->SetFieldValue(QStringLiteral("Euro"), on ? QStringLiteral("True") : QStringLiteral("False"));
    EuroBoxClick();
  });
  FRateLabel = new QLabel(QStringLiteral("Umrechnungskurs:"), page);
  grid->addWidget(FRateLabel, 1, 7);
  // The empty label leaves column 7 to FRateLabel, which has to be a member because it is watched
  // for double clicks and gets a new text after the conversion.
  FRate = AddText(page, 1, 7, QString(), QStringLiteral("EUROKURS"), f, 10, 90);
  FRate->setReadOnly(true);
  // eventFilter unlocks the read-only rate on a double click on this label.
  FRateLabel->installEventFilter(this);

  const struct {
    const char* Label;
    const char* Field;
  } operating[] = {{"Elektro KW/h:", "Elektro"}, {"Gas / cbm:", "Gas"}, {"Diesel / Liter:", "Diesel"},
                   {"Benzin /Liter:", "Benzin"},  {"Super / Liter:", "Super"}};
  // The order of this table is repeated in the field lists of ShowCosts and OperatingCostExit,
  // which pick the field by the same index. A new entry has to be added in all three places and in
  // FOperating.
  for (int i = 0; i < 5; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(operating[i].Label), page), 3 + i, 7);
    FOperating[size_t(i)] = new QLineEdit(page);
    FOperating[size_t(i)]->setObjectName(QString::fromLatin1(operating[i].Field));
    FOperating[size_t(i)]->setAlignment(Qt::AlignRight);
    FOperating[size_t(i)]->setMaximumWidth(90);
    grid->addWidget(FOperating[size_t(i)], 3 + i, 8);
    auto* dm = new QLabel(QStringLiteral(" DM"), page);
    FCurrencyLabels.append(dm);
    grid->addWidget(dm, 3 + i, 9);
    connect(FOperating[size_t(i)], &QLineEdit::editingFinished, this, [this, i] { OperatingCostExit(i); });
  }

  grid->addWidget(new QLabel(QStringLiteral("Einheiten"), page), 12, 0);
  auto* units = new QWidget(page);
  auto* unitsLayout = new QHBoxLayout(units);
  unitsLayout->setContentsMargins(0, 0, 0, 0);
  for (int i = 1; i <= 10; ++i) {
    auto* t = new TVAText(units);
    t->SetVAccess(f);
    t->SetDataField(QStringLiteral("EM%1").arg(i));
    t->setMaxLength(5);
    t->setMaximumWidth(50);
    FAllTexts.append(t);
    unitsLayout->addWidget(t);
  }
  grid->addWidget(units, 12, 1, 1, 8);
  grid->addWidget(new QLabel(QStringLiteral("Mahngebühren"), page), 13, 0);
  for (int i = 1; i <= 3; ++i) AddText(page, 13 + i, 0, QStringLiteral("%1.").arg(i), QStringLiteral("Mahngeb%1").arg(i), f, 8, 90);
  grid->addWidget(new QLabel(QStringLiteral("Lohnarten"), page), 13, 3);
  grid->addWidget(new QLabel(QStringLiteral("Bezeichnung"), page), 13, 5);
  for (int i = 1; i <= 2; ++i) {
    // These fields belong to record 3, although the rest of the page works on record 1; they are
    // written with the third UpdateRecord.
    AddText(page, 13 + i, 3, QString(), QStringLiteral("LohnNr%1").arg(i), FFirTx.get(), 5, 60);
    AddText(page, 13 + i, 4, QString(), QStringLiteral("LohnBez%1").arg(i), FFirTx.get(), 40);
  }
  Finish(page);
}

void TFirm_MDIChild::BuildTexte(QWidget* page) {
  for (int i = 0; i < 10; ++i) {
    FPayment[size_t(i)] = AddText(page, i, 0, QStringLiteral("%1.").arg(i + 1), QStringLiteral("F_Text%1").arg(i + 1),
                                  FFirTx.get(), 78);
    FPayment[size_t(i)]->setMinimumWidth(420);
  }
  auto* button = new QToolButton(page);
  button->setText(QStringLiteral("Parameter für &Zahlungstexte einfügen"));
  button->setPopupMode(QToolButton::InstantPopup);
  // Opening the menu must leave the focus in the payment text, because PlaceholderChosen inserts
  // into the field that has it and does nothing when none has.
  button->setFocusPolicy(Qt::NoFocus);
  auto* menu = new QMenu(button);
  const QStringList& entries = FirmLogic::PaymentPlaceholders();
  for (int i = 0; i < entries.size(); ++i)
    menu->addAction(entries[i], this, [this, i] { PlaceholderChosen(i); });
  button->setMenu(menu);
  FPlaceholderButton = button;
  GridOf(page)->addWidget(button, 10, 1);
  FWartLabel = new QLabel(QStringLiteral("Rechnungstext Wartungspauschale:"), page);
  GridOf(page)->addWidget(FWartLabel, 11, 0);
  FWartText = new TVAText(page);
  FWartText->SetVAccess(FFirTx.get());
  FWartText->SetDataField(QStringLiteral("WartRechText"));
  FWartText->setMaxLength(40);
  FAllTexts.append(FWartText);
  GridOf(page)->addWidget(FWartText, 11, 1);
  Finish(page);
}

void TFirm_MDIChild::BuildLaufwerke(QWidget* page) {
  const struct {
    const char* Label;
    const char* Field;
  } dirs[] = {{"Adressen:", "Pfad1"},         {"Material:", "Pfad2"},          {"Leistungen/Fremdleistungen:", "Pfad3"},
              {"Angebot / Auftrag :", "Pfad4"}, {"Sonstige", "Pfad6"},          {"Notizen / Texte:", "Pfad5"},
              {"Datenaustausch:", "Pfad23"},  {"Bilder:", "Pfad8"},            {"Formulare:", "Pfad9"},
              {"Sounddateien:", "Pfad22"}};
  int row = 0;
  // The order of the boxes is the contract with DefaultDirectories, which fills them by position.
  // The field numbers do not follow that order: Pfad6 stands before Pfad5.
  for (const auto& d : dirs)
    FDirectories.append(AddText(page, row++, 0, QString::fromUtf8(d.Label), QString::fromLatin1(d.Field), FFirLw.get(), 64));
  // The two form fields are kept out of FDirectories, so they stay editable without "Bearbeiten"
  // and are not touched by the default directories.
  TVAText* head = AddText(page, row, 0, QStringLiteral("Kopfformular:"), QStringLiteral("KopfForm"), FFirLw.get(), 64);
  auto* headPick = new QPushButton(QStringLiteral("..."), page);
  GridOf(page)->addWidget(headPick, row++, 2);
  TVAText* foot = AddText(page, row, 0, QStringLiteral("Fussformular:"), QStringLiteral("FussForm"), FFirLw.get(), 64);
  auto* footPick = new QPushButton(QStringLiteral("..."), page);
  GridOf(page)->addWidget(footPick, row++, 2);
  connect(headPick, &QPushButton::clicked, this, [this, head] { PickForm(head); });
  connect(footPick, &QPushButton::clicked, this, [this, foot] { PickForm(foot); });
  FGrundeinstellung = new QPushButton(QStringLiteral("&Grundeinstellung"), page);
  FGrundeinstellung->setToolTip(QStringLiteral("Belegt die Laufwerkszuordnung mit den Standardwerten!"));
  FBearbeiten = new QPushButton(QStringLiteral("&Bearbeiten"), page);
  FRestartNotice = new QLabel(QStringLiteral("Nach Änderung der Pfade muss das Programm neu gestartet werden."), page);
  FRestartNotice->hide();
  GridOf(page)->addWidget(FBearbeiten, row, 0);
  GridOf(page)->addWidget(FGrundeinstellung, row, 1);
  GridOf(page)->addWidget(FRestartNotice, row + 1, 0, 1, 3);
  connect(FBearbeiten, &QPushButton::clicked, this, &TFirm_MDIChild::BearbeitenClick);
  connect(FGrundeinstellung, &QPushButton::clicked, this, &TFirm_MDIChild::GrundeinstellungClick);
  Finish(page);
}

void TFirm_MDIChild::BuildSystem(QWidget* page) {
  TVAccess* f = FFir.get();
  auto* sub = new QTabWidget(page);
  GridOf(page)->addWidget(sub, 0, 0, 1, 4);

  auto* project = new QWidget;
  sub->addTab(project, QStringLiteral("Projekt"));
  const struct {
    const char* Text;
    const char* Field;
  } projectChecks[] = {{"Lei.-Preis in Pos.-Preis übernehmen", "StlPreis_In_Pos"},
                       {"Gerätepreis in Min. kalkulieren", "Geraet_Min"},
                       {"Preisrückrechnung Preiseinheit/Stückpreis", "mit_Preiseinh"},
                       {"Fuss nur letzte Seite", "FussLastPage"},
                       {"Kein Überschreiben manueller Mengen", "notMasOverwrite"},
                       {"Kurztext in Langtext übernehmen", "KTinLT"},
                       {"Stücklistenmenge in alle Ebenen übern.", "stkMenge"},
                       {"Faktor+Preise in alle Ebenen übernehmen", "StkFakMat"},
                       {"Gesamtmengen bei Teilrechnung erfassen", "TR_Mengen"},
                       {"Pauschale MwSt", "MwStPauschal"},
                       {"ohne Lieferantenpreise", "OhneLip"},
                       {"Mat. in Nachkalkulation bei Direktrechn. ", "DirectMatNKalk"}};
  int row = 0;
  for (const auto& c : projectChecks) AddCheck(project, row++, 0, QString::fromUtf8(c.Text), QString::fromLatin1(c.Field), f);
  GridOf(project)->addWidget(new QLabel(QStringLiteral("Schrittabstand der Positionen"), project), row, 0);
  TVAText* step = AddText(project, row++, 0, QString(), QStringLiteral("Zeilenabst"), f, 2, 50);
  FStep = step;
  // Wrapped in a lambda because StepExit returns a bool that is of no use to the signal.
  connect(step, &QLineEdit::editingFinished, this, [this] { StepExit(); });
  const struct {
    const char* Text;
    const char* Field;
  } stats[] = {{"Leistung", "Stat_LEI"}, {"Material", "Stat_MAT"}, {"Lohn", "Stat_Lohn"},
               {"Fremdlei.", "Stat_FRM"}, {"Gerät", "Stat_GER"},  {"Sonstiges", "Stat_SON"}};
  int col = 0;
  // Three boxes per row, two columns apart: the fifth one (col 4) goes to the second row and
  // column 4. The counter is raised after the comma, so both uses in the call see the same value.
  for (const auto& s : stats) AddCheck(project, row + col / 3, 2 + (col % 3) * 2, QString::fromUtf8(s.Text), QString::fromLatin1(s.Field), f), ++col;
  Finish(project);

  auto* tree = new QWidget;
  sub->addTab(tree, QStringLiteral("Suchbaum"));
  FSearchTree = AddCheck(tree, 0, 0, QStringLiteral("Suchbaum erstellen"), QStringLiteral("Suchbaum"), f);
  FSearchTreeOptions << AddCheck(tree, 1, 0, QStringLiteral("aus Langtext erstellen"), QStringLiteral("SuchLtx"), f);
  FSearchTreeOptions << AddCheck(tree, 2, 0, QStringLiteral("bei Datenübernahme erstellen"), QStringLiteral("UeberSub"), f);
  auto* lengthLabel = new QLabel(QStringLiteral("Länge:"), tree);
  GridOf(tree)->addWidget(lengthLabel, 3, 0);
  // The label is listed together with its box, so both disappear when the search tree is switched
  // off.
  FSearchTreeOptions << lengthLabel << AddText(tree, 3, 0, QString(), QStringLiteral("SuchLaenge"), f, 2, 50);
  FSeparation = AddCheck(tree, 4, 0, QStringLiteral("- = Trennung"), QStringLiteral("SuchTrennung"), f);
  auto* wordLabel = new QLabel(QStringLiteral("ab Wortlänge:"), tree);
  GridOf(tree)->addWidget(wordLabel, 5, 0);
  FSeparationOptions << wordLabel << AddText(tree, 5, 0, QString(), QStringLiteral("TrennabLen"), f, 2, 50);
  // toggled also reports changes made while a record is loaded. It stays silent when the state
  // does not change, which is why AfterRecord1 sets the visibility once more.
  connect(FSearchTree, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget* w : FSearchTreeOptions) w->setVisible(on);
  });
  connect(FSeparation, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget* w : FSeparationOptions) w->setVisible(on);
  });
  Finish(tree);

  auto* system = new QWidget;
  sub->addTab(system, QStringLiteral("System"));
  FUserLogin = AddCheck(system, 0, 0, QStringLiteral("Userlogin vorschlagen"), QStringLiteral("UserLogin"), f);
  AddCheck(system, 1, 0, QStringLiteral("Abfrage Datensicherung"), QStringLiteral("Sicherung"), f);
  AddCheck(system, 2, 0, QStringLiteral("Internes Mailsystem "), QStringLiteral("intMail"), f);
  FEuroKZGroup = new QLabel(QStringLiteral("EURO Umstellung"), system);
  GridOf(system)->addWidget(FEuroKZGroup, 3, 0);
  FEuroKZ = AddCheck(system, 4, 0, QStringLiteral("Anzeige EURO im Startbild"), QStringLiteral("euroKZ"), f);
  FNoZoom = AddCheck(system, 5, 0, QStringLiteral("Langtext nicht zoomen"), QStringLiteral("LTnoZoom"), f);
  auto* sizeLabel = new QLabel(QStringLiteral("Anfangsgröße:"), system);
  GridOf(system)->addWidget(sizeLabel, 6, 0);
  TVAText* size = AddText(system, 6, 0, QString(), QStringLiteral("LTInitSize"), f, 2, 50);
  FZoomOptions << sizeLabel << size;
  connect(FNoZoom, &QCheckBox::clicked, this, [this, size](bool on) {
    // Switching the option off restores the size 8 in the box and in the field, since the hidden
    // box can no longer be corrected by the user.
    if (!on) {
      size->setText(QStringLiteral("8"));
      FFir->SetFieldValue(QStringLiteral("LTInitSize"), QStringLiteral("8"));
    }
    for (QWidget* w : FZoomOptions) w->setVisible(on);
  });
  // The range matches the five texts of TimeUnitText. The box is not bound: AfterRecord1 loads it
  // and SpeichernClick writes it to TimeSwitch.
  FTimeUnit = new QSpinBox(system);
  FTimeUnit->setRange(0, 4);
  FTimeUnitLabel = new QLabel(FirmLogic::TimeUnitText(0), system);
  GridOf(system)->addWidget(FTimeUnit, 7, 0);
  GridOf(system)->addWidget(FTimeUnitLabel, 7, 1);
  connect(FTimeUnit, qOverload<int>(&QSpinBox::valueChanged), this, &TFirm_MDIChild::TimeUnitChanged);
  AddCheck(system, 8, 0, QStringLiteral("Automatische Umnummerierung"), QStringLiteral("AutoUmnum"), f);
  FQuickKalk = new QCheckBox(QStringLiteral("Schnellkalkulation (Erfassen F3/F4)"), system);
  GridOf(system)->addWidget(FQuickKalk, 9, 0);
  FBetrInRec = new QCheckBox(QStringLiteral("Rechnung mit Betreiberinfo"), system);
  FRechBuch = AddCheck(system, 10, 0, QStringLiteral("Rechnungsbuch verwenden"), QStringLiteral("mitREBuch"), f);
  // Creation 1: the operator-information box takes the invoice book's place.
  GridOf(system)->addWidget(FBetrInRec, 10, 0);
  // Hidden, but still in use: FormShow sets its state and SpeichernClick writes it back, so
  // removing the box would take a value out of the save.
  FQuickKalk->hide();
  FRechBuch->hide();
  FDragShow = new QCheckBox(QStringLiteral("Anzeige Masseneditor bei Drag+Drop"), system);
  GridOf(system)->addWidget(FDragShow, 11, 0);
  Finish(system);

  // The panel beside the sub-tabs: copper, fonts, phone dial command.
  FCopper = AddCheck(page, 1, 0, QStringLiteral("Kupferberechnung"), QStringLiteral("mitCU"), f);
  FCopperOptions << AddCheck(page, 2, 0, QStringLiteral("EK inkl. Kupfer berechnen"), QStringLiteral("Kupferinkl"), f);
  auto* delLabel = new QLabel(QStringLiteral("DEL - Notiz"), page);
  GridOf(page)->addWidget(delLabel, 3, 0);
  FCopperOptions << delLabel << AddText(page, 3, 0, QString(), QStringLiteral("DEL1"), f, 8, 90);
  connect(FCopper, &QCheckBox::toggled, this, [this](bool on) {
    for (QWidget* w : FCopperOptions) w->setVisible(on);
  });
  const struct {
    const char* Text;
    const char* Key;
  } fonts[] = {{"Schrift Eingabefelder", "_EIN"}, {"Schrift Beschriftungen", "_BES"}, {"Schrift Masseneditor", "_MAS"}};
  int fontRow = 4;
  for (const auto& fd : fonts) {
    auto* button = new QPushButton(QString::fromUtf8(fd.Text), page);
    auto* sample = new QLabel(QStringLiteral("AaBbYyZz"), page);
    GridOf(page)->addWidget(button, fontRow, 0);
    GridOf(page)->addWidget(sample, fontRow++, 1);
    // Copied into a string of its own, because the lambda runs long after the local table has
    // gone.
    const QString key = QString::fromLatin1(fd.Key);
    connect(button, &QPushButton::clicked, this, [this, key, sample] { FontButton(key, sample); });
  }
  AddText(page, fontRow, 0, QStringLiteral("Telefonwählaufruf:"), QStringLiteral("filler3"), f, 9, 120);
  Finish(page);
}

void TFirm_MDIChild::BuildDrucker(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel(QStringLiteral("Definieren Sie Druckereinstellungen für Formulare. Diese gelten pro "
                                              "Rechner, Mandant, Firma und Benutzer."),
                               page));
  auto* config = new QHBoxLayout;
  config->addWidget(new QLabel(QStringLiteral("Konfiguration:"), page));
  FConfiguration = new QLabel(page);
  config->addWidget(FConfiguration, 1);
  layout->addLayout(config);
  layout->addWidget(TDrFoPanel::CreateHeader(page));
  FRowArea = new QScrollArea(page);
  FRowArea->setWidgetResizable(true);
  auto* rows = new QWidget;
  FRowLayout = new QVBoxLayout(rows);
  FRowLayout->setContentsMargins(0, 0, 0, 0);
  FRowLayout->setSpacing(0);
  // The trailing stretch keeps the rows at the top of the scroll area. CreateRow relies on it
  // being the last item.
  FRowLayout->addStretch();
  FRowArea->setWidget(rows);
  layout->addWidget(FRowArea, 1);
  auto* buttons = new QHBoxLayout;
  auto* neu = new QPushButton(QStringLiteral("Neu"), page);
  auto* loeschen = new QPushButton(QStringLiteral("Löschen"), page);
  // The buttons must not take the focus from the row they act on.
  neu->setFocusPolicy(Qt::NoFocus);
  loeschen->setFocusPolicy(Qt::NoFocus);
  FImportButton = new QPushButton(QStringLiteral("Import"), page);
  // The import stays reachable through the context menu, which shares the same lambda.
  FImportButton->hide();
  buttons->addWidget(neu);
  buttons->addWidget(loeschen);
  buttons->addWidget(FImportButton);
  buttons->addStretch();
  layout->addLayout(buttons);
  connect(neu, &QPushButton::clicked, this, &TFirm_MDIChild::NeuClick);
  connect(loeschen, &QPushButton::clicked, this, &TFirm_MDIChild::LoeschenClick);
  auto import = [this] {
    // Without a chooser, or after a cancel, the name is empty and nothing is imported.
    const QString file = ChooseImportFile ? ChooseImportFile() : QString();
    if (!file.isEmpty()) ImportSettings(file);
  };
  connect(FImportButton, &QPushButton::clicked, this, import);
  page->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(page, &QWidget::customContextMenuRequested, this, [this, page, import](const QPoint& at) {
    QMenu menu(page);
    menu.addAction(QStringLiteral("Einstellungen importieren"), this, import);
    menu.addAction(QStringLiteral("Einstellungen als Text speichern"), this, [this] {
      const QString file = ChooseExportFile ? ChooseExportFile() : QString();
      if (!file.isEmpty()) ExportText(file);
    });
    menu.exec(page->mapToGlobal(at));
  });
}

// ---- show, load, lock ---------------------------------------------------------------------

void TFirm_MDIChild::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show comes from the window system, for example after minimising. Loading again
  // then would replace the buffers and lose what has been typed.
  if (!event->spontaneous()) FormShow();
}

void TFirm_MDIChild::FormShow() {
  FPosition->RestorePosition();
  FMarqueeTimer->stop();
  // The bias is added to the read in LockRecord1; with 0 the same call reads without locking, as a
  // single user needs no lock.
  FLockBias = BTRVI::MultiUser ? 200 : 0;
  // Euro.
  if (BTRVI::EuroKonv) {
    // After the conversion the stored amounts are shown as they are, so the factor must stay out
    // of ShownAmount and StoredAmount.
    FEuroCalc = false;
  } else {
    FEuroCalc = BTRVI::EuroMode;
    FEuroRate = BTRVI::EuroKurs;
  }
  // LoadRecord skips the kind it loaded last. Clearing the marker makes a second show read record
  // 3 again as well.
  FLoadedKind = 0;
  FFontsChanged = false;
  FLocked = false;
  if (FResizer) FResizer->ApplyFonts();
  for (TVAText* d : FDirectories) d->setEnabled(true);
  FGrundeinstellung->setEnabled(true);
  FUserLogin->setEnabled(true);
  FUserLogin->setChecked(false);
  // Record 1 comes first because it takes the lock and sets the dependent controls. The three
  // records live in separate views, so a later read does not disturb the earlier buffers.
  LoadRecord(1);
  LoadRecord(2);
  LoadRecord(3);
  // A rate that is empty, 0 or 1 cannot convert anything, so the box offers the fixed 1.95583 DM
  // per euro. The amounts use FEuroRate, which was taken over above.
  if (FRate->text().trimmed().isEmpty() || GermanFormat::StrToFloat(FRate->text()) == 0 ||
      GermanFormat::StrToFloat(FRate->text()) == 1)
    FRate->setText(QStringLiteral("1,95583"));
  UpdateSpacer();
  FPages->setCurrentIndex(0);
  // The old rows are dropped here and rebuilt when the printer tab is next opened, so showing the
  // window does not query the printers.
  FreeRows();
  FRefreshPrinterTab = true;
  // This repeats what a click on the box does, because loading a record does not emit clicked.
  if (FFir->FieldValue(QStringLiteral("LTnoZoom")).trimmed() == QLatin1String("False"))
    for (QWidget* w : FZoomOptions) w->hide();
  if (BTRVI::EuroKonv) {
    FEuroPicture->hide();
    FRate->hide();
    FEuroBox->setChecked(false);
    FEuroBox->hide();
    FEuroCalc = false;
    FRateLabel->setText(QStringLiteral("EURO - Umstellung durchgeführt!"));
    for (QLabel* l : FCurrencyLabels) l->setText(QStringLiteral("EUR"));
    FEuroKZ->hide();
    FEuroKZGroup->hide();
  } else {
    FEuroBox->setChecked(FEuroCalc);
  }
  // Company and client number can be edited just where the program runs with several of them.
  if (TVAText* t = Field(QStringLiteral("NL_Nr"))) t->setEnabled(BTRVI::MultiFirma);
  if (TVAText* t = Field(QStringLiteral("FibuMandant"))) t->setEnabled(BTRVI::MultiMandant);
  FCopper->setChecked(BTRVI::MitCU);
  // Set by hand because setChecked emits nothing when the box already had this state, and the
  // options would keep their old visibility.
  for (QWidget* w : FCopperOptions) w->setVisible(FCopper->isChecked());
  // These three boxes take their state from the program-wide settings, not from the record;
  // SpeichernClick puts them into their fields.
  FQuickKalk->setChecked(BTRVI::QuickKalk);
  FBetrInRec->setChecked(BTRVI::BetrInRec);
  FDragShow->setChecked(BTRVI::DragShowMassEdit);
  FWartLabel->show();
  FWartText->show();
  // Comes last: the amounts need the loaded record as well as the final FEuroCalc and FEuroRate.
  ShowCosts();
}

bool TFirm_MDIChild::LoadRecord(int kind) {
  // Kind is 1, 2 or 3 and serves as the record's key and as the choice of view. The result is
  // false for another kind, a closed view or a record that is not found, and FLoadedKind then
  // keeps its value.
  if (kind == FLoadedKind) return true;
  TVAccess* c = kind == 1 ? FFir.get() : kind == 2 ? FFirLw.get() : kind == 3 ? FFirTx.get() : nullptr;
  if (!c || !c->IsOpen()) return false;
  c->SetIndexNumber(0);
  c->ClearBuffer();
  // The key goes into the cleared buffer, where GetEqual looks for it; clearing after this line
  // would search for an empty key.
  c->SetFieldValue(QStringLiteral("FirNr"), QString::number(kind));
  if (c->GetEqual(0) != 0) return false;
  if (kind == 1) {
    // The record has been read without a lock at this point, so it can be shown even if the lock
    // fails. The controls are adjusted afterwards, to the version that was read last.
    LockRecord1();
    AfterRecord1();
  }
  FLoadedKind = kind;
  return true;
}

void TFirm_MDIChild::AfterRecord1() {
  // Lets waiting events run so that the controls are up to date before their state is read. User
  // input is held back, as a click in the middle of loading would meet a half-filled window.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  for (QWidget* w : FSearchTreeOptions) w->setVisible(FSearchTree->isChecked());
  for (QWidget* w : FSeparationOptions) w->setVisible(FSeparation->isChecked());
  const int unit = FFir->FieldValue(QStringLiteral("TimeSwitch")).trimmed().toInt();
  // Setting the value silently and calling TimeUnitChanged once also covers an unchanged value,
  // for which no signal would come. An empty field converts to 0, minutes.
  FTimeUnit->blockSignals(true);
  FTimeUnit->setValue(unit);
  FTimeUnit->blockSignals(false);
  TimeUnitChanged(unit);
}

void TFirm_MDIChild::LockRecord1() {
  if (!BTRVI::MultiUser) return;
  // The key is set again because the locked read uses the same buffer.
  FFir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  const int status = FFir->GetEqual(FLockBias);
  if (status == 84) {
    // The text is padded on the left to 100 characters, so it enters from the right and is
    // followed by a gap when MarqueeTick rotates it.
    FMarquee = FormControll ? FormControll->RightJustify(kLockedText, 100) : kLockedText.rightJustified(100);
    setWindowTitle(FMarquee);
    FMarqueeTimer->start();
    FHint = QStringLiteral("Datensatz wird bearbeitet!! nur lesen möglich!");
    SetLockedControls(true);
    FLocked = true;
    // The record was read unlocked before; show it again.
    FFir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    FFir->GetEqual(0);
  } else {
    // A status other than 84 ends the locked state. The controls are released if this window had
    // locked them itself, which FLocked records.
    FMarqueeTimer->stop();
    if (FLocked) {
      SetLockedControls(false);
      FLocked = false;
    }
  }
}

// Blocks the ways to a save: the save button, the editing of directories and the whole printer
// page. Text boxes stay usable, and SpeichernClick tests FLocked again.
void TFirm_MDIChild::SetLockedControls(bool locked) {
  FSpeichern->setEnabled(!locked);
  FBearbeiten->setEnabled(!locked);
  if (locked) FRestartNotice->hide();
  FPrinterPage->setEnabled(!locked);
}

void TFirm_MDIChild::MarqueeTick() {
  if (FMarquee.isEmpty()) return;
  // The first character moves to the end: "abc" becomes "bca". The length stays the same, so the
  // text comes round again after as many ticks as it has characters.
  FMarquee = FMarquee.mid(1) + FMarquee.left(1);
  setWindowTitle(FMarquee);
}

void TFirm_MDIChild::UpdateSpacer() {
  // The spacer takes what the two buttons leave, less 30 for margins and gaps, which moves the
  // save button to the right edge. A window of 600 with buttons of 80 gives 410; a negative rest
  // becomes 0.
  const int width = this->width() - FSpeichern->width() - FBeenden->width() - 30;
  FSpacer->setFixedWidth(std::max(width, 0));
}

void TFirm_MDIChild::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateSpacer();
}

// ---- save and end -------------------------------------------------------------------------

int16_t TFirm_MDIChild::UpdateRecord(int record) {
  TVAccess* c = record == 1 ? FFir.get() : record == 2 ? FFirLw.get() : FFirTx.get();
  // A closed view is reported as a failure even if its own status is 0; 3 is then used, so that
  // the caller does not take it for success.
  if (!c->IsOpen()) return int16_t(c->Status() ? c->Status() : 3);
  if (FRenew[record]) {
    // Changed elsewhere since it was read: take the record's current version, put the
    // window's bytes back over it, and write those.
    const QByteArray mine(reinterpret_cast<const char*>(c->Buffer()), c->DataLength());
    // The window's bytes had to be copied first, since the read below fills the same buffer.
    c->SetIndexNumber(0);
    c->SetFieldValue(QStringLiteral("FirNr"), QString::number(record));
    // Record 1 is read again with the lock bias if this window may hold the lock; the other two
    // records are read without one.
    const int status = c->GetEqual(record == 1 && BTRVI::MultiUser && !FLocked ? FLockBias : 0);
    if (status != 0) return int16_t(status);
    // The whole record is covered, so changes made elsewhere to other fields of this record are
    // replaced by the window's values.
    c->CopyToBuffer(mine.constData(), int(mine.size()), 0);
    emit c->OnReposition();
  }
  const int status = c->Update();
  // Status 80 means the record was changed in the meantime. This save still fails; the mark makes
  // the next one take the branch above.
  FRenew[record] = status == 80;
  return int16_t(status);
}

void TFirm_MDIChild::SpeichernClick() {
  // The button is disabled while locked; this test also covers a call from elsewhere.
  if (FLocked) return;
  // The unbound controls come first: their values have to be in the buffer of record 1 before
  // UpdateRecord writes it.
  BTRVI::BetrInRec = FBetrInRec->isChecked();
  FFir->SetFieldValue(QStringLiteral("BetrinRec"), BTRVI::BetrInRec ? QStringLiteral("True") : QStringLiteral("False"));
  BTRVI::DragShowMassEdit = FDragShow->isChecked();
  FFir->SetFieldValue(QStringLiteral("DragShowMassEdit"), BTRVI::DragShowMassEdit ? QStringLiteral("1") : QStringLiteral("0"));
  FFir->SetFieldValue(QStringLiteral("QuickKalk"), FQuickKalk->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
  FFir->SetFieldValue(QStringLiteral("TimeSwitch"), QString::number(FTimeUnit->value()));
  // The field being edited is written when the focus leaves it.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus)) {
    // Emitted by hand so that handlers such as CostsExit and StepExit run before the records are
    // written. An invalid step has been replaced by 1 by then, and the save goes on with that.
    if (auto* edit = qobject_cast<QLineEdit*>(focus)) emit edit->editingFinished();
    FSpeichern->setFocus();
  }
  int16_t failed = 0;
  // A failure does not stop the loop: the remaining records are still tried, and the message names
  // the first failing status.
  for (int record = 1; record <= 3; ++record) {
    const int16_t status = UpdateRecord(record);
    // A record changed at another workstation is not saved either.
    if (status != 0 && failed == 0) failed = status;
  }
  // New fonts take effect here, not when they are chosen; FontButton just leaves the mark. This
  // happens even if a record failed, since the fonts are stored separately.
  if (FFontsChanged && FResizer) FResizer->ApplyFonts();
  FFontsChanged = false;
  if (failed != 0) {
    FHint = QStringLiteral("Daten nicht gespeichert.");
    Messages::ShowError(QStringLiteral("Die Firmenstammdaten konnten nicht korrekt gespeichert werden.\r\n\r\nStatus: ") +
                        QString::number(failed));
  } else {
    FHint = QStringLiteral("Daten wurden gespeichert.");
    Messages::ShowInformation(QStringLiteral("Die Firmenstammdaten wurden gespeichert."));
  }
  // The rest of the program works with these shared values, so they are read again after a save.
  // LastFirRecord is set to 0 before each reader, so none starts with the mark left by the one
  // before.
  if (GetFir_Para) {
    BTRVI::LastFirRecord = 0;
    GetFir_Para->ReadCompanyParameters();
    BTRVI::LastFirRecord = 0;
    GetFir_Para->ReadPaths();
    BTRVI::LastFirRecord = 0;
    GetFir_Para->ReadWartRechText();
  }
  // The reload may have brought another rate. EuroHandler below takes FEuroCalc from the box again
  // and shows the amounts with the new rate.
  if (!BTRVI::EuroKonv) {
    FEuroCalc = BTRVI::EuroMode;
    FEuroRate = BTRVI::EuroKurs;
  }
  EuroHandler();
  CheckRevenueSplit();
}

// Leaves without writing the company records, so edits still in the buffers are lost. The lock is
// given back first, or other workstations would stay read-only. Printer settings are saved by the
// destructor all the same.
void TFirm_MDIChild::BeendenClick() {
  if (BTRVI::MultiUser && FFir->IsOpen()) FFir->Unlock(0);
  CloseWorkingWindow(this);
}

// ---- costs and euro -----------------------------------------------------------------------

double TFirm_MDIChild::Number(const QLineEdit* edit) const {
  // The preset 0 is the result if the conversion writes no value.
  double value = 0;
  GermanFormat::TryStrToFloat(edit->text().trimmed(), value);
  return value;
}

void TFirm_MDIChild::SetNumber(QLineEdit* edit, double value, int decimals) {
  edit->setText(GermanFormat::FormatFixed(value, decimals));
}

// Fills the cost and operating boxes from record 1. A field that cannot be converted starts from
// 0, so an empty record shows zeros.
void TFirm_MDIChild::ShowCosts() {
  auto stored = [this](const char* field) {
    double v = 0;
    GermanFormat::TryStrToFloat(FFir->FieldValue(QString::fromLatin1(field)).trimmed(), v);
    return v;
  };
  // Amounts pass through ShownAmount, percentages do not: with euro on at 1.95583, a stored wage
  // of 39.1166 is shown as 20, while 80 per cent stays 80 in either currency.
  SetNumber(FCost[0], FirmLogic::ShownAmount(stored("Mittellohn"), FEuroCalc, FEuroRate));
  SetNumber(FCost[1], stored("NK_P_Direkt"));
  SetNumber(FCost[2], stored("NK_P_Allgem"));
  SetNumber(FCost[3], FirmLogic::ShownAmount(stored("NK_DM_Direkt"), FEuroCalc, FEuroRate));
  SetNumber(FCost[4], FirmLogic::ShownAmount(stored("NK_DM_Allgem"), FEuroCalc, FEuroRate));
  SetNumber(FCost[5], FirmLogic::ShownAmount(stored("BM_Lohn"), FEuroCalc, FEuroRate));
  const char* operating[] = {"Elektro", "Gas", "Diesel", "Benzin", "Super"};
  // The operating prices are shown with three decimals, since prices per litre or cubic metre need
  // them.
  for (int i = 0; i < 5; ++i)
    SetNumber(FOperating[size_t(i)], FirmLogic::ShownAmount(stored(operating[i]), FEuroCalc, FEuroRate), 3);
}

// Reads the boxes, lets CalcCosts fill in the dependent side and writes the result to both the
// boxes and the buffer of record 1. Euro at 1.95583 with wage 20 and 80 and 25 per cent: the
// amounts become 16 and 5, the gross wage 41, and the fields receive 39.1166 for the wage and
// 80.1890 for the gross wage.
void TFirm_MDIChild::CostsExit(char mode) {
  FirmLogic::TCosts c;
  // The figures are in the displayed currency from here on; they are converted back when the
  // fields are written.
  c.W = Number(FCost[0]);
  c.Pd = Number(FCost[1]);
  c.Pa = Number(FCost[2]);
  c.Dd = Number(FCost[3]);
  c.Da = Number(FCost[4]);
  FirmLogic::CalcCosts(c, mode);
  SetNumber(FCost[0], c.W);
  SetNumber(FCost[1], c.Pd);
  SetNumber(FCost[2], c.Pa);
  SetNumber(FCost[3], c.Dd);
  SetNumber(FCost[4], c.Da);
  SetNumber(FCost[5], c.B);
  // Fields get four decimals, so less is lost to rounding when an amount is converted to euro and
  // back.
  auto text = [](double v) { return GermanFormat::FormatFixed(v, 4); };
  FFir->SetFieldValue(QStringLiteral("NK_P_Direkt"), text(c.Pd));
  FFir->SetFieldValue(QStringLiteral("NK_P_Allgem"), text(c.Pa));
  FFir->SetFieldValue(QStringLiteral("Mittellohn"), text(FirmLogic::StoredAmount(c.W, FEuroCalc, FEuroRate)));
  FFir->SetFieldValue(QStringLiteral("NK_DM_Direkt"), text(FirmLogic::StoredAmount(c.Dd, FEuroCalc, FEuroRate)));
  FFir->SetFieldValue(QStringLiteral("NK_DM_Allgem"), text(FirmLogic::StoredAmount(c.Da, FEuroCalc, FEuroRate)));
  FFir->SetFieldValue(QStringLiteral("BM_Lohn"), text(FirmLogic::StoredAmount(c.B, FEuroCalc, FEuroRate)));
}

void TFirm_MDIChild::OperatingCostExit(int index) {
  const char* fields[] = {"Elektro", "Gas", "Diesel", "Benzin", "Super"};
  // The index selects from the list above and from FOperating, which both have five entries;
  // another value is ignored.
  if (index < 0 || index > 4) return;
  const double shown = Number(FOperating[size_t(index)]);
  FFir->SetFieldValue(QString::fromLatin1(fields[index]),
                      GermanFormat::FormatFixed(FirmLogic::StoredAmount(shown, FEuroCalc, FEuroRate), 4));
}

void TFirm_MDIChild::EuroHandler() {
  // After the conversion there is nothing to switch; the labels are set and the figures stay as
  // they are.
  if (BTRVI::EuroKonv) {
    for (QLabel* l : FCurrencyLabels) l->setText(QStringLiteral("EUR"));
    return;
  }
  FEuroCalc = FEuroBox->isChecked();
  // The order matters. ShowCosts first puts the boxes into the chosen currency, and CostsExit then
  // reads them. The other way round, a wage of 39.1166 DM would be taken for euro and stored as
  // about 76.5.
  ShowCosts();
  CostsExit('G');
}

void TFirm_MDIChild::EuroBoxClick() { EuroHandler(); }

bool TFirm_MDIChild::eventFilter(QObject* watched, QEvent* event) {
  // Each double click switches between locked and editable. The event is still passed on, so the
  // label behaves normally.
  if (watched == FRateLabel && event->type() == QEvent::MouseButtonDblClick) FRate->setReadOnly(!FRate->isReadOnly());
  return QWidget::eventFilter(watched, event);
}

void TFirm_MDIChild::CheckRevenueSplit() {
  // The split needs separate accounts for wages and material, so there is nothing to check while
  // it is off.
  if (!FSplit->isChecked()) return;
  auto account = [this](const char* field) { return FFir->FieldValue(QString::fromLatin1(field)).trimmed().toLongLong(); };
  // The accounts are read from the fields, not from the boxes. Empty or non-numeric text converts
  // to 0 and counts as missing.
  if (account("Ekto1") != 0 && account("Ekto2") != 0) return;
  Messages::ShowWarning(QStringLiteral("Tragen Sie die allgemeinen Erlöskonten\r\nfür Lohn und Material ein."));
  // The account fields lie on a sub-tab of the first page; both levels have to be switched before
  // the field can take the focus. The check box itself stays as the user set it.
  FPages->setCurrentIndex(0);
  FCompanySub->setCurrentWidget(FRevenuePage);
  if (TVAText* t = Field(QStringLiteral("Ekto1"))) t->setFocus();
}

// ---- other field rules --------------------------------------------------------------------

bool TFirm_MDIChild::StepExit() {
  bool ok = false;
  // An empty text, letters, 0 and 51 are all refused: the conversion or the range 1 to 50 fails,
  // and the step goes back to 1.
  const int step = FStep->text().trimmed().toInt(&ok);
  if (ok && FirmLogic::ValidPositionStep(step)) return true;
  Messages::ShowError(FirmLogic::PositionStepMessage());
  FStep->setText(QStringLiteral("1"));
  // The field is set as well, so a save that follows at once does not write the refused value.
  FFir->SetFieldValue(QStringLiteral("Zeilenabst"), QStringLiteral("1"));
  FStep->setFocus();
  return false;
}

// An unknown unit gives an empty text, and the label then keeps the one it has.
void TFirm_MDIChild::TimeUnitChanged(int unit) {
  const QString text = FirmLogic::TimeUnitText(unit);
  if (!text.isEmpty()) FTimeUnitLabel->setText(text);
}

void TFirm_MDIChild::PlaceholderChosen(int entry) {
  const QStringList& entries = FirmLogic::PaymentPlaceholders();
  if (entry < 0 || entry >= entries.size()) return;
  TVAText* field = nullptr;
  // The field that has the focus is the target. That works because the menu button does not accept
  // the focus itself.
  QWidget* focus = QApplication::focusWidget();
  for (TVAText* t : FPayment)
    if (t == focus) field = t;
  if (!field) return;
  const QString code = FirmLogic::PlaceholderCode(entries[entry]);
  // Entry 0 in "in Tagen" with the caret at 3 gives "in #1Tagen" and at = 3; the two characters of
  // the code are then selected, so the user sees what was added and can type over it.
  int at = 0;
  const QString text = FirmLogic::InsertPlaceholder(field->text(), field->cursorPosition(), code, &at);
  field->setText(text);
  // The field is written at once instead of waiting for the focus to leave, so a save right after
  // the insertion includes the code.
  field->Binding().Write(text);
  field->setSelection(at, int(code.size()));
  field->setFocus();
}

void TFirm_MDIChild::FontButton(const QString& key, QLabel* sample) {
  if (!FormControll) return;
  // Without a stored name the dialog starts from the sample's font, and the colour below becomes
  // black. The font dialog returns no colour, so a stored one is carried over.
  const TFontData stored = FormControll->LoadFont(key);
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, stored.Name.isEmpty() ? sample->font() : stored.ToQFont(), this);
  if (!ok) return;
  FormControll->SaveFont(key, TFontData::FromQFont(font, stored.Name.isEmpty() ? QColor(Qt::black) : stored.ToQColor()));
  // The resizer reloads its fonts for the other two keys; the quantity editor's font has no effect
  // on this window and needs no later ApplyFonts.
  if (key != QLatin1String("_MAS")) {
    if (FResizer) FResizer->LoadFonts();
    FFontsChanged = true;
  }
  sample->setFont(font);
}

// ---- directories --------------------------------------------------------------------------

void TFirm_MDIChild::DirectoriesTabShown() {
  // The paths are locked on each visit to the tab, so changing them takes a deliberate click on
  // "Bearbeiten".
  for (TVAText* d : FDirectories) d->setEnabled(false);
  FGrundeinstellung->setEnabled(false);
  // While another workstation holds the record, the edit button keeps the disabled state that
  // SetLockedControls gave it.
  if (!FLocked) {
    FBearbeiten->setEnabled(true);
    FRestartNotice->hide();
  }
}

void TFirm_MDIChild::BearbeitenClick() {
  // Reverses DirectoriesTabShown and shows the restart notice. The button disables itself, as it
  // has nothing left to unlock until the tab is opened again.
  for (TVAText* d : FDirectories) d->setEnabled(true);
  FGrundeinstellung->setEnabled(true);
  FRestartNotice->show();
  FBearbeiten->setEnabled(false);
  if (!FDirectories.isEmpty()) FDirectories.first()->setFocus();
}

void TFirm_MDIChild::GrundeinstellungClick() {
  const QStringList values = FirmLogic::DefaultDirectories(BTRVI::DataDir, BTRVI::RootPath, BTRVI::NewFileNames);
  // Boxes and values are paired by position, and the shorter list ends the loop. The boxes and the
  // buffer change here; the file changes with the next save.
  for (int i = 0; i < FDirectories.size() && i < values.size(); ++i) {
    FDirectories[i]->setText(values[i]);
    FDirectories[i]->Binding().Write(values[i]);
  }
}

void TFirm_MDIChild::PickForm(TVAText* field) {
  const QString root = BTRVI::RootPath;
  // The current directory belongs to the whole process, and a file dialog can change it. It is set
  // to the program's root before and after, so relative names elsewhere keep working.
  QDir::setCurrent(root);
  const QString start = BTRVI::Pfad[1].trimmed().isEmpty() ? root : TPathHelper::NativePath(BTRVI::Pfad[1].trimmed());
  const QString file = QFileDialog::getOpenFileName(this, QString(), start,
                                                    QStringLiteral("Worddokument(*.DOC) (*.DOC *.DOT)"));
  QDir::setCurrent(root);
  if (file.isEmpty()) return;
  // setText changes the display; the explicit write brings the same name into the record buffer.
  field->setText(file);
  field->Binding().Write(file);
}

// ---- printer tab --------------------------------------------------------------------------

TDrFoPanel* TFirm_MDIChild::CreateRow(int number, const QString& caption) {
  auto* row = new TDrFoPanel(FRowArea->widget());
  row->SetDataBase(FSettings.get());
  row->SetFormName(caption);
  // Inserted before the trailing stretch, so the new row follows the existing ones and all stay at
  // the top.
  FRowLayout->insertWidget(FRowLayout->count() - 1, row);
  // Numbers start at 1 and the array at 0: row 1 is kept in FRows[0]. The caller has to pass 1 to
  // MaxRows and a free slot, because an occupied one would be overwritten without a delete.
  FRows[size_t(number - 1)] = row;
  return row;
}

void TFirm_MDIChild::FreeRows() {
  for (TDrFoPanel*& row : FRows) {
    if (!row) continue;
    // Detached before the delete, so that a focus change on the way out cannot write the old row
    // into the settings. After an import that would replace what has just been read.
    row->SetDataBase(nullptr);
    delete row;
    row = nullptr;
  }
}

void TFirm_MDIChild::PrinterTabShown() {
  // The rows are built once and kept while the user changes tabs; rebuilding on each visit would
  // also create a second set beside the first.
  if (!FRefreshPrinterTab) return;
  int problems = 0;
  for (int slot = 1; slot <= MaxRows; ++slot) {
    TFormularPrinterRec record;
    FSettings->GetRecordByIndex(slot, record);
    // The first slot without a form name ends the list, so later slots are not looked at.
    if (record.FormNameLengthByte() == 0) break;
    TDrFoPanel* row = CreateRow(slot, record.FormName());
    row->FillPrinters(false);
    // SetPrinters has to come before the paper, trays and copies, because it refills the boxes and
    // resets them to defaults. FillPrinters gets false, as its own refill would be replaced at
    // once.
    row->SetPrinters(record.PrinterName());
    if (row->PrinterIndex() < 0) {
      // The printer is not installed here. Its stored name stays readable in the row, but there
      // are no paper or tray lists in which the stored values could be selected.
      row->SetTextColor(Qt::red);
      ++problems;
    } else {
      row->SetPaperSize(record.PaperSize());
      row->SetBin1(record.Tray1());
      row->SetBin2(record.Tray2());
      row->SetDuplicates(record.Copies());
    }
  }
  FRefreshPrinterTab = false;
  // One message with the count appears after the loop, so several missing printers do not bring up
  // a dialog each.
  if (problems > 0)
    Messages::ShowError(QStringLiteral("Es wurde mindestens ein Problem festgestellt.\r\nBitte prüfen Sie die "
                                       "Formularzuordnungen und\r\nkorrigieren Sie diese gegebenenfalls.\r\n\r\n"
                                       "Anzahl der Probleme: ") +
                        QString::number(problems));
}

void TFirm_MDIChild::NeuClick() {
  QStringList selected;
  QString focused;
  if (!ChooseForms || !ChooseForms(selected, focused)) return;
  // With one entry or none selected, the current entry counts; from two on, the whole selection is
  // taken.
  const QStringList names = selected.size() < 2 ? QStringList{focused} : selected;
  for (const QString& name : names) {
    bool exists = false;
    // A form may have one row, as the settings are addressed by form name; a name already present
    // is reported and the rest of the selection goes on.
    for (TDrFoPanel* row : FRows) exists = exists || (row && row->FormName() == name);
    if (exists) {
      Messages::ShowError(QStringLiteral("Drucker-Formularzuordnung: ") + name + QStringLiteral(" schon angelegt!"));
      continue;
    }
    // The search starts at slot 1, so a gap left by a deleted row is used before the end. 0 means
    // the table is full and ends the loop.
    int free = 0;
    for (int i = 1; i <= MaxRows && free == 0; ++i)
      if (!FRows[size_t(i - 1)]) free = i;
    if (free == 0) return;
    TDrFoPanel* row = CreateRow(free, name);
    // A new row has no stored values, so it takes the current printer with its default paper and
    // first tray.
    row->FillPrinters(true);
    // With the focus in its printer box the row counts as entered, and its settings are written
    // when the user leaves it. With several new rows none is singled out.
    if (names.size() == 1) row->PrinterBox()->setFocus();
  }
}

void TFirm_MDIChild::LoeschenClick() {
  TDrFoPanel* target = nullptr;
  int number = 0;
  // The row that has the focus is the one to delete; this works because the button does not take
  // the focus on a click. Without such a row nothing happens.
  for (int i = 0; i < MaxRows; ++i)
    if (FRows[size_t(i)] && FRows[size_t(i)]->HasFocus() && !FRows[size_t(i)]->FormName().trimmed().isEmpty()) {
      target = FRows[size_t(i)];
      number = i + 1;
    }
  if (!target) return;
  // The red row shows which assignment the question refers to.
  target->SetRowColor(Qt::red);
  const int answer = Messages::MessageDlg(QStringLiteral("Soll die Druckerzuordnung gelöscht werden?\r\nFormular: ") +
                                              target->FormName().trimmed(),
                                          TMsgDlgType::mtConfirmation, mbYes | mbCancel);
  if (answer != mrYes) {
    // Back to the colour of a focused row, the one PanelEnter gives.
    target->SetRowColor(QApplication::palette().color(QPalette::ToolTipBase));
    return;
  }
  // Marked before anything is removed: PanelExit then skips its write, which could otherwise put
  // the assignment just deleted back into the settings.
  target->SetDeleted(true);
  FSettings->DeleteFormular(target->FormName());
  FRows[size_t(number - 1)] = nullptr;
  delete target;
  // The deletion reaches the file at once, without the save button, and is read back so that
  // memory and file agree.
  FSettings->Save();
  FSettings->Load();
}

void TFirm_MDIChild::ImportSettings(const QString& fileName) {
  QDir::setCurrent(BTRVI::RootPath);
  // Pending changes are written and reread before the import, so ImportFile starts from the stored
  // state. The second pair stores the imported settings.
  FSettings->Save();
  FSettings->Load();
  FSettings->ImportFile(fileName);
  FSettings->Save();
  FSettings->Load();
  FreeRows();
  FRefreshPrinterTab = true;
  FPages->setCurrentWidget(FPrinterPage);
  // Changing the tab already builds the rows if another page was in front. The direct call covers
  // the case where the printer tab was open; otherwise it returns at once, because the refresh
  // mark is cleared.
  PrinterTabShown();
}

bool TFirm_MDIChild::ExportText(const QString& fileName) {
  QVector<FirmLogic::TExportRow> rows;
  for (TDrFoPanel* row : FRows) {
    if (!row) continue;
    // The visible texts are exported, so a printer that is not installed still appears under its
    // stored name. Rows exist after the printer tab has been opened; before that the list is
    // empty.
    rows.append({row->FormName(), row->PrinterBox()->currentText(), row->PaperBox()->currentText(),
                 row->Bin1Box()->currentText(), row->Bin2Box()->currentText(), QString::number(row->Duplicates())});
  }
  const QStringList lines = FirmLogic::ExportLines(FSettings->Description(), rows, QDateTime::currentDateTime(),
                                                   BTRVI::ProgramTitle);
  QFile file(fileName);
  // Opened without text mode, because the lines are joined with CR LF already and would otherwise
  // get a second CR on Windows.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(fileName));
    return false;
  }
  // A text file for Windows tools: the Windows character set and CR LF.
  const QByteArray bytes = TCodePages::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                                   TCodePages::cpAnsi);
  // QFile buffers its output, so a full disk may show up at the flush and not at the write; both
  // are tested before success is reported.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(fileName));
    return false;
  }
  return true;
}

void TFirm_MDIChild::ShowPage(const QString& title) {
  // The title has to match the tab text exactly, including the trailing space of "Laufwerke /
  // Formulare ". An unknown title leaves the current page in front.
  for (int i = 0; i < FPages->count(); ++i)
    if (FPages->tabText(i) == title) FPages->setCurrentIndex(i);
}
