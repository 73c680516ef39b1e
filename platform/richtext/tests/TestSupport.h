/*
 * Turns a document into a string that depends on how it looks rather than on how Qt stores it.
 * Describe walks the blocks, puts BlockSummary before each and joins neighbouring fragments whose
 * CharSummary is equal, so a different split into fragments doesn't show. Unset families and sizes
 * are taken from the document's default font, and lengths are rounded, so small conversion
 * differences vanish.
 */
#pragma once
// Fixture loading and a normalised description of a document's text and formatting, so that
// two documents can be compared run by run.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>

namespace richtext::test {

// A file that can't be opened looks the same as an empty one, so callers need to check the result.
// RICHTEXT_FIXTURE_DIR must be a string literal, as it is joined to "/" at compile time.
inline QByteArray LoadFixture(const QString& name) {
  QFile file(QStringLiteral(RICHTEXT_FIXTURE_DIR "/") + name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

inline QString FamilyOf(const QTextCharFormat& f, const QTextDocument& doc) {
  const QStringList families = f.property(QTextFormat::FontFamilies).toStringList();
  if (!families.isEmpty()) return families.first();
  return doc.defaultFont().family();
}

inline QString CharSummary(const QTextCharFormat& f, const QTextDocument& doc) {
  const double size = f.fontPointSize() > 0 ? f.fontPointSize() : doc.defaultFont().pointSizeF();
  QString s = FamilyOf(f, doc) + QLatin1Char(',') + QString::number(size);
  // Weights from DemiBold up all count as bold, so 600 and 700 compare equal.
  if (f.fontWeight() >= QFont::DemiBold) s += QLatin1String(",b");
  if (f.fontItalic()) s += QLatin1String(",i");
  if (f.fontUnderline()) s += QLatin1String(",u");
  if (f.fontStrikeOut()) s += QLatin1String(",s");
  // An unset colour has no brush and adds nothing, so explicit black still differs from no colour.
  if (f.foreground().style() != Qt::NoBrush) s += QLatin1String(",fg") + f.foreground().color().name();
  if (f.background().style() != Qt::NoBrush) s += QLatin1String(",bg") + f.background().color().name();
  if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) s += QLatin1String(",sup");
  if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) s += QLatin1String(",sub");
  if (f.isImageFormat()) {
    const QTextImageFormat img = f.toImageFormat();
    s += QStringLiteral(",img%1x%2").arg(std::lround(img.width())).arg(std::lround(img.height()));
  }
  return s;
}

inline QString BlockSummary(const QTextBlock& block) {
  const QTextBlockFormat f = block.blockFormat();
  // Vertical flags and AlignAbsolute are masked out, leaving the horizontal alignment; centred
  // gives "align4".
  QString s = QStringLiteral("align%1").arg(int(f.alignment() & (Qt::AlignHorizontal_Mask & ~Qt::AlignAbsolute)));
  auto add = [&s](const char* name, double v) {
    // A pixel is 15 twips, so a left margin of 48 gives ",li720". Values rounding to 0 are left
    // out, making unset and zero equal.
    if (std::lround(v * 15) != 0) s += QStringLiteral(",%1%2").arg(QLatin1String(name)).arg(std::lround(v * 15));
  };
  add("li", f.leftMargin());
  add("ri", f.rightMargin());
  add("fi", f.textIndent());
  add("sb", f.topMargin());
  add("sa", f.bottomMargin());
  for (const QTextOption::Tab& tab : f.tabPositions())
    s += QStringLiteral(",tab%1/%2").arg(std::lround(tab.position * 15)).arg(int(tab.type));
  if (QTextList* list = block.textList())
    s += QStringLiteral(",list%1/%2").arg(int(list->format().style())).arg(list->format().indent());
  return s;
}

// One line per paragraph: its format, then each run of equally formatted text.
inline QString Describe(const QTextDocument& doc) {
  QString out;
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    out += QLatin1Char('[') + BlockSummary(block) + QLatin1Char(']');
    QString runText;
    QString runFormat;
    auto flush = [&] {
      if (!runText.isEmpty()) out += QLatin1Char('{') + runFormat + QLatin1Char('|') + runText + QLatin1Char('}');
      runText.clear();
    };
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QString format = CharSummary(fragment.charFormat(), doc);
      // The finished run must go out before runFormat is overwritten, or its text would be
      // labelled with the next run's format.
      if (format != runFormat) flush();
      runFormat = format;
      runText += fragment.text();
    }
    // No later fragment follows to push out the last run of the block.
    flush();
    out += QLatin1Char('\n');
  }
  return out;
}

}  // namespace richtext::test
