#pragma once
// What the lot and title bands share as widgets: a number edit and a text edit of at most two
// lines, a band that is locked to its text's height, the pending renumbering of a changed
// number and the count of the renumbering walks' wait windows. The walk and the save live in
// NumberedBandWalk; each band keeps its own record fields, menu and messages.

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

  bool FRenumber = false;
  int FWaitShown = 0;
  // Created by the derived band; one the form has no field for stays without parent, unseen,
  // and is deleted here.
  TZREdit* FNumber = nullptr;
  TZRRichEdit* FText = nullptr;
};
