#pragma once
// Text heights for the pagination thread, measured with the same rich edit the page editor
// shows the text in, so a page break falls where the editor's band ends.

#include <QFont>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

#include "ZRPositionController.h"

class TZRRichEdit;

class TRichEditMeasurer : public TElementTextMeasurer {
 public:
  // editWidth: the width of the position band's text edit (0: the width each call gives).
  explicit TRichEditMeasurer(int editWidth = 0);
  ~TRichEditMeasurer() override;

  int EditWidth() const override { return FEditWidth; }
  // The font of the band's text edit (PosBandForm::TextFont); without one the edit's own.
  void SetFont(const QFont& font);
  // The loads try the record position first, then the number as stored and trimmed, in the
  // formatted then the plain form, as the editor loads a band's text.
  int MeasureText(QChar kind, const QString& project, const QString& posNr, const QString& titelNr,
                  const QString& losNr, int32_t recordPos, int width, TVAccess* richText, TVAccess* lines) override;
  // The position band's text field (its font as placed, its width and its own font height) and
  // the place of its article line (null: the form has none). Without them MeasurePosition
  // knows nothing.
  void SetPositionBand(const QFont& textFont, int textWidth, int fontPixels, const QRect* articleLine);
  // The band's height as TZRPosBand takes it when it loads the position, its text shown in its
  // text edit's font at the edit's width.
  int MeasurePosition(const QString& line1, const QString& line2, int longTextHeight, bool account,
                      int statDr) override;

 private:
  int ShortTextHeight(const QString& line1, const QString& line2);
  int EmptyTextHeight();

  int FEditWidth;
  std::optional<QFont> FFont;
  // The position band's text edit as the band sets it up.
  bool FPositionBand = false;
  QFont FTextFont;
  int FTextWidth = 0, FFontPixels = 0, FArticleLine = 0;
  std::unique_ptr<TZRRichEdit> FShortEdit;
  // Never shown; created on the first call, which the layout thread makes on the GUI thread.
  std::unique_ptr<TZRRichEdit> FEdit;
};
