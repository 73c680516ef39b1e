/*
 * Shows a document's supplement positions in a tickable table and turns the ticked ones into
 * normal positions. On the first show TSetNachtrag lets TNachtragRelease::ReadRows walk the
 * position chain from StartPosition and hands the rows to TReleaseModel, where a tick changes only
 * the row in memory. The Beenden button passes those rows to TNachtragRelease::Release, which
 * finds the ticked records again by the position stored in their rows. StartPosition must
 * therefore be set before the window is shown.
 */
#include "SetNachtrag.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TVAccess.h"

namespace {
// The order here is also the order of the captions in headerData and of the widths in the
// constructor, so a new column needs an entry in both and a case in data. rcCount stays last
// because it serves as the number of columns.
enum TReleaseColumn { rcFlag, rcPosNr, rcQuantity, rcUnit, rcText, rcUnitPrice, rcTotal, rcCount };

// A field whose text cannot be read as a number counts as 0, so it does not stop the list.
double ReleaseNumber(const TVAccess& v, const char* name) {
  double value = 0;
  return GermanFormat::TryStrToFloat(v.FieldValue(QString::fromLatin1(name)), value) ? value : 0;
}
QString ReleaseText(const TVAccess& v, const char* name) { return v.FieldValue(QString::fromLatin1(name)).trimmed(); }
// The pictures "#######.##" (quantity) and "###,###.##" (prices): two places, prices grouped.
QString ReleasePicture(double value, bool grouped) { return GermanFormat::FormatFixed(value, 2, grouped); }
}  // namespace

QVector<TReleaseRow> TNachtragRelease::ReadRows(TVAccess& positions, int32_t start) {
  QVector<TReleaseRow> rows;
  TChainWalker walk(positions, start);
  while (walk.Next()) {
    // Other positions are left out of the list but still walked, since the chain runs through
    // them.
    if (ReleaseText(positions, "NACHTRAG") != QLatin1String("True")) continue;
    TReleaseRow r;
    r.PosNr = ReleaseText(positions, "POSNR").left(15);
    r.Quantity = ReleaseNumber(positions, "MENGE01");
    r.Unit = ReleaseText(positions, "EM").left(5);
    r.Text = (positions.FieldValue(QStringLiteral("POSBEZ1")).trimmed() + QLatin1Char(' ') +
              positions.FieldValue(QStringLiteral("POSBEZ2")).trimmed())
                 .left(80);
    r.UnitPrice = ReleaseNumber(positions, "EPREIS");
    r.Total = ReleaseNumber(positions, "GESAMT");
    // Ties the row to its record: Release reads the record by this position after the walk has
    // long moved on.
    r.Position = walk.Position();
    rows.push_back(r);
  }
  return rows;
}

QVector<std::pair<QString, int>> TNachtragRelease::Release(TVAccess& positions, const QVector<TReleaseRow>& rows) {
  QVector<std::pair<QString, int>> failures;
  for (const TReleaseRow& r : rows) {
    // Position 0 is the default of a row that was not tied to a record.
    if (!r.Release || r.Position == 0) continue;
    positions.SetPosition(r.Position);
    // The record is read afresh, so Update writes its current contents with only NACHTRAG changed.
    // A failed read skips the update, and its status joins the failures like that of a failed
    // update.
    int status = positions.GetDirect();
    if (status == 0) {
      positions.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
      status = positions.Update();
    }
    if (status != 0) failures.push_back({r.PosNr, status});
  }
  return failures;
}

QString TNachtragRelease::FailureText(const QString& posNr, int status) {
  return QStringLiteral("Der Nachtrag der Position %1 konnte nicht freigegeben werden.\r\n\r\nStatus: %2")
      .arg(posNr)
      .arg(status);
}

// ---- the model ----

void TReleaseModel::SetRows(QVector<TReleaseRow> rows) {
  beginResetModel();
  FRows = std::move(rows);
  endResetModel();
}

// Rows without a position number are left as they are but can still be ticked by hand. One
// dataChanged spans the whole flag column; an empty list emits nothing because it has no last row.
void TReleaseModel::TickAll() {
  for (TReleaseRow& r : FRows)
    if (!r.PosNr.isEmpty()) r.Release = true;
  if (!FRows.isEmpty()) emit dataChanged(index(0, rcFlag), index(int(FRows.size()) - 1, rcFlag));
}

// A valid parent means a cell, and the cells of a flat table have no children.
int TReleaseModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(FRows.size()); }
int TReleaseModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rcCount; }

QVariant TReleaseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FRows.size()) return {};
  const TReleaseRow& r = FRows[index.row()];
  if (index.column() == rcFlag) {
    if (role == Qt::CheckStateRole) return r.Release ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  if (role == Qt::TextAlignmentRole) {
    const int c = index.column();
    if (c == rcQuantity || c == rcUnitPrice || c == rcTotal) return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case rcPosNr: return r.PosNr;
    case rcQuantity: return ReleasePicture(r.Quantity, false);
    case rcUnit: return r.Unit;
    case rcText: return r.Text;
    case rcUnitPrice: return ReleasePicture(r.UnitPrice, true);
    case rcTotal: return ReleasePicture(r.Total, true);
    default: return {};
  }
}

bool TReleaseModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.column() != rcFlag || role != Qt::CheckStateRole) return false;
  // The check state arrives as a number; anything but Qt::Checked, such as the partly checked
  // state, clears the tick.
  FRows[index.row()].Release = value.toInt() == Qt::Checked;
  emit dataChanged(index, index);
  return true;
}

QVariant TReleaseModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kCaptions[rcCount] = {"", "Positions-Nr.", "Menge", "Einh.", "Bezeichnung", "Einzelpreis",
                                                 "Gesamt"};
  return section >= 0 && section < rcCount ? QString::fromUtf8(kCaptions[section]) : QVariant();
}

Qt::ItemFlags TReleaseModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  if (index.column() == rcFlag) return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
  return Qt::ItemIsEnabled;
}

// ---- the window ----

TSetNachtrag::TSetNachtrag(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SetNachtrag"));
  setWindowTitle(QStringLiteral("Nachtrag zur Normalposition freigeben"));
  setWindowFlag(Qt::Tool, true);
  auto* main = new QVBoxLayout(this);
  FModel = new TReleaseModel(this);
  OvcTable1 = new QTableView(this);
  OvcTable1->setModel(FModel);
  OvcTable1->setSelectionMode(QAbstractItemView::NoSelection);
  OvcTable1->verticalHeader()->hide();
  const int widths[rcCount] = {22, 99, 80, 35, 224, 78, 86};
  for (int c = 0; c < rcCount; ++c) OvcTable1->setColumnWidth(c, widths[c]);
  OvcTable1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  OvcTable1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  main->addWidget(OvcTable1, 1);
  auto* bottom = new QHBoxLayout;
  auto* alle = new QPushButton(QStringLiteral("Alle übernehmen"), this);
  auto* ende = new QPushButton(QStringLiteral("Be&enden"), this);
  for (QPushButton* b : {alle, ende}) {
    b->setToolTip(QStringLiteral("Dokumentenauswahl beenden!"));
    b->setAutoDefault(false);
  }
  connect(alle, &QPushButton::clicked, this, &TSetNachtrag::SBAlleClick);
  connect(ende, &QPushButton::clicked, this, &TSetNachtrag::SBBeendenClick);
  bottom->addWidget(alle);
  bottom->addStretch(1);
  bottom->addWidget(ende);
  main->addLayout(bottom);
  // The widths add up to 624, so the window opens 664 wide.
  int width = 0;
  for (int w : widths) width += w;
  resize(width + 40, 360);
  POSNT = std::make_unique<TVAccess>();
  // Without FormControll, or when opening fails, FOpened is false: the list stays empty and
  // Beenden merely closes.
  FOpened = FormControll && FormControll->OpenTable(20, POSNT.get());
}

TSetNachtrag::~TSetNachtrag() = default;

void TSetNachtrag::showEvent(QShowEvent* event) {
  // FFilled keeps a later show from reading the chain again, which would throw away the user's
  // ticks.
  if (!FFilled) FormShow();
  QDialog::showEvent(event);
}

void TSetNachtrag::FormShow() {
  FFilled = true;
  FModel->SetRows(FOpened ? TNachtragRelease::ReadRows(*POSNT, StartPosition) : QVector<TReleaseRow>());
}

void TSetNachtrag::SBAlleClick() {
  FModel->TickAll();
  OvcTable1->viewport()->update();
}

void TSetNachtrag::SBBeendenClick() {
  // Failures are shown one by one after the ticked rows have been tried, and the window closes
  // even then. Escape and the title bar do not come through here, so closing that way releases
  // nothing.
  if (FOpened) {
    for (const auto& [posNr, status] : TNachtragRelease::Release(*POSNT, FModel->Rows()))
      Messages::ShowError(TNachtragRelease::FailureText(posNr, status));
  }
  accept();
}
