// The print steps of the form elements: what a fixed text, a database field, a barcode and a
// rich text put on the page at the moment their band prints, and the designer's band caption.
#include <QDate>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "LongTextStore.h"
#include "RichTextTools.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TCodePages.h"
#include "ZRLabel.h"

using namespace report;

namespace ZRLabel {

// A format with '$' whose second character is 'E' has the caption formatted as a number by what
// follows its third character. The thousands dots are dropped first, so "1.234,5" is read as
// 1234.5. A caption that is no number stays as it is.
QString FixedText(const QString& caption, const QString& format) {
  QString text = caption.trimmed();
  if (format.contains(QLatin1Char('$')) && format.size() > 1 && format[1] == QLatin1Char('E')) {
    QString number = text;
    number.remove(QLatin1Char('.'));
    double value = 0;
    if (GermanFormat::TryStrToFloat(number, value)) text = FormatNumber(format.mid(3), value);
  }
  return text;
}

// Accepts a written date or a day count from 30.12.1899, and gives dd.MM.yyyy or an empty string
// when the input yields no date. "5.3.2020" becomes "05.03.2020" and "45000" becomes "15.03.2023".
QString DateCaption(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QString();
  static const QRegularExpression kDate(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
  const QRegularExpressionMatch m = kDate.match(t);
  QDate date;
  if (m.hasMatch()) {
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2) {
      // Two-digit years lie within the 50 years before and after the current year.
      const int base = QDate::currentDate().year() - 50;
      // With a base of 1975, "80" first becomes 1980 and stays, while "30" becomes 1930, lies
      // below the base and moves to 2030.
      year += base / 100 * 100;
      if (year < base) year += 100;
    }
    date = QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
  } else {
    double days = 0;
    // The bound keeps the conversion to a whole number and the date arithmetic within range; text
    // that is no number gives an empty caption.
    if (!GermanFormat::TryStrToFloat(t, days) || !std::isfinite(days) || std::abs(days) > 3e6) return QString();
    // The fraction of a day count is the time of day and is dropped.
    const qint64 whole = qint64(std::floor(days));
    if (whole == 0) return QString();
    date = QDate(1899, 12, 30).addDays(whole);
  }
  // Catches impossible dates such as 31.02. and the zero day written out as a date, which prints
  // empty just as the count 0 does.
  if (!date.isValid() || date == QDate(1899, 12, 30)) return QString();
  return date.toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace ZRLabel

// ---------------------------------------------------------------------------------------------
// Fixed texts and database fields

QString TZRLabel::PrintedText() const { return ZRLabel::FixedText(Caption(), Format()); }

// The text for the current record, chosen by Datatype. Without a table or field name the designed
// caption is used, and so it is for types not handled here.
QString TZRDBCustomLabel::FieldCaption() const {
  TVAccess* access = VAccess();
  const QString field = VAFieldName();
  if (!access || field.isEmpty()) return Caption();
  switch (Datatype()) {
    case pftString: {
      const TQuickRep* report = Report();
      QString name = VAccessName();
      // A label without a table name of its own goes by the object name of its table, so the
      // position check below works for both.
      if (name.isEmpty()) name = access->objectName();
      const bool pos = name.compare(QLatin1String("DBPOS"), Qt::CaseInsensitive) == 0 &&
                       field.compare(QLatin1String("POSNR"), Qt::CaseInsensitive) == 0;
      const bool title = name.compare(QLatin1String("DBTITEL"), Qt::CaseInsensitive) == 0 &&
                         field.compare(QLatin1String("TITELNR"), Qt::CaseInsensitive) == 0;
      // In this mode position and title numbers are not printed raw: lot, title and position are
      // joined into one number by the report's digit pattern.
      if (report && report->GaebDots && (pos || title))
        return ZRLabel::FormatPosNumber(QString(), access->FieldValue(QStringLiteral("LOSNR")),
                                        access->FieldValue(QStringLiteral("TITELNR")),
                                        access->FieldValue(QStringLiteral("POSNR")), report->GaebDigits);
      return access->FieldValue(field).trimmed();
    }
    case pftDate:
      return ZRLabel::DateCaption(access->FieldValue(field));
    case pftReal:
    case pftDouble: {
      const QString text = access->FormattedValue(field, QStringLiteral("0.000")).trimmed();
      double value = 0;
      // The field is read with three decimals first and then brought into the label's own format.
      // Text that is no number prints unchanged.
      return GermanFormat::TryStrToFloat(text, value) ? ZRLabel::FormatNumber(Format(), value) : text;
    }
    case pftLongInt:
    case pftInteger: {
      const QString text = access->FieldValue(field).trimmed();
      int value = 0;
      return GermanFormat::TryStrToInt(text, value) ? QString::number(value) : text;
    }
    default:
      return Caption();
  }
}

QString TZRDBCustomLabel::PrintedText() const { return ZRLabel::FixedText(FieldCaption(), Format()); }

// ---------------------------------------------------------------------------------------------
// Barcodes

void TZRBarcode::Print(TQuickRep& report, double bandLeft, double bandTop) {
  TVAccess* access = VAccess();
  // Read when the band prints, so the value belongs to the record the table stands on at that
  // moment. Without a table or variable name it is empty and no barcode is drawn.
  PrintValue = access && !VarName().isEmpty() ? access->FieldValue(VarName()).trimmed() : QString();
  HasPrintValue = true;
  if (PrintValue.isEmpty()) return;
  TQRAsBarcode::Print(report, bandLeft, bandTop);
}

// ---------------------------------------------------------------------------------------------
// Rich texts

namespace {

// Upper limit in characters for plain and resolved texts; whatever lies beyond it is cut off.
constexpr int kMaxRichChars = 262144;

// The key of a text in a text table: master tables are keyed by the owner's number, document
// tables by project, position, title and lot number.
TLongTextKey TextKey(const TVAccess* table, const QString& kind, const QString& project, const QString& pos,
                     const QString& title, const QString& lot) {
  // A missing table is treated like a master table. The owner key uses just the first letter of
  // the kind, or a blank when there is none, and leaves project, title and lot out.
  const bool master = !table || table->TableName().startsWith(QLatin1String("LTX"), Qt::CaseInsensitive);
  if (master) return TLongTextKey::Owner(kind.isEmpty() ? QChar(' ') : kind[0], pos);
  TLongTextKey key;
  // The title field has one of two names depending on the table, so the table is asked first.
  const QString titleField = table->FindField(QStringLiteral("TitelNr")) ? QStringLiteral("TitelNr") : QStringLiteral("Titel");
  // The parts are brought to fixed widths, because a key lookup needs the same padding as the
  // stored key.
  key.Fields = {{QStringLiteral("kennung"), kind},
                {QStringLiteral("Losnr"), TForm_Controll::LeftJustify(lot.trimmed(), 2)},
                {titleField, TForm_Controll::JustifyKey(title, 10)},
                {QStringLiteral("PosNr"), TForm_Controll::JustifyKey(pos, 10)},
                {QStringLiteral("KommNr"), TForm_Controll::LeftJustify(project.trimmed(), 10)}};
  return key;
}

// The hidden editor of one print: the assembled document and how its text came.
class TTextAssembly {
 public:
  TTextAssembly(TZRRichText* element, const QFont& font)
      : FElement(element), FDoc(std::make_unique<QTextDocument>()),
        FStore(element->TXTAccess.data(), element->RTFAccess.data(), element->DTXAccess.data()) {
    FDoc->setDefaultFont(font);
  }

  // Gives an empty string for a field the table does not have. The value is not trimmed, so
  // leading blanks of short texts survive.
  QString Field(const QString& name) const {
    TVAccess* a = FElement->VAccess();
    return a && a->FindField(name) ? a->FieldValue(name) : QString();
  }

  // Rich text, else line text, under the same keys; true when one was found.
  bool Load(const QString& kind, const QString& project, const QString& pos, const QString& title, const QString& lot,
            bool richFirst = true) {
    QByteArray stream;
    // An empty rich stream counts as not found, and the line text under the same key gets its
    // chance. A caller that has already tried the rich text passes richFirst as false.
    if (richFirst && FElement->RTFAccess &&
        FStore.LoadRich(TextKey(FElement->RTFAccess, kind, project, pos, title, lot), stream) &&
        !stream.isEmpty()) {
      SetRich(stream);
      return true;
    }
    QStringList lines;
    if (FElement->TXTAccess && FStore.LoadLines(TextKey(FElement->TXTAccess, kind, project, pos, title, lot), lines)) {
      SetPlain(lines);
      return true;
    }
    return false;
  }
  // Looks up the rich text with title and lot left blank and does not fall back to line text,
  // which leaves the caller free to try that under a fuller key.
  bool LoadRichOnly(const QString& kind, const QString& project, const QString& pos) {
    QByteArray stream;
    if (!FElement->RTFAccess || !FStore.LoadRich(TextKey(FElement->RTFAccess, kind, project, pos, QString(), QString()), stream) ||
        stream.isEmpty())
      return false;
    SetRich(stream);
    return true;
  }

  void SetRich(const QByteArray& stream) {
    FDoc->clear();
    // A stream that is not RTF is taken as ANSI plain text. It is still marked as rich, so Finish
    // treats it like other rich texts.
    if (richtext::TRtfReader::LooksLikeRtf(stream)) richtext::TRtfReader::Read(stream, FDoc.get());
    else FDoc->setPlainText(TCodePagesText(stream));
    FRich = true;
    FHasText = true;
  }
  void SetPlain(const QStringList& lines) {
    FDoc->setPlainText(lines.join(QLatin1Char('\n')).left(kMaxRichChars));
    FRich = false;
    FHasText = true;
  }
  // Short-text lines (the second only when not blank) put on top of the text.
  void PutOnTop(const QString& first, const QString& second, bool trimFirst = false) {
    QStringList lines{trimFirst ? first.trimmed() : first};
    if (!second.trimmed().isEmpty()) lines << (trimFirst ? second.trimmed() : second);
    // With no text below them the short lines become the whole text, without the line break that
    // would otherwise separate the two.
    if (!FHasText || FDoc->isEmpty()) {
      FShortOnly = true;
      SetPlain(lines);
      return;
    }
    QTextCursor c(FDoc.get());
    c.movePosition(QTextCursor::Start);
    c.insertText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    FHasText = true;
  }
  // Discards what was loaded first, so that PutOnTop takes its path for an empty document.
  void ShortLines(const QString& first, const QString& second, bool trim = false) {
    FDoc->clear();
    FHasText = false;
    PutOnTop(first, second, trim);
  }

  // The "#" text blocks and "$"/"&" placeholders, only with a text-block table.
  void Resolve() {
    if (!FElement->Aufloesen() || !FElement->DTXAccess || !FHasText) return;
    const QStringList lines = FDoc->toPlainText().split(QLatin1Char('\n'));
    const QStringList resolved = FStore.ResolveDatanorm(lines);
    // Rewriting gives the whole text one character format, so a text without anything to resolve
    // is left alone and keeps its formatting.
    if (resolved == lines) return;
    // The new text keeps the character formatting of the text's start.
    QTextCursor c(FDoc.get());
    c.movePosition(QTextCursor::Start);
    const QTextCharFormat format = c.charFormat();
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    c.setCharFormat(format);
    c.insertText(resolved.join(QLatin1Char('\n')).left(kMaxRichChars), format);
  }

  // Lets an owner's handler change the RTF text.
  void Handle(const std::function<void(TZRRichText*, QString&)>& handler) {
    if (!handler) return;
    // The handler works on RTF source and not on the visible text, so the document is written out
    // as RTF, passed through as a string and read back.
    const QByteArray before = richtext::TRtfWriter::Write(FDoc.get());
    QString text = TCodePages::ToUnicode(before, TCodePages::cpAnsi);
    handler(FElement, text);
    const QByteArray after = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
    // An unchanged text is not read in again.
    if (after == before) return;
    FDoc->clear();
    richtext::TRtfReader::Read(after, FDoc.get());
  }

  void Finish(int fontSize) {
    if (!FHasText) return;
    // With the company's "Langtext nicht zoomen" a text keeps the sizes it was stored with.
    if (FRich && !BTRVI::LTnoZoom) {
      // Scaling works on RTF source too, hence the round trip through writer and reader. The
      // document must be cleared before the scaled text is read.
      const QByteArray scaled = richtext::ScaleRtfFontSizes(richtext::TRtfWriter::Write(FDoc.get()), fontSize, 9, 0);
      FDoc->clear();
      richtext::TRtfReader::Read(scaled, FDoc.get());
    } else {
      // Plain texts lose their trailing blanks and line ends.
      QString text = FDoc->toPlainText();
      int end = int(text.size());
      while (end > 0 && text[end - 1].isSpace()) --end;
      // "Text" followed by blanks and empty lines ends up as "Text", so no blank space is printed
      // below it.
      if (end < text.size()) FDoc->setPlainText(text.left(end));
    }
  }

  static QString TCodePagesText(const QByteArray& bytes) { return TCodePages::ToUnicode(bytes, TCodePages::cpAnsi); }

  TZRRichText* FElement;
  std::unique_ptr<QTextDocument> FDoc;
  TLongTextStore FStore;
  bool FRich = false;
  bool FHasText = false;
  bool FShortOnly = false;
};

// The names compared contain umlauts and "ß", so the literal is decoded as UTF-8.
bool Is(const QString& a, const char* b) { return a == QString::fromUtf8(b); }

}  // namespace

// Builds the text for the current record, with the source chosen by the form's document or base
// name: first load, then short lines and placeholders, then Finish. Null means there is nothing to
// print, and Print then leaves the element out.
std::unique_ptr<QTextDocument> TZRRichText::AssembleText() {
  TVAccess* access = VAccess();
  if (!access) return nullptr;
  // The editor's font is one height step larger than the element's.
  QFont font = PrintFont();
  // An element font of 9 points gives 9.75, which rounds to 10 for the scaling. The fallback of
  // 10.5 covers fonts set in pixels, whose point size is not positive.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() + 0.75 : 10.5;
  font.setPointSizeF(points);
  const int fontSize = int(std::lround(points));
  TTextAssembly t(this, font);
  const QString doc = DocBaseName();
  const QString base = BaseName();
  auto field = [&](const char* name) { return t.Field(QString::fromLatin1(name)); };
  auto trimmed = [&](const char* name) { return field(name).trimmed(); };
  auto kindOr = [&](const QString& def) {
    const QString k = trimmed("Kennung");
    return k.isEmpty() ? def : k;
  };

  if (Is(doc, "Einleitungs-/Abschlußtext") || Is(doc, "Zwischentext")) {
    const QString kind = kindOr(QStringLiteral("T"));
    if (!trimmed("PosNr").isEmpty()) {
      // The rich text is sought without title and lot. Failing that, the line text is sought with
      // both, and the rich table is not asked again.
      if (!t.LoadRichOnly(kind, trimmed("KommNr"), trimmed("PosNr")))
        t.Load(kind, trimmed("KommNr"), trimmed("PosNr"), field("TitelNr"), field("LosNr"), false);
    }
    t.FHasText = true;  // an empty text still prints
    const QString kz = trimmed("KZ");
    if ((kz == QLatin1String("V") || kz == QLatin1String("R")) && Platzhaltersetzen()) t.Handle(OnPlatzhalter);
    // A record with KZ "R" and title "A" can pass through both handlers, the placeholders first.
    if ((kz == QLatin1String("A") || (kz == QLatin1String("R") && trimmed("TitelNr") == QLatin1String("A"))) &&
        ZahlungstextParameterErsetzen())
      t.Handle(OnErsetzeZahlungstextParameter);
  } else if (Is(doc, "Bestellung")) {
    bool loaded = false;
    if (LangText()) loaded = t.Load(trimmed("Kennung"), QString(), trimmed("Artikelnr"), QString(), QString());
    if (KurzText() || (LangText() && !loaded)) t.PutOnTop(field("Bez"), field("Bez2"));
    // Resolved after the short lines are on top, so placeholders in them are replaced as well.
    t.Resolve();
  } else if (Is(doc, "Vergabe-Text")) {
    const QString kz = trimmed("KZ");
    const bool shortText = KurzText() || kz == QLatin1String("L") || kz == QLatin1String("T");
    if (LangText()) {
      const bool loaded = t.Load(kindOr(QStringLiteral("X")), trimmed("KommNr"), trimmed("PosNr"), field("TitelNr"),
                                 field("LosNr"));
      // Here resolving comes before the short lines are added, so those print as they are stored.
      t.Resolve();
      // The short text also steps in when no long text was found, so the position does not print
      // empty.
      if (shortText || !loaded) t.PutOnTop(field("Bez1"), field("Bez2"));
    } else if (shortText) {
      t.ShortLines(field("Bez1"), field("Bez2"));
    }
  } else if (Is(doc, "Los-Text")) {
    t.ShortLines(field("L_Bez1"), field("L_Bez2"), true);
  } else if (Is(doc, "Titel-Text")) {
    t.ShortLines(field("T_Bez1"), field("T_Bez2"));
  } else if (Is(doc, "Positions-Text")) {
    if (LangText()) {
      const bool loaded = t.Load(kindOr(QStringLiteral(" ")), trimmed("KommNr"), trimmed("PosNr"), field("TitelNr"),
                                 field("LosNr"));
      t.Resolve();
      if (KurzText() || !loaded) t.PutOnTop(field("PosBez1"), field("PosBez2"));
      if (ONFillStkLangtext) ONFillStkLangtext(this, t.FDoc.get());
      // The handler can add text to a document that was empty so far; without this line such a
      // text would be dropped below.
      t.FHasText = t.FHasText || !t.FDoc->isEmpty();
    } else if (KurzText()) {
      t.ShortLines(field("PosBez1"), field("PosBez2"));
    }
  } else if (Is(base, "Leistungen") || Is(base, "Artikel") || Is(base, "Baustellenlieferschein")) {
    const bool service = Is(base, "Leistungen");
    // Services and articles keep their texts under their own account number, with "S" or "M" as
    // the kind.
    const QString key = service ? trimmed("L_Konto") : trimmed("M_Konto");
    const bool loaded = t.Load(service ? QStringLiteral("S") : QStringLiteral("M"), QString(), key, QString(), QString());
    if (loaded && Is(base, "Baustellenlieferschein")) {
      // Marked as rich even when line text was loaded, so that Finish scales it to the element's
      // size unless zooming is switched off.
      t.FRich = true;
      t.Resolve();
    }
  } else if (!VAFieldName().isEmpty()) {
    const QString text = access->FindField(VAFieldName()) ? access->FieldValue(VAFieldName()) : QString();
    if (!text.trimmed().isEmpty()) {
      t.FShortOnly = true;
      // A field that holds just blanks does not get here, so the element stays off the page for
      // it.
      t.SetPlain({text});
    }
  }
  if (!t.FHasText) return nullptr;
  t.Finish(fontSize);
  return std::move(t.FDoc);
}

void TZRRichText::Print(TQuickRep& report, double bandLeft, double bandTop) {
  if (!VAccess()) {
    // An element that printed an assembled text before must drop that document first, or the text
    // of an earlier record would print again.
    if (FAssembled) SetDocument(nullptr);  // the stored text again
    FAssembled = false;
    TQRCustomRichText::Print(report, bandLeft, bandTop);
    return;
  }
  std::unique_ptr<QTextDocument> doc = AssembleText();
  // Returning here leaves the element off the page and keeps its current document.
  if (!doc) return;
  SetDocument(std::move(doc));
  FAssembled = true;
  TQRCustomRichText::Print(report, bandLeft, bandTop);
}

// ---------------------------------------------------------------------------------------------
// Designer captions

TDesignCaption DesignBandCaption(const TQRCustomBand* band) {
  if (!band) return {};
  bool known = false;
  TDesignCaption c;
  c.Text = DesignerBandCaption(band->Hint(), band->BandType(), &known);
  // Red marks a band whose hint and type the caption lookup does not recognise.
  c.Color = known ? QColor(Qt::black) : QColor(Qt::red);
  return c;
}

void PaintDesignBandCaption(QPainter& painter, const TQRCustomBand* band, const QRect& bandRect, const QFont& designFont) {
  if (!band) return;
  const TDesignCaption c = DesignBandCaption(band);
  painter.save();
  painter.setFont(designFont);
  painter.setPen(c.Color);
  const QFontMetricsF fm(designFont, painter.device());
  // Places the caption at the bottom of the band with four units of space. For a band at top 100
  // with height 40 and a letter height of 12, y is 124.
  const double y = bandRect.top() + bandRect.height() - fm.boundingRect(QStringLiteral("W")).height() - 4;
  // Drawing starts from the baseline and not from the upper edge, hence the added ascent.
  painter.drawText(QPointF(bandRect.left() + 2, y + fm.ascent()), c.Text);
  painter.restore();
}
