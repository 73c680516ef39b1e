#pragma once
// What the lot and title bands share as widgets: a number edit and a text edit of at most two
// lines, a band that is locked to its text's height, the pending renumbering of a changed
// number and the count of the renumbering walks' wait windows. The walk and the save live in
// NumberedBandWalk; each band keeps its own record fields, menu and messages.

#include <QFont>
#include <QRect>

#include "ZRCustomBand.h"

class TZREdit;
class TZRRichEdit;

class TZRNumberedBand : public TZRCustomBand {
  Q_OBJECT
 public:
  TZRNumberedBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize);
  ~TZRNumberedBand() override;

  // Activation puts the cursor into the text.
  void SetFocus();
  // A new record is inserted without moving the chain's numbers.
  void Deactivate(QObject* sender) override;
  // The typed number changed: the save carries it to the records that belong to this one.
  void NumberChange();
  // The text edit grew or shrank to height: the band follows it.
  void TextResize(int height);

  TZREdit* NumberEdit() const { return FNumber; }
  TZRRichEdit* TextEdit() const { return FText; }
  bool RenumberPending() const { return FRenumber; }
  // How often a renumbering walk showed its wait window.
  int WaitShown() const { return FWaitShown; }

 protected:
  // The band is locked: its height follows the text and the form, never the grip.
  void HeightDragged(int height) override;

  // The print form's places of the number and the text field, as the band was built (an empty
  // rectangle when the form lacks the field).
  struct TEditPlace {
    QRect Rect;
    QFont Font;
    int FontPixels = 0;  // the field's own font height, as it prints
  };
  TEditPlace FNumberPlace, FTextPlace;
  // Places both edits at the zoom factor: at their form fields' places and in their fonts, so
  // that lot and title read as large as the positions the same form sets; an edit whose field
  // the form lacks goes to the fixed place (number at 45, text at 170, 16 per text line) with
  // the fallback font height (0: its font stays).
  void ScaleEdits(double factor, int fallbackNumberPixels, int fallbackTextPixels);

  bool FRenumber = false;
  int FWaitShown = 0;
  // Created by the derived band; one the form has no field for stays without parent, unseen,
  // and is deleted here.
  TZREdit* FNumber = nullptr;
  TZRRichEdit* FText = nullptr;
};
