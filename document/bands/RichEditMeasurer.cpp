#include "RichEditMeasurer.h"

#include <QFontMetrics>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "ZRBandEdits.h"
#include "ZRPosBand.h"

TRichEditMeasurer::TRichEditMeasurer(int editWidth) : FEditWidth(editWidth) {}

TRichEditMeasurer::~TRichEditMeasurer() = default;

void TRichEditMeasurer::SetFont(const QFont& font) {
  FFont = font;
  if (FEdit) FEdit->setFont(font);
}

int TRichEditMeasurer::MeasureText(QChar kind, const QString& project, const QString& posNr, const QString& titelNr,
                                   const QString& losNr, int32_t recordPos, int width, TVAccess* richText,
                                   TVAccess* lines) {
  if (!richText && !lines) return 0;
  if (!FEdit) {
    FEdit = std::make_unique<TZRRichEdit>();
    if (FFont) FEdit->setFont(*FFont);
  }
  const int w = width > 0 ? width : FEditWidth;
  if (w <= 0) return 0;
  FEdit->resize(w, FEdit->height());
  if (!FEdit->LoadElementText(richText, lines, kind, project, recordPos, posNr, titelNr, losNr)) return 0;
  return FEdit->RequestedHeight();
}

void TRichEditMeasurer::SetPositionBand(const QFont& textFont, int textWidth, int fontPixels,
                                        const QRect* articleLine) {
  FPositionBand = textWidth > 0;
  FTextFont = textFont;
  FTextWidth = textWidth;
  FFontPixels = fontPixels;
  FArticleLine = articleLine ? TZRPosBand::ArticleLineBottom(*articleLine) : 0;
}

// The height the band's text edit asks for with the text in its document (no frame, no margin of
// its own beyond the document's): what TZRRichEdit::RequestResize reports once the band is shown.
static int RichEditMeasurerHeight(QTextDocument* doc, int width) {
  // Setting the page size lays the document out again even when it is the same.
  if (const QSizeF page(width, -1); doc->pageSize() != page) doc->setPageSize(page);
  return int(std::ceil(doc->size().height()));
}

int TRichEditMeasurer::ShortTextHeight(const QString& line1, const QString& line2) {
  if (!FShortEdit) {
    FShortEdit = std::make_unique<TZRRichEdit>();
    FShortEdit->setFrameShape(QFrame::NoFrame);
    FShortEdit->setLineWrapMode(QTextEdit::WidgetWidth);
    FShortEdit->resize(FTextWidth, FShortEdit->height());
  }
  TZRRichEdit& edit = *FShortEdit;
  // As TZRPosBand::SetShortText: a first line that fits one line keeps the second on a line of
  // its own, else the two are joined.
  edit.setFont(FTextFont);
  const bool oneLine = TZRPosBand::FitsOneLine(edit, line1, FTextWidth - 4);
  const QString text = (oneLine ? line1 + QLatin1Char('\n') + line2.trimmed() : line1 + QLatin1Char(' ') + line2.trimmed()).trimmed();
  // As TZRPosBand::ShowShortText: nothing to show leaves the edit empty in its font; a text is
  // shown in the field's own font height + 2.
  if (text.isEmpty()) {
    edit.clear();
    return RichEditMeasurerHeight(edit.document(), FTextWidth);
  }
  if (FFontPixels > 0) {
    QFont f = FTextFont;
    f.setPixelSize(FFontPixels + 2);
    edit.setFont(f);
  }
  edit.setPlainText(text);
  return RichEditMeasurerHeight(edit.document(), FTextWidth);
}

int TRichEditMeasurer::EmptyTextHeight() { return ShortTextHeight(QString(), QString()); }

int TRichEditMeasurer::MeasurePosition(const QString& line1, const QString& line2, int longTextHeight,
                                       bool account, int statDr) {
  if (!FPositionBand) return 0;
  const int articleLine = account ? FArticleLine : 0;
  int text = longTextHeight;
  if (text < 0) text = ShortTextHeight(line1, line2);
  else if (text == 0) text = EmptyTextHeight();  // no long text: the band's edit stays empty
  return TZRPosBand::LoadedHeight(TZRPosBand::FollowText(text, articleLine), articleLine, statDr);
}
