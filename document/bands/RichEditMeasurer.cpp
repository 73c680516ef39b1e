#include "RichEditMeasurer.h"

#include "ZRBandEdits.h"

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
