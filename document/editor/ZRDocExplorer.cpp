/*
 * Shows a project's head record on tabbed pages, lets the user change and save it, and lists the
 * project's documents and positions in trees. Most edits are TVAText controls bound to FHead; the
 * other widgets are filled by ShowHeadOptions and write through SetHead. LoadProject has to come
 * before the show: it reads the record and keeps a copy in FLoaded. SpeichernClick writes the
 * record buffer to the file, while done puts FLoaded back and so drops unsaved changes. Payment
 * terms go another way: TPaymentTermsModel stores each accepted cell edit at once.
 */
#include "ZRDocExplorer.h"

#include "AdressDialogs.h"
#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "Messages.h"
#include "ProjectHeadLogic.h"
#include "ProjectHeadStore.h"
#include "SearchWindows.h"
#include "TPathHelper.h"
#include "TShell.h"
#include "TVABoundControls.h"
#include "ZRFunctions.h"
#include "btrapi.h"

#include <algorithm>
#include <functional>

#include <QColor>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A comma marks the German form, in which dots only group digits: "1.234,5" becomes "1234.5" and
// gives 1234.5. Without a comma a dot is the decimal point, so "12.5" gives 12.5 and "1.234" is a
// little over one. Empty or unreadable text gives 0.
double ExpNumber(const QString& text) {
  QString s = text.trimmed();
  if (s.contains(QLatin1Char(','))) {
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  return s.toDouble();
}

// Counterpart of ExpNumber for display: 1234.5 with two decimals gives "1234,50". The group dots
// are left out.
QString ExpGerman(double v, int decimals) {
  QLocale l(QLocale::German, QLocale::Germany);
  l.setNumberOptions(QLocale::OmitGroupSeparator);
  return l.toString(v, 'f', decimals);
}

// Both statuses mean that the search ran past the last matching record, which is the normal end of
// a read loop and not an error to report.
bool ExpEndOfRange(int s) { return s == B_KEY_VALUE_NOT_FOUND || s == B_END_OF_FILE; }

// Builds the item and, by recursion, its whole subtree. Data goes into Qt::UserRole only when it
// is not 0, and ProjectTreeDoubleClicked reads the document's record position from there. The
// returned item has no owner yet; the caller must add it to a tree or to a parent.
QTreeWidgetItem* ExpItem(const TDocExplorerLogic::TNode& node) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, node.Text);
  if (node.Data) item->setData(0, Qt::UserRole, node.Data);
  QList<QTreeWidgetItem*> children;
  children.reserve(node.Children.size());
  for (const auto& c : node.Children) children << ExpItem(c);
  item->addChildren(children);
  return item;
}

}  // namespace

// ---- payment terms ----

TPaymentTermsModel::TPaymentTermsModel(TVAccess& zbd, QObject* parent) : QAbstractTableModel(parent), FZbd(zbd) {}

// Both values are trimmed here because Reload compares the key with trimmed field contents; a key
// with trailing blanks would match no row.
void TPaymentTermsModel::SetProject(const QString& key, const QString& konto) {
  FKey = key.trimmed();
  FKonto = konto.trimmed();
  Reload();
}

// Replaces the list with the project's rows as they stand in the file and returns 0 or the status
// of a failed read. An empty key or a closed table gives an empty list and 0. If a read fails on
// the way, the rows found so far stay listed.
int TPaymentTermsModel::Reload() {
  beginResetModel();
  FRows.clear();
  FStatus = 0;
  if (!FKey.isEmpty() && FZbd.IsOpen()) {
    // The project's own key range: the key is a value, never part of a filter text.
    FZbd.ClearBuffer();
    FZbd.SetIndexNumber(0);
    FZbd.SetFieldValue(QStringLiteral("KommNr"), FKey);
    // The lowest 16-bit number, so the search starts ahead of the project's first row whatever its
    // TRNummer. GetGreaterOrEqual then lands on that row, or on another project's row if this one
    // has none, in which case the loop ends at once.
    FZbd.SetFieldValue(QStringLiteral("TRNummer"), QStringLiteral("-32768"));
    int s = FZbd.GetGreaterOrEqual();
    for (; s == 0 && FZbd.FieldValue(QStringLiteral("KommNr")).trimmed() == FKey; s = FZbd.GetNext()) {
      TRow r;
      r.TRNummer = FZbd.FieldValue(QStringLiteral("TRNummer")).trimmed().toInt();
      r.SkontoProz = ExpNumber(FZbd.FieldValue(QStringLiteral("SkontoProz")));
      r.SkontoTage = FZbd.FieldValue(QStringLiteral("SkontoTage")).trimmed().toInt();
      r.FaelligTage = FZbd.FieldValue(QStringLiteral("FaelligTage")).trimmed().toInt();
      // The record position is the row's link to the file: setData and DeleteRow go back to the
      // record through it, even if the row's TRNummer has been changed meanwhile.
      r.Position = FZbd.Position();
      FRows.push_back(r);
    }
    if (!ExpEndOfRange(s) && s != 0) FStatus = s;
  }
  endResetModel();
  return FStatus;
}

// In read-only mode nothing happens and 0 is returned, so the caller cannot tell this from success
// by the status. After a failed insert the list is left as it was; after a good one it is read
// again, which puts the new row in its place in key order.
int TPaymentTermsModel::AppendRow() {
  if (FReadOnly) return 0;
  FStatus = TProjectHeadStore::InsertTermRow(FZbd, FKey, FKonto);
  if (FStatus != 0) return FStatus;
  return Reload();
}

// A row outside the list counts as nothing to do and gives 0. The record is made current by its
// position first, because Delete acts on the current record; if it cannot be read, nothing is
// deleted and the list stays as it was.
int TPaymentTermsModel::DeleteRow(int row) {
  if (FReadOnly || row < 0 || row >= FRows.size()) return 0;
  FZbd.SetPosition(FRows[row].Position);
  FStatus = FZbd.GetDirect();
  if (FStatus == 0) FStatus = FZbd.Delete();
  if (FStatus != 0) return FStatus;
  return Reload();
}

int TPaymentTermsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TPaymentTermsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TPaymentTermsModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
  static const char* const names[4] = {"Teilrechnung", "Skonto %", "Skonto Tage", "Fällig Tage"};
  return QString::fromUtf8(names[section]);
}

QVariant TPaymentTermsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FRows.size()) return {};
  const TRow& r = FRows[index.row()];
  // Rows with TRNummer 0 get a pale red background; the others keep the default.
  if (role == Qt::BackgroundRole) return r.TRNummer == 0 ? QVariant(QColor(0xFF, 0xEC, 0xEC)) : QVariant();
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (index.column()) {
    case 0: return r.TRNummer;
    case 1: return role == Qt::EditRole ? QVariant(ExpGerman(r.SkontoProz, 2)) : QVariant(ExpGerman(r.SkontoProz, 2));
    case 2: return r.SkontoTage;
    default: return r.FaelligTage;
  }
}

Qt::ItemFlags TPaymentTermsModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (!FReadOnly) f |= Qt::ItemIsEditable;
  return f;
}

// Changes a copy of the row, checks the value, writes the record, and takes the copy into the list
// only when the file accepted it. Every failure after the first check shows a message and returns
// false, so the grid goes on showing the stored value. The three whole-number columns accept 0 to
// 99.
bool TPaymentTermsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (FReadOnly || role != Qt::EditRole || !index.isValid() || index.row() >= FRows.size()) return false;
  TRow r = FRows[index.row()];
  bool ok = false;
  const QString text = value.toString().trimmed();
  switch (index.column()) {
    case 0: r.TRNummer = text.toInt(&ok); ok = ok && r.TRNummer >= 0 && r.TRNummer <= 99; break;
    case 1: {
      // Here a comma is simply turned into a dot, so "2,5" and "2.5" both give 2.5. A number with
      // group dots such as "1.234,5" becomes "1.234.5" and is refused.
      QString s = text;
      s.replace(QLatin1Char(','), QLatin1Char('.'));
      r.SkontoProz = s.toDouble(&ok);
      break;
    }
    case 2: r.SkontoTage = text.toInt(&ok); ok = ok && r.SkontoTage >= 0 && r.SkontoTage <= 99; break;
    default: r.FaelligTage = text.toInt(&ok); ok = ok && r.FaelligTage >= 0 && r.FaelligTage <= 99; break;
  }
  if (!ok) {
    Messages::ShowError(QStringLiteral("\"%1\" ist kein gültiger Wert.").arg(text));
    return false;
  }
  // The record is read again by its position before the fields are set, so Update keeps the
  // current contents of the fields that are not listed here.
  FZbd.SetPosition(r.Position);
  FStatus = FZbd.GetDirect();
  if (FStatus == 0) {
    FZbd.SetFieldValue(QStringLiteral("TRNummer"), QString::number(r.TRNummer));
    FZbd.SetFieldValue(QStringLiteral("SkontoProz"), QString::number(r.SkontoProz, 'g', 15));
    FZbd.SetFieldValue(QStringLiteral("SkontoTage"), QString::number(r.SkontoTage));
    FZbd.SetFieldValue(QStringLiteral("FaelligTage"), QString::number(r.FaelligTage));
    FStatus = FZbd.Update();
  }
  if (FStatus != 0) {
    Messages::ShowError(QStringLiteral("Die Zahlungsbedingung konnte nicht gespeichert werden (Status %1).").arg(FStatus));
    return false;
  }
  // The whole row is reported as changed, because a new TRNummer also alters the background of the
  // other cells. The row keeps its place in the list until the next Reload sorts it in.
  FRows[index.row()] = r;
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 3));
  return true;
}

// ---- the window ----

TDocExplorer::TDocExplorer(QWidget* owner, TVAccess* editorHead) : QDialog(owner), FHead(editorHead ? editorHead : &OwnHead) {
  setObjectName(QStringLiteral("DocExplorer"));
  setWindowTitle(QStringLiteral("Projekt-Explorer"));
  setModal(true);
  resize(900, 600);
  FFormPosition = new TFormPosition(this);
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FFormPosition->Bereich = QStringLiteral("DocExplorer");
  // With a head passed in by the editor the window works on that very object, so table 17 is
  // opened only for the window's own head. The numbers in the list pair each table with the access
  // object that will read it.
  if (FormControll) {
    if (!editorHead) FormControll->OpenTable(17, &OwnHead);
    for (auto [n, c] : {std::pair{3, &ADR}, {92, &ADL}, {39, &DOC}, {25, &ZAHL}, {20, &POS}, {18, &LOT}, {19, &TITLE},
                        {59, &ZBD}})
      FormControll->OpenTable(n, c);
  }
  // Must exist before BuildDefaultsPage runs, since that page hands it to TermsGrid as its model.
  Terms = new TPaymentTermsModel(ZBD, this);

  auto* main = new QVBoxLayout(this);
  FSplitter = new QSplitter(this);
  main->addWidget(FSplitter, 1);
  auto* left = new QWidget(FSplitter);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(0, 0, 0, 0);
  lv->addWidget(new QLabel(QStringLiteral("Projektübersicht"), left));
  ProjectTree = new QTreeWidget(left);
  ProjectTree->setObjectName(QStringLiteral("ProjectTree"));
  ProjectTree->setHeaderHidden(true);
  ProjectTree->setUniformRowHeights(true);
  lv->addWidget(ProjectTree);
  connect(ProjectTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) { ProjectTreeDoubleClicked(i); });
  Pages = new QTabWidget(FSplitter);
  Pages->addTab(BuildAddressPage(), QStringLiteral("Adresse"));
  Pages->addTab(BuildDefaultsPage(), QStringLiteral("Vorgaben"));
  Pages->addTab(BuildCalculationPage(), QStringLiteral("Kalkulation"));
  Pages->addTab(BuildSitePage(), QStringLiteral("Baustelle"));
  Pages->addTab(BuildPositionsPage(), QStringLiteral("Positionen"));
  FSplitter->setSizes({200, 700});
  // The position tree is built when its tab is first chosen and not with the window, so users who
  // stay on the other pages do not wait for it. showEvent clears the flag again.
  connect(Pages, &QTabWidget::currentChanged, this, [this](int i) {
    if (Pages->tabText(i) == QLatin1String("Positionen") && !FPositionTreeBuilt) BuildPositionTree();
  });

  auto* buttons = new QHBoxLayout;
  ZoomButton = new QPushButton(QStringLiteral("&Zoom"), this);
  ZoomButton->setCheckable(true);
  // Zoom gives the tree pane width 0 and the pages the rest; releasing the button brings back a
  // tree pane of about 200.
  connect(ZoomButton, &QPushButton::toggled, this, [this](bool on) { FSplitter->setSizes({on ? 0 : 200, width()}); });
  SpeichernButton = new QPushButton(QStringLiteral("&Speichern"), this);
  SpeichernButton->setToolTip(QStringLiteral("Projekteinstellungen speichern"));
  BeendenButton = new QPushButton(QStringLiteral("Be&enden"), this);
  BeendenButton->setToolTip(QStringLiteral("Diesen Dialog beenden"));
  // Without autoDefault, Enter in one of the many edits does not press a button.
  for (QPushButton* b : {ZoomButton, SpeichernButton, BeendenButton}) b->setAutoDefault(false);
  buttons->addWidget(ZoomButton);
  buttons->addStretch(1);
  buttons->addWidget(SpeichernButton);
  buttons->addWidget(BeendenButton);
  main->addLayout(buttons);
  connect(SpeichernButton, &QPushButton::clicked, this, &TDocExplorer::SpeichernClick);
  connect(BeendenButton, &QPushButton::clicked, this, &TDocExplorer::BeendenClick);
  // Connected last because ShowHeadOptions touches widgets from several pages, which have to exist
  // by then. When the head moves to another record, the unbound widgets follow through this
  // signal.
  connect(FHead, &TVAccess::OnReposition, this, [this] { ShowHeadOptions(); });
}

TDocExplorer::~TDocExplorer() = default;

// Creates an edit bound to one head field and registers it under the field's name in capitals, so
// spellings such as "MwSt7" and "Kostentraeger" share one form of key. The name also becomes the
// object name. A maxLength of 0 or less sets no limit.
TVAText* TDocExplorer::AddEdit(QWidget* parent, const QString& field, int maxLength) {
  auto* e = new TVAText(parent);
  e->setObjectName(field);
  e->SetVAccess(FHead);
  e->SetDataField(field);
  if (maxLength > 0) e->setMaxLength(maxLength);
  FEdits.insert(field.toUpper(), e);
  return e;
}

QWidget* TDocExplorer::BuildAddressPage() {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  auto* g = new QGridLayout;
  h->addLayout(g, 1);
  int row = 0;
  auto add = [&](const char* label, QWidget* w) {
    g->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
    g->addWidget(w, row++, 1);
  };
  add("Kunde:", AddEdit(page, QStringLiteral("KONTO"), 15));
  // The account changes only together with the address, through the customer search, so it cannot
  // be typed over here.
  Edit("KONTO")->setReadOnly(true);
  const std::pair<const char*, const char*> lines[6] = {{"Name1:", "ANREDE"},   {"Name2:", "BEZEICHN"},
                                                        {"Name3:", "BRANCHE"},  {"Name4:", "POSTFACH"},
                                                        {"Anschrift:", "STRASSE"}, {"PLZ / Ort:", "ORT"}};
  for (const auto& [label, field] : lines) add(label, AddEdit(page, QString::fromLatin1(field), 30));
  for (int n = 1; n <= 5; ++n) add(n == 1 ? "Betrifft:" : "", AddEdit(page, QStringLiteral("BETR%1").arg(n), 50));
  add("Datum:", AddEdit(page, QStringLiteral("DATUM"), 10));
  add("Unser Z.:", AddEdit(page, QStringLiteral("U_ZCHN"), 15));
  add("Ihr Zeichen:", AddEdit(page, QStringLiteral("I_ZCHN"), 15));
  // textEdited is sent for the user's typing but not for setText, so loading a record does not
  // fill in the dependent dates.
  connect(Edit("DATUM"), &QLineEdit::textEdited, this, [this] { DocumentDateChanged(); });
  auto* br = new QHBoxLayout;
  KundeSuchen = new QPushButton(QStringLiteral("Kunde &suchen"), page);
  KundeSuchen->setToolTip(QStringLiteral("Kunde neu suchen und Adresse ersetzen"));
  ErwAdresse = new QPushButton(QStringLiteral("Erweiterte &Adresse"), page);
  br->addWidget(KundeSuchen);
  br->addWidget(ErwAdresse);
  g->addLayout(br, row++, 0, 1, 2);
  g->setRowStretch(row, 1);
  connect(KundeSuchen, &QPushButton::clicked, this, &TDocExplorer::KundeSuchenClick);
  connect(ErwAdresse, &QPushButton::clicked, this, &TDocExplorer::ErwAdresseClick);

  auto* panel = new QGroupBox(page);
  panel->setObjectName(QStringLiteral("InvoicePanel"));
  auto* pv = new QVBoxLayout(panel);
  InvoiceCaption = new QLabel(panel);
  InvoiceText = new QLabel(panel);
  InvoiceText->setWordWrap(true);
  InvoiceLines = new QPlainTextEdit(panel);
  InvoiceLines->setReadOnly(true);
  InvoiceLines->hide();
  KeineRechnung = new QPushButton(QStringLiteral("&Keine Rechnungsanschrift"), panel);
  KeineRechnung->setToolTip(QStringLiteral("Projekt ohne abweichende Rechnungsanschrift verwenden"));
  RechnungWaehlen = new QPushButton(QStringLiteral("Rechnungsanschrift &wählen"), panel);
  RechnungNeu = new QPushButton(QStringLiteral("Rechnungsanschrift &neu"), panel);
  for (QPushButton* b : {RechnungWaehlen, RechnungNeu})
    b->setToolTip(QStringLiteral("Verwaltung für Rechnungsanschriften des Kunden aufrufen"));
  for (QWidget* w : std::initializer_list<QWidget*>{InvoiceCaption, InvoiceText, InvoiceLines, KeineRechnung, RechnungWaehlen,
                                                    RechnungNeu})
    pv->addWidget(w);
  pv->addStretch(1);
  h->addWidget(panel, 1);
  connect(KeineRechnung, &QPushButton::clicked, this, &TDocExplorer::KeineRechnungClick);
  // Both buttons lead to the same window: true lets the user pick an existing address, false
  // offers the project's address for a new one.
  connect(RechnungWaehlen, &QPushButton::clicked, this, [this] { RechnungClick(true); });
  connect(RechnungNeu, &QPushButton::clicked, this, [this] { RechnungClick(false); });
  return page;
}

QWidget* TDocExplorer::BuildDefaultsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  v->addLayout(top);
  auto* g = new QGridLayout;
  top->addLayout(g);
  int row = 0;
  auto add = [&](const char* label, QWidget* w) {
    g->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
    g->addWidget(w, row++, 1);
  };
  add("Grundrabatt %:", AddEdit(page, QStringLiteral("GRRABATT1"), 6));
  add("MwSt.Satz %:", AddEdit(page, QStringLiteral("MWST"), 6));
  add("MwSt.2 %:", AddEdit(page, QStringLiteral("MwSt7"), 6));
  add("Sicherheit %:", AddEdit(page, QStringLiteral("SICHERHEIT"), 6));
  add("Erlöskonto:", AddEdit(page, QStringLiteral("ErloesKto"), 8));
  add("Kostenstelle:", AddEdit(page, QStringLiteral("KOSTENSTELLE"), 8));
  add("Kostenträger:", AddEdit(page, QStringLiteral("Kostentraeger"), 8));
  Edit("Kostentraeger")->setToolTip(QStringLiteral("Zur Übergabe des Kostenträgers bitte die Übergabedatei im ASCII - Format nutzen!"));
  auto* delLabel = new QLabel(QStringLiteral("DEL-Notiz:"), page);
  delLabel->setObjectName(QStringLiteral("DelLabel"));
  g->addWidget(delLabel, row, 0);
  g->addWidget(AddEdit(page, QStringLiteral("KUPFERWERT"), 8), row++, 1);
  add("Posi.-Abstand:", AddEdit(page, QStringLiteral("PosAbstand"), 2));
  Edit("PosAbstand")->setToolTip(QStringLiteral("Positionsschrittabstand für diese Projekt!?"));
  Edit("PosAbstand")->installEventFilter(this);
  auto* right = new QVBoxLayout;
  top->addLayout(right, 1);
  LevelLabel = new QLabel(QStringLiteral("Kalk.-Ebene:"), page);
  LevelLabel->setToolTip(QStringLiteral("Zeigt die aktuelle Kalkulationsebene an. Änderung der Ebene über F3/F4 im Erfassen möglich."));
  right->addWidget(LevelLabel);
  auto* safety = new QGroupBox(page);
  auto* sl = new QHBoxLayout(safety);
  VonBrutto = new QRadioButton(QStringLiteral("von Brutto"), safety);
  Netto = new QRadioButton(QStringLiteral("Netto"), safety);
  sl->addWidget(VonBrutto);
  sl->addWidget(Netto);
  right->addWidget(safety);
  auto* price = new QGroupBox(page);
  auto* pl = new QHBoxLayout(price);
  EinheitPreise = new QRadioButton(QStringLiteral("Einheitpreise"), price);
  LohnMatGetrennt = new QRadioButton(QStringLiteral("Lohn/Mat. getrennt"), price);
  pl->addWidget(EinheitPreise);
  pl->addWidget(LohnMatGetrennt);
  right->addWidget(price);
  auto* art = new QGroupBox(QStringLiteral("Abrechnungsart:"), page);
  auto* al = new QHBoxLayout(art);
  const char* arts[3] = {"Standard", "Netto", "MwSt getrennt"};
  for (int i = 0; i < 3; ++i) {
    Abrechnungsart[size_t(i)] = new QRadioButton(QString::fromLatin1(arts[i]), art);
    al->addWidget(Abrechnungsart[size_t(i)]);
    // clicked is not sent by setChecked, so showing a record writes nothing back. Choosing Netto,
    // i == 1, also sets both VAT rates to 0; their edits are then refreshed, since SetHead changes
    // the field but not the text on the screen. Going back to another kind does not bring the old
    // rates back.
    connect(Abrechnungsart[size_t(i)], &QRadioButton::clicked, this, [this, i] {
      SetHead("Netto_vor0104", QString::number(i));
      if (i == 1) {
        SetHead("MWST", QStringLiteral("0"));
        SetHead("MwSt7", QStringLiteral("0"));
        Edit("MWST")->RefreshFromField();
        Edit("MwSt7")->RefreshFromField();
      }
    });
  }
  right->addWidget(art);
  Kumuliert = new TVACheck(page);
  Kumuliert->setText(QStringLiteral("Kumulierte Abrechnung "));
  right->addWidget(Kumuliert);
  right->addStretch(1);
  // toggled also fires when ShowHeadOptions sets the buttons, so FShowingOptions keeps that from
  // being written back as if the user had chosen. Only the button that goes on writes; the one
  // that goes off would otherwise store the opposite value.
  connect(VonBrutto, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !FShowingOptions) SetHead("SH_BR_NE", QStringLiteral("1"));
  });
  connect(Netto, &QRadioButton::toggled, this, [this](bool on) {
    if (on && !FShowingOptions) SetHead("SH_BR_NE", QStringLiteral("0"));
  });
  // The price form is kept in DRSTAT: "0" for unit prices, "4" for wage and material apart. When
  // reading, ShowHeadOptions takes a blank as "0" and any other value as the separate form.
  connect(EinheitPreise, &QRadioButton::clicked, this, [this] { SetHead("DRSTAT", QStringLiteral("0")); });
  connect(LohnMatGetrennt, &QRadioButton::clicked, this, [this] { SetHead("DRSTAT", QStringLiteral("4")); });
  connect(Kumuliert, &QCheckBox::clicked, this,
          [this](bool on) { SetHead("VOB_RECHN", on ? QStringLiteral("True") : QStringLiteral("False")); });

  DefaultPages = new QTabWidget(page);
  v->addWidget(DefaultPages, 1);
  // One line for each of the head's four surcharge field groups. The table is not bound to FHead:
  // LoadSurchargeRows fills it and StoreSurchargeRows writes it back on saving.
  Surcharges = new QTableWidget(4, 4, DefaultPages);
  Surcharges->setObjectName(QStringLiteral("Surcharges"));
  Surcharges->setHorizontalHeaderLabels({QStringLiteral("Zu-/Abzugsart"), QStringLiteral("Zu-/Ab von"), QStringLiteral("Wert"),
                                         QStringLiteral("Prozent")});
  Surcharges->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  DefaultPages->addTab(Surcharges, QStringLiteral("Zu-/Abzugsart"));
  auto* terms = new QWidget(DefaultPages);
  auto* tv = new QVBoxLayout(terms);
  TermsGrid = new QTableView(terms);
  TermsGrid->setObjectName(QStringLiteral("TermsGrid"));
  TermsGrid->setModel(Terms);
  TermsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  tv->addWidget(TermsGrid, 1);
  auto* nav = new QHBoxLayout;
  TermsInsert = new QPushButton(QStringLiteral("Einfügen"), terms);
  TermsDelete = new QPushButton(QStringLiteral("Löschen"), terms);
  TermsInsert->setToolTip(QStringLiteral("Datensatz einfügen"));
  TermsDelete->setToolTip(QStringLiteral("Datensatz löschen"));
  // The navigator's buttons take no focus: an open cell editor stays open for post and cancel.
  auto navButton = [&](const QString& text, const QString& hint, std::function<void()> slot) {
    auto* b = new QToolButton(terms);
    b->setText(text);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    nav->addWidget(b);
    connect(b, &QToolButton::clicked, this, std::move(slot));
    return b;
  };
  TermsFirst = navButton(QStringLiteral("|<"), QStringLiteral("Erster Datensatz"), [this] { TermsMove(0); });
  TermsPrior = navButton(QStringLiteral("<"), QStringLiteral("Vorheriger Datensatz"), [this] { TermsMove(1); });
  TermsNext = navButton(QStringLiteral(">"), QStringLiteral("Nächster Datensatz"), [this] { TermsMove(2); });
  TermsLast = navButton(QStringLiteral(">|"), QStringLiteral("Letzter Datensatz"), [this] { TermsMove(3); });
  nav->addWidget(TermsInsert);
  nav->addWidget(TermsDelete);
  TermsEdit = navButton(QStringLiteral("Bearbeiten"), QStringLiteral("Datensatz bearbeiten"), [this] { TermsEditClick(); });
  TermsPost = navButton(QStringLiteral("Übernehmen"), QStringLiteral("Änderung übernehmen"), [this] { TermsEndEdit(true); });
  TermsCancel = navButton(QStringLiteral("Abbrechen"), QStringLiteral("Änderung verwerfen"), [this] { TermsEndEdit(false); });
  nav->addStretch(1);
  tv->addLayout(nav);
  connect(TermsInsert, &QPushButton::clicked, this, &TDocExplorer::TermsInsertClick);
  connect(TermsDelete, &QPushButton::clicked, this, &TDocExplorer::TermsDeleteClick);
  DefaultPages->addTab(terms, QStringLiteral("Skonto / Fälligkeit"));
  auto* remind = new QWidget(DefaultPages);
  auto* rl = new QGridLayout(remind);
  rl->addWidget(new QLabel(QStringLiteral("Wiedervorlage am:"), remind), 0, 0);
  rl->addWidget(AddEdit(remind, QStringLiteral("FAELLIG"), 8), 0, 1);
  rl->addWidget(new QLabel(QStringLiteral("in Tagen:"), remind), 1, 0);
  InTagen = new QLineEdit(remind);
  InTagen->setObjectName(QStringLiteral("InTagen"));
  rl->addWidget(InTagen, 1, 1);
  rl->setRowStretch(2, 1);
  // Turns a number of days into the reminder date: 14 stores the day two weeks from today in
  // FAELLIG, with a two-digit year. Text that is not a whole number, including an emptied field,
  // leaves the date as it was. A negative number gives a date in the past.
  connect(InTagen, &QLineEdit::textEdited, this, [this](const QString& t) {
    bool ok = false;
    const int days = t.trimmed().toInt(&ok);
    if (!ok) return;
    SetHead("FAELLIG", QDate::currentDate().addDays(days).toString(QStringLiteral("dd.MM.yy")));
    Edit("FAELLIG")->RefreshFromField();
  });
  DefaultPages->addTab(remind, QStringLiteral("Wiedervorlage"));
  return page;
}

QWidget* TDocExplorer::BuildCalculationPage() {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  // The number is the first digit of the FAKTOR field and the level the second, so Material on the
  // third panel is bound to FAKTOR23.
  const std::pair<const char*, int> factors[5] = {{"Lohn:", 1}, {"Material:", 2}, {"Fremdleist.:", 3}, {"Geräte:", 4}, {"Sonstiges:", 5}};
  for (int l = 1; l <= 3; ++l) {
    auto* box = new QGroupBox(QStringLiteral("Ebene %1:").arg(l), page);
    auto* g = new QGridLayout(box);
    int row = 0;
    auto add = [&](const QString& label, QWidget* w) {
      g->addWidget(new QLabel(label, box), row, 0);
      g->addWidget(w, row++, 1);
    };
    TVAText* wage = AddEdit(box, QStringLiteral("ANGEBLOHN%1").arg(l), 8);
    add(QStringLiteral("Nettolohn / Std.:"), wage);
    // The overhead fields are one head field each on all three panels.
    auto* pct = new TVAText(box);
    pct->SetVAccess(FHead);
    pct->SetDataField(QStringLiteral("GEMKOSTEN"));
    pct->setObjectName(QStringLiteral("GEMKOSTEN%1").arg(l));
    auto* val = new TVAText(box);
    val->SetVAccess(FHead);
    val->SetDataField(QStringLiteral("GEMKOSTENDM"));
    val->setObjectName(QStringLiteral("GEMKOSTENDM%1").arg(l));
    add(QStringLiteral("Lohnnebenkosten %:"), pct);
    add(QStringLiteral("Lohnnebenk. Wert:"), val);
    GrossWage[size_t(l - 1)] = new QLineEdit(box);
    GrossWage[size_t(l - 1)]->setReadOnly(true);
    GrossWage[size_t(l - 1)]->setObjectName(QStringLiteral("Gross%1").arg(l));
    add(QStringLiteral("Bruttolohn je Stunde:"), GrossWage[size_t(l - 1)]);
    for (const auto& [label, c] : factors) add(QString::fromUtf8(label), AddEdit(box, QStringLiteral("FAKTOR%1%2").arg(c).arg(l), 8));
    FestOn[size_t(l - 1)] = new TVACheck(box);
    FestOn[size_t(l - 1)]->setText(QStringLiteral("Festpreis"));
    g->addWidget(FestOn[size_t(l - 1)], row, 0);
    auto* nr = new QHBoxLayout;
    nr->addWidget(new QLabel(QStringLiteral("Nr.:"), box));
    nr->addWidget(AddEdit(box, QStringLiteral("FESTGR%1").arg(l), 2));
    g->addLayout(nr, row++, 1);
    g->setRowStretch(row, 1);
    h->addWidget(box);
    // The box is not bound to the head, so the click stores the field itself as the text "True" or
    // "False", the form in which ShowHeadOptions compares it.
    connect(FestOn[size_t(l - 1)], &QCheckBox::clicked, this, [this, l](bool on) {
      SetHead(QStringLiteral("FESTON%1").arg(l).toLatin1().constData(), on ? QStringLiteral("True") : QStringLiteral("False"));
    });
    // The overhead fields apply to all three levels, so a change in one panel alters every gross
    // wage. The wage field belongs to its own level and needs just that one worked out again.
    auto recalc = [this] {
      for (int k = 1; k <= 3; ++k) CalcGrossWage(k);
    };
    connect(wage, &QLineEdit::textEdited, this, [this, l] { CalcGrossWage(l); });
    // Copies the typed text into the same field's edits on the other panels, which are found by
    // their data field. setText does not send textEdited, so the copies do not answer with copies
    // of their own. The same holds for GEMKOSTENDM below.
    connect(pct, &QLineEdit::textEdited, this, [this, pct, recalc] {
      for (auto* e : findChildren<TVAText*>())
        if (e != pct && e->DataField() == QLatin1String("GEMKOSTEN")) e->setText(pct->text());
      recalc();
    });
    connect(val, &QLineEdit::textEdited, this, [this, val, recalc] {
      for (auto* e : findChildren<TVAText*>())
        if (e != val && e->DataField() == QLatin1String("GEMKOSTENDM")) e->setText(val->text());
      recalc();
    });
  }
  return page;
}

QWidget* TDocExplorer::BuildSitePage() {
  auto* page = new QWidget;
  auto* g = new QGridLayout(page);
  int row = 0;
  auto add = [&](const char* label, QWidget* w, QWidget* extra = nullptr) {
    g->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
    g->addWidget(w, row, 1);
    if (extra) g->addWidget(extra, row, 2);
    ++row;
  };
  add("Baustelle:", AddEdit(page, QStringLiteral("BAUSTELLE"), 20));
  add("Bauherr:", AddEdit(page, QStringLiteral("BAUHERR"), 20), AddEdit(page, QStringLiteral("BTEL"), 15));
  add("Strasse:", AddEdit(page, QStringLiteral("BSTRASSE"), 20));
  add("Plz / Ort:", AddEdit(page, QStringLiteral("BORT"), 20));
  add("Architekt:", AddEdit(page, QStringLiteral("ARCHITEKT"), 20), AddEdit(page, QStringLiteral("ATEL"), 15));
  add("Baubeginn:", AddEdit(page, QStringLiteral("BAUBEGIN"), 8));
  add("Termin:", AddEdit(page, QStringLiteral("TERMIN"), 8));
  g->setRowStretch(row, 1);
  return page;
}

QWidget* TDocExplorer::BuildPositionsPage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  PositionTree = new QTreeWidget(page);
  PositionTree->setObjectName(QStringLiteral("PositionTree"));
  PositionTree->setHeaderHidden(true);
  PositionTree->setUniformRowHeights(true);
  v->addWidget(PositionTree, 1);
  v->addWidget(new QLabel(QStringLiteral("Positionstext:"), page));
  PositionText = new QLabel(page);
  PositionText->setObjectName(QStringLiteral("PositionText"));
  v->addWidget(PositionText);
  auto* row = new QHBoxLayout;
  // These edits show the current record of POS, not of the head. They are kept out of AddEdit for
  // that reason and are read-only, as this page is for looking only.
  for (const char* f : {"POSNR", "MENGE01", "EM", "EPREIS", "GESAMT"}) {
    auto* e = new TVAText(page);
    e->setObjectName(QString::fromLatin1(f));
    e->SetVAccess(&POS);
    e->SetDataField(QString::fromLatin1(f));
    e->setReadOnly(true);
    row->addWidget(e);
  }
  v->addLayout(row);
  PositionStatus = new QLabel(page);
  PositionStatus->setObjectName(QStringLiteral("PositionStatus"));
  v->addWidget(PositionStatus);
  connect(PositionTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* i) { PositionTreeClicked(i); });
  return page;
}

QString TDocExplorer::HeadText(const char* field) const { return FHead->FieldValue(QString::fromLatin1(field)).trimmed(); }
// Changes the record buffer alone. Nothing reaches the file until SpeichernClick calls Update, and
// bound edits need RefreshFromField to show the new value.
void TDocExplorer::SetHead(const char* field, const QString& value) { FHead->SetFieldValue(QString::fromLatin1(field), value); }
QString TDocExplorer::ProjectKeyText() const { return HeadText("KEY"); }

// Goes through all TVAText children, so the overhead edits missing from the AddEdit register are
// refreshed as well.
void TDocExplorer::RefreshBound() {
  for (auto* e : findChildren<TVAText*>()) e->RefreshFromField();
}

// Hides the save button and disables the buttons that change payment terms. The model gets the
// flag too, because a double click in the grid would otherwise still open a cell for editing.
void TDocExplorer::SetReadOnly(bool on) {
  FReadOnly = on;
  Terms->SetReadOnly(on);
  SpeichernButton->setVisible(!on);
  TermsInsert->setEnabled(!on);
  TermsDelete->setEnabled(!on);
  TermsEdit->setEnabled(!on);
  TermsPost->setEnabled(!on);
  TermsCancel->setEnabled(!on);
}

// Reads the project's head record at headPosition and fills the pages from it. On false a message
// has been shown already and the widgets have not been filled, so the caller should not go on to
// show the window.
bool TDocExplorer::LoadProject(int32_t headPosition) {
  FHeadPosition = headPosition;
  if (!FHead->IsOpen()) {
    Messages::ShowError(QStringLiteral("Projekt kann nicht gelesen werden (Status %1).").arg(FHead->Status()));
    return false;
  }
  // Kept so that a failed read can set the position back: FHead may be the editor's own object,
  // which must not be left pointing elsewhere.
  const int32_t before = FHead->Position();
  FHead->SetPosition(headPosition);
  const int s = FHead->GetDirect();
  if (s != 0) {
    FHead->SetPosition(before);  // the editor's control stays where it was
    // Never another project's head in its place: that one would be shown and saved.
    Messages::ShowError(QStringLiteral("Projekt kann nicht gelesen werden (Status %1).").arg(s));
    return false;
  }
  // The copy that done restores. It is taken before the default for AUFEBENE is set, so leaving
  // without saving also takes that default back.
  FLoaded = QByteArray(reinterpret_cast<const char*>(FHead->Buffer()), FHead->RecordLength());
  if (HeadText("AUFEBENE").isEmpty() || HeadText("AUFEBENE") == QLatin1String("0")) SetHead("AUFEBENE", QStringLiteral("1"));
  LevelLabel->setText(QStringLiteral("Sie arbeiten in der ") + HeadText("AUFEBENE") + QStringLiteral(". Kalkulationsebene."));
  // Only the caption depends on the document type; the invoice address itself is shown for the
  // other types as well.
  const bool invoice = int(DocType) >= 3 && int(DocType) <= 8;
  InvoiceCaption->setText(invoice ? QStringLiteral("Abweichende Rechnungsanschrift:")
                                  : QStringLiteral("Abweichende Rechnungsanschrift (nur Rechnung/Gutschrift):"));
  ShowHeadOptions();
  RefreshBound();
  ShowExtendedAddressState();
  ShowInvoiceAddress();
  // The terms are looked up by the project key, so this has to follow the read of the head.
  Terms->SetProject(ProjectKeyText(), HeadText("KONTO"));
  return true;
}

// Brings the widgets that are not bound to the head in line with its fields. While it runs,
// FShowingOptions is set so that the toggled handlers do not write to the head. It is called from
// LoadProject and again whenever FHead reports a new position, so it must not rely on the user's
// last choice.
void TDocExplorer::ShowHeadOptions() {
  FShowingOptions = true;
  // A blank field reads as 0 and selects Standard. A number outside 0 to 2 has no button and
  // leaves the selection as it is.
  const int art = HeadText("Netto_vor0104").toInt();
  if (art >= 0 && art < 3) Abrechnungsart[size_t(art)]->setChecked(true);
  (HeadText("DRSTAT") == QLatin1String("0") || HeadText("DRSTAT").isEmpty() ? EinheitPreise : LohnMatGetrennt)->setChecked(true);
  const QString sh = HeadText("SH_BR_NE");
  // An exclusive group does not let its checked button be switched off. With a value other than
  // "1" or "0" neither button may be on, so exclusiveness is suspended while both are set and
  // restored afterwards for the user's clicks.
  VonBrutto->setAutoExclusive(false);
  Netto->setAutoExclusive(false);
  VonBrutto->setChecked(sh == QLatin1String("1"));
  Netto->setChecked(sh == QLatin1String("0"));
  VonBrutto->setAutoExclusive(true);
  Netto->setAutoExclusive(true);
  Kumuliert->setChecked(HeadText("VOB_RECHN") == QLatin1String("True"));
  for (int l = 1; l <= 3; ++l)
    if (HeadText(QStringLiteral("FESTON%1").arg(l).toLatin1().constData()) == QLatin1String("True"))
      FestOn[size_t(l - 1)]->setChecked(true);
  LoadSurchargeRows();
  // Comes after the fields are in place because the gross wage is worked out from the head's
  // buffer and not stored in it.
  for (int l = 1; l <= 3; ++l) CalcGrossWage(l);
  FShowingOptions = false;
}

// Table row 0 shows the fields that begin with BWV1_, row 3 those with BWV4_. Columns 0 and 2 hold
// text, the name cut to 20 characters and the value with three decimals; columns 1 and 3 are tick
// cells. setItem deletes the item it replaces, so repeated calls pile nothing up.
void TDocExplorer::LoadSurchargeRows() {
  for (int r = 0; r < 4; ++r) {
    const QString p = QStringLiteral("BWV%1_").arg(r + 1);
    auto field = [&](const char* f) { return FHead->FieldValue(p + QString::fromLatin1(f)).trimmed(); };
    Surcharges->setItem(r, 0, new QTableWidgetItem(field("Bez").left(20)));
    for (auto [col, f] : {std::pair{1, "VomBrutto"}, {3, "ProzJN"}}) {
      auto* item = new QTableWidgetItem;
      // Without Qt::ItemIsEditable the cell takes a tick but no text.
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
      item->setCheckState(TProjectHeadLogic::SurchargeCellTicked(field(f)) ? Qt::Checked : Qt::Unchecked);
      Surcharges->setItem(r, col, item);
    }
    Surcharges->setItem(r, 2, new QTableWidgetItem(ExpGerman(ExpNumber(field("Wert")), 3)));
  }
}

// Reverse of LoadSurchargeRows, into the record buffer. A missing cell is stored as an empty name,
// 0 or not ticked. The value is read in the German form and stored with a decimal point: "12,5"
// becomes "12.500". It must run before Update, or changes in this table would not be saved.
void TDocExplorer::StoreSurchargeRows() {
  Surcharges->setCurrentItem(nullptr);  // a cell edit in progress is committed
  for (int r = 0; r < 4; ++r) {
    const QString p = QStringLiteral("BWV%1_").arg(r + 1);
    auto item = [&](int c) { return Surcharges->item(r, c); };
    FHead->SetFieldValue(p + QStringLiteral("Bez"), item(0) ? item(0)->text().left(20) : QString());
    FHead->SetFieldValue(p + QStringLiteral("Wert"), QString::number(item(2) ? ExpNumber(item(2)->text()) : 0, 'f', 3));
    FHead->SetFieldValue(p + QStringLiteral("VomBrutto"),
                         TProjectHeadLogic::SurchargeFieldValue(item(1) && item(1)->checkState() == Qt::Checked));
    FHead->SetFieldValue(p + QStringLiteral("ProzJN"),
                         TProjectHeadLogic::SurchargeFieldValue(item(3) && item(3)->checkState() == Qt::Checked));
  }
}

// Takes the wage and both overhead values from the head's buffer and not from the edits, so the
// buffer must be up to date before the call. Levels run from 1 to 3, while GrossWage is indexed
// from 0.
void TDocExplorer::CalcGrossWage(int level) {
  const double wage = ExpNumber(FHead->FieldValue(QStringLiteral("ANGEBLOHN%1").arg(level)));
  GrossWage[size_t(level - 1)]->setText(
      ExpGerman(TProjectHeadLogic::GrossWage(wage, ExpNumber(HeadText("GEMKOSTEN")), ExpNumber(HeadText("GEMKOSTENDM"))), 2));
}

// Runs with every keystroke in the date and fills only dates that are still blank, so entries by
// the user are kept. FAELLIG gets today's date with the first keystroke. BAUBEGIN waits until the
// text is a complete dd.MM.yyyy date, from which the start of building is derived.
void TDocExplorer::DocumentDateChanged() {
  if (!isVisible()) return;
  const QDate date = QDate::fromString(Edit("DATUM")->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
  if (HeadText("FAELLIG").isEmpty()) {
    SetHead("FAELLIG", QDate::currentDate().toString(QStringLiteral("dd.MM.yy")));
    Edit("FAELLIG")->RefreshFromField();
  }
  if (HeadText("BAUBEGIN").isEmpty() && date.isValid()) {
    SetHead("BAUBEGIN", TProjectHeadLogic::BuildingStartFor(date).toString(QStringLiteral("dd.MM.yy")));
    Edit("BAUBEGIN")->RefreshFromField();
  }
}

// An invalid step is reported and replaced by 1 in both field and edit. The user may have changed
// the tab by then, so page 1, Vorgaben, is brought back before the edit gets the focus.
bool TDocExplorer::CheckPositionStep() {
  if (TProjectHeadLogic::PositionStepValid(Edit("PosAbstand")->text())) return true;
  Messages::ShowError(TProjectHeadLogic::PositionStepMessage());
  SetHead("PosAbstand", QStringLiteral("1"));
  Edit("PosAbstand")->RefreshFromField();
  Pages->setCurrentIndex(1);
  Edit("PosAbstand")->setFocus();
  return false;
}

void TDocExplorer::BuildProjectTree() {
  ProjectTree->clear();
  if (!FVK.IsOpen() && FormControll) FormControll->OpenTable(86, &FVK);
  // The record readers for documents and for FVK are passed as null when their tables are not
  // open, so the tree is built without them.
  const auto r = TDocExplorerLogic::LoadProject(*FHead, &ZAHL, DOC.IsOpen() ? &DOC : nullptr, FVK.IsOpen() ? &FVK : nullptr);
  ProjectTree->addTopLevelItem(ExpItem(r.Root));
  ProjectTree->expandAll();
  // The tree pane is widened until its nodes' numbers and dates are read whole.
  const QList<int> sizes = FSplitter->sizes();
  // Each node's indented start and the width its text asks for.
  int widest = 0;
  const QAbstractItemModel* model = ProjectTree->model();
  // sizeHintForIndex gives the width of the text alone, so the indentation is added by depth: with
  // 20 pixels per level, a node two levels below the top starts at 60. The recursion visits all
  // nodes and keeps the largest sum in widest.
  std::function<void(const QModelIndex&, int)> measure = [&](const QModelIndex& parent, int depth) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      widest = std::max(widest, (depth + 1) * ProjectTree->indentation() + ProjectTree->sizeHintForIndex(index).width());
      measure(index, depth + 1);
    }
  };
  measure(QModelIndex(), 0);
  // Frame on both sides, the vertical scroll bar and a small margin are added, so that the scroll
  // bar does not cover the end of the longest text.
  const int need = widest + 2 * ProjectTree->frameWidth() + ProjectTree->verticalScrollBar()->sizeHint().width() + 8;
  // A pane of width 0 is closed by Zoom and stays closed; one that is wide enough already is not
  // narrowed.
  if (sizes.size() == 2 && sizes[0] > 0 && sizes[0] < need) {
    // The pages give what they can spare; the window grows by the rest (once: a window whose
    // width was kept from last time has room already).
    const int total = sizes[0] + sizes[1];
    // With 900 in total and 350 needed, pages that can shrink to 400 get the remaining 550 and the
    // window keeps its width. If they need at least 600, the sum is 950 and the window grows by
    // 50.
    const int pages = std::max(Pages->minimumSizeHint().width(), total - need);
    if (need + pages > total) resize(width() + need + pages - total, height());
    FSplitter->setSizes({need, pages});
  }
}

void TDocExplorer::BuildPositionTree() {
  // Set before the reading, so a tab change in the meantime does not start a second build.
  FPositionTreeBuilt = true;
  PositionTree->clear();
  const auto r = TDocExplorerLogic::PositionTree(*FHead, POS, LOT, TITLE);
  POS.ClearBuffer();  // the position fields stay empty until a position is clicked
  PositionTree->addTopLevelItem(ExpItem(r.Root));
  PositionTree->expandAll();
}

// The record position is taken from the node's text; 0 means a node without a position, such as a
// heading, and the click is ignored. If the record cannot be read, the text and status shown
// before stay. The second line of the position text is added only when it has content.
void TDocExplorer::PositionTreeClicked(QTreeWidgetItem* item) {
  if (!item) return;
  const int32_t at = TDocExplorerLogic::NodePosition(item->text(0));
  if (at == 0) return;
  POS.SetPosition(at);
  if (POS.GetDirect() != 0) return;
  QString text = POS.FieldValue(QStringLiteral("POSBEZ1")).trimmed();
  if (const QString b2 = POS.FieldValue(QStringLiteral("POSBEZ2")).trimmed(); !b2.isEmpty()) text += QLatin1Char('\n') + b2;
  PositionText->setText(text);
  const QString stat = POS.FieldValue(QStringLiteral("STATDR")).trimmed();
  // STATDR "3" and "7" mark the two special kinds of position; any other value, blank included, is
  // shown as a normal one.
  PositionStatus->setText(stat == QLatin1String("3")   ? QStringLiteral("alternativ")
                          : stat == QLatin1String("7") ? QStringLiteral("eventual")
                                                       : QStringLiteral("Normalposition"));
}

// Only nodes whose text contains "Dokument:" stand for a file; the record position comes from the
// item data that ExpItem stored. The path is made from the record's Textname and checked for
// existence first, so a missing file gives a message naming it and the shell is not called.
void TDocExplorer::ProjectTreeDoubleClicked(QTreeWidgetItem* item) {
  if (!item || !item->text(0).contains(QLatin1String("Dokument:"))) return;
  DOC.SetPosition(item->data(0, Qt::UserRole).toInt());
  if (DOC.GetDirect() != 0) return;
  const QString file = ZRFunctions::DocumentPath(ZRFunctions::AddDocExtension(DOC.FieldValue(QStringLiteral("Textname")).trimmed()));
  const QString native = TPathHelper::NativePath(file);
  if (native.isEmpty() || !QFileInfo::exists(native)) {
    Messages::ShowError(QStringLiteral("Datei \"%1\" existiert nicht!").arg(file));
    return;
  }
  TShell::OpenFile(native);
}

// Looks up whether the project has an extended address and keeps the answer in FExtended, which
// KundeSuchenClick uses for its warning and for the clean-up afterwards. It therefore has to be
// called again whenever that record may have changed. The silver background tells the user that
// the plain address fields are not the whole address.
void TDocExplorer::ShowExtendedAddressState() {
  int status = 0;
  FExtended = TProjectHeadStore::HasProjectAddress(ADL, ProjectKeyText(), BTRVI::FibuMandant, &status);
  const QString fieldStyle = FExtended ? QStringLiteral("background-color: silver;") : QString();
  if (FExtended) {
    ErwAdresse->setStyleSheet(QStringLiteral("color: green;"));
    ErwAdresse->setToolTip(QStringLiteral("Eine erweiterte Adresse für das Projekt ist vorhanden. Klicken Sie hier, um diese zu bearbeiten."));
  } else {
    ErwAdresse->setStyleSheet(QStringLiteral("color: #FF8000;"));
    ErwAdresse->setToolTip(QStringLiteral("Es ist keine erweiterte Adresse für das Projekt hinterlegt. Klicken Sie hier, um eine anzulegen."));
  }
  for (const char* f : {"ANREDE", "BEZEICHN", "BRANCHE", "POSTFACH", "STRASSE", "ORT"})
    Edit(QString::fromLatin1(f))->setStyleSheet(fieldStyle);
}

// Shows one of three states: no separate invoice address, one that cannot be found, or its lines.
// RecAnsch holds the index of the address; blank, unreadable or 0 means none. The widgets are
// first put back to the plain text state, since an earlier call may have left the lines visible or
// the text red.
void TDocExplorer::ShowInvoiceAddress() {
  bool ok = false;
  const int index = HeadText("RecAnsch").toInt(&ok);
  InvoiceLines->hide();
  InvoiceText->show();
  InvoiceText->setStyleSheet(QString());
  if (!ok || index == 0) {
    InvoiceText->setText(QStringLiteral("Es wurde keine abweichende Rechnungsanschrift angegeben."));
    KeineRechnung->setEnabled(false);
    return;
  }
  // Enabled before the lookup, so a reference to an address that is no longer there can still be
  // removed.
  KeineRechnung->setEnabled(true);
  ADL.ClearBuffer();
  ADL.SetIndexNumber(0);
  // Account, kind "R" and index together name one address record, so the index has a meaning only
  // within this customer.
  ADL.SetFieldValue(QStringLiteral("Konto"), HeadText("KONTO"));
  ADL.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
  ADL.SetFieldValue(QStringLiteral("Index"), QString::number(index));
  if (ADL.GetEqual() != 0) {
    InvoiceText->setText(QStringLiteral("Die abweichende Rechnungsanschrift wurde nicht gefunden."));
    InvoiceText->setStyleSheet(QStringLiteral("color: red;"));
    return;
  }
  QStringList lines;
  for (const char* f : {"Name1", "Name2", "Name3", "Name4", "Strasse", "Ort"})
    if (const QString t = ADL.FieldValue(QString::fromLatin1(f)).trimmed(); !t.isEmpty()) lines << t;
  InvoiceLines->setPlainText(lines.join(QLatin1Char('\n')));
  InvoiceText->hide();
  InvoiceLines->show();
}

// Index 0 stands for no address. The address record is not touched; the reference alone is
// cleared, in the buffer.
void TDocExplorer::KeineRechnungClick() {
  SetHead("RecAnsch", QStringLiteral("0"));
  ShowInvoiceAddress();
}

// The current address edits are handed over as the source, including changes not saved yet. An
// index of 0 or a cancelled window leaves the reference alone. The display is refreshed in either
// case, because the address could have been changed in that window.
void TDocExplorer::RechnungClick(bool pick) {
  if (FReadOnly) return;
  TInvoiceAddressCall call;
  call.Account = HeadText("KONTO");
  call.Source.SetSource(QStringLiteral("R"));
  call.Source.SetAddress(Edit("ANREDE")->text(), Edit("BEZEICHN")->text(), Edit("BRANCHE")->text(), Edit("POSTFACH")->text(),
                         Edit("STRASSE")->text(), Edit("ORT")->text());
  call.PickMode = pick;
  call.OfferTakeOver = !pick;
  if (ShowInvoiceAddresses(this, call) && call.ChosenIndex != 0) SetHead("RecAnsch", QString::number(call.ChosenIndex));
  ShowInvoiceAddress();
}

void TDocExplorer::ErwAdresseClick() {
  if (FReadOnly) return;
  TExtendedAddressCall call;
  call.Kind = QLatin1Char('P');
  call.Key = ProjectKeyText();
  call.Source.SetSource(Edit("KONTO")->text().trimmed());
  call.Source.SetAddress(Edit("ANREDE")->text(), Edit("BEZEICHN")->text(), Edit("BRANCHE")->text(), Edit("POSTFACH")->text(),
                         Edit("STRASSE")->text(), Edit("ORT")->text());
  // Fetches mail and homepage from the customer's own extended address, kind "e" with index 0, to
  // go with the source. If the customer has none, the call goes out without them.
  ADL.ClearBuffer();
  ADL.SetIndexNumber(0);
  ADL.SetFieldValue(QStringLiteral("Konto"), Edit("KONTO")->text().trimmed());
  ADL.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("e"));
  ADL.SetFieldValue(QStringLiteral("Index"), QStringLiteral("0"));
  if (ADL.GetEqual() == 0)
    call.Source.SetMail(ADL.FieldValue(QStringLiteral("Email")).trimmed(), ADL.FieldValue(QStringLiteral("Homepage")).trimmed());
  ShowExtendedAddress(this, call);
  ShowExtendedAddressState();
}

// Replaces the customer in the head by the one picked in the search, then brings the project's
// extended address in line. The warning comes first because that address belongs to the old
// customer. If the user stops at the warning or in the search, nothing has been changed. The new
// customer's data are read from ADR, which the search was given to work on.
void TDocExplorer::KundeSuchenClick() {
  if (FExtended &&
      Messages::MessageDlg(QStringLiteral("Es ist eine erweiterte Adresse für das Projekt hinterlegt.\r\nWenn Sie die "
                                          "Kundenadresse ändern, hat dies Einfluss auf die erw. Adresse.\r\n\r\nMöchten Sie "
                                          "fortfahren?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  TDebSearchCall call;
  call.Access = &ADR;
  if (!ShowDebSearch(this, call)) return;
  auto c = [this](const char* f) { return ADR.FieldValue(QString::fromLatin1(f)).trimmed(); };
  SetHead("KUNDENKEY", c("Key"));
  SetHead("KONTO", c("Konto"));
  SetHead("ANREDE", c("Anrede"));
  SetHead("BEZEICHN", c("Bezeichn"));
  SetHead("BRANCHE", c("Branche"));
  SetHead("POSTFACH", c("Postfach"));
  SetHead("STRASSE", c("Strasse"));
  SetHead("ORT", c("Ort"));
  bool ok = false;
  // The customer's price group is set for all three calculation levels, but only when it is a
  // number other than 0; otherwise the project keeps the groups it has.
  const int group = c("Prgruppe").toInt(&ok);
  if (ok && group != 0)
    for (const char* f : {"FESTGR1", "FESTGR2", "FESTGR3"}) SetHead(f, QString::number(group));
  SetHead("REC_KOPIE", c("Rec_Kopie"));
  // SetHead does not update the screen, so the edits are refreshed in one go after the last field.
  RefreshBound();
  // In read-only mode another user edits the project: its address stays as it is.
  if (!FReadOnly) {
    bool copied = false;
    int status = TProjectHeadStore::CopyProjectAddress(ADL, c("Konto"), ProjectKeyText(), BTRVI::FibuMandant, &copied);
    if (status == 0 && !copied && FExtended) {
      // The new customer has no extended address: the old customer's goes.
      ADL.ClearBuffer();
      // Finds the project's record, kind "P", by project key and client number. If it is gone
      // already, that is the wanted result and counts as success; other statuses are reported.
      ADL.SetIndexNumber(0);
      ADL.SetFieldValue(QStringLiteral("Konto"), ProjectKeyText());
      ADL.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
      ADL.SetFieldValue(QStringLiteral("Index"), QString::number(BTRVI::FibuMandant));
      status = ADL.GetEqual();
      if (status == 0) status = ADL.Delete();
      else if (ExpEndOfRange(status)) status = 0;
      if (status != 0)
        Messages::ShowError(QStringLiteral("Die erweiterte Projektadresse konnte nicht gelöscht werden (Status %1).").arg(status));
    } else if (status != 0) {
      Messages::ShowError(QStringLiteral("Erweiterte Projektadresse konnte nicht gespeichert werden."));
    }
  }
  // FExtended may be out of date after the copy or the deletion, so it is determined anew for the
  // colours and for the next search.
  ShowExtendedAddressState();
}

void TDocExplorer::TermsInsertClick() {
  if (FReadOnly) return;
  const int s = Terms->AppendRow();
  if (s != 0) Messages::ShowError(QStringLiteral("Die Zahlungsbedingung konnte nicht angelegt werden (Status %1).").arg(s));
  else TermsGrid->selectRow(Terms->rowCount() - 1);
}

void TDocExplorer::TermsDeleteClick() {
  if (FReadOnly) return;
  const int row = TermsGrid->currentIndex().row();
  // Without a current cell the row is -1, and the question is not asked.
  if (row < 0) return;
  if (!Messages::AskYesNo(QStringLiteral("Datensatz löschen?"))) return;
  const int s = Terms->DeleteRow(row);
  if (s != 0) Messages::ShowError(QStringLiteral("Die Zahlungsbedingung konnte nicht gelöscht werden (Status %1).").arg(s));
}

// where is 0 for first, 1 for previous, 2 for next and 3 for last. Steps stop at the ends: with
// three rows and row 2 current, next stays on 2. Without a current cell the count starts from row
// 0. The column is kept, so the user moves straight up or down.
void TDocExplorer::TermsMove(int where) {
  const int rows = Terms->rowCount();
  if (rows == 0) return;
  const QModelIndex current = TermsGrid->currentIndex();
  const int row = current.isValid() ? current.row() : 0;
  const int to = where == 0 ? 0 : where == 1 ? std::max(0, row - 1) : where == 2 ? std::min(rows - 1, row + 1) : rows - 1;
  // Moving the current cell writes an open edit first, as the grid does for a click elsewhere.
  TermsGrid->setCurrentIndex(Terms->index(to, current.isValid() ? current.column() : 0));
  TermsGrid->selectRow(to);
}

void TDocExplorer::TermsEditClick() {
  if (FReadOnly || Terms->rowCount() == 0) return;
  QModelIndex at = TermsGrid->currentIndex();
  // With rows but no current cell, editing begins in the first cell of the first row.
  if (!at.isValid()) at = Terms->index(0, 0);
  TermsGrid->setCurrentIndex(at);
  TermsGrid->edit(at);
}

// Ends an open cell edit as the keyboard would, by sending Return or Escape to the cell's editor,
// so checking and storing run through setData as usual. This works because the navigator buttons
// take no focus; otherwise the click itself would close the editor first. Without an open editor
// nothing happens.
void TDocExplorer::TermsEndEdit(bool post) {
  QWidget* editor = TermsGrid->indexWidget(TermsGrid->currentIndex());
  if (!editor) return;
  // The cell's delegate writes on Return and puts the value back on Escape.
  QKeyEvent press(QEvent::KeyPress, post ? Qt::Key_Return : Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(editor, &press);
  TermsGrid->setFocus();
}

// Saves in a fixed order: focus away from the field in use, the surcharge table into the buffer,
// then Update. If Update fails, the window stays open with the entries so that the user can try
// again.
void TDocExplorer::SpeichernClick() {
  if (FReadOnly) return;
  Pages->setFocus();
  StoreSurchargeRows();
  const int s = FHead->Update();
  if (s != 0) {
    Messages::ShowError(QStringLiteral("Die Projekteinstellungen konnten nicht gespeichert werden (Status %1).").arg(s));
    return;
  }
  // The saved record becomes the new reference copy. Without this, the done call that accept leads
  // to would put the old contents back into the buffer.
  FLoaded = QByteArray(reinterpret_cast<const char*>(FHead->Buffer()), FHead->RecordLength());
  FSaved = true;
  accept();
}

void TDocExplorer::BeendenClick() { reject(); }

// Both accept and reject end here, which makes it the one place for leaving the window. FHead may
// be the editor's object, so its buffer must not keep changes that were not saved. FClosed lets
// this run once, and FLoaded is empty if no project was loaded, in which case the buffer is left
// alone.
void TDocExplorer::done(int r) {
  if (!FClosed) {
    FClosed = true;
    FFormPosition->SavePosition();
    // Unsaved head changes are dropped: the buffer is the head as loaded (or as saved).
    if (!FLoaded.isEmpty()) FHead->CopyToBuffer(FLoaded.constData(), int(FLoaded.size()), 0);
  }
  QDialog::done(r);
}

// A spontaneous show comes from the window system, for instance when a minimised window returns;
// the position and the trees are then left as they are. The project tree is read from FHead, so
// LoadProject has to come first.
void TDocExplorer::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (e->spontaneous()) return;
  FFormPosition->RestorePosition();
  SpeichernButton->setVisible(!FReadOnly);
  // The copper price field and its label appear only when BTRVI::MitCU is set.
  Edit("KUPFERWERT")->setVisible(BTRVI::MitCU);
  if (auto* l = findChild<QLabel*>(QStringLiteral("DelLabel"))) l->setVisible(BTRVI::MitCU);
  BuildProjectTree();
  // Qt reads a two-digit year as 19yy, so 24 comes out as 1924 and is moved on to 2024. Without
  // that step every stored date would count as past. A date before today shows 0 days; for later
  // dates or a blank field nothing is entered.
  QDate due = QDate::fromString(HeadText("FAELLIG"), QStringLiteral("dd.MM.yy"));
  if (due.isValid() && due.year() < 2000) due = due.addYears(100);
  if (due.isValid() && due < QDate::currentDate()) InTagen->setText(QStringLiteral("0"));
  // The next visit to the Positionen tab builds the tree anew for the project shown now.
  FPositionTreeBuilt = false;
}

// F2 is the shortcut for the customer search. Other keys go on to QDialog, where Escape ends in
// reject and so in done.
void TDocExplorer::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_F2) {
    KundeSuchenClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

// The check can show a message and move the focus, which would interfere with the focus change
// still under way. The zero timer puts it off until that has finished, and with this as context it
// is dropped if the window is gone by then. A hidden window does not check. The event itself is
// passed on.
bool TDocExplorer::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Edit("PosAbstand") && e->type() == QEvent::FocusOut && isVisible())
    QTimer::singleShot(0, this, [this] { CheckPositionStep(); });
  return QDialog::eventFilter(watched, e);
}
