/*
 * Lets the user choose what a percentage position refers to, and writes the choice into the
 * caller's record buffer. TDocProzPosLogic holds the base and the two ends of the range without
 * any widget; the window copies them into its edits and back. OpenPercentPosition has to come
 * before the window is shown, because showing it fills the list from the chain that call has set
 * up. A double click on the list moves an end of the range, and "Weiter" reads the edits, writes
 * the buffer and closes.
 */
#include "DocProzPos.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

namespace {
const QString kRangeSeparator = QStringLiteral(" | ");
}

// The letter is what the record stores, the index is the button's place; '@' stands for the whole
// price. An index outside the buttons, such as -1 for none down, gives a null character.
QChar TDocProzPosLogic::BaseLetter(int index) {
  static const char letters[] = {'@', 'L', 'M', 'F', 'G', 'S'};
  return index >= 0 && index < kBases ? QLatin1Char(letters[index]) : QChar();
}

void TDocProzPosLogic::OpenPercentPosition(TVAccess* head, TVAccess* position, bool setText) {
  FirstRecord = head ? int32_t(TVAccessFieldBuffer(*head).FieldDouble(QStringLiteral("ERSTEPOS"))) : 0;
  Head = head;
  Project = head ? head->FieldValue(QStringLiteral("KEY")).trimmed() : QString();
  PositionTable = position;
  SetText = setText;
  // The whole price is the default and stays if the record holds no letter or an unknown one.
  Down = 0;
  if (!position) return;
  const QString art = position->FieldValue(QStringLiteral("VON_BIS_ART"));
  // The test for an empty text stands in the loop condition because at(0) must not be called on
  // it. A stored "M" gives index 2.
  for (int i = 0; i < kBases && !art.isEmpty(); ++i)
    if (art.at(0) == BaseLetter(i)) Down = i;
  auto f = [position](const char* name) { return position->FieldValue(QString::fromLatin1(name)).trimmed(); };
  vonL = f("VP_LOSNR");
  bisL = f("BP_LOSNR");
  vonT = f("VP_TITELNR");
  bisT = f("BP_TITELNR");
  vonP = f("VP_POSNR");
  bisP = f("BP_POSNR");
}

QStringList TDocProzPosLogic::FillPositionList(TVAccess& positions) const {
  QStringList lines;
  // A first record of 0 means there is no chain to walk, either because no head was given or
  // because the document has no positions.
  if (FirstRecord == 0) return lines;
  // From the chain's true first element: a head left stale by an insert in front of it would
  // leave the positions before it out of the list.
  const int32_t first = Head ? FindFirstElement(*Head, positions, Project) : FirstRecord;
  // The field numbers are looked up once here, so the walk does not search them by name for each
  // element.
  const int kz = positions.FieldNumber(QStringLiteral("KZ")), kennung = positions.FieldNumber(QStringLiteral("KENNUNG")),
            los = positions.FieldNumber(QStringLiteral("LOSNR")), titel = positions.FieldNumber(QStringLiteral("TITELNR")),
            pos = positions.FieldNumber(QStringLiteral("POSNR")), bez1 = positions.FieldNumber(QStringLiteral("POSBEZ1")),
            bez2 = positions.FieldNumber(QStringLiteral("POSBEZ2"));
  TVAccessFieldBuffer buffer(positions);
  // The walker stops at an element it has read before, so a chain that loops ends too.
  TChainWalker walk(positions, first);
  while (walk.Next()) {
    // The chain holds other kinds of records as well; those not marked "P" are passed over.
    if (!positions.FieldText(kz).startsWith(QLatin1Char('P'))) continue;
    if (positions.FieldText(kennung).startsWith(QLatin1Char('Z'))) continue;
    const QString text1 = positions.FieldText(bez1).trimmed();
    // An element with a quantity is listed even without text, and one with a text even at quantity
    // 0; it is left out when both are missing.
    if (text1.isEmpty() && buffer.FieldDouble(QStringLiteral("MENGE01")) == 0) continue;
    // PickLine takes this line apart again, so separator and order must stay the same in both.
    // Lot, title and number come first, so a separator inside the text merely adds parts behind
    // the three that are read.
    lines << positions.FieldText(los).trimmed().left(10) + kRangeSeparator + positions.FieldText(titel).trimmed().left(10) +
                 kRangeSeparator + positions.FieldText(pos).trimmed().left(10) + kRangeSeparator +
                 positions.FieldText(bez1) + QLatin1Char(' ') + positions.FieldText(bez2);
  }
  return lines;
}

void TDocProzPosLogic::PickLine(const QString& line) {
  const QStringList parts = line.split(kRangeSeparator);
  if (parts.size() < 3) return;
  // The two position numbers alone decide which end is set. Starting empty, the first pick sets
  // the beginning, the second the end, and the third starts a new range with its end cleared.
  if (!vonP.isEmpty() && !bisP.isEmpty()) {
    vonL = parts[0];
    vonT = parts[1];
    vonP = parts[2];
    bisL.clear();
    bisT.clear();
    bisP.clear();
  } else if (!vonP.isEmpty()) {
    bisL = parts[0];
    bisT = parts[1];
    bisP = parts[2];
  } else {
    vonL = parts[0];
    vonT = parts[1];
    vonP = parts[2];
  }
}

void TDocProzPosLogic::Take() {
  if (!PositionTable) return;
  TVAccess& p = *PositionTable;
  // With no button down the letter in the record is left as it was.
  if (Down >= 0 && Down < kBases) p.SetFieldValue(QStringLiteral("VON_BIS_ART"), QString(BaseLetter(Down)));
  p.SetFieldValue(QStringLiteral("VP_LOSNR"), vonL);
  p.SetFieldValue(QStringLiteral("BP_LOSNR"), bisL);
  p.SetFieldValue(QStringLiteral("VP_TITELNR"), vonT);
  p.SetFieldValue(QStringLiteral("BP_TITELNR"), bisT);
  p.SetFieldValue(QStringLiteral("VP_POSNR"), vonP);
  p.SetFieldValue(QStringLiteral("BP_POSNR"), bisP);
  if (SetText) {
    const double percent = TVAccessFieldBuffer(p).FieldDouble(QStringLiteral("MENGE01"));
    // A percentage above 0 is a surcharge; 0 and negative values get the text for a deduction.
    p.SetFieldValue(QStringLiteral("POSBEZ1"), percent > 0 ? QStringLiteral("Zuschlag") : QStringLiteral("Abschlag"));
  }
  p.SetFieldValue(QStringLiteral("EM"), QStringLiteral("%"));
}

// ---- the window -----------------------------------------------------------------------------

TDocProzPos::TDocProzPos(QWidget* parent, std::function<bool(int, TVAccess*)> open) : QDialog(parent) {
  setObjectName(QStringLiteral("DocProzPos"));
  setWindowTitle(QStringLiteral("Prozentposition"));
  setWindowFlag(Qt::Tool, true);
  // The default goes through the program's form control and reports false while that does not
  // exist yet. Passing another function lets the window run without it.
  if (!open) open = [](int n, TVAccess* c) { return FormControll && FormControll->OpenTable(n, c); };
  LOSDP = std::make_unique<TVAccess>();
  TITELDP = std::make_unique<TVAccess>();
  POSDP = std::make_unique<TVAccess>();
  open(18, LOSDP.get());
  open(19, TITELDP.get());
  open(20, POSDP.get());

  auto* root = new QVBoxLayout(this);
  auto* bases = new QHBoxLayout;
  auto* group = new QButtonGroup(this);
  // An exclusive group would not let the user release the button that is down, and having none
  // down is allowed here.
  group->setExclusive(false);
  const char* captions[] = {"Gesamtpreis", "nur Lohn", "nur Material", "nur Fremdleistung", "nur Geräte", "nur Sonstiges"};
  const char* names[] = {"TButtonGesamtpreis", "TButtonLohn",    "TButtonMaterial",
                         "TButtonFremdl",      "TButtonGeraete", "TButtonSonstiges"};
  for (int i = 0; i < TDocProzPosLogic::kBases; ++i) {
    Base[i] = new QToolButton(this);
    Base[i]->setObjectName(QString::fromLatin1(names[i]));
    Base[i]->setText(QString::fromUtf8(captions[i]));
    Base[i]->setCheckable(true);
    group->addButton(Base[i], i);
    bases->addWidget(Base[i]);
    // One of the group at most is down; all may be up.
    connect(Base[i], &QToolButton::toggled, this, [this, i](bool on) {
      if (on) {
        // Set before the others are released: their own handlers then see that Down is no longer
        // their index and leave it alone. In the other order, releasing the old button would first
        // set it to -1.
        FLogic.Down = i;
        for (int j = 0; j < TDocProzPosLogic::kBases; ++j)
          if (j != i) Base[j]->setChecked(false);
      } else if (FLogic.Down == i) {
        FLogic.Down = -1;
      }
    });
  }
  root->addLayout(bases);
  auto* range = new QGridLayout;
  auto edit = [this](const char* name, int length) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    // The limits are two characters for a lot and ten for title and position number.
    // FillPositionList cuts its parts to ten as well.
    e->setMaxLength(length);
    return e;
  };
  vonL = edit("vonL", 2);
  vonT = edit("vonT", 10);
  vonP = edit("vonP", 10);
  bisL = edit("bisL", 2);
  bisT = edit("bisT", 10);
  bisP = edit("bisP", 10);
  range->addWidget(new QLabel(QStringLiteral("L:"), this), 0, 1);
  range->addWidget(new QLabel(QStringLiteral("T:"), this), 0, 2);
  range->addWidget(new QLabel(QStringLiteral("P:"), this), 0, 3);
  range->addWidget(new QLabel(QStringLiteral("von:"), this), 1, 0);
  range->addWidget(vonL, 1, 1);
  range->addWidget(vonT, 1, 2);
  range->addWidget(vonP, 1, 3);
  range->addWidget(new QLabel(QStringLiteral("bis:"), this), 2, 0);
  range->addWidget(bisL, 2, 1);
  range->addWidget(bisT, 2, 2);
  range->addWidget(bisP, 2, 3);
  root->addLayout(range);
  PosBox = new QListWidget(this);
  PosBox->setObjectName(QStringLiteral("PosBox"));
  root->addWidget(PosBox, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  TButtonWeiter = new QPushButton(QStringLiteral("&Weiter"), this);
  TButtonESC = new QPushButton(QStringLiteral("Be&enden"), this);
  // Without this, Return in one of the edits could press a button of the dialog.
  TButtonWeiter->setAutoDefault(false);
  TButtonESC->setAutoDefault(false);
  buttons->addWidget(TButtonWeiter);
  buttons->addWidget(TButtonESC);
  root->addLayout(buttons);
  connect(PosBox, &QListWidget::itemDoubleClicked, this, &TDocProzPos::PosBoxDblClick);
  connect(TButtonWeiter, &QPushButton::clicked, this, &TDocProzPos::TButtonWeiterClick);
  connect(TButtonESC, &QPushButton::clicked, this, &QDialog::reject);
  resize(520, 360);
}

// Defined here because the header knows TVAccess by name only, and the unique_ptr members need the
// full type to delete it.
TDocProzPos::~TDocProzPos() = default;

void TDocProzPos::OpenPercentPosition(TVAccess* head, TVAccess* position, bool setText) {
  FLogic.OpenPercentPosition(head, position, setText);
  // Down already holds the new index, so releasing the button of an earlier call does not reset it
  // in the handler.
  for (int i = 0; i < TDocProzPosLogic::kBases; ++i) Base[i]->setChecked(i == FLogic.Down);
  ShowRange();
}

void TDocProzPos::ShowRange() {
  vonL->setText(FLogic.vonL);
  vonT->setText(FLogic.vonT);
  vonP->setText(FLogic.vonP);
  bisL->setText(FLogic.bisL);
  bisT->setText(FLogic.bisT);
  bisP->setText(FLogic.bisP);
}

void TDocProzPos::ReadRange() {
  FLogic.vonL = vonL->text();
  FLogic.vonT = vonT->text();
  FLogic.vonP = vonP->text();
  FLogic.bisL = bisL->text();
  FLogic.bisT = bisT->text();
  FLogic.bisP = bisP->text();
}

void TDocProzPos::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  PosBox->clear();
  // Filled again each time the window is shown, so positions changed in between appear. If the
  // table could not be opened the list stays empty.
  if (POSDP->IsOpen()) PosBox->addItems(FLogic.FillPositionList(*POSDP));
  // Only the whole price can be chosen here; a stored cost type stays as it is.
  for (int i = 1; i < TDocProzPosLogic::kBases; ++i) Base[i]->hide();
  // The screen can be null, in which case the window stays where it is.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TDocProzPos::PosBoxDblClick() {
  QListWidgetItem* item = PosBox->currentItem();
  if (!item) return;
  // Text typed into the edits counts for the pick: a beginning entered by hand makes the picked
  // line the end. Without this step ShowRange would also overwrite it with the old range.
  ReadRange();
  FLogic.PickLine(item->text());
  ShowRange();
}

void TDocProzPos::TButtonWeiterClick() {
  // Take writes from the logic's fields, so the edits have to be read first.
  ReadRange();
  FLogic.Take();
  accept();
}
