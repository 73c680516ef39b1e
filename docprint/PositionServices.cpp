/*
 * Supplies position quantities, the print range chosen in the position tree, and the long texts of
 * assigned articles. Quantities are read through field numbers remembered per table layout and
 * then rounded by unit. The tree stores the marks returned by the selection window, and
 * IsPositionSelected tests elements against them. Long texts are collected in a hidden editor that
 * starts with a copy of the position text and is copied back only if something was added.
 */
#include "PositionServices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "RtfReader.h"
#include "SearchWindows.h"
#include "TVAccess.h"

namespace {

// The numbers of MENGE01 ... MENGE41 and EM in a layout, looked up once per layout (asked for
// every position a print prices, often several times).
struct TQuantityFields {
  uint64_t Stamp = 0;  // TVAccess::LayoutStamp; 0: free
  int Quantity[41] = {};
  int Unit = -1;
};

// Two layouts are kept and replaced in turn, so a third one overwrites the older slot. Use the
// returned pointer at once, since a later call may refill what it points to.
const TQuantityFields* QuantityFieldsOf(const TVAccess& position) {
  const uint64_t stamp = position.LayoutStamp();
  if (stamp == 0) return nullptr;  // a view without a layout stamp is asked by name
  static TQuantityFields kept[2];
  static unsigned next = 0;
  for (const TQuantityFields& k : kept)
    if (k.Stamp == stamp) return &k;
  TQuantityFields& k = kept[next++ % 2];
  k.Stamp = stamp;
  for (int n = 0; n <= 40; ++n) k.Quantity[n] = position.FieldNumber(QuantityField(n));
  k.Unit = position.FieldNumber(QStringLiteral("EM"));
  return &k;
}

}  // namespace

double PartQuantity(const TVAccess& position, int n) {
  // This check must come before the lookup, because n indexes an array of 41 entries.
  if (n < 0 || n > 40) return 0;
  const TQuantityFields* kept = QuantityFieldsOf(position);
  const TVAField* field = kept ? position.FieldAt(kept->Quantity[n]) : position.FindField(QuantityField(n));
  if (!field) return 0;
  const double value = TVAFieldCodec::ToDouble(*field, position.Buffer(), position.DataLength());
  const QString unit = kept ? position.FieldText(kept->Unit) : position.FieldValue(QStringLiteral("EM"));
  return TForm_Controll::RoundQuantity(unit.trimmed(), value);
}

// ---- position tree ----

void TDocPositionTree::Bt_PosBaumClick(QWidget* owner, int32_t headPosition) {
  TSearchFktCall call;
  call.Auswahl = QLatin1Char('P');
  call.StartFKTPos = headPosition;
  ShowSearchFkt(owner, call);
  FOpened = true;
  // The returned marks replace the earlier choice, so an empty list lifts a previous narrowing.
  FMarkiert = call.Markiert;
}

bool TDocPositionTree::IsPositionSelected(QChar kind, int32_t position) const {
  if (!Narrowed()) return true;
  // Marks have the form kind, semicolon, position, for example "P;12", and must match exactly.
  return FMarkiert.contains(QString(kind) + QLatin1Char(';') + QString::number(position));
}

void TDocPositionTree::Attach(QAbstractButton* button, std::function<int32_t()> headPosition) {
  button->setText(Caption());
  button->setToolTip(Hint());
  // The click handler holds `this`, so the tree must outlive the button. Without a headPosition
  // function the selection starts at 0.
  QObject::connect(button, &QAbstractButton::clicked, button, [this, button, headPosition] {
    Bt_PosBaumClick(button->window(), headPosition ? headPosition() : 0);
    StyleButton(button);
  });
  StyleButton(button);
}

void TDocPositionTree::StyleButton(QAbstractButton* button) const {
  QPalette palette = button->palette();
  // Green as the program's other narrowed ranges show it; otherwise the window-text colour.
  const QColor text = Narrowed() ? QColor(0, 128, 0) : QApplication::palette().color(QPalette::WindowText);
  palette.setColor(QPalette::ButtonText, text);
  palette.setColor(QPalette::WindowText, text);
  button->setPalette(palette);
  QFont font = button->font();
  font.setBold(Narrowed());
  button->setFont(font);
}

// ---- long texts of assigned articles ----

TAssignedLongTexts::TAssignedLongTexts() = default;
// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full types.
TAssignedLongTexts::~TAssignedLongTexts() = default;

bool TAssignedLongTexts::OpenFiles() {
  // An existing FStore means opening was already tried; a failed attempt is not repeated for this
  // object.
  if (FStore) return FLines->IsOpen() || FRich->IsOpen();
  FLines = std::make_unique<TVAccess>();
  FRich = std::make_unique<TVAccess>();
  if (FormControll) {
    FormControll->OpenTable(10, FLines.get());
    FormControll->OpenTable(11, FRich.get());
  }
  // The store receives null for a file that did not open. It holds pointers to both tables, and
  // being declared last it is destroyed before them.
  FStore = std::make_unique<TLongTextStore>(FLines->IsOpen() ? FLines.get() : nullptr,
                                            FRich->IsOpen() ? FRich.get() : nullptr);
  return FLines->IsOpen() || FRich->IsOpen();
}

// Needs a successful OpenFiles first, as FStore is used unchecked. The result tells whether
// anything was added.
bool TAssignedLongTexts::AppendLongText(QTextEdit* hidden, QChar kind, const QString& account) {
  const TLongTextKey key = TLongTextKey::Owner(kind, account);
  QTextCursor end(hidden->document());
  end.movePosition(QTextCursor::End);
  QByteArray stream;
  if (FStore->LoadRich(key, stream)) {
    QTextDocument text;
    richtext::RtfToDocument(stream, &text);
    end.insertBlock();
    end.insertText(QStringLiteral(" "));
    end.insertBlock();
    end.insertFragment(QTextDocumentFragment(&text));
    return true;
  }
  // No formatted text (the search failed): the line form.
  QStringList lines;
  if (account.isEmpty() || !FStore->LoadLines(key, lines)) return false;
  bool any = false;
  for (const QString& line : lines) {
    // Blank lines are skipped, so a text made only of blank lines counts as nothing appended.
    if (line.trimmed().isEmpty()) continue;
    end.insertBlock();
    end.insertText(line);
    any = true;
  }
  return any;
}

void TAssignedLongTexts::FillAssignedLongTexts(QTextEdit* positionText, const TPrintBOMLineSource& lines) {
  if (!positionText || !lines || !OpenFiles()) return;
  QTextEdit hidden;
  hidden.setVisible(false);
  hidden.resize(1000, 500);
  QFont font = hidden.font();
  font.setPointSize(8);
  hidden.setFont(font);
  hidden.document()->setDefaultFont(font);
  {
    QTextCursor at(hidden.document());
    at.insertFragment(QTextDocumentFragment(positionText->document()));
  }
  bool appended = false;
  TPrintBOMLine line;
  // The source is told by `first` to start over, then to continue; `continue` in the body still
  // runs the step that clears it.
  for (bool first = true; lines(first, line); first = false) {
    const QString art = line.Art1.trimmed();
    if (art.isEmpty()) continue;
    // `|=` calls AppendLongText for every article, where `||` would stop after the first success.
    appended |= AppendLongText(&hidden, art.at(0), line.Konto.trimmed());
  }
  if (!appended) return;
  // Clearing loses nothing, since the hidden document already begins with the original text.
  positionText->clear();
  QTextCursor back(positionText->document());
  back.insertFragment(QTextDocumentFragment(hidden.document()));
}
