#pragma once
// What the lot and title bands share as widgets: a number edit and a text edit of at most two
// lines, a band that is locked to its text's height, the pending renumbering of a changed
// number and the count of the renumbering walks' wait windows. The walk and the save live in
// NumberedBandWalk; each band keeps its own record fields, menu and messages.

#include <QFont>
#include <QRect>

#include <functional>

#include "NumberedBandWalk.h"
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

  // The number as typed, trimmed.
  QString TypedNumber() const;
  // The text edit of the form's field (maxLength characters), its keys routed, its height
  // followed; after the number edit in the tab order.
  void CreateTextEdit(const QString& bandKey, const QString& fieldName, int maxLength);
  // The base's height check; then at least the form band's height.
  void CheckFormHeight(const QString& bandKey);
  // A new record's first fields: kind, no flag, kind 0, today's date.
  static void InitNumberedRecord(TVAccess* table, QChar kind);
  // A clipboard line "KZ<kind>;<position>;<number>;...;<line 1>;<line 2>;" into the band; mark:
  // the number gets "?" (to be checked). False for a line without "KZ".
  bool PasteNumberedLine(const QString& line, bool mark);
  // Inserts the new record. A typed number that exists already is refused first (the stored
  // number comes back); a failed insert says so, writes the stored number back with
  // putStoredNumber and is reported. The insert's status.
  struct TNewRecordTexts {
    std::function<QString(const QString& lead)> Taken;  // "the number ... exists", after its lead
    QString RefusedLead;  // the typed number exists already
    QString FailedLead;   // the insert failed
  };
  int InsertNewNumbered(TVAccess& table, const QString& stored, bool typedExists, const TNewRecordTexts& texts,
                        const std::function<void()>& putStoredNumber);
  // The save of a stored record with its renumbering walk (NumberedBand::SaveStored); a walk
  // that ran is finished by finishWalk.
  NumberedBand::TStoredSaveOutcome SaveStoredNumbered(
      TVAccess& table, const QString& stored, const QString& takenMessage, std::function<void()> putFields,
      std::function<BandNumbering::TRenumberResult()> walk,
      const std::function<void(const BandNumbering::TRenumberResult&)>& finishWalk);
  // Runs the band's renumbering walk with its wait window; nothing without record or control.
  BandNumbering::TRenumberResult RunNumberWalk(
      const std::function<BandNumbering::TRenumberResult(const BandNumbering::TProgress&)>& walk);

  bool FRenumber = false;
  int FWaitShown = 0;
  // Created by the derived band; one the form has no field for stays without parent, unseen,
  // and is deleted here.
  TZREdit* FNumber = nullptr;
  TZRRichEdit* FText = nullptr;
};
