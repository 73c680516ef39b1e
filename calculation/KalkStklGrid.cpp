#include "KalkStklGrid.h"

#include <QBrush>
#include <QLocale>

namespace {

const QLocale& KalkStklGerman() {
  static const QLocale l(QLocale::German, QLocale::Germany);
  return l;
}

double* KalkStklNumber(TStkZeile& z, int column, int L) {
  switch (column) {
    case TKalkStklFill::cMenge: return &z.Menge[L];
    case TKalkStklFill::cEP: return &z.EP;
    case TKalkStklFill::cFaktor: return &z.Fakt[L];
    case TKalkStklFill::cGesPreis: return &z.GesPreis;
    case TKalkStklFill::cLohn: return &z.Preis[1][L];
    case TKalkStklFill::cMaterial: return &z.Preis[2][L];
    case TKalkStklFill::cFremd: return &z.Preis[3][L];
    case TKalkStklFill::cGeraete: return &z.Preis[4][L];
    case TKalkStklFill::cSonstiges: return &z.Preis[5][L];
    default: return nullptr;
  }
}

}  // namespace

TKalkStklModel::TKalkStklModel(TKalkStueckliste* stk, QObject* parent) : QAbstractTableModel(parent), FStk(stk) {}

int TKalkStklModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || !FStk ? 0 : TKalkStueckliste::kZeilen;
}

int TKalkStklModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString TKalkStklModel::Heading(int column) {
  static const char* const h[kColumns] = {"KZ", "Menge", "Einh.", "Bezeichnung", "E.P.", "Faktor", "Ges.Preis",
                                          "Nummer", "Lohn", "Material", "Fremdlei.", "Geräte", "Sonstiges", "BestellNr"};
  return column >= 0 && column < kColumns ? QString::fromUtf8(h[column]) : QString();
}

int TKalkStklModel::ColumnWidth(int column) {
  static const int w[kColumns] = {20, 55, 35, 250, 65, 45, 60, 102, 60, 60, 60, 60, 60, 100};
  return column >= 0 && column < kColumns ? w[column] : 0;
}

int TKalkStklModel::MaxLength(int column) {
  switch (column) {
    case TKalkStklFill::cKZ: return 1;
    case TKalkStklFill::cEinheit: return 6;
    case TKalkStklFill::cBezeichnung: return 82;
    case TKalkStklFill::cNummer:
    case TKalkStklFill::cBestellNr: return 15;
    default: return 0;
  }
}

QVariant TKalkStklModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return Heading(section);
  return {};
}

Qt::ItemFlags TKalkStklModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !FStk) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The wage cell of a line without time is offered to the editor, which refuses it with the
  // message (setData), as the user is told why.
  const TStkZeile& z = FStk->Zeile(index.row() + 1);
  const bool wageRefused = index.column() == TKalkStklFill::cLohn &&
                           (z.Art1 == QLatin1String("M") || z.Art1 == QLatin1String("S"));
  if (!FInactive && (TKalkStklFill::CanEdit(z, index.column(), FEbene) || wageRefused)) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TKalkStklModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !FStk || index.row() >= TKalkStueckliste::kZeilen) return {};
  const int row = index.row() + 1, column = index.column();
  const TStkZeile& z = FStk->Zeile(row);
  if (role == Qt::BackgroundRole) {
    if (FStk->ArmedLine() == row) return QBrush(Qt::red);
    return {};
  }
  if (role == Qt::TextAlignmentRole && KalkStklNumber(const_cast<TStkZeile&>(z), column, FEbene))
    return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (column) {
    case TKalkStklFill::cKZ: return z.Art1;
    case TKalkStklFill::cEinheit: return z.Einheit;
    case TKalkStklFill::cBezeichnung: return z.Text;
    case TKalkStklFill::cNummer: return z.Konto;
    case TKalkStklFill::cBestellNr: return z.Ref_Nr;
    default: break;
  }
  double* v = KalkStklNumber(const_cast<TStkZeile&>(z), column, FEbene);
  if (!v) return {};
  if (role == Qt::EditRole) return *v;
  if (z.IsEmpty() && *v == 0) return QString();
  return KalkStklGerman().toString(*v, 'f', column == TKalkStklFill::cMenge || column == TKalkStklFill::cFaktor ? 3 : 2);
}

void TKalkStklModel::RememberWage(int row) {
  if (!FStk || row < 1 || row > TKalkStueckliste::kZeilen) return;
  FRememberedRow = row;
  FRememberedWage = FStk->Zeile(row).Preis[1][FEbene];
}

bool TKalkStklModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || !FStk || FInactive) return false;
  const int row = index.row() + 1, column = index.column();
  if (row > TKalkStueckliste::kZeilen) return false;
  TStkZeile& z = FStk->Zeile(row);
  QString message;
  if (!TKalkStklFill::CanEdit(z, column, FEbene, &message)) {
    if (!message.isEmpty() && OnMessage) OnMessage(message);
    return false;
  }
  if (column == TKalkStklFill::cLohn && FRememberedRow != row) RememberWage(row);
  TStkZeile edited = z;
  if (column == TKalkStklFill::cEinheit) {
    edited.Einheit = value.toString().left(6);
  } else if (column == TKalkStklFill::cBezeichnung) {
    QString t = value.toString();
    t.remove(QLatin1Char('\t'));
    edited.Text = t.left(82);
  } else if (column == TKalkStklFill::cBestellNr) {
    edited.Ref_Nr = value.toString().left(15);
  } else {
    double* v = KalkStklNumber(edited, column, FEbene);
    bool ok = false;
    double d = value.typeId() == QMetaType::QString ? KalkStklGerman().toDouble(value.toString(), &ok) : value.toDouble(&ok);
    if (!ok && value.typeId() == QMetaType::QString) d = QLocale::c().toDouble(value.toString(), &ok);
    if (!v || !ok) return false;
    *v = d;
  }
  const std::vector<int> levels = TKalkStklFill::EditLevels(FSwitches, FEbene);
  if (OnShare)
    for (int l : levels) OnShare(u'-', l);
  TKalkStklFill::DoneEdit(edited, column, FEbene, FSwitches, FRememberedWage, &message);
  z = edited;
  FStk->FStkGeaendert = true;
  FRememberedRow = 0;
  if (OnShare)
    for (int l : levels) OnShare(u'+', l);
  if (!message.isEmpty() && OnMessage) OnMessage(message);
  RowChanged(row);
  return true;
}

void TKalkStklModel::SetList(TKalkStueckliste* stk) {
  beginResetModel();
  FStk = stk;
  endResetModel();
}

void TKalkStklModel::SetLevel(int level) {
  if (level < 1 || level > 3) return;
  beginResetModel();
  FEbene = level;
  endResetModel();
}

void TKalkStklModel::Reset() {
  beginResetModel();
  endResetModel();
}

void TKalkStklModel::RowChanged(int row) {
  if (row < 1 || row > TKalkStueckliste::kZeilen) return;
  emit dataChanged(index(row - 1, 0), index(row - 1, kColumns - 1));
}
