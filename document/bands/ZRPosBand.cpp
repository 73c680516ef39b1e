/*
 * Runs one position line of a document: its number, quantity, unit, text, unit price and total are
 * entered in child edits, priced, and written to the position table. Data moves from the table's
 * buffer through FValues into the edits and back, with PullEdits and ShowValues as the bridge. The
 * buffer is shared with the page's other bands, so a method rereads the band's own record before
 * it writes over it. Entering and leaving go through Activate and Deactivate; leaving settles the
 * typed price and number, and Save then stores the record and recalculates the bands that depend
 * on it. The long text lives in FLongText and has tables of its own, filed under lot, title and
 * position number.
 */
#include "ZRPosBand.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QThread>

#include <algorithm>
#include <cmath>

#include "BTRVIParams.h"
#include "CalcCalls.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "LiefPreisAufruf.h"
#include "LongTextEditor.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "PosBandForm.h"
#include "PosBandMarks.h"
#include "StepsDlg.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRChainOps.h"
#include "ZRFrameBands.h"
#include "ZRGSumBand.h"
#include "ZRPages.h"
#include "ZRPositionContr.h"
#include "ZRStream.h"

namespace {

const char* const kBandHint = "Rechte Maustaste = Clipboard-Menü | Positionen markieren = Strg + Mausklick";
// OpenLongTextEditor files the long text of a position that has no record yet under this number,
// and AdoptPlaceholderTexts moves it to the real number after the insert.
const char* const kPlaceholderNumber = "99999999";

// A missing table reads as an empty field, so callers need no null test of their own.
QString PbField(const TVAccess* t, const char* name) {
  return t ? t->FieldValue(QString::fromLatin1(name)).trimmed() : QString();
}

void PbSetWhite(QWidget* w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Window, Qt::white);
  w->setPalette(pal);
}

// The designer's height holds, not the entry control's usual one.
void PbFreeHeight(QWidget* w) {
  // Both limits are lifted because a minimum or maximum height left on the control would override
  // the height given to setGeometry.
  w->setMinimumHeight(0);
  w->setMaximumHeight(QWIDGETSIZE_MAX);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Hooks

TZRPosBand::TInputQuery& TZRPosBand::InputQuery() {
  // The default opens Qt's input dialog. The text is replaced on OK alone, so after a cancel the
  // caller still finds the suggestion it passed in.
  static TInputQuery query = [](const QString& caption, const QString& prompt, QString& text) {
    bool ok = false;
    const QString entered = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal,
                                                  text, &ok);
    if (ok) text = entered;
    return ok;
  };
  return query;
}

// The default shows the steps dialog. PosNrExit reads the answer: 0 turns renumbering off, any
// other value turns it on and picks the number step.
std::function<int(QWidget*)>& TZRPosBand::StepsChoice() {
  static std::function<int(QWidget*)> choice = [](QWidget* owner) {
    TStepsDlg dialog(owner);
    return dialog.Choose();
  };
  return choice;
}

QString TZRPosBand::SaveFailedText(int status) {
  return QStringLiteral("Die Position konnte nicht gespeichert werden (Status %1).").arg(status);
}

// Statuses 80, 84 and 85 get the chain's own busy message; any other status is shown with its
// number.
QString TZRPosBand::NumberNotChangedText(int status) {
  if (status == 80 || status == 84 || status == 85) return TZRChainOps::BusyMessage(status);
  return QStringLiteral("Die Positionsnummer wurde nicht geändert: ihre Texte, Stückliste und Aufmaß konnten nicht "
                        "mitgenommen werden (Status %1).")
      .arg(status);
}

// ---------------------------------------------------------------------------------------------
// Creation

TZRPosBand::TZRPosBand(TZRCustomPage* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, positionContr, pageSize) {
  Kind = QLatin1Char('P');
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::DragMoveCursor);
  setToolTip(QString::fromUtf8(kBandHint));
  setStatusTip(toolTip());
  QPalette pal = palette();
  // The band's palette must be complete before CreateControls runs, because the child edits
  // inherit their colours from it.
  pal.setColor(QPalette::Window, PosBandForm::BandColor(pageSize));
  // The entry controls are white in every state; inheriting it spares each a palette of its own.
  pal.setColor(QPalette::Base, Qt::white);
  setPalette(pal);
  if (page) resize(page->width(), PosBandForm::BandHeight(pageSize) + 2);
  else resize(width(), PosBandForm::BandHeight(pageSize) + 2);
  CreateControls();
  SetBandTop(2000);
  // Percentage positions get their base amount through this callback, one sum for each of the
  // three price levels. Without a page or a stream controller it answers with the position's own
  // three prices, so the caller still receives usable numbers.
  FValues.SumRange = [this](const QString& sl, const QString& el, const QString& st, const QString& et,
                            const QString& sp, const QString& ep, const QString& own, const QString& type) {
    TZRCustomPage* p = Page();
    if (!p || !p->StreamController) return std::array<double, 3>{FValues.Preis[0], FValues.Preis[1], FValues.Preis[2]};
    return p->StreamController->SumRange(sl, el, st, et, sp, ep, own, type);
  };
}

// Qt deletes the controls that are children of the band, so deleting those here too would free
// them twice. FKonto may be null when the form has no such field.
TZRPosBand::~TZRPosBand() {
  // Controls the form had no field for were never given a parent.
  for (QWidget* w : std::initializer_list<QWidget*>{FKonto, FPosNr, FEinheit, FMenge, FPreis, FGesamt, FText})
    if (w && !w->parentWidget()) delete w;
}

// A control is created even when the form lacks its field; it then has no parent and is not shown,
// but the rest of the code can use it without a null test. FKonto is the exception.
void TZRPosBand::CreateControls() {
  TZRPageSizeController* size = PageSizeController();
  // Each control is made on the band when the form has its field (a later reparenting would
  // resolve its font and palette a second time), and is given its place and font once.
  PosBandForm::TFieldPlace place;
  // Fills the shared variable place as a side effect. Each placeOn call therefore has to follow
  // the lookup of its own field, before another lookup overwrites the place.
  auto fieldOf = [&](const char* field) {
    return PosBandForm::Field(size, QString::fromLatin1(field), place) ? static_cast<QWidget*>(this) : nullptr;
  };
  // A number edit made on the band gets its font at once: set later, it would lay its text out again.
  auto numEditFor = [&](const char* field) {
    QWidget* parent = fieldOf(field);
    return parent ? new TZRNumEdit(parent, place.Font) : new TZRNumEdit(nullptr);
  };
  // Returns false for a control without a parent, so that the caller skips settings taken from
  // place, which then describes no field for it.
  auto placeOn = [&](QWidget* w, const char* field, int dy, const QFont& font) {
    if (!w->parentWidget()) return false;
    PbFreeHeight(w);
    w->setGeometry(place.Rect.translated(0, dy));
    w->setFont(font);
    w->setObjectName(QString::fromLatin1(field));
    return true;
  };

  FPosNr = new TZREdit(fieldOf("PosNr"));
  // The number's colouring sets its weight after each load; made with that weight, the loaded
  // number is not laid out a second time for a font that only gained it.
  QFont numberFont = place.Font;
  numberFont.setBold(false);
  placeOn(FPosNr, "PosNr", 0, numberFont);
  FPosNr->SetMaxLength(10);
  FPosNr->setToolTip(QStringLiteral("Status=rechte Maustaste! Strg+F2=Leistung direkt laden!"));

  FMenge = numEditFor("PosMenge");
  if (placeOn(FMenge, "PosMenge", 2, place.Font) && !place.Format.isEmpty()) FMenge->SetPictureMask(place.Format);
  FMenge->setToolTip(
      QStringLiteral("Funktionen=rechte Maustaste!Kalk=F3,Lieferant=F6,Lief.-Preise=F7,Massen=F8,manuell=F9,"
                     "Import=ALT+F2,Bestellübers.=Strg+B"));

  FEinheit = new TZREdit(fieldOf("PosEinheit"));
  placeOn(FEinheit, "PosEinheit", 0, place.Font);
  QString unitHint = QStringLiteral("Einheiten:");
  // The digit 0 stands for the tenth unit: n = 0 reads Mengeneinheiten[10], while n = 3 reads
  // Mengeneinheiten[3].
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
    unitHint += QLatin1Char(' ') + QString::number(n) + QLatin1Char('=') +
                BTRVI::Mengeneinheiten[size_t(n == 0 ? 10 : n)].trimmed();
  unitHint += QStringLiteral("; Auswahl auch per Kontextmenü");
  FEinheit->setToolTip(unitHint);

  FText = new TZRRichEdit(fieldOf("PosBezeichnung"));
  // The font height is remembered only when the form has the text field; ShowShortLines changes
  // the font only if this value is above zero.
  if (placeOn(FText, "PosBezeichnung", 0, PosBandForm::TextFont(place))) FTextFontHeight = place.FontPixels;
  FText->setFrameShape(QFrame::NoFrame);
  FText->setLineWrapMode(QTextEdit::WidgetWidth);
  FText->SetMaxLength(82);
  FText->Linesmax = 2;
  FText->setTabChangesFocus(false);
  FText->ColorChangeOnEnterExit = true;
  FText->KommNr = ProjectNumber();
  FText->setToolTip(
      QStringLiteral("Textfunktionen=rechte Maustaste, Langtext=F2, als Lei. speichern=STRG+F2, als Mat. "
                     "speichern=STRG+F3, Pos. suchen=Alt+U"));

  FPreis = numEditFor("PosEinzelpreis");
  if (placeOn(FPreis, "PosEinzelpreis", 0, place.Font) && !place.Format.isEmpty()) FPreis->SetPictureMask(place.Format);
  FPreis->setToolTip(QStringLiteral("Festpreis = F7; Festpreise = F8; manuelle Kalk. = F9 oder rechte Maustaste!"));

  FGesamt = numEditFor("PosGesamtpreis");
  if (placeOn(FGesamt, "PosGesamtpreis", 0, place.Font) && !place.Format.isEmpty()) FGesamt->SetPictureMask(place.Format);
  // The total is calculated, not typed. Black is set as its disabled colour so that it reads like
  // the other fields instead of being greyed out.
  FGesamt->setEnabled(false);
  FGesamt->SetDisabledTextColor(Qt::black);

  // FKonto stays null when the form has no account field, which is why its users test it first.
  if (fieldOf("PosKonto")) {
    FKonto = new QLabel(this);
    FKonto->setGeometry(place.Rect);
    FKonto->setFont(place.Font);
    FKonto->setObjectName(QStringLiteral("PosKonto"));
  }

  QWidget::setTabOrder(FPosNr, FMenge);
  QWidget::setTabOrder(FMenge, FEinheit);
  QWidget::setTabOrder(FEinheit, FText);
  QWidget::setTabOrder(FText, FPreis);
  QWidget::setTabOrder(FPreis, FGesamt);

  // LoadPosition compares against this revision to tell an edit untouched since creation from one
  // that must be cleared.
  FFreshTextRevision = FText->document()->revision();

  RouteBandKeys(FPosNr);
  RouteBandKeys(FMenge);
  RouteBandKeys(FEinheit);
  RouteEditKeys(FText);
  RouteEditKeys(FPreis);
  RouteBandKeys(FGesamt);

  // textEdited fires for typing but not for setText, so filling the number from a record does not
  // mark the band as changed.
  connect(FPosNr, &QLineEdit::textEdited, this, [this] { MarkModified(FPosNr); });
  connect(FPosNr, &TZREdit::OnEnter, this, [this] { PosNrEnter(); });
  connect(FPosNr, &TZREdit::OnExit, this, [this] { PosNrExit(); });
  connect(FMenge, &QLineEdit::textEdited, this, [this] { QuantityChanged(FMenge); });
  connect(FMenge, &TZRNumEdit::OnExit, this, [this] { EditExit(FMenge); });
  connect(FEinheit, &QLineEdit::textEdited, this, [this] { MarkModified(FEinheit); });
  connect(FEinheit, &TZREdit::OnExit, this, [this] { EditExit(FEinheit); });
  // textChanged also fires when the program sets the text. The loading flag and the focus test
  // together leave only what the user types to mark the band.
  connect(FText, &QTextEdit::textChanged, this, [this] {
    if (!FLoading && FText->hasFocus()) SetModified();
  });
  connect(FText, &TZRRichEdit::OnExit, this, [this] { EditExit(FText); });
  connect(FText, &TZRRichEdit::OnPageResize, this, [this](QObject*, int h) { TextResize(h); });
  connect(FPreis, &TZRNumEdit::OnExit, this, [this] { EditExit(FPreis); });
  connect(FGesamt, &QLineEdit::textEdited, this, [this] { MarkModified(FGesamt); });
  connect(FGesamt, &TZRNumEdit::OnExit, this, [this] { EditExit(FGesamt); });
}

// ---------------------------------------------------------------------------------------------
// Edits <-> values

void TZRPosBand::PullEdits() {
  // An empty quantity counts as valid, and so does any text ParseNumber accepts; other text clears
  // EditQuantityValid, which lets the pricing code tell a mistyped quantity from a real one.
  double q = 0;
  const QString qt = FMenge->text().trimmed();
  FValues.EditQuantityValid = qt.isEmpty() || TVAFieldCodec::ParseNumber(qt, q);
  FValues.EditQuantity = FMenge->AsFloat();
  FValues.EditUnit = FEinheit->text();
  FValues.EditPrice = FPreis->AsFloat();
  FValues.EditTotal = FGesamt->AsFloat();
  FValues.EditPosNr = FPosNr->text();
}

// Only the price and the total are written back, since these are what the pricing code
// recalculates. FLoading keeps the band's change handlers quiet meanwhile.
void TZRPosBand::ShowValues() {
  FLoading = true;
  FPreis->SetAsFloat(FValues.EditPrice);
  FGesamt->SetAsFloat(FValues.EditTotal);
  FLoading = false;
}

// Moves the change mark from the values to the band and clears it there, so one calculation's
// change is not counted again after a later save has reset FChanged.
void TZRPosBand::SyncChanged() {
  if (FValues.Changed) {
    FChanged = true;
    FValues.Changed = false;
  }
}

void TZRPosBand::ShowFixedStyle() {
  // Levels count from 1 and the array from 0, so level 2 reads FestOn[1]. A frame around the price
  // shows that it is fixed at the current level.
  const bool fixed = FValues.FestOn[size_t(TPosValues::Level() - 1)];
  FPreis->setFrame(fixed);
}

// ---------------------------------------------------------------------------------------------
// Loading

void TZRPosBand::LoadPosition(TVAccess* positionTable, int32_t recordPos, const QString& projectKey,
                              TVAccess* headTable, TVAccess* lineTable, TVAccess* rtfTable, TVAccess* textModuleTable,
                              TVAccess* supplierTable, bool shortMode) {
  // The tables are handed over before any text is loaded, because the long text is read through
  // FRTFTable and FLineTable and the pricing reads the head through FValues.Head.
  SetRecord(positionTable, recordPos, projectKey);
  FHeadTable = headTable;
  FValues.Head = headTable;
  FLineTable = lineTable;
  FRTFTable = rtfTable;
  FSupplierTable = supplierTable;
  FText->SetLongTextTable(textModuleTable);
  FText->KommNr = projectKey;
  FLoading = true;
  // A text edit untouched since the band made it is empty already; it asks for its height as
  // a clearing would make it do (its font has changed since it last asked).
  if (!FText->document()->isEmpty() || FText->document()->revision() != FFreshTextRevision) FText->clear();
  else FText->RequestResize();
  FValues.ShortLines.clear();
  FLoading = false;

  FShortMode = shortMode;
  // Short text is limited, and Tab leaves the field; in long mode Tab belongs to the text itself.
  FText->SetMaxLength(shortMode ? 82 : 0);
  FText->setTabChangesFocus(shortMode);

  TVAccess* t = positionTable;
  // Without a table the band stays empty but is already set to the requested text mode.
  if (!t) return;
  // The buffer is shared by the page's bands: take the band's own record.
  if (recordPos != 0 && RereadRecord() != 0) return;
  // Position 0 means the record does not exist yet: it gets the next number and the defaults of
  // the head record, and an alternative position starts with print status 3.
  if (recordPos == 0) {
    TakeNewNumber();
    FValues.TakeHeadDefaults(*t);
    if (FValues.MakeAlternative) SetPrintStatus(3);
  }
  FPosNr->setText(PbField(t, "POSNR"));
  if (FKonto) FKonto->setText(PbField(t, "POS_KONTO"));
  // Lot, title and number are kept in FValues as well, because the shared buffer may soon hold
  // another band's record.
  FValues.LotNr = PbField(t, "LOSNR");
  FValues.TitleNr = PbField(t, "TITELNR");
  FValues.PosNr = PbField(t, "POSNR");

  if (recordPos != 0) {
    // The edit was cleared above.
    TakeShortLines(t->FieldText(t->FieldNumber(QStringLiteral("POSBEZ1"))),
                   t->FieldText(t->FieldNumber(QStringLiteral("POSBEZ2"))));
    // KENNUNG is the kind under which the long text is filed. A record without one has no long
    // text to look for, and short mode does not load it.
    const QString kennung = PbField(t, "KENNUNG");
    if (!kennung.isEmpty() && !shortMode)
      TransferLongText(FRTFTable, FLineTable, kennung[0], FValues.LotNr, FValues.TitleNr, FValues.PosNr, true);
    // The percentage range.
    FValues.VpLos = PbField(t, "VP_LOSNR");
    FValues.VpTitel = PbField(t, "VP_TITELNR");
    FValues.VpPos = PbField(t, "VP_POSNR");
    FValues.BpLos = PbField(t, "BP_LOSNR");
    FValues.BpTitel = PbField(t, "BP_TITELNR");
    FValues.BpPos = PbField(t, "BP_POSNR");
    FValues.VonBisArt = t->FieldValue(QStringLiteral("VON_BIS_ART"));
    ReadPosition(t);
    // SetShortMode on the edit cleared above.
    FShortMode = shortMode;
    // Passing true tells ShowShortLines that the edit is already empty, which saves a second
    // clearing and the layout that goes with it.
    if (shortMode) ShowShortLines(true);
    else ShowLongText();
    // A band the form or the layout made taller keeps its height, or the article line is cut
    // by the next band.
    const int loaded = LoadedHeight(height(), ArticleLineHeight(), FValues.StatDr);
    if (loaded != height()) SetBandHeight(loaded);
  }
}

// Works out the number that follows the record at the page's current position and prepares an
// empty buffer with it. Nothing is inserted yet.
void TZRPosBand::TakeNewNumber() {
  TVAccess& t = *FTable;
  const int32_t current = Page() ? Page()->CurrentPos : 0;
  // The previous number, lot and title are taken before ClearBuffer, which wipes the buffer they
  // are read through.
  const PosNumbering::TPrevious previous = PosNumbering::PreviousNumber(t, current);
  FLastStatus = previous.Status;
  t.ClearBuffer();
  t.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("X"));
  bool tooLong = false;
  const QString number = PosNumbering::NewNumber(previous.Number, tooLong);
  if (tooLong) Messages::ShowWarning(PosNumbering::TooLongText());
  // Number and title are stored in the ten-character key form, since the positions are sorted by
  // these keys.
  t.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(number, 10));
  t.SetFieldValue(QStringLiteral("LOSNR"), previous.Lot);
  t.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(previous.Title, 10));
  FValues.Kennung = QLatin1Char('X');
}

// Fetches the band's own record into the shared buffer, overwriting whatever was there, including
// unsaved field values. A new position or a missing table returns 0 without reading, so callers
// that need a record must test FRecordPos themselves.
int TZRPosBand::RereadRecord() {
  if (!FTable || FRecordPos == 0) return 0;
  FTable->SetPosition(FRecordPos);
  FLastStatus = FTable->GetDirect();
  return FLastStatus;
}

void TZRPosBand::SetShortMode(bool shortMode) {
  FShortMode = shortMode;
  if (shortMode) ShowShortText();
  else ShowLongText();
}

// Stores the lines and empties the edit without showing them; ShowShortText brings them into view.
void TZRPosBand::SetShortText(const QString& line1, const QString& line2) {
  TakeShortLines(line1, line2);
  FLoading = true;
  FText->clear();
  FLoading = false;
}

void TZRPosBand::TakeShortLines(const QString& line1, const QString& line2) {
  // The usable width leaves out the frame on both sides and four more pixels: a frameless edit 300
  // pixels wide is measured at 296.
  const bool oneLine = FitsOneLine(*FText, line1, FText->width() - 2 * FText->frameWidth() - 4);
  // If the first line fits, the two lines stay apart. If it would wrap, they are joined with a
  // space into one paragraph, so that the text flows on instead of breaking once at the wrap and
  // again at the line end.
  if (oneLine) FValues.ShortLines = QStringList{line1, line2.trimmed()};
  else FValues.ShortLines = QStringList{line1 + QLatin1Char(' ') + line2.trimmed()};
}

bool TZRPosBand::FitsOneLine(const QTextEdit& edit, const QString& line, int width) {
  // Measured in a document set up as the edit's own (font, wrapping, margin, paint device): the
  // edit itself would lay out, announce and resize its band for a text it never shows.
  // One document serves every band of the GUI thread.
  static QPointer<QTextDocument> reused;
  // The shared document belongs to the GUI thread; a call from any other thread measures in a
  // local document instead.
  const bool gui = QThread::currentThread() == qApp->thread();
  if (gui && !reused) reused = new QTextDocument(qApp);
  QTextDocument local;
  QTextDocument& doc = gui ? *reused : local;
  const QTextDocument* shown = edit.document();
  // The reused document still holds the line measured last: emptied first, each setting below
  // does not lay that line out again.
  if (!doc.isEmpty()) doc.setPlainText(QString());
  doc.setDefaultFont(shown->defaultFont());
  doc.setDefaultTextOption(shown->defaultTextOption());
  doc.setDocumentMargin(shown->documentMargin());
  doc.setUseDesignMetrics(shown->useDesignMetrics());
  doc.documentLayout()->setPaintDevice(shown->documentLayout()->paintDevice());
  doc.setTextWidth(std::max(1, width));
  doc.setPlainText(line);
  // Less than two line spacings means one line. With a spacing of 16 and a margin of 4, one line
  // is 24 high and passes the limit of 32, while two lines are 40 and fail.
  const bool fits = doc.size().height() < 2 * QFontMetrics(edit.font()).lineSpacing();
  doc.documentLayout()->setPaintDevice(nullptr);  // the edit may go before the document
  return fits;
}

void TZRPosBand::ShowShortText() { ShowShortLines(false); }

void TZRPosBand::ShowShortLines(bool cleared) {
  // Without short text the method returns early and leaves the edit's content and mode as they
  // are.
  const QString text = FValues.ShortLines.join(QLatin1Char('\n')).trimmed();
  if (text.isEmpty()) return;
  FLoading = true;
  FText->Short = true;
  if (!cleared) FText->clear();
  if (FTextFontHeight > 0) {
    QFont f = FText->font();
    // Short text is shown two pixels larger than the form's font: a field font of 12 pixels
    // becomes 14.
    f.setPixelSize(FTextFontHeight + 2);
    FText->setFont(f);
  }
  FText->setPlainText(text);
  FText->SetMaxLength(82);
  // Setting the text counts as a change in the edit, so the mark is taken back once the text is in
  // place.
  FText->TextChanged = false;
  FLoading = false;
}

// Shows what FLongText holds and does not read the tables. With an empty FLongText the edit ends
// up empty.
void TZRPosBand::ShowLongText() {
  FLoading = true;
  FText->Short = false;
  FText->clear();
  FText->SetMaxLength(0);
  if (!FLongText.isEmpty()) FText->SetRTFText(FLongText);
  FText->TextChanged = false;
  FLoading = false;
}

// Moves the long text between FLongText and the tables, to the tables when load is false. It works
// in a temporary edit, so the visible one neither changes nor resizes the band. The tables' keys
// come from the arguments, which lets a caller file the text under a number other than the one
// shown.
bool TZRPosBand::TransferLongText(TVAccess* rtfTable, TVAccess* lineTable, QChar kind, const QString& lotNr,
                                  const QString& titleNr, const QString& posNr, bool load) {
  TZRRichEdit temp;
  // Same size, frame, wrapping and font as the visible edit, otherwise the height measured below
  // would not match what the band shows later.
  temp.setGeometry(FText->geometry());
  temp.setFrameShape(FText->frameShape());
  temp.setLineWrapMode(FText->lineWrapMode());
  temp.setFont(FText->font());
  if (!load) {
    temp.SetRTFText(FLongText);
    temp.TrimText();
    return temp.SaveToTables(rtfTable, lineTable, true, kind, ProjectNumber(), posNr, titleNr, lotNr);
  }
  bool found = false;
  // Kind F without an RTF table is the special case: its text is put together from fields 6 to 15
  // of the line record the table currently holds. Empty lines at the end are dropped, those in
  // between are kept.
  if (kind != QLatin1Char('F') || rtfTable) {
    found = temp.LoadElementText(rtfTable, lineTable, kind, ProjectNumber(), rtfTable ? rtfTable->Position() : 0,
                                 posNr, titleNr, lotNr);
  } else if (lineTable) {
    QStringList lines;
    for (int i = 6; i <= 15; ++i) lines << lineTable->FieldValue(i).trimmed();
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    if (!lines.isEmpty()) {
      temp.setPlainText(lines.join(QLatin1Char('\n')));
      found = true;
    }
  }
  // When nothing is found, FLongText and its height keep their earlier values; the return value
  // tells the caller.
  if (found) {
    temp.TrimText();
    FLongText = temp.GetRTFText();
    FLongTextHeight = temp.GetTextHeight();
  }
  return found;
}

// Call this once the insert has given the position its real number, with that record in the
// buffer: the target key is read from there. Both text tables are tried even if the first fails.
// Statuses 4 and 9, Btrieve's key not found and end of file, just mean that no text was filed
// under the placeholder.
bool TZRPosBand::AdoptPlaceholderTexts() {
  if (!FTable) return true;
  const QString project = PbField(FTable, "KOMMNR");
  const QString lot = PbField(FTable, "LOSNR");
  const QString title = PbField(FTable, "TITELNR");
  const QString number = PbField(FTable, "POSNR");
  const QString k = PbField(FTable, "KENNUNG");
  const QChar kind = k.isEmpty() ? QLatin1Char(' ') : k[0];
  bool ok = true;
  for (TVAccess* table : {FRTFTable, FLineTable})
    if (table && !FText->MoveText(table, kind, project, number, QString::fromLatin1(kPlaceholderNumber), title, lot) &&
        FText->LastStatus() != 4 && FText->LastStatus() != 9)
      ok = false;
  return ok;
}

// Reaches the band's direct children, not widgets nested inside them.
void TZRPosBand::ResetColors() {
  for (QObject* o : children())
    if (auto* w = qobject_cast<QWidget*>(o)) PbSetWhite(w);
}

void TZRPosBand::SetEditsEnabled(bool enabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{FPosNr, FMenge, FEinheit, FText, FPreis, FGesamt})
    w->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Reading, writing, pricing

void TZRPosBand::ReadPosition(TVAccess* table, const QString& numberOverride) {
  // Takes the position from the table's buffer into FValues and from there into the edits; the
  // caller must have the right record in the buffer. A non-empty numberOverride is shown in place
  // of the number already in the edit.
  if (!table) return;
  FValues.EditPosNr = FPosNr->text();
  FValues.ReadPosition(*table, numberOverride);
  FLoading = true;
  FEinheit->setText(FValues.EditUnit);
  FMenge->SetAsFloat(FValues.EditQuantity);
  // A loaded quantity is not a typed one; with the mark left on, leaving the field would report a
  // price change through EditExit.
  FMenge->SetModified(false);
  if (!numberOverride.isEmpty()) FPosNr->setText(numberOverride);
  FLoading = false;
  ColorPosNr();
  SetPrintStatus(uint8_t(FValues.StatDr));
  ShowValues();
  ShowFixedStyle();
}

// Puts the edits into the table's buffer and stores the long text in its own tables. The position
// record itself is not written; the caller still has to call Update or Insert. False means that
// only the long text failed, which Save picks up through FLongTextFailed.
bool TZRPosBand::SavePosition(TVAccess* table) {
  if (!table) return true;
  PullEdits();
  if (FShortMode) {
    FValues.ShortLines = FText->toPlainText().split(QLatin1Char('\n'));
  } else {
    FLongText = FText->GetRTFText();
  }
  FValues.TextHeight = FText->GetTextHeight();
  FValues.SavePosition(*table);
  SyncChanged();
  ShowValues();
  bool ok = true;
  // The text is filed under the lot, title and number now in the buffer, so these fields must be
  // set before this method is called. Without a kind there is nothing to file it under.
  if (!FValues.Kennung.isNull() && !FLongText.isEmpty()) {
    ok = TransferLongText(FRTFTable, FLineTable, FValues.Kennung, PbField(table, "LOSNR"), PbField(table, "TITELNR"),
                          PbField(table, "POSNR"), false);
    if (ok) {
      FText->TextChanged = false;
    } else {
      Messages::ShowError(QStringLiteral("Der Langtext der Position konnte nicht gespeichert werden.\r\n") +
                          FText->LastError());
    }
  }
  FLongTextFailed = !ok;
  return ok;
}

// Recalculates the price from the current edits and shows it. Nothing is stored; RecalcDependants
// follows it with StorePosition.
void TZRPosBand::CalcPrice(QObject*) {
  PullEdits();
  FValues.CalcPrice();
  ShowValues();
  UnitChanged();
}

// The flag passed on says whether the price field caused the update. Only the total is rewritten
// afterwards, so the field the user is typing in is left alone.
void TZRPosBand::UpdateTotal(QObject* control) {
  PullEdits();
  FValues.UpdateTotal(control == FPreis);
  SyncChanged();
  FLoading = true;
  FGesamt->SetAsFloat(FValues.EditTotal);
  FLoading = false;
}

void TZRPosBand::QuantityChanged(QObject* control) {
  if (FLoading) return;
  if (FMenge->Modified() || control == FMenge) UpdateTotal(control);
}

// Deactivate runs this before the base class leaves the band, so that a price still standing in
// the edit reaches FValues in time.
void TZRPosBand::AcceptTypedPrice(QObject*) {
  PullEdits();
  FValues.AcceptTypedPrice(FTable);
  SyncChanged();
  ShowValues();
  ShowFixedStyle();
}

void TZRPosBand::AdjustFactors(QObject*, double typedPrice) {
  PullEdits();
  FValues.AdjustFactors(typedPrice, FTable);
  SyncChanged();
  ShowValues();
  ShowFixedStyle();
}

// The record is read first because the pricing code writes into the buffer, which may hold another
// band's position.
void TZRPosBand::SetFixedPrice(bool force) {
  if (!FTable) return;
  RereadRecord();
  PullEdits();
  FValues.SetFixedPrice(*FTable, force);
  SyncChanged();
  ShowValues();
  ShowFixedStyle();
}

// The height is split over two byte-sized fields, low part first: 700 is stored as 188 and 2,
// since 2 * 256 + 188 = 700. In short mode the edit shows other text, so the last known long-text
// height is stored instead.
void TZRPosBand::StoreLongTextHeight(TVAccess* table) {
  if (!FShortMode) FLongTextHeight = FText->GetTextHeight();
  table->SetFieldValue(QStringLiteral("DUMMY1"), QString::number(FLongTextHeight % 256));
  table->SetFieldValue(QStringLiteral("DUMMY2"), QString::number((FLongTextHeight / 256) % 256));
}

// Remembers the status and marks the save as failed, which makes the next Activate set FChanged
// again so that the leave retries it. Status 5, a duplicate key, gets no message here; Save
// follows it with the query for another number.
int TZRPosBand::ReportSaveStatus(int status) {
  FLastStatus = status;
  if (status == 0) return 0;
  if (status != 5) Messages::ShowError(SaveFailedText(status));
  SaveErrorReported();
  FSaveFailed = true;
  return status;
}

// Stores a band from outside the normal leave, as RecalcDependants does for percentage positions.
// The reread comes first so that the update changes this band's record and not the one last read.
// A new position is skipped with 0.
int TZRPosBand::StorePosition() {
  if (!FTable || FRecordPos == 0) return 0;
  const int read = RereadRecord();
  if (read != 0) return ReportSaveStatus(read);
  SavePosition(FTable);
  const int status = FTable->Update();
  FLastStatus = status;
  if (status != 0) return ReportSaveStatus(status);
  // The stream controller gets the stored record, so that its entry for this position follows the
  // change.
  if (TZRCustomPage* p = Page(); p && p->StreamController)
    p->StreamController->UpdateEntry(*FTable, TPosValues::Level(), FValues.TeilRecNr);
  return 0;
}

// Fills an empty buffer for a new position. Lot and title must be in place before SavePosition,
// which files the long text under them. Returns 3 when there is no table.
int TZRPosBand::InitRecord(TVAccess* table) {
  if (!table) return 3;
  table->ClearBuffer();
  if (!FShortMode) FLongTextHeight = FText->GetTextHeight();
  table->SetFieldValue(QStringLiteral("DUMMY1"), QString::number(FLongTextHeight % 256));
  table->SetFieldValue(QStringLiteral("DUMMY2"), QString::number((FLongTextHeight / 256) % 256));
  table->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  table->SetFieldValue(QStringLiteral("TDATUM"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  table->SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(FValues.LotNr, 2));
  table->SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(FValues.TitleNr, 10));
  SavePosition(table);
  CalcPrice();
  return 0;
}

// Writes the long text into its tables under the key now in the buffer; nothing is read into the
// band. A failure always returns a nonzero value, 1 if the edit has no status of its own.
int TZRPosBand::LoadData() {
  if (FLongText.isEmpty() || !FTable) return 0;
  const QString k = PbField(FTable, "KENNUNG");
  if (k.isEmpty()) return 0;
  if (!TransferLongText(FRTFTable, FLineTable, k[0], PbField(FTable, "LOSNR"), PbField(FTable, "TITELNR"),
                        PbField(FTable, "POSNR"), false)) {
    Messages::ShowError(QStringLiteral("Der Langtext der Position konnte nicht gespeichert werden.\r\n") +
                        FText->LastError());
    return FText->LastStatus() != 0 ? FText->LastStatus() : 1;
  }
  return 0;
}

QString TZRPosBand::AmountTooLargeText() {
  return QStringLiteral("Menge, Einzelpreis und Gesamtpreis dürfen höchstens %1 betragen.\r\n"
                        "Die Position wurde nicht gespeichert.")
      .arg(GermanFormat::FormatFixed(TVAFieldCodec::kLargestReal6Amount, 2, true));
}

// The comparison is negated on purpose in its effect: a value that is not a number fails every
// comparison and is therefore refused along with amounts that are too large.
bool TZRPosBand::AmountsFit() {
  PullEdits();
  // The fields are six-byte reals: past their largest amount a value would be stored wrong.
  for (double v : {FValues.EditQuantity, FValues.EditPrice, FValues.EditTotal})
    if (!(std::fabs(v) <= TVAFieldCodec::kLargestReal6Amount)) return false;
  return true;
}

// Stores the position if it is new or changed and returns 0 on success. The base class goes first
// and can stop the save. After the write come the dependent bands and, if the stored total differs
// from the last one, OnGPreisChanged.
int TZRPosBand::Save() {
  if (!FTable) return 0;
  int status = TZRCustomBand::Save();
  if (status != 0) return status;
  // Decided before anything is written, because a successful insert sets the record position and
  // would hide that the position was new.
  const bool changed = FChanged || FRecordPos == 0;
  // The check comes ahead of every write, so an amount that is too large leaves the stored record
  // untouched.
  if (changed && !AmountsFit()) {
    Messages::ShowError(AmountTooLargeText());
    SaveErrorReported();
    FSaveFailed = true;
    return 1;
  }
  if (FRecordPos == 0) {
    status = InsertRecord(FTable);
    if (status != 0) {
      FSaveFailed = true;
      return status;
    }
    // Refreshing the numbers reads every stored position of the page through the shared buffer, so
    // the band's own record has to be fetched again afterwards.
    RefreshNumbers(FTable);
    RereadRecord();
  } else if (FChanged) {
    // The shared buffer may hold another band's record: write only over the band's own.
    status = RereadRecord();
    if (status != 0) return ReportSaveStatus(status);
    SavePosition(FTable);
    StoreLongTextHeight(FTable);
    status = FTable->Update();
    FLastStatus = status;
    // Another position already has this key. The user is asked for a different number, and the
    // status still goes back as a failure so that the band counts as unsaved.
    if (status == 5) {
      ReportSaveStatus(status);
      CheckPosNrUnique(false);
      return status;
    }
    if (status != 0) return ReportSaveStatus(status);
    if (TZRCustomPage* p = Page(); p && p->StreamController)
      p->StreamController->UpdateEntry(*FTable, TPosValues::Level(), FValues.TeilRecNr);
  }
  // A long text that could not be stored (already reported) is tried again at the next leave.
  FSaveFailed = FLongTextFailed;
  if (changed) {
    // Recalculating moves the table to other records, so the place is noted first and serves when
    // the band has no record position.
    const int32_t at = FTable->Position();
    RecalcDependants();
    FTable->SetPosition(FRecordPos != 0 ? FRecordPos : at);
    // The total is compared as stored, not as shown: this position may itself be a percentage
    // position that the recalculation has just rewritten.
    if (FTable->GetDirect() == 0) {
      double total = 0;
      TVAFieldCodec::ParseNumber(FTable->FieldValue(QStringLiteral("GESAMT")).trimmed(), total);
      if (total != FValues.PreviousTotal) {
        FValues.PreviousTotal = total;
        if (OnGPreisChanged) OnGPreisChanged(this);
      }
    }
  }
  return 0;
}

// A pending OnPreisBerechnung replaces the normal pass over the page's bands.
void TZRPosBand::RecalcDependants() {
  if (OnPreisBerechnung) {
    QApplication::processEvents();
    // The handler is taken out before it is called, so it runs once, and a save it triggers falls
    // through to the normal pass instead of calling it again.
    const TPreisBerechnungEvent event = std::move(OnPreisBerechnung);
    OnPreisBerechnung = nullptr;
    event(FRecordPos);
    return;
  }
  TZRCustomPage* p = Page();
  if (!p) return;
  // The loop runs over a copy, because storing a band may change the page's list while it is being
  // walked.
  const QList<TZRCustomBand*> bands = p->Bands;
  for (TZRCustomBand* band : bands) {
    if (auto* pos = qobject_cast<TZRPosBand*>(band)) {
      // A unit starting with % marks a price derived from other positions, so it is recalculated
      // and stored before a total band further down the list adds it up.
      if (pos->UnitEdit()->text().startsWith(QLatin1Char('%'))) {
        pos->CalcPrice();
        pos->StorePosition();
      }
    } else if (auto* total = qobject_cast<TZRGSumBand*>(band)) {
      total->CalcTotals(this);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Numbers

void TZRPosBand::PosNrEnter() {
  // With manual numbering a new position is left and entered once, which gives it the chance to be
  // stored before its number is edited.
  const bool automatic = PosBandForm::AutoNumbering(PageSizeController());
  if (!automatic && FRecordPos == 0) {
    Deactivate(this);
    Activate(this);
  }
  // The number as it was on entry: PosNrExit compares against it, and the duplicate query falls
  // back to it.
  FRememberedNr = FPosNr->text();
}

// An unchanged number ends here without running EditExit. A changed one is checked for duplicates,
// may ask for the step, and is committed through EditExit.
void TZRPosBand::PosNrExit() {
  if (FPosNr->text() == FRememberedNr) return;
  const bool automatic = PosBandForm::AutoNumbering(PageSizeController());
  if (CheckPosNrUnique(false) && automatic) {
    const int choice = StepsChoice()(this);
    if (choice == 0) {
      RenumberingUp = false;
    } else {
      RenumberingUp = true;
      // Answer 10 sets a step of 100, answer 99 sets 99, and any other nonzero answer sets 1.
      // Deactivate later restores the step from the head record.
      TOpenDocument::SetPosAbStand(choice == 10 ? 100 : choice == 99 ? 99 : 1);
    }
  }
  EditExit(FPosNr);
}

// Looks for another record with the same project, lot, title and number, and returns true if there
// is none. With retry false a duplicate starts a dialog for a new number, and the result is false
// even if the user then enters a free one. With retry true it just answers, which the dialog loop
// uses to test each entry.
bool TZRPosBand::CheckPosNrUnique(bool retry) {
  if (!FTable) return true;
  QApplication::processEvents();
  TVAccess& t = *FTable;
  const QString lot = t.FieldValue(QStringLiteral("LOSNR"));
  const QString title = t.FieldValue(QStringLiteral("TITELNR"));
  const QString number = t.FieldValue(QStringLiteral("POSNR"));
  const QString project = TForm_Controll::LeftJustify(ProjectNumber(), 10);
  const QString edit = FPosNr->text().trimmed();

  // The buffer doubles as the search key, which is why lot and title were copied out above and are
  // restored at the end.
  t.ClearBuffer();
  t.SetIndexNumber(1);
  t.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  t.SetFieldValue(QStringLiteral("KOMMNR"), project);
  t.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(lot.trimmed(), 2));
  t.SetFieldValue(QStringLiteral("TITELNR"), title);
  t.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(edit, 10));
  t.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  int status = t.GetGreaterOrEqual();
  bool unique = status != 0 || PbField(&t, "POSNR") != edit || PbField(&t, "KZ") != QLatin1String("P") ||
                PbField(&t, "KOMMNR") != ProjectNumber().trimmed();
  bool duplicate = false;
  if (!unique) {
    // The first hit can be the band's own record, so the search goes on through the project's
    // records until a different one matches on number, lot and title, or the project ends.
    while (status == 0 && t.FieldValue(QStringLiteral("KOMMNR")) == project) {
      if (t.Position() != FRecordPos && PbField(&t, "POSNR") == edit && PbField(&t, "LOSNR") == lot.trimmed() &&
          PbField(&t, "TITELNR") == title.trimmed()) {
        duplicate = true;
        break;
      }
      status = t.GetNext();
    }
  }
  bool result = !duplicate;
  if (duplicate && !retry) {
    const bool automatic = PosBandForm::AutoNumbering(PageSizeController());
    const QString caption = QStringLiteral("Doppelte Pos.-Nr. (") + edit + QLatin1Char(')');
    const QString prompt = QStringLiteral("Geben Sie eine andere Pos.-Nr. ein.");
    // Asks until an entry settles the matter. A free number is taken over; a taken one asks again;
    // an unusable entry returns to the remembered number, or asks again if there is none.
    for (;;) {
      QString text = FRememberedNr;
      const bool ok = InputQuery()(caption, prompt, text);
      if (!ok && !automatic) {
        Messages::ShowInformation(QStringLiteral("Löschen Sie die angelegte Position."));
        FPosNr->setText(QStringLiteral("???"));
        break;
      }
      // Unchanged, empty or more than ten characters long is not usable; ten is the length of the
      // key field.
      const bool usable = ok && !text.trimmed().isEmpty() && text != FRememberedNr && text.size() <= 10;
      if (usable) {
        FPosNr->setText(text);
        if (CheckPosNrUnique(true)) {
          FRememberedNr = text;
          break;
        }
        continue;
      }
      if (!FRememberedNr.isEmpty()) {
        FPosNr->setText(FRememberedNr);
        Messages::ShowInformation(text.size() <= 10 ? QStringLiteral("Die Positionsnummer wurde nicht geändert.")
                                                    : QStringLiteral("Die Positionsnummer darf 10 Stellen nicht überschreiten."));
        break;
      }
      // Without a number to go back to, Cancel leaves "???" so that the band keeps the focus.
      if (!ok) {
        FPosNr->setText(QStringLiteral("???"));
        break;
      }
    }
    result = false;
    FPosNr->setFocus();
  }

  // The search left a foreign record and another index behind. A stored position is read back; a
  // new one gets its lot, title and number rebuilt, the number from the edit because the dialog
  // may have changed it.
  t.SetIndexNumber(0);
  if (FRecordPos != 0) {
    RereadRecord();
  } else {
    t.ClearBuffer();
    t.SetFieldValue(QStringLiteral("LOSNR"), lot);
    t.SetFieldValue(QStringLiteral("TITELNR"), title);
    t.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(FPosNr->text(), 10));
  }
  Q_UNUSED(number);
  return result;
}

// Writes a changed number and takes everything filed under the old one along. It does nothing for
// a new position, whose number is written with the insert.
void TZRPosBand::CommitPosNr() {
  if (!FTable || FRecordPos == 0 || !FNumberChanged) return;
  if (RereadRecord() != 0) {
    ReportSaveStatus(FLastStatus);
    return;
  }
  TVAccess& t = *FTable;
  // The old key is noted before the field is overwritten, because ChangePosNr needs it to find the
  // sub-records.
  const QString oldLot = t.FieldValue(QStringLiteral("LOSNR"));
  const QString oldTitle = t.FieldValue(QStringLiteral("TITELNR"));
  const QString oldNumber = t.FieldValue(QStringLiteral("POSNR"));
  // Key-justified at once: the key order of the positions depends on it.
  t.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(FPosNr->text(), 10));
  bool ok = false;
  const int ausg = PbField(&t, "Ausgeschrieben").toInt(&ok);
  FValues.Ausgeschrieben = ok ? uint8_t(ausg) : 0;
  const int mobil = PbField(&t, "AufmassMobil").toInt(&ok);
  FValues.AufmassMobil = ok ? uint8_t(mobil) : 0;
  // The number and the texts, bill of materials and take-off filed under it change together: a
  // number written without its sub-records would leave them to whichever position takes the old
  // number next.
  bool duplicate = false;
  // Like every chain operation it holds the document's head record while it writes, so that a
  // second workstation on this document waits for it.
  TZRCustomPage* page = Page();
  // The transaction is ended only if lock, update and renumbering all returned 0; any other status
  // aborts it, which takes back the number as well.
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    status = page ? page->LockHead() : 0;
    if (status == 0) status = t.Update();
    // Remembered separately, since a duplicate leads to the query for another number and not to
    // the error message.
    duplicate = status == 5;
    if (status == 0 && PositionContr()) status = PositionContr()->ChangePosNr(t, -1, oldNumber, oldTitle, oldLot);
    if (status == 0) status = TLongTextStore::EndTransaction();
    else TLongTextStore::AbortTransaction();
  }
  if (page) page->KeepHeadLock();
  FLastStatus = status;
  if (status != 0) {
    if (duplicate) {
      CheckPosNrUnique(false);
      return;
    }
    // Nothing was written: the band shows the stored number again.
    RereadRecord();
    // The reread has overwritten FLastStatus with its own result; callers should see the status
    // that stopped the change.
    FLastStatus = status;
    FPosNr->setText(oldNumber.trimmed());
    FRememberedNr = FPosNr->text();
    FNumberChanged = false;
    Messages::ShowError(NumberNotChangedText(status));
    return;
  }
  FValues.PosNr = FPosNr->text().trimmed();
  FNumberChanged = false;
}

int TZRPosBand::RenumberSubRecords(const QString& lotNr, const QString& titleNr, int pass, TVAccess* table,
                                   const QString& posNr) {
  if (!PositionContr() || !table) return 0;
  return PositionContr()->ChangePosNr(*table, pass == 0 ? 1 : 0, posNr, titleNr, lotNr);
}

// Shows the stored numbers in all position bands of the page that have a record. Afterwards the
// buffer holds the last record read, so the caller must fetch its own again.
void TZRPosBand::RefreshNumbers(TVAccess* table) {
  TZRCustomPage* p = Page();
  if (!p || !table) return;
  for (TZRCustomBand* band : p->Bands) {
    auto* pos = qobject_cast<TZRPosBand*>(band);
    if (!pos || pos->RecordPosition() == 0) continue;
    table->SetPosition(pos->RecordPosition());
    if (table->GetDirect() == 0) pos->FPosNr->setText(PbField(table, "POSNR"));
  }
}

void TZRPosBand::MarkModified(QObject* sender) {
  if (FLoading) return;
  if (sender == FEinheit) UnitChanged();
  // CommitPosNr writes a number only when this flag is set, so a number put in by the program does
  // not trigger a write.
  if ((sender == FPosNr && FPosNr->isModified()) || sender == FGesamt) FNumberChanged = true;
  if (FNumberChanged) TZRCustomBand::MarkModified(sender);
}

// In short mode the edit's height belongs to the short text and must not replace the long text's
// height.
void TZRPosBand::NotifyTextHeight(int height) {
  if (!FShortMode) FLongTextHeight = height;
}

// ---------------------------------------------------------------------------------------------
// Activation, focus, height, zoom

void TZRPosBand::Activate(QObject* sender) {
  TZRCustomBand::Activate(sender);
  // Each stay in the band reconciles its price afresh.
  FValues.PriceReconciled = false;
  // A failed save is tried again at the next leave.
  if (FSaveFailed) FChanged = true;
  if (FTable && FRecordPos != 0) {
    // SELBST holds the record's own position, which shows whether the shared buffer still has this
    // band's record. The reread happens only when it differs, and the band turns red if that read
    // fails.
    const QString selbst = FTable->FieldValue(QStringLiteral("SELBST")).trimmed();
    if (selbst.toLongLong() != FRecordPos && RereadRecord() != 0) {
      QPalette pal = palette();
      pal.setColor(QPalette::Window, Qt::red);
      setPalette(pal);
    }
  }
  FRememberedNr = FPosNr->text();
  // Text taller than the band is cut to fit and scrolls: with a band of 40 and a text of 60, the
  // edit shrinks to 36.
  if (height() + 4 < FText->height() && FText->parentWidget()) {
    FText->resize(FText->width(), std::max(0, height() - 4));
    FText->ScrollMode = true;
  }
}

void TZRPosBand::Deactivate(QObject* sender) {
  // Leaving the band can come before the number field reports its own exit. The number is then
  // settled here, ahead of the base class's part of the leave.
  if (FPosNr->hasFocus() && FPosNr->isModified()) PosNrExit();
  AcceptTypedPrice();
  // Zero here and nonzero after the base class has run means that this leave inserted the record,
  // and its placeholder texts can now be moved.
  const int32_t before = FRecordPos;
  if (OnCheckGSumBand) OnCheckGSumBand(sender);
  Renumbering = PosBandForm::AutoNumbering(PageSizeController());
  TZRCustomBand::Deactivate(sender);
  if (FHeadTable) {
    bool ok = false;
    // Puts back the document's own step, after a step chosen in PosNrExit has served this one
    // leave.
    const int step = FHeadTable->FieldValue(QStringLiteral("PosAbstand")).trimmed().toInt(&ok);
    if (ok) TOpenDocument::SetPosAbStand(step);
  }
  // A question mark stands for a number the user still owes, so the band takes the focus back
  // instead of checking or filing anything under it.
  if (!FPosNr->text().contains(QLatin1Char('?'))) {
    if (FPosNr->text() != FRememberedNr && !FRememberedNr.isEmpty() && FRecordPos != 0) CheckPosNrUnique(false);
    if (before == 0 && FRecordPos != 0) AdoptPlaceholderTexts();
  } else {
    FRememberedNr.clear();
    FPosNr->setFocus();
  }
  // A query or a "?" gave the focus back to the band while it was being left: it is active again.
  if (FLeft && isAncestorOf(QApplication::focusWidget())) Activate(this);
}

// Common end of every field. It commits a changed number, remembers the column for the next band,
// and handles a typed price.
void TZRPosBand::EditExit(QObject* control) {
  // Dialogs and the leave and re-entry below move the focus and would start this method again from
  // inside itself.
  if (FInEditExit) return;
  FInEditExit = true;
  ColorPosNr();
  CommitPosNr();
  if (TZRCustomPage* p = Page()) {
    const QList<QWidget*> order{FPosNr, FMenge, FEinheit, FText, FPreis, FGesamt};
    const int column = int(order.indexOf(qobject_cast<QWidget*>(control)));
    // The column is kept on the page, so SetFocus in another band lands in the same field.
    if (column >= 0) p->EditorState = column;
  }
  auto* num = qobject_cast<TZRNumEdit*>(control);
  const bool modified = num && num->Modified();
  if (modified && OnPriceChanged) OnPriceChanged(control);
  // A typed price takes two rounds of leaving and entering. The first accepts the price, the
  // second carries the total worked out from it.
  if (modified && control == FPreis) {
    FChanged = true;
    Deactivate(this);
    Activate(this);
    UpdateTotal(FPreis);
    Deactivate(this);
    Activate(this);
  }
  // Cleared last, because the handlers called above may still ask whether the field was modified.
  if (num) num->SetModified(false);
  FInEditExit = false;
}

void TZRPosBand::SetFocus() {
  setFocus();
  // Without a page the quantity is chosen. Column 5, the total, goes to the price because the
  // total is not open for entry.
  const int column = Page() ? Page()->EditorState : 1;
  QWidget* target = nullptr;
  switch (column) {
    case 0: target = FPosNr; break;
    case 1: target = FMenge; break;
    case 2: target = FEinheit; break;
    case 3: target = FText; break;
    case 4: case 5: target = FPreis; break;
    default: break;
  }
  if (target && target->parentWidget() && target->isEnabled() && target->isVisible()) target->setFocus();
}

int TZRPosBand::ArticleLineHeight() const {
  // Zero sets no lower limit on the band's height, as there is no article line to keep visible.
  if (!FKonto || FKonto->text().isEmpty()) return 0;
  return ArticleLineBottom(FKonto->geometry());
}

// QRect's bottom is the last pixel inside, hence the 1: a field at y 20 with height 14 has its
// bottom at 33 and needs a band of 34. The result is at least kStatusHeight.
int TZRPosBand::ArticleLineBottom(const QRect& field) { return std::max(PosBandMarks::kStatusHeight, field.bottom() + 1); }

// Five pixels of room below the text, unless the article line reaches lower: text 30 gives 35, but
// with an article line of 40 it gives 40.
int TZRPosBand::FollowText(int textHeight, int articleLine) { return std::max(textHeight + 5, articleLine); }

// Print statuses 2 to 5 and 7 to 9 raise a band lower than 25 to 32, then the article line is
// applied: height 20 with status 3 and an article line of 34 becomes 32 and then 34.
int TZRPosBand::LoadedHeight(int height, int articleLine, int statDr) {
  if (height < 25 && ((statDr >= 2 && statDr <= 5) || (statDr >= 7 && statDr <= 9))) height = 32;
  return std::max(height, articleLine);
}

// Only enlarges the band; one already tall enough for its text is left as it is.
void TZRPosBand::FitHeightToText() {
  const int textHeight = FText->GetTextHeight();
  if (height() >= textHeight) return;
  const int body = PageSize::BodyHeight(PageSizeController());
  // If the text still fits above the end of the page body, the band grows with it. Otherwise it
  // ends at the body's edge and the text scrolls: at y 850 on a body of 900, a text of 60 would
  // reach 915, so the band gets 50.
  if (y() + height() < body && y() + textHeight + 5 < body) {
    SetBandHeight(FText->y() + textHeight + 5);
    FText->ScrollMode = false;
  } else {
    SetBandHeight(std::max(0, body - y()));
    FText->ScrollMode = true;
  }
}

// Answers the edit's own request for a new height, which comes while the user types and after a
// text is loaded.
void TZRPosBand::TextResize(int h) {
  FText->resize(FText->width(), h);
  if (!FShortMode) FLongTextHeight = FText->GetTextHeight();
  const int body = PageSize::BodyHeight(PageSizeController());
  // A body height of zero or less sets no limit, so the band may then grow freely.
  if (body <= 0 || y() + height() < body) {
    FText->ScrollMode = false;
    // The band follows its text, but never so low that the article line below it is cut.
    const int wanted = FollowText(h, ArticleLineHeight());
    if (wanted != height()) {
      SetBandHeight(wanted);
      update();
    }
  } else {
    FText->ScrollMode = true;
    // The band already reaches the end of the page body, so it keeps its height and the edit is
    // fitted into it.
    FText->resize(FText->width(), std::max(0, height() - 5));
  }
}

void TZRPosBand::ApplyZoom() {
  TZRCustomBand::ApplyZoom();
  // Equal start values mean no zoom, so a Scale call that leaves them alone changes nothing.
  int num = 250, den = 250;
  PageSize::Scale(PageSizeController(), num, den);
  if (num != den) {
    FFreshTextRevision = -1;  // the text was rewritten in its scaled sizes
    FText->ScaleFontSizes(num, 250, 0);
  }
}


// ---------------------------------------------------------------------------------------------
// Long-text editor (F2 is one of the band's keys)

void TZRPosBand::OpenLongTextEditor() {
  // The key fields are read from the buffer below, so the band's own record must be in it.
  RereadRecord();
  QString lot, title, number;
  if (!FValues.Kennung.isNull()) {
    // A position without a record has no final number, so its text waits under the placeholder
    // until the insert.
    if (FRecordPos == 0) {
      lot = FValues.LotNr;
      title = FValues.TitleNr;
      number = QString::fromLatin1(kPlaceholderNumber);
    } else {
      lot = PbField(FTable, "LOSNR");
      title = PbField(FTable, "TITELNR");
      number = PbField(FTable, "POSNR");
    }
  }
  const int lineHeight = QFontMetrics(FText->font()).lineSpacing();
  const bool oneLine = FText->document()->size().height() < 2 * lineHeight;
  // The editor opens above the text, 50 pixels for one line and 36 for more, and at 10 if that
  // would leave the top: 70 gives 20 for a single line, 40 gives 10.
  int y = FText->y() - (oneLine ? 50 : 36);
  if (y <= 0) y = 10;
  // The editor adds the main window's side panel to the place.
  TLongTextEditor editor(this, y, FText->x() - 30, FText);
  // Text held in memory takes precedence, since it may be newer than what the tables hold.
  if (!FLongText.isEmpty()) editor.LoadFromStream(FLongText);
  else
    editor.LoadFromTables(FRTFTable, FLineTable, FValues.Kennung.isNull() ? QLatin1Char(' ') : FValues.Kennung, lot,
                          title, number, ProjectNumber());
  editor.exec();
  if (!editor.Accepted()) return;
  // The accepted text stays in FLongText even if storing it fails below, so it is not lost and the
  // next save can write it.
  FLongText = editor.SaveToStream();
  if (!TransferLongText(FRTFTable, FLineTable, FValues.Kennung.isNull() ? QLatin1Char(' ') : FValues.Kennung, lot,
                        title, number, false))
    Messages::ShowError(QStringLiteral("Der Langtext der Position konnte nicht gespeichert werden.\r\n") +
                        FText->LastError());
}

// ---------------------------------------------------------------------------------------------
// Calculation windows

QPoint TZRPosBand::PricePoint(int dx, int dy) const {
  // Converted to screen coordinates and held at least 10 pixels from the left and top edges.
  const QPoint p = mapToGlobal(QPoint(FPreis->x() + dx, FPreis->y() + dy));
  return QPoint(std::max(10, p.x()), std::max(10, p.y()));
}

QPoint TZRPosBand::CursorPlace(int height) const {
  // Places a window of the given height above the mouse pointer. With height 300, a pointer at
  // 500, 600 gives 360, 285; at 100, 200 both limits apply and give 1, 40.
  const QPoint c = QCursor::pos();
  int left = c.x() - 140;
  if (left <= 0) left = 1;
  int top = c.y() - height - 15;
  if (top < 40) top = 40;
  return QPoint(left, top);
}

void TZRPosBand::OpenManualCalculation() {
  // The order here recurs in the other calculation windows: read the own record, put the current
  // edits into the buffer, let the window work on it, and load the result back into the edits.
  // Nothing happens if the record cannot be read.
  if (!FTable || RereadRecord() != 0) return;
  // A percentage position takes its price from other positions and has no calculation of its own.
  if (PbField(FTable, "EM") == QLatin1String("%")) return;
  SavePosition(FTable);
  TManualPricesCall call;
  call.Head = FHeadTable;
  call.Position = FTable;
  call.Level = TPosValues::Level();
  call.Point = PricePoint(50, 90);
  ShowManualPrices(this, call);
  // The window works on the buffer, so the band is marked as changed and the next leave writes the
  // record.
  FChanged = true;
  ReadPosition(call.Position ? call.Position : FTable);
  QApplication::processEvents();
}

void TZRPosBand::OpenPercentagePosition() {
  if (!FTable || RereadRecord() != 0) return;
  const QString unit = FEinheit->text().trimmed();
  // Open to positions without a unit or already in percent; any other unit belongs to an ordinary
  // price.
  if (!unit.isEmpty() && unit != QLatin1String("%")) return;
  SavePosition(FTable);
  FTable->SetFieldValue(QStringLiteral("MENGE01"), TVAFieldCodec::FormatNumber(FMenge->AsFloat(), 15));
  // Noted before the window opens: it is asked to supply a text only when the position has none,
  // so an existing description is kept.
  const bool hadShortText = !FValues.ShortLines.join(QString()).trimmed().isEmpty();
  TPercentPositionCall call;
  call.Head = FHeadTable;
  call.Position = FTable;
  call.SetText = !hadShortText;
  const bool taken = ShowPercentPosition(this, call);
  FChanged = true;
  if (!taken) {
    ReadPosition(FTable);
    return;
  }
  FEinheit->setText(PbField(FTable, "EM"));
  FValues.VpLos = PbField(FTable, "VP_LOSNR");
  FValues.VpTitel = PbField(FTable, "VP_TITELNR");
  FValues.VpPos = PbField(FTable, "VP_POSNR");
  FValues.BpLos = PbField(FTable, "BP_LOSNR");
  FValues.BpTitel = PbField(FTable, "BP_TITELNR");
  FValues.BpPos = PbField(FTable, "BP_POSNR");
  FValues.VonBisArt = FTable->FieldValue(QStringLiteral("VON_BIS_ART"));
  // The range goes in as pairs of from and to for lot, title and position, followed by the
  // position's own number. The result has one sum per price level.
  const std::array<double, 3> sums = FValues.SumRange(FValues.VpLos, FValues.BpLos, FValues.VpTitel, FValues.BpTitel,
                                                      FValues.VpPos, FValues.BpPos, PbField(FTable, "POSNR"),
                                                      FValues.VonBisArt);
  FPreis->SetAsFloat(sums[size_t(TPosValues::Level() - 1)]);
  if (!hadShortText) {
    FLoading = true;
    FText->setPlainText(PbField(FTable, "POSBEZ1"));
    FLoading = false;
  }
  UpdateTotal(FPreis);
  // Saved before the price is fixed, because SetFixedPrice reads the record again and would
  // otherwise drop the range and price just taken over.
  Save();
  SetFixedPrice(true);
}

void TZRPosBand::OpenFixedPrices() {
  if (!FTable || RereadRecord() != 0) return;
  const QChar kind = FValues.Kennung;
  // Fixed prices exist for kinds M and S, and need an account to look them up by.
  if ((kind != QLatin1Char('M') && kind != QLatin1Char('S')) || FValues.PosKonto.trimmed().isEmpty()) return;
  SavePosition(FTable);
  TFixedPriceCall call;
  call.Kind = QString(kind);
  call.Account = FValues.PosKonto;
  call.Point = PricePoint(0, 0);
  const bool taken = ShowFixedPrice(this, call);
  FChanged = true;
  // A price of zero is treated like a cancel and changes nothing.
  if (taken && call.Price != 0) {
    // Kinds 0 and 1 fix the given price on all three levels, and kind 1 also sets VkOn. Any other
    // kind takes the amount as a net value, releases both flags, and has the price calculated from
    // it.
    if (call.PriceKind == 0 || call.PriceKind == 1) {
      for (int l = 0; l < 3; ++l) {
        const QString s = QString::number(l + 1);
        FValues.Preis[size_t(l)] = call.Price;
        FValues.FestOn[size_t(l)] = true;
        // Written to the buffer as well as to FValues, because ReadPosition at the end loads
        // everything from the buffer again.
        FTable->SetFieldValue(QStringLiteral("PREIS") + s, TVAFieldCodec::FormatNumber(call.Price, 15));
        FTable->SetFieldValue(QStringLiteral("FESTON") + s, QStringLiteral("True"));
        if (call.PriceKind == 1) {
          FValues.VkOn[size_t(l)] = true;
          FTable->SetFieldValue(QStringLiteral("VKON") + s, QStringLiteral("True"));
        }
      }
      FPreis->SetAsFloat(FValues.Preis[size_t(TPosValues::Level() - 1)]);
      UpdateTotal(FPreis);
    } else {
      for (int l = 0; l < 3; ++l) {
        const QString s = QString::number(l + 1);
        FValues.Netto[1][l] = call.Price;
        FValues.FestOn[size_t(l)] = false;
        FValues.VkOn[size_t(l)] = false;
        FTable->SetFieldValue(QStringLiteral("NETTO2") + s, TVAFieldCodec::FormatNumber(call.Price, 15));
        FTable->SetFieldValue(QStringLiteral("FESTON") + s, QStringLiteral("False"));
        FTable->SetFieldValue(QStringLiteral("VKON") + s, QStringLiteral("False"));
      }
      CalcPrice();
    }
  }
  ReadPosition(FTable);
}

void TZRPosBand::OpenSupplierPrices() {
  if (!FTable || RereadRecord() != 0) return;
  // Supplier prices apply to kind M with an account, which serves as the article number.
  if (FValues.Kennung != QLatin1Char('M') || FValues.PosKonto.trimmed().isEmpty()) return;
  SavePosition(FTable);
  RereadRecord();
  TLiefPreisCall call;
  call.CallerAccess = FHeadTable;
  call.ArtikelNr = FValues.PosKonto;
  call.LiefNr = FValues.LieferNr;
  call.Currency = BTRVI::EuroMode;
  ShowLief_Preis(this, call);
  if (!call.Taken()) return;
  // Leaving and entering settles the pending edits first; the reread then gives the supplier's
  // values a current record to go into.
  Deactivate(this);
  Activate(this);
  RereadRecord();
  FValues.EPreis = call.Result.Einkauf;
  FValues.LieferNr = call.Result.LiefNr.left(10);
  FTable->SetFieldValue(QStringLiteral("LIEFERNR"), FValues.LieferNr);
  FTable->SetFieldValue(QStringLiteral("EPREIS"), TVAFieldCodec::FormatNumber(FValues.EPreis, 15));
  for (int l = 0; l < 3; ++l) {
    const QString s = QString::number(l + 1);
    FValues.Netto[1][l] = call.Result.KalkEK;
    bool ok = false;
    // A nonzero FESTGR in the head keeps the existing price of that level. Without a head, or with
    // a value that is no number, the supplier's sales price is taken; the net value is replaced
    // either way.
    const int festGr = FHeadTable ? FHeadTable->FieldValue(QStringLiteral("FESTGR") + s).trimmed().toInt(&ok) : 0;
    if (!ok || festGr == 0) FValues.Preis[size_t(l)] = call.Result.VerkaufPE;
    FTable->SetFieldValue(QStringLiteral("PREIS") + s, TVAFieldCodec::FormatNumber(FValues.Preis[size_t(l)], 15));
    FTable->SetFieldValue(QStringLiteral("NETTO2") + s, TVAFieldCodec::FormatNumber(FValues.Netto[1][l], 15));
  }
  FChanged = true;
  ReadPosition(FTable);
}

void TZRPosBand::OpenPartialQuantities() {
  if (!FTable || RereadRecord() != 0) return;
  SavePosition(FTable);
  // The position is stored before the window opens, so that the partial quantities start from a
  // saved record.
  Save();
  TPartialQuantitiesCall call;
  call.Position = FTable;
  call.PartNumber = FValues.TeilRecNr;
  call.Point = CursorPlace(300);
  ShowPartialQuantities(this, call);
  FChanged = true;
  ReadPosition(call.Position ? call.Position : FTable);
}

void TZRPosBand::OpenCalcGroup() {
  if (!FTable || RereadRecord() != 0) return;
  // The window gets the buffer, so the edits have to be in it before the call.
  SavePosition(FTable);
  TCalcGroupCall call;
  call.Position = FTable;
  call.Point = CursorPlace(300);
  const bool shown = ShowCalcGroup(this, call);
  FChanged = shown ? call.Accepted : true;
  ReadPosition(FTable);
}
