#pragma once
// Text heights for the pagination thread, measured with the same rich edit the page editor
// shows the text in, so a page break falls where the editor's band ends.

#include <QFont>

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

 private:
  int FEditWidth;
  std::optional<QFont> FFont;
  // Never shown; created on the first call, which the layout thread makes on the GUI thread.
  std::unique_ptr<TZRRichEdit> FEdit;
};
