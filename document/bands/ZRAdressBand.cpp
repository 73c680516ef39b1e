/*
 * Builds the head of a document from the print form's page header and moves its values between the
 * head record's buffer and the edits. The constructor creates an edit for each entry of kEdits
 * that the form holds and files it in FEdits under its element name; the other methods look it up
 * there and must cope with nullptr. LoadHead fills the edits and then closes the gaps of empty
 * address lines, while StoreHead writes the texts back field by field. Dates pass through
 * AddressDates, since the record keeps them as day numbers. FDesignedTops remembers the unshifted
 * places, and both zooming and reloading depend on it.
 */
#include "ZRAdressBand.h"

#include <QDate>
#include <QDir>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "BTRVIParams.h"
#include "ConvertError.h"
#include "DateTimeUtil.h"
#include "FormControll.h"
#include "Messages.h"
#include "Notiz.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"
#include "ZRPages.h"

// Counts as a click only if the left button is released inside the label, so dragging off the
// label cancels it.
void TZRLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

// ---------------------------------------------------------------------------------------------

namespace AddressDates {

// Accepts one or two digits for day and month and two or four for the year, with blanks around.
// The pattern checks just the form; a date such as 31.02.2024 passes it and is refused by the
// QDate check further down.
QString DayNumberText(const QString& dateText) {
  static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})\\s*$"));
  const QRegularExpressionMatch m = pattern.match(dateText);
  if (!m.hasMatch()) throw EConvertError::InvalidDateText(dateText);
  int year = m.captured(3).toInt();
  if (m.captured(3).size() == 2) {
    // Two-digit years fall within 50 years of the current one.
    const int now = DateTimeUtil::ToQDate(DateTimeUtil::Date()).year();
    // Integer division gives the century in which the 50-year window begins. With 2024 as the
    // current year the window starts at 1974: 75 becomes 1975 and stays, while 30 becomes 1930,
    // lies before 1974 and is moved to 2030.
    year += (now - 50) / 100 * 100;
    if (year < now - 50) year += 100;
  }
  const QDate date(year, m.captured(2).toInt(), m.captured(1).toInt());
  if (!date.isValid()) throw EConvertError::InvalidDateText(dateText);
  // Fifteen significant digits keep a day number out of exponent notation, which the default of
  // six would use from seven digits on.
  return QString::number(DateTimeUtil::FromQDate(date), 'g', 15);
}

// Accepts a comma or a point as the decimal sign and drops the fraction, so "45351,75" gives the
// same date as "45351". A text that is not a number is returned unchanged, so the user still sees
// what the record holds.
QString DateText(const QString& dayNumber) {
  bool ok = false;
  const double days = QString(dayNumber).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
  const QDate date = ok ? DateTimeUtil::ToQDate(std::floor(days)) : QDate();
  return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : dayNumber;
}

}  // namespace AddressDates

// ---------------------------------------------------------------------------------------------

namespace {

// The values are single bits, so one entry of kEdits can combine several of them.
enum TEditFlag { efNone = 0, efDisabled = 1, efReadOnly = 2, efSubject = 4, efBandKeys = 8, efNotes = 16 };

// Length is the maximum input length and TabOrder the rank in the tab chain, which is independent
// of the order of creation. An entry without a Field needs its own branch in LoadHead, because the
// general branch there would build the field name from it.
struct TEditSpec {
  const char* Element;
  const char* Field;  // nullptr: no head field
  int Length;
  int TabOrder;
  int Flags;
};

// In the order of creation.
const TEditSpec kEdits[] = {
    {"AdrName1", "Anrede", 30, 0, efBandKeys},
    {"AdrName2", "Bezeichn", 30, 1, efNone},
    {"AdrName3", "Branche", 30, 2, efNone},
    {"AdrName4", "Postfach", 30, 3, efNone},
    {"AdrStrasse", "Strasse", 30, 4, efNone},
    {"AdrOrt", "Ort", 30, 5, efNone},
    {"AdrProjektNr", "Key", 10, 6, efDisabled},
    {"AdrAngebotsNr", "AngebotsNr", 10, 13, efNone},
    {"AdrAuftragsNr", "AuftragsNr", 10, 13, efNone},
    {"AdrRechnungsNr", "RechnNr", 10, 13, efNone},
    {"AdrKontoNr", "Konto", 5, 7, efDisabled},
    {"AdrBelegNr", "AngebotsNr", 10, 8, efNone},
    {"AdrDatum", "Datum", 10, 9, efNone},
    {"AdrBelegDatum", nullptr, 10, 10, efNone},
    {"AdrMontageDatum", "MontageDate", 10, 11, efNone},
    {"AdrGutschriftDatum", "GutschrDate", 10, 11, efNone},
    {"AdrUnsZeichen", "U_Zchn", 15, 12, efNone},
    {"AdrIhrZeichen", "I_Zchn", 15, 13, efNotes},
    {"AdrBaustelle", "Baustelle", 20, 14, efDisabled},
    {"AdrBetreff1", "Betr1", 50, 15, efSubject},
    {"AdrBetreff2", "Betr2", 50, 16, efSubject},
    {"AdrBetreff3", "Betr3", 50, 17, efSubject},
    {"AdrBetreff4", "Betr4", 50, 18, efSubject},
    {"AdrBetreff5", "Betr5", 50, 19, efSubject},
    {"AdrPerNr", "UTel", 10, 20, efNone},
    {"AdrVertreter", "Vertreter", 10, 21, efNone},
    {"AdrSteuernummer", nullptr, 20, 22, efReadOnly},
    {"AdrKostenstelle", "Kostenstelle", 10, 23, efNone},
};

// The order is used by index: CompactAddress treats 0 to 3 as lines that can be closed up, and 4
// and 5 as street and town that merely follow.
const char* const kAddressLines[] = {"AdrName1", "AdrName2", "AdrName3", "AdrName4", "AdrStrasse", "AdrOrt"};
const char* const kSubjects[] = {"AdrBetreff1", "AdrBetreff2", "AdrBetreff3", "AdrBetreff4", "AdrBetreff5"};

// Removes trailing blanks and keeps leading ones, so an indented text comes back as it was stored.
QString RightTrimmed(QString s) {
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}

const QString kAddressWarning = QStringLiteral(
    "Achtung: Das Kopfband des Formulars wurde wahrscheinlich verändert.\r\nBeim Laden des Kopfbandes ist ein "
    "Fehler aufgetreten. Möglicherweise\r\nwurde ein Feld für die Adresse entfernt. Korrigieren Sie den "
    "Fehler,\r\ndamit Sie dieses Formular wieder problemlos verwenden können.\r\n\r\nSollte der Fehler wiederholt "
    "auftreten, wenden Sie sich bitte an Ihren Fachhändler.");

}  // namespace

std::function<void(QWidget*, const QString&, const QString&, const QString&)> TZRAdressBand::NotesWindow =
    [](QWidget* owner, const QString& file, const QString& directory, const QString& filter) {
      TNotizForm notes(owner);
      notes.FileName = file;
      notes.InitialDir = directory;
      notes.ExtraFilter = filter;
      notes.exec();
    };

QString TZRAdressBand::InfoTextDirectory() {
  // The directory group of the address files; an empty one is the data root.
  if (BTRVI::Pfad[1].trimmed().isEmpty()) return BTRVI::DataDir;
  return TForm_Controll::GetPfad(1);
}

TZRAdressBand::TZRAdressBand(QWidget* parent, int32_t partNumber, TZRPageSizeController* pageSize)
    : TZRCustomBand(parent, nullptr, pageSize), FForm(PageSize::Form(pageSize)) {
  Kind = QLatin1Char('A');
  SetBandTop(0);
  const QString key = QStringLiteral("PageHeader");
  // Without a form the band has no height and no edits. Loading, storing and compacting then find
  // nothing to work on, because each lookup in FEdits gives nullptr.
  if (!FForm) {
    resize(width(), 0);
    return;
  }
  FrameCopy::SetWindowColor(this, FrameCopy::BandColor(*FForm, key));
  resize(width(), FrameCopy::BandHeight(*FForm, key));

  // The element numbers copy (the form's n from 1 to 200) as a copy of the whole range would.
  std::vector<int> numbers;
  for (const int n : FForm->ElementNumbers(key))
    if (n >= 1 && n <= 200) numbers.push_back(n);
  for (const int n : numbers) {
    // The limits count successful copies: a number for which nothing is copied uses up no place.
    if (int(Images.size()) < kImages)
      if (QLabel* image = FrameCopy::CopyImage(*FForm, key, n, this)) Images.push_back(image);
    if (int(Shapes.size()) < kShapes)
      if (TZRBandShape* shape = FrameCopy::CopyShape(*FForm, key, n, this)) Shapes.push_back(shape);
  }
  // The texts get a pass of their own after the pictures and shapes. Qt places later children
  // above earlier ones, so the fixed texts are not covered by a frame or picture.
  for (const int n : numbers) {
    if (int(Texts.size()) >= kTexts) break;
    if (QLabel* text = FrameCopy::CopyLabel(*FForm, key, n, partNumber, false, true, this)) Texts.push_back(text);
  }

  std::vector<std::pair<int, TZREdit*>> tabs;
  for (const TEditSpec& spec : kEdits) {
    const QString element = QString::fromLatin1(spec.Element);
    // Only the fields the designer put on the form get an edit.
    const FieldRecord* record = FForm->FindField(key, element);
    if (!record) continue;
    auto* edit = new TZREdit(this);
    // The designer's height holds, not the entry control's usual one.
    edit->setMinimumHeight(0);
    edit->setMaximumHeight(QWIDGETSIZE_MAX);
    FrameCopy::PlaceText(edit, *record);
    edit->setObjectName(element);
    edit->setFrame(false);
    edit->setFocusPolicy(Qt::StrongFocus);
    edit->SetMaxLength(spec.Length);
    if (spec.Flags & efDisabled) edit->setEnabled(false);
    if (spec.Flags & efReadOnly) edit->setReadOnly(true);
    if (spec.Flags & efSubject) {
      QPalette ep = edit->palette();
      ep.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xEA));
      edit->setPalette(ep);
    }
    if (spec.Flags & efBandKeys) RouteBandKeys(edit);
    if (spec.Flags & efNotes) {
      edit->setToolTip(QStringLiteral("Baubesprechung = F4!"));
      edit->setStatusTip(QStringLiteral("Baubesprechung = F4!"));
      edit->installEventFilter(this);
    }
    FEdits.insert(element, edit);
    // Recorded before anything is shifted. CompactAddress returns each edit to this top before it
    // closes gaps.
    FDesignedTops.insert(edit, edit->y());
    tabs.emplace_back(spec.TabOrder, edit);
    if (element == QLatin1String("AdrRechnungsNr")) RechnungsNr = edit;
  }
  // The sort must be stable because several entries share rank 13: the offer, order and invoice
  // numbers and AdrIhrZeichen keep their order from kEdits.
  std::stable_sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < tabs.size(); ++i) QWidget::setTabOrder(tabs[i - 1].second, tabs[i].second);

  // Each link belongs to a subject edit and sits 15 pixels to its left; a form without that edit
  // gets no link.
  if (TZREdit* first = Edit(QStringLiteral("AdrBetreff1"))) {
    FLinkTwo = new TZRLinkLabel(QStringLiteral("="), this);
    FLinkTwo->move(first->x() - 15, first->y());
    FLinkTwo->setToolTip(QStringLiteral("Adresse in die ersten beiden Betreffzeilen einfügen"));
    FLinkTwo->setStatusTip(FLinkTwo->toolTip());
    FLinkTwo->setCursor(Qt::PointingHandCursor);
    FLinkTwo->OnClick = [this] { InsertAddressTwoLines(); };
    // Lets eventFilter see a mouse press in the first subject, which refreshes the links if an
    // address was copied in the meantime.
    first->installEventFilter(this);
  }
  if (TZREdit* second = Edit(QStringLiteral("AdrBetreff2"))) {
    FLinkAll = new TZRLinkLabel(QStringLiteral("[]"), this);
    FLinkAll->move(second->x() - 15, second->y());
    FLinkAll->setToolTip(QStringLiteral("Adresse in alle Betreffzeilen einfügen"));
    FLinkAll->setStatusTip(FLinkAll->toolTip());
    FLinkAll->setCursor(Qt::PointingHandCursor);
    FLinkAll->OnClick = [this] { InsertAddressAllLines(); };
  }
  UpdateAddressLinks();
  OnActive = [this](QObject* sender) { BandActivated(sender); };
}

// The remembered tops must follow the same factor as the controls, otherwise the next load would
// move the edits back to the places of the old zoom. A top of 40 scaled by 150 to 100 becomes 60.
// The test for 0 keeps the division valid.
void TZRAdressBand::ScaleControls(int scaleY, int scaleX) {
  if (scaleX != 0 && scaleY != scaleX)
    for (auto it = FDesignedTops.begin(); it != FDesignedTops.end(); ++it) it.value() = MulDiv(it.value(), scaleY, scaleX);
  TZRCustomBand::ScaleControls(scaleY, scaleX);
}

// The first number edit found decides, with the invoice before the order and the order before the
// offer. LoadHead and StoreHead both ask here, so the date goes back to the field it came from.
// Without a number edit LoadHead shows Datum instead, and StoreHead skips the document date.
QString TZRAdressBand::DocumentDateField() const {
  if (Edit(QStringLiteral("AdrRechnungsNr"))) return QStringLiteral("RechDate");
  if (Edit(QStringLiteral("AdrAuftragsNr"))) return QStringLiteral("AuftrDate");
  if (Edit(QStringLiteral("AdrAngebotsNr"))) return QStringLiteral("AngDate");
  return QString();
}

// An empty value or "0" means no date and leaves the edit's text as it is.
void TZRAdressBand::LoadDate(TZREdit* edit, const QString& value) {
  const QString v = value.trimmed();
  if (v.isEmpty() || v == QLatin1String("0")) return;
  edit->setText(AddressDates::DateText(v));
}

// The table is remembered even when it is null, and in that case the edits keep their contents.
// Otherwise the edits present are filled, with the dates converted from day numbers, and the
// address is compacted last because that step depends on which texts are empty.
void TZRAdressBand::LoadHead(TVAccess* headTable) {
  FHeadTable = headTable;
  if (!headTable) return;
  for (const TEditSpec& spec : kEdits) {
    TZREdit* edit = Edit(QString::fromLatin1(spec.Element));
    if (!edit) continue;
    const QString element = QString::fromLatin1(spec.Element);
    if (element == QLatin1String("AdrBelegDatum")) {
      const QString field = DocumentDateField();
      if (field.isEmpty()) edit->setText(RightTrimmed(headTable->FieldValue(QStringLiteral("Datum"))));
      else LoadDate(edit, headTable->FieldValue(field));
    } else if (element == QLatin1String("AdrMontageDatum") || element == QLatin1String("AdrGutschriftDatum")) {
      LoadDate(edit, headTable->FieldValue(QString::fromLatin1(spec.Field)));
    } else if (element == QLatin1String("AdrSteuernummer")) {
      // Comes from the program's settings and not from the head record; StoreHead does not write
      // it back.
      edit->setText(BTRVI::Steuernummer);
    } else {
      edit->setText(RightTrimmed(headTable->FieldValue(QString::fromLatin1(spec.Field))));
    }
  }
  CompactAddress();
}

// Hides empty name lines and moves the following ones up by the sum of the gaps. With tops 10, 30,
// 50, 70, 90, 110 and the second and third lines empty, the shift grows to 20 and then 40, so the
// fourth line moves to 30, the street to 50 and the town to 70.
void TZRAdressBand::CompactAddress() {
  // Every load starts from the designed places, so that a second load does not shift twice.
  for (auto it = FDesignedTops.cbegin(); it != FDesignedTops.cend(); ++it) {
    it.key()->move(it.key()->x(), it.value());
    it.key()->setVisible(true);
  }
  TZREdit* line[6];
  for (int i = 0; i < 6; ++i) line[i] = Edit(QString::fromLatin1(kAddressLines[i]));
  int shift = 0;
  auto warn = [] { Messages::ShowWarning(kAddressWarning); };
  if (line[0] && line[0]->text().isEmpty()) {
    // A gap is measured to the next line, so a missing neighbour makes it unknown. The warning is
    // shown and the lines not yet handled stay at their designed places.
    if (!line[1]) return warn();
    shift += line[1]->y() - line[0]->y();
    line[0]->hide();
  }
  for (int i = 1; i <= 3; ++i) {
    TZREdit* e = line[i];
    if (!e) continue;
    // An empty line at top 0 is not closed up; it takes the other branch and is moved like a
    // filled one.
    if (e->text().isEmpty() && e->y() != 0) {
      TZREdit* next = line[i + 1];
      if (!next) return warn();
      // The next line has not been moved yet at this point, so both tops are designed ones and the
      // difference is the true line distance. For the fourth line the neighbour is the street.
      shift += next->y() - e->y();
      e->hide();
    } else {
      e->move(e->x(), e->y() - shift);
    }
  }
  // Street and town move up with the rest but stay visible even when empty, so they can still be
  // filled in.
  for (int i = 4; i <= 5; ++i)
    if (line[i]) line[i]->move(line[i]->x(), line[i]->y() - shift);
}

// Writes to the record buffer in a fixed order and goes on after a failure, so one refused field
// does not hold back the rest. The answer is false if a field was refused or a date was not valid.
// Without a table there is nothing to store, which counts as success.
bool TZRAdressBand::StoreHead(TVAccess* headTable) {
  if (!headTable) return true;
  FHeadTable = headTable;
  bool ok = true;
  QString firstError;
  auto put = [&](const QString& field, const QString& text) {
    if (!headTable->SetFieldValue(field, text)) ok = false;
  };
  auto plain = [&](const char* element, const char* field) {
    // A field whose edit is not on the form keeps its value in the buffer.
    if (TZREdit* e = Edit(QString::fromLatin1(element))) put(QString::fromLatin1(field), e->text());
  };
  // A bad date leaves its field as it was; the others are still taken.
  auto date = [&](TZREdit* e, const QString& field, bool emptyAsZero) {
    if (!e) return;
    const QString text = e->text();
    if (text.isEmpty()) {
      // With emptyAsZero, emptying the edit clears the stored date; without it the old date stays
      // in the buffer. Of the dates stored below, the assembly date is the one that can be cleared
      // this way.
      if (emptyAsZero) put(field, QStringLiteral("0"));
      return;
    }
    try {
      put(field, AddressDates::DayNumberText(text));
    } catch (const EConvertError& error) {
      ok = false;
      // Keeps the first message and shows it after all fields are done, so several bad dates lead
      // to a single message box.
      if (firstError.isEmpty()) firstError = error.Message();
    }
  };
  plain("AdrName1", "Anrede");
  plain("AdrName2", "Bezeichn");
  plain("AdrName3", "Branche");
  plain("AdrName4", "Postfach");
  plain("AdrStrasse", "Strasse");
  plain("AdrOrt", "Ort");
  plain("AdrProjektNr", "Key");
  plain("AdrRechnungsNr", "RechnNr");
  plain("AdrAngebotsNr", "AngebotsNr");
  plain("AdrAuftragsNr", "AuftragsNr");
  plain("AdrKontoNr", "Konto");
  // Writes the same field as AdrAngebotsNr above. On a form with both edits the later call
  // decides, so the order of the two lines matters.
  plain("AdrBelegNr", "AngebotsNr");
  plain("AdrDatum", "Datum");
  if (const QString field = DocumentDateField(); !field.isEmpty())
    date(Edit(QStringLiteral("AdrBelegDatum")), field, false);
  date(Edit(QStringLiteral("AdrMontageDatum")), QStringLiteral("MontageDate"), true);
  // An empty text or "0" is not written, so the cost centre in the buffer stays as it was.
  if (TZREdit* e = Edit(QStringLiteral("AdrKostenstelle")))
    if (!e->text().isEmpty() && e->text() != QLatin1String("0")) put(QStringLiteral("Kostenstelle"), e->text());
  date(Edit(QStringLiteral("AdrGutschriftDatum")), QStringLiteral("GutschrDate"), false);
  plain("AdrIhrZeichen", "I_Zchn");
  plain("AdrUnsZeichen", "U_Zchn");
  // The field names Betr1 to Betr5 are built from the index. The temporary byte array lives until
  // the call ends, which is long enough for the pointer passed to plain.
  for (int i = 0; i < 5; ++i) plain(kSubjects[i], QStringLiteral("Betr%1").arg(i + 1).toLatin1().constData());
  plain("AdrBaustelle", "Baustelle");
  plain("AdrPerNr", "UTel");
  plain("AdrVertreter", "Vertreter");
  if (!firstError.isEmpty()) Messages::ShowError(firstError);
  return ok;
}

// Takes the key so that callers can pass on what was pressed; keys other than F4 are ignored. The
// file name is the trimmed project number with the ending .TXI, placed in the info-text directory
// by FileInFolder. An empty path from there opens no window.
void TZRAdressBand::OpenMeetingNotes(int key) {
  if (key != Qt::Key_F4) return;
  TZREdit* project = Edit(QStringLiteral("AdrProjektNr"));
  if (!project) return;
  const QString directory = InfoTextDirectory();
  const QString file = TPathHelper::FileInFolder(directory, project->text().trimmed() + QStringLiteral(".TXI"));
  if (file.isEmpty()) return;
  NotesWindow(this, file, directory, QStringLiteral("|Baubesprechung(*.TXI)|*.TXI"));
  // The standard notes window is modal, so this runs after it has closed and sets the working
  // directory to the program's root whatever the window left behind.
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

// Puts the first three lines of the copied address into the first subject, and street and town
// into the second; Lines[3] is left out. If all subjects are empty no question is asked and the
// answer counts as yes.
void TZRAdressBand::InsertAddressTwoLines() {
  const auto& address = BTRVI::CopiedAddress;
  bool any = false;
  for (const char* s : kSubjects)
    if (TZREdit* e = Edit(QString::fromLatin1(s)); e && !e->text().isEmpty()) any = true;
  int answer = mrYes;
  if (any)
    answer = Messages::MessageDlg(QStringLiteral("Ja   = Alle Betreff-Zeilen überschreiben?\rNein = Betreff-Zeilen "
                                                 "3,4,5 nicht überschreiben\rAbbruch = nicht übernehmen"),
                                  TMsgDlgType::mtConfirmation, mbYesNoCancel);
  // Cancel, or closing the question in another way, leaves the subjects untouched.
  if (answer != mrYes && answer != mrNo) return;
  auto set = [this](int index, const QString& text) {
    if (TZREdit* e = Edit(QString::fromLatin1(kSubjects[index]))) e->setText(text);
  };
  set(0, (address.Lines[0] + QLatin1Char(' ') + address.Lines[1] + QLatin1Char(' ') + address.Lines[2]).trimmed());
  set(1, (address.Lines[4] + QLatin1Char(' ') + address.Lines[5]).trimmed());
  // Yes also clears subjects three to five, while No keeps them.
  if (answer == mrYes)
    for (int i = 2; i < 5; ++i) set(i, QString());
}

// Gives each filled address line a subject of its own, without gaps. Subjects beyond the last
// collected line are not touched.
void TZRAdressBand::InsertAddressAllLines() {
  const auto& address = BTRVI::CopiedAddress;
  bool any = false;
  for (const char* s : kSubjects)
    if (TZREdit* e = Edit(QString::fromLatin1(s)); e && !e->text().isEmpty()) any = true;
  if (any && !Messages::AskYesNo(QStringLiteral("Bestehende Betreff-Zeilen überschreiben?"))) return;
  QStringList lines;
  auto add = [&lines](const QString& line) {
    if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
  };
  add(address.Lines[0]);
  add(address.Lines[1]);
  add(address.Lines[2]);
  // Lines[3] steps in only if one of the first three was empty. At most three lines plus street
  // and town are therefore collected, which fits the five subjects.
  if (lines.size() < 3) add(address.Lines[3]);
  add(address.Lines[4]);
  add(address.Lines[5]);
  for (int k = 0; k < 5 && k < lines.size(); ++k)
    if (TZREdit* e = Edit(QString::fromLatin1(kSubjects[k]))) e->setText(lines[k]);
}

// The links are shown only while a copied address exists. That state is global and can change
// without notice to the band, so it is read again on activation and on a click into the first
// subject.
void TZRAdressBand::UpdateAddressLinks() {
  const bool filled = BTRVI::CopiedAddress.Filled;
  if (FLinkTwo) FLinkTwo->setVisible(filled);
  if (FLinkAll) FLinkAll->setVisible(filled);
}

void TZRAdressBand::BandActivated(QObject*) { UpdateAddressLinks(); }

void TZRAdressBand::Activate(QObject* sender) {
  TZRCustomBand::Activate(sender);
  // Runs after the base class, so its value for CurrentPos is the one that stands; a band without
  // a page skips it.
  if (TZRCustomPage* page = Page()) page->CurrentPos = 0;
}

// Hands the focus on to the date edit with the original reason, so Qt can still tell a tab from a
// click. If the form has no such edit, the band keeps the focus.
void TZRAdressBand::focusInEvent(QFocusEvent* event) {
  TZRCustomBand::focusInEvent(event);
  if (TZREdit* date = Edit(QStringLiteral("AdrDatum"))) date->setFocus(event->reason());
}

// Serves the two edits on which the constructor installed the filter. F4 in AdrIhrZeichen is
// consumed and does not reach the edit, whereas the mouse press in the first subject is passed on
// so that the cursor is still placed.
bool TZRAdressBand::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit(QStringLiteral("AdrIhrZeichen")) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_F4) {
      OpenMeetingNotes(key);
      return true;
    }
  }
  if (watched == Edit(QStringLiteral("AdrBetreff1")) && event->type() == QEvent::MouseButtonPress)
    UpdateAddressLinks();
  return TZRCustomBand::eventFilter(watched, event);
}
