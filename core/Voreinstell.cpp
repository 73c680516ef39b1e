/*
 * Shows and saves the user's settings in a tabbed dialog. General and telephone presets travel
 * between the controls and DM_glo: ReadSetUp fills the controls each time the dialog is shown, and
 * SpeedButton1Click writes them back. The columns of the project tree take another path, from an
 * INI file into a text box, one list for each pair of table and sort key. Edits to such a list are
 * tracked by a flag and stored under the pair they were shown for, also when the user moves to
 * another pair. The table files behind the field list are opened when their tab is first chosen
 * after a show.
 */
#include "Voreinstell.h"

#include "BTRVIParams.h"
#include "DMGlo.h"
#include "FormControll.h"
#include "IniFile.h"

#include "TVAccess.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace VoreinstellLogic {

// The position in each list is the sort key number used in the INI key names. Reordering the
// entries would attach saved columns to a different sort key.
QStringList SortKeys(int table) {
  switch (table) {
    case 0:
      return {QStringLiteral("Projektnummer"), QStringLiteral("Suchbegriff"), QStringLiteral("Nr. Betreiber"),
              QStringLiteral("Suchbegr. Betreiber"), QStringLiteral("Nr. Rechnungsempf."),
              QStringLiteral("Suchbegr. Rechnungsempf"), QStringLiteral("Ansprechpartner")};
    case 1:
      return {QStringLiteral("Standortnummer"), QStringLiteral("Suchbegriff"), QStringLiteral("Strasse"),
              QStringLiteral("PLZ / Ort"), QStringLiteral("Monteur"), QStringLiteral("Wohnungsnr."), QStringLiteral("Etage")};
    case 2:
      return {QStringLiteral("Anlagennummer"), QStringLiteral("Suchbegriff"), QStringLiteral("Bezeichnung")};
    default:
      return {};
  }
}

static QString TreeSection(const QString& user) { return user + QStringLiteral(" Tree"); }

QStringList LoadTreeColumns(const QString& iniFile, const QString& user, int table, int sortKey) {
  TIniFile ini(iniFile);
  // Table 0 with sort key 1 gives "01": the count is under "Anzahl 01" and the lines are under
  // "010", "011" and so on.
  const QString ij = QString::number(table) + QString::number(sortKey);
  const QString count = ini.ReadString(TreeSection(user), QStringLiteral("Anzahl ") + ij, QString());
  QStringList lines;
  if (count.isEmpty()) return lines;
  // The stored count is the index of the last line, so 2 means three lines and -1 an empty list. A
  // missing count gives no lines, and the loop stops at 1000 lines whatever the file says.
  const int n = count.trimmed().toInt();
  for (int k = 0; n >= 0 && k <= n && k < 1000; ++k)
    lines << ini.ReadString(TreeSection(user), ij + QString::number(k), QString());
  return lines;
}

bool StoreTreeColumns(const QString& iniFile, const QString& user, int table, int sortKey, const QStringList& lines) {
  TIniFile ini(iniFile);
  const QString ij = QString::number(table) + QString::number(sortKey);
  bool ok = ini.WriteInteger(TreeSection(user), QStringLiteral("Anzahl ") + ij, int(lines.size()) - 1);
  // The write stands before "&& ok", so the remaining lines are still written after one has
  // failed. Entries left from a longer list stay in the file, but the lower count keeps them from
  // being read.
  for (int k = 0; k < lines.size(); ++k) ok = ini.WriteString(TreeSection(user), ij + QString::number(k), lines[k]) && ok;
  return ok;
}

void MsnFromLines(const QStringList& lines, TDM_glo& presets) {
  // Slots are numbered from 1, lines from 0. With two lines, slots 1 and 2 are filled and 3 to 100
  // are emptied, which removes numbers deleted by the user. Lines after the hundredth are dropped
  // and each is cut to 20 characters.
  for (int n = 1; n <= 100; ++n) presets.MSN[size_t(n)] = n - 1 < lines.size() ? lines[n - 1].left(20) : QString();
}

QStringList LinesFromMsn(const TDM_glo& presets) {
  QStringList lines;
  // Empty slots become empty lines, so each number keeps its slot when the text is stored again.
  for (int n = 1; n <= 100; ++n) lines << presets.MSN[size_t(n)];
  return lines;
}

}  // namespace VoreinstellLogic

namespace {
// A push button that gives the right mouse button its own action. The right press is not passed on
// to QPushButton, so it does not cause a click; other buttons behave as usual.
class TRightClickButton : public QPushButton {
 public:
  TRightClickButton(const QString& text, QWidget* parent, std::function<void()> onRight)
      : QPushButton(text, parent), FOnRight(std::move(onRight)) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::RightButton) FOnRight();
    else QPushButton::mousePressEvent(e);
  }

 private:
  std::function<void()> FOnRight;
};
}  // namespace

TVorEinForm::TVorEinForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("VorEinForm"));
  setWindowTitle(QStringLiteral("Einstellungen"));
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new QTabWidget(this);
  layout->addWidget(PageControl1, 1);

  auto* allgemein = new QWidget;
  auto* al = new QVBoxLayout(allgemein);
  auto* menue = new QGroupBox(QStringLiteral("Menüansicht"), allgemein);
  auto* ml = new QHBoxLayout(menue);
  const char* styles[3] = {"Standard", "Animiert", "XP Style"};
  for (int i = 0; i < 3; ++i) ml->addWidget(MenueRadio[i] = new QRadioButton(QString::fromUtf8(styles[i]), menue));
  MenueRadio[0]->setChecked(true);
  al->addWidget(menue);
  al->addWidget(CBTrayIcon = new QCheckBox(QStringLiteral("Bei Minimieren im Statusbereich der Taskleiste anzeigen"), allgemein));
  al->addWidget(CBCapiReset = new QCheckBox(QStringLiteral("CAPI - Reset nach einem Anruf"), allgemein));
  al->addWidget(CBMinMax = new QCheckBox(QStringLiteral("Programmfenster bei Programmstart anzeigen"), allgemein));
  // Hidden from the user: ReadSetUp still sets it, but saving stores MinMax as false whatever it
  // holds.
  CBMinMax->hide();
  al->addWidget(CBSchoner = new QCheckBox(QStringLiteral("Bei eingehendem Anruf Bildschirmschoner abschalten?"), allgemein));
  al->addStretch();
  PageControl1->addTab(allgemein, QStringLiteral("&Allgemein"));

  auto* msn = new QWidget;
  auto* msl = new QVBoxLayout(msn);
  auto* ruf = new QGroupBox(QStringLiteral("Rufannahme"), msn);
  auto* rl = new QVBoxLayout(ruf);
  rl->addWidget(RBalleAnrufe = new QRadioButton(QStringLiteral("alle eingehenden Anrufe"), ruf));
  rl->addWidget(RBnurMSN = new QRadioButton(QStringLiteral("nur für die Mehrfachrufnummer(n) (MSN)"), ruf));
  RBalleAnrufe->setChecked(true);
  rl->addWidget(MemoMSN = new QPlainTextEdit(ruf));
  msl->addWidget(ruf, 1);
  auto* eigene = new QGroupBox(QStringLiteral("Eigene Mehrfachrufnummer (MSN)"), msn);
  auto* el = new QVBoxLayout(eigene);
  el->addWidget(EdEigeneMSN = new QLineEdit(eigene));
  EdEigeneMSN->setMaxLength(20);
  msl->addWidget(eigene);
  PageControl1->addTab(msn, QStringLiteral("MSN Nummern"));

  auto* protokoll = new QWidget;
  auto* pl = new QGridLayout(protokoll);
  pl->addWidget(CBProtokoll = new QCheckBox(QStringLiteral("Eingehenden Anrufe protokollieren"), protokoll), 0, 0, 1, 3);
  pl->addWidget(new QLabel(QStringLiteral("Protokolldatei:"), protokoll), 1, 0);
  pl->addWidget(EdProtokolldatei = new QLineEdit(protokoll), 1, 1);
  EdProtokolldatei->setReadOnly(true);
  auto* browse = new QPushButton(QStringLiteral("Durchsuchen"), protokoll);
  pl->addWidget(browse, 1, 2);
  pl->setRowStretch(2, 1);
  connect(browse, &QPushButton::clicked, this, &TVorEinForm::Button1Click);
  PageControl1->addTab(protokoll, QStringLiteral("Anruf Protokoll"));

  TabAnsicht = new QWidget;
  auto* vl = new QGridLayout(TabAnsicht);
  auto* caption = new QLabel(QStringLiteral("Voreinstellung Projektbaum"), TabAnsicht);
  caption->setEnabled(false);
  vl->addWidget(caption, 0, 0, 1, 2);
  vl->addWidget(CB1 = new QComboBox(TabAnsicht), 1, 0);
  CB1->addItems({QStringLiteral("Projekte"), QStringLiteral("Standorte"), QStringLiteral("Anlagen")});
  vl->addWidget(CB2 = new QComboBox(TabAnsicht), 1, 1);
  vl->addWidget(MemoColumns = new QPlainTextEdit(TabAnsicht), 2, 0);
  vl->addWidget(ListBox1 = new QListWidget(TabAnsicht), 2, 1);
  ListBox1->setToolTip(QStringLiteral("Doppelklick = zuweisen!"));
  // Connected after CB1 has been filled, because adding the first items changes the current index
  // and would call CB1Change while the widgets below are still missing.
  connect(CB1, &QComboBox::currentIndexChanged, this, &TVorEinForm::CB1Change);
  connect(CB2, &QComboBox::currentIndexChanged, this, &TVorEinForm::CB2Change);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TVorEinForm::ListBox1DblClick);
  // Typing and double-clicked field names both raise the flag. LoadColumns blocks this signal
  // while it fills the box, so loaded text does not count as an edit.
  connect(MemoColumns, &QPlainTextEdit::textChanged, this, [this] { FColumnsChanged = true; });

  auto* telefon = new QWidget;
  auto* tl = new QVBoxLayout(telefon);
  tl->addWidget(StatusText = new QLabel(QStringLiteral("...."), telefon));
  tl->addWidget(Meter = new QProgressBar(telefon));
  auto* bar = new QHBoxLayout;
  bar->addWidget(StatusPanel0 = new QLabel(telefon), 1);
  bar->addWidget(StatusPanel1 = new QLabel(telefon), 1);
  tl->addStretch();
  tl->addWidget(SBTelefonliste = new QPushButton(QStringLiteral("Telefonliste erstellen"), telefon));
  tl->addLayout(bar);
  connect(SBTelefonliste, &QPushButton::clicked, this, [this] {
    if (OnBuildPhoneList) OnBuildPhoneList(this);
  });
  PageControl1->addTab(telefon, QStringLiteral("Telefonliste"));
  // Connected after the tabs are added, since the first addTab already changes the current tab.
  connect(PageControl1, &QTabWidget::currentChanged, this, &TVorEinForm::PageControl1Change);

  auto* buttons = new QHBoxLayout;
  // A left click saves; a right click shows or hides the tab for the tree columns, which is not
  // among the tabs at first.
  SpeedButton1 = new TRightClickButton(QStringLiteral("&Speichern"), this, [this] { ToggleViewTab(); });
  SpeedButton1->setToolTip(QStringLiteral("Daten speichern!"));
  SpeedButton2 = new QPushButton(QStringLiteral("&Beenden"), this);
  SpeedButton2->setToolTip(QStringLiteral("Voreinstellung beenden (ohne speichern)"));
  buttons->addStretch();
  buttons->addWidget(SpeedButton1);
  buttons->addWidget(SpeedButton2);
  layout->addLayout(buttons);
  connect(SpeedButton1, &QPushButton::clicked, this, &TVorEinForm::SpeedButton1Click);
  connect(SpeedButton2, &QPushButton::clicked, this, &QWidget::close);

  ProjektINI = BTRVI::UserDataDir + QStringLiteral("_KZWartV.INI");
  EdProtokolldatei->clear();
  resize(520, 420);
}

TVorEinForm::~TVorEinForm() {
  // The controls are children of the dialog and are deleted by QObject after this body; here their
  // files are closed first.
  for (TVAccess* t : FTree)
    if (t) t->Close();
  if (FAddresses) FAddresses->Close();
}

void TVorEinForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Makes PageControl1Change open the tree tables again, as closeEvent has closed them.
  FTreeOpen = false;
  ReadSetUp();
  CB1->setCurrentIndex(0);
  // Called directly because setCurrentIndex sends no signal when the index is already 0.
  CB1Change();
  // The column tab is hidden again at each show. removeTab takes the page out without deleting it,
  // so ToggleViewTab can put it back.
  if (PageControl1->indexOf(TabAnsicht) >= 0) PageControl1->removeTab(PageControl1->indexOf(TabAnsicht));
  StatusText->clear();
  // The button works through OnBuildPhoneList, so that callback has to be set before the dialog is
  // shown.
  SBTelefonliste->setEnabled(bool(OnBuildPhoneList));
  if (FormControll && !FAddresses) {
    FAddresses = new TVAccess(this);
    FormControll->OpenTable(3, FAddresses);
  }
}

bool TVorEinForm::ReadSetUp() {
  if (!DM_glo) return false;
  const bool ok = DM_glo->LoadPresets();
  // A stored value outside 0 to 2 is brought to the nearest button, as it is used as an array
  // index: 7 selects the third.
  MenueRadio[std::clamp(DM_glo->Menue, 0, 2)]->setChecked(true);
  CBTrayIcon->setChecked(DM_glo->TrayIcon);
  CBCapiReset->setChecked(DM_glo->CapiReset);
  CBMinMax->setChecked(DM_glo->MinMax);
  CBSchoner->setChecked(DM_glo->BSSchoner);
  CBProtokoll->setChecked(DM_glo->AnrufProtokoll);
  EdProtokolldatei->setText(DM_glo->Protokolldatei);
  EdEigeneMSN->setText(DM_glo->EigeneMSN);
  if (DM_glo->nurMSN) RBnurMSN->setChecked(true);
  else RBalleAnrufe->setChecked(true);
  MemoMSN->setPlainText(VoreinstellLogic::LinesFromMsn(*DM_glo).join(QLatin1Char('\n')));
  // The controls are filled even when loading failed; the result only tells the caller about it.
  return ok;
}

void TVorEinForm::SpeedButton1Click() {
  if (!DM_glo) return;
  for (int i = 0; i < 3; ++i)
    if (MenueRadio[i]->isChecked()) DM_glo->Menue = i;
  DM_glo->MinMax = false;
  DM_glo->CapiReset = CBCapiReset->isChecked();
  DM_glo->BSSchoner = CBSchoner->isChecked();
  DM_glo->TrayIcon = CBTrayIcon->isChecked();
  DM_glo->AnrufProtokoll = CBProtokoll->isChecked();
  // Cut to 64 characters before it goes into the presets.
  DM_glo->Protokolldatei = EdProtokolldatei->text().left(64);
  DM_glo->EigeneMSN = EdEigeneMSN->text().left(15);
  DM_glo->alleAnrufe = RBalleAnrufe->isChecked();
  DM_glo->nurMSN = RBnurMSN->isChecked();
  VoreinstellLogic::MsnFromLines(MemoMSN->toPlainText().split(QLatin1Char('\n')), *DM_glo);
  DM_glo->SavePresets();
  // Column lists go to the INI file, apart from the presets, and only after an edit. The dialog
  // stays open after saving.
  if (FColumnsChanged) StoreColumns();
}

void TVorEinForm::ToggleViewTab() {
  const int at = PageControl1->indexOf(TabAnsicht);
  if (at >= 0) PageControl1->removeTab(at);
  else PageControl1->addTab(TabAnsicht, QStringLiteral("Ansichteinstellung"));
}

void TVorEinForm::PageControl1Change() {
  // The files are opened once for each show, and only if the user really goes to this tab.
  if (FTreeOpen || PageControl1->currentWidget() != TabAnsicht) return;
  FTreeOpen = true;
  if (!FormControll) return;
  for (int i = 0; i < 3; ++i) {
    FTree[i] = new TVAccess(this);
    // Catalogue numbers 75, 76 and 77 follow the order of the entries in CB1, so CB1's index also
    // selects the control in FTree.
    FormControll->OpenTable(75 + i, FTree[i]);
  }
  // The field list was filled while no table was open, so it is built again now.
  CB1Change();
}

void TVorEinForm::CB1Change() {
  const int table = CB1->currentIndex();
  ListBox1->clear();
  TVAccess* access = table >= 0 && table < 3 ? FTree[table] : nullptr;
  if (access && access->IsOpen()) {
    for (int k = 0; k < access->FieldCount(); ++k)
      if (const TVAField* f = access->FieldAt(k)) ListBox1->addItem(f->Name);
  } else {
    ListBox1->addItem(QStringLiteral("Keine Datenbank"));
  }
  // Clearing and refilling CB2 would call CB2Change with passing index values. With its signals
  // blocked, the columns are loaded once, at the end.
  const QSignalBlocker block(CB2);
  CB2->clear();
  CB2->addItems(VoreinstellLogic::SortKeys(table));
  CB2->setCurrentIndex(0);
  LoadColumns();
}

void TVorEinForm::CB2Change() {
  if (FColumnsChanged) StoreColumns();
  LoadColumns();
}

void TVorEinForm::LoadColumns() {
  // Edits are stored before the box is overwritten. CB1 and CB2 may already show the new choice,
  // so StoreColumns uses the remembered pair: after editing table 0, key 1 and choosing table 1,
  // the text still goes under "01".
  if (FColumnsChanged) StoreColumns();
  const int table = CB1->currentIndex(), key = CB2->currentIndex();
  {
    const QSignalBlocker block(MemoColumns);
    MemoColumns->setPlainText(VoreinstellLogic::LoadTreeColumns(ProjektINI, BTRVI::UserName, table, key).join(QLatin1Char('\n')));
  }
  FColumnsChanged = false;
  // Remembers which pair the text in the box belongs to; StoreColumns depends on it.
  FShownTable = table;
  FShownKey = key;
}

void TVorEinForm::StoreColumns() {
  FColumnsChanged = false;
  // An index of -1 means that no entry was selected, so there is no key to store under.
  if (FShownTable < 0 || FShownKey < 0) return;
  const QString text = MemoColumns->toPlainText();
  VoreinstellLogic::StoreTreeColumns(ProjektINI, BTRVI::UserName, FShownTable, FShownKey,
                                     text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n')));
}

void TVorEinForm::ListBox1DblClick() {
  // Appending changes the text, so the edit flag is raised and the new column is stored like a
  // typed one.
  if (QListWidgetItem* item = ListBox1->currentItem()) MemoColumns->appendPlainText(item->text());
}

void TVorEinForm::Button1Click() {
  // A set AskLogFile replaces the file dialog. An empty name, as after cancelling, leaves the
  // present path as it was.
  const QString name = AskLogFile ? AskLogFile()
                                  : QFileDialog::getSaveFileName(this, QStringLiteral("Datei für Anruferprotokoll festlegen"),
                                                                 QString(), QStringLiteral("Textdateien (*.txt);;Alle Dateien (*)"));
  if (!name.isEmpty()) EdProtokolldatei->setText(name);
}

void TVorEinForm::closeEvent(QCloseEvent* event) {
  // Closing releases the table files while the dialog object may live on to be shown again. The
  // presets are not saved here.
  for (TVAccess*& t : FTree)
    if (t) t->Close();
  if (FAddresses) FAddresses->Close();
  QDialog::closeEvent(event);
}
