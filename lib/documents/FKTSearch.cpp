/*
 * Lets the user pick one project record from the shared FKT table, with a grid beside a text
 * summary of the current record. The first show opens the table if it is closed and goes to its
 * first record; clicks, row changes and typed keys then move the selection and refresh the
 * summary. Grid and summary work on the same table object, so GotoRow has to put it on the
 * selected row before fields are read. After acceptance GetSelectedKey delivers the key; it needs
 * the table still open, and the destructor closes it.
 */
#include "FKTSearch.h"

#include "BTRVGridModel.h"
#include "DMGlobal.h"
#include "LibraryEntry.h"
#include "Messages.h"

#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace archivon {

namespace {

// The grid's rows on light yellow, alternating; a line under each row only.
class TFKTGridModel : public TBTRVGridModel {
 public:
  using TBTRVGridModel::TBTRVGridModel;
  QVariant data(const QModelIndex& index, int role) const override {
    // Row numbers start at 0, so the first row gets the paler yellow (238) and the second the
    // stronger one (204).
    if (role == Qt::BackgroundRole && index.isValid())
      return QColor(index.row() % 2 == 1 ? QColor(255, 255, 204) : QColor(255, 255, 238));
    return TBTRVGridModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // An empty text instead of the row number keeps the narrow vertical header free for use as an
    // indicator column.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return QString();
    return TBTRVGridModel::headerData(section, orientation, role);
  }
};

class TRowLineDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paints first, so that the cell's background cannot cover the line. Each cell
    // draws its own piece along its bottom edge, and neighbouring pieces join into one line across
    // the row.
    QStyledItemDelegate::paint(painter, option, index);
    // The painter is shared with the cells painted next, so the grey pen must not stay set.
    painter->save();
    painter->setPen(QColor(192, 192, 192));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
  }
};

// A field the table doesn't have reads as empty text, so callers need no check of their own.
QString Text(const btrv::TBTRVTable& t, const char* field) {
  const btrv::TField* f = t.FindField(QLatin1String(field));
  return f ? f->AsString() : QString();
}
// A missing field counts as null, which makes the summary leave out its line just as for an
// unfilled one.
bool Null(const btrv::TBTRVTable& t, const char* field) {
  const btrv::TField* f = t.FindField(QLatin1String(field));
  return !f || f->IsNull();
}

}  // namespace

TFKTSearch_Form::TFKTSearch_Form(libcommon::TDM_Global& dm, QWidget* parent) : QDialog(parent), FDM(dm) {
  setObjectName(QStringLiteral("FKTSearch_Form"));
  setWindowTitle(QStringLiteral("Projekt w\u00e4hlen..."));
  // No border icons: the window closes through its two buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setMinimumSize(497, 382);
  resize(640, 420);
  auto* outer = new QVBoxLayout(this);
  auto* split = new QSplitter(Qt::Horizontal, this);
  FKTGrid = new QTableView(split);
  FKTGrid->setObjectName(QStringLiteral("FKTGrid"));
  FKTGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FKTGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FKTGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FKTGrid->setShowGrid(false);
  FKTGrid->setItemDelegate(new TRowLineDelegate(FKTGrid));
  FKTGrid->verticalHeader()->setDefaultSectionSize(FKTGrid->fontMetrics().height() + 6);
  FKTGrid->verticalHeader()->setFixedWidth(14);  // the row indicator
  FKTGrid->verticalHeader()->setHighlightSections(true);
  // The grid's key presses go through eventFilter first, which handles Enter, the upward fetch and
  // the typed search before the view sees them.
  FKTGrid->installEventFilter(this);
  Info = new QTextEdit(split);
  Info->setObjectName(QStringLiteral("InfoRichEdit"));
  Info->setReadOnly(true);
  split->addWidget(FKTGrid);
  split->addWidget(Info);
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 2);
  outer->addWidget(split, 1);
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  Abbruch = new QPushButton(QStringLiteral("Abbruch"), this);
  Uebernahme = new QPushButton(QStringLiteral("\u00dcbernehmen"), this);
  Abbruch->setToolTip(Abbruch->text());
  Uebernahme->setToolTip(Uebernahme->text());
  for (QPushButton* b : {Abbruch, Uebernahme}) {
    // Push buttons in a dialog are auto-default otherwise, and Enter could then trigger one of
    // them; in the grid, Enter is handled by eventFilter.
    b->setAutoDefault(false);
    bar->addWidget(b);
  }
  outer->addLayout(bar);

  FModel = new TFKTGridModel(this);
  FKTGrid->setModel(FModel);
  FModel->SetTable(&FDM.FKT, {{QStringLiteral("KEY"), QStringLiteral("Projekt")},
                              {QStringLiteral("KONTO"), QStringLiteral("Kundennr.")},
                              {QStringLiteral("RECHNNR"), QStringLiteral("Rechnnr.")},
                              {QStringLiteral("ANGEBOTSNR"), QStringLiteral("Angebotsnr.")},
                              {QStringLiteral("AUFTRAGSNR"), QStringLiteral("Auftragsnr.")},
                              {QStringLiteral("BEZEICHN"), QStringLiteral("Bezeichn.")},
                              {QStringLiteral("BRANCHE"), QStringLiteral("Branche")},
                              {QStringLiteral("POSTFACH"), QStringLiteral("Postfach")},
                              {QStringLiteral("STRASSE"), QStringLiteral("Strasse")},
                              {QStringLiteral("ORT"), QStringLiteral("Ort")},
                              {QStringLiteral("U_ZCHN"), QStringLiteral("Unser Zeichen")},
                              {QStringLiteral("I_ZCHN"), QStringLiteral("Ihr Zeichen")},
                              {QStringLiteral("DATUM"), QStringLiteral("Datum")},
                              {QStringLiteral("BETR1"), QStringLiteral("Betreff 1")},
                              {QStringLiteral("BETR2"), QStringLiteral("Betreff 2")},
                              {QStringLiteral("BETR3"), QStringLiteral("Betreff 3")},
                              {QStringLiteral("BETR4"), QStringLiteral("Betreff 4")},
                              {QStringLiteral("BETR5"), QStringLiteral("Betreff 5")},
                              {QStringLiteral("TEXTNAME1"), QStringLiteral("Text1")},
                              {QStringLiteral("TEXTNAME2"), QStringLiteral("Text 2")},
                              {QStringLiteral("ANREDE"), QStringLiteral("Anrede")}});
  connect(FKTGrid, &QTableView::clicked, this, [this] { FKTGridClick(); });
  // setModel gives the view a new selection model, so this connection has to come after it. It
  // covers moves by keyboard and by code, which emit no clicked signal.
  connect(FKTGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { FKTGridClick(); });
  connect(FKTGrid, &QTableView::doubleClicked, this, [this] { accept(); });
  connect(Uebernahme, &QPushButton::clicked, this, [this] { accept(); });
  connect(Abbruch, &QPushButton::clicked, this, [this] { reject(); });
}

TFKTSearch_Form::~TFKTSearch_Form() {
  // An exception leaving a destructor would end the program, so a failing close is swallowed. FDM
  // is only a reference and must outlive the dialog.
  try {
    if (FDM.FKT.Active()) FDM.FKT.Close();
  } catch (const std::exception&) {
  }
}

void TFKTSearch_Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog that is hidden and shown again keeps its place, position and selection; centring and
  // loading happen on the first show only.
  if (FShown) return;
  FShown = true;
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  FormShow();
}

void TFKTSearch_Form::FormShow() {
  // Lets pending paint events run, so the window can appear before the table is opened and read.
  QApplication::processEvents();
  try {
    if (!FDM.FKT.Active()) FDM.OpenTableByNumber(17, FDM.FKT);
    FDM.FKT.SetIndexName(QStringLiteral("6"));
    FDM.FKT.First();
  } catch (...) {
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
    return;
  }
  FModel->Reposition();
  if (FModel->rowCount() > 0) FKTGrid->setCurrentIndex(FModel->index(0, 0));
  // Called directly as well, because setCurrentIndex emits no row change when row 0 is already
  // current.
  FKTGridClick();
}

void TFKTSearch_Form::Seek(const QString& text) {
  if (!FDM.FKT.Active()) return;
  try {
    FDM.FKT.SetIndexName(QStringLiteral("6"));
    // Goes to the first entry not below the typed text, or to the last one if there is none: with
    // 100 and 110 present, "105" finds 110 and "999" ends on 110.
    if (!FDM.FKT.GetGreaterOrEqual({text})) FDM.FKT.Last();
  } catch (const std::exception&) {
    return;
  }
  FModel->Reposition();
  if (FModel->rowCount() > 0) FKTGrid->setCurrentIndex(FModel->index(0, 0));
  // The current row is often 0 before and after a search while its record differs, so the summary
  // is refreshed here without relying on the row-change signal.
  FKTGridClick();
}

bool TFKTSearch_Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FKTGrid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      accept();
      return true;
    }
    // Above the first row read so far: the heads before it are read now.
    if (key->key() == Qt::Key_Up && FKTGrid->currentIndex().row() == 0 && FModel->FetchEarlier()) {
      // The current row is read again after the fetch, since rows put in front shift it: if 20
      // were added, old row 0 is now 20 and row 19 gets selected.
      FKTGrid->setCurrentIndex(FModel->index(FKTGrid->currentIndex().row() - 1, 0));
      return true;
    }
    // Typing jumps to the project number typed so far; a pause starts a new number.
    const QString text = key->text();
    // Backspace shortens the search text whatever the pause since the last key, and restarts the
    // timer, so typing can go on from the shortened text. With nothing typed it passes on to the
    // base class.
    if (key->key() == Qt::Key_Backspace && !FTyped.isEmpty()) {
      FTyped.chop(1);
      FLastKey.start();
      Seek(FTyped);
      return true;
    }
    // Arrow and function keys carry no printable text and reach the grid as usual, as do Ctrl and
    // Alt combinations.
    if (!text.isEmpty() && text.at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      // "1" and "2" typed within 1.5 seconds search for "1", then "12"; a "3" typed 2 seconds
      // later clears the text and searches for "3".
      if (!FLastKey.isValid() || FLastKey.elapsed() > 1500) FTyped.clear();
      FTyped += text;
      FLastKey.start();
      Seek(FTyped);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Builds the summary from the record the table stands on and doesn't move it; the caller positions
// it first.
QStringList TFKTSearch_Form::InfoLines(const btrv::TBTRVTable& fkt) {
  QStringList lines;
  lines << QStringLiteral("Projekt-Nr   Kunden-Nr:");
  lines << Text(fkt, "KEY") + QStringLiteral("         ") + Text(fkt, "KONTO");
  lines << QStringLiteral("Datum: ") + Text(fkt, "DATUM");
  if (!Null(fkt, "ANGEBOTSNR")) lines << QStringLiteral("Angebotsnr.: ") + Text(fkt, "ANGEBOTSNR").trimmed();
  if (!Null(fkt, "AUFTRAGSNR")) lines << QStringLiteral("Auftragsnr.: ") + Text(fkt, "AUFTRAGSNR");
  const QString invoice = Text(fkt, "RECHNNR").trimmed();
  // The invoice date depends on the number: a null or blank number leaves out both lines.
  if (!Null(fkt, "RECHNNR") && !invoice.isEmpty()) {
    lines << QStringLiteral("Rechnungsnr: ") + invoice;
    const QString dateText = Text(fkt, "RechDate").trimmed();
    if (dateText != QLatin1String("0")) {
      bool ok = false;
      const double days = dateText.toDouble(&ok);
      // The date is stored as a count of days from 30.12.1899, any fraction being the time of day:
      // 45000.75 gives 15.03.2023. The finite and range checks come before the cast to qint64,
      // which is undefined for values that don't fit. Unreadable text gives an invalid date and so
      // no line.
      const QDate date = ok && std::isfinite(days) && std::fabs(days) < 3.0e6
                             ? QDate(1899, 12, 30).addDays(qint64(std::floor(days)))
                             : QDate();
      const QString shown = date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
      if (!shown.isEmpty()) lines << QStringLiteral("Rechn.Datum: ") + shown;
    }
  }
  // A part-invoice number that is no whole number leaves its line out; the rest still shows.
  bool whole = false;
  const int part = Text(fkt, "TRECHNR").trimmed().toInt(&whole);
  // The number shown is one less than the stored one: 3 appears as 2, while 1, 0 and negative
  // values give no line.
  if (whole && part > 1) lines << QStringLiteral("Teilrech.Nr.: ") + QString::number(part - 1);
  lines << QStringLiteral(" ") << QStringLiteral("Adresse:     ") << Text(fkt, "BEZEICHN") << Text(fkt, "STRASSE")
        << Text(fkt, "ORT") << QStringLiteral(" ");
  if (!Null(fkt, "BAUSTELLE")) lines << QStringLiteral("Baustelle: ") + Text(fkt, "BAUSTELLE");
  lines << QStringLiteral("Betreff  :   ");
  QString subject;
  // The filled subject fields are joined without a separator into a single line, which is added
  // even if it stays empty.
  for (const char* f : {"BETR1", "BETR2", "BETR3", "BETR4", "BETR5"})
    if (!Null(fkt, f)) subject += Text(fkt, f);
  lines << subject;
  return lines;
}

void TFKTSearch_Form::FKTGridClick() {
  // Cleared before any check, so no early return or read error can leave the previous project's
  // text beside a new selection.
  Info->clear();
  const int row = FKTGrid->currentIndex().row();
  if (row < 0 || !FDM.FKT.Active()) return;
  try {
    if (!FModel->GotoRow(row)) return;
    Info->setPlainText(InfoLines(FDM.FKT).join(QLatin1Char('\n')));
  } catch (const std::exception&) {
    // A head that cannot be read leaves the pane empty; the grid stays usable.
  }
}

void TFKTSearch_Form::GetSelectedKey(QString& key) const {
  key.clear();
  // The key stays empty after a cancel, with the table closed or with no current row, so callers
  // can take an empty key as "nothing chosen".
  if (result() != QDialog::Accepted || !FDM.FKT.Active()) return;
  const int row = FKTGrid->currentIndex().row();
  try {
    // Positions the table again rather than relying on where the last summary left it, so the key
    // belongs to the selected row.
    if (row < 0 || !FModel->GotoRow(row)) return;
    const btrv::TField* f = FDM.FKT.FindField(QStringLiteral("KEY"));
    if (f && !f->IsNull()) key = f->AsString().trimmed();
  } catch (const std::exception&) {
    key.clear();
  }
}

}  // namespace archivon
