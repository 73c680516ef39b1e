#pragma once
// What the lot and title bands share: a number edit and a text edit of at most two lines from
// the print form's fields, a band that is locked to its text's height, the binding of a record,
// its text lines, a new record's first fields, the save of a new or stored record with the
// renumbering walk that carries a changed number to the records that belong to it, and the
// count of the walks' wait windows. Each band names what it makes different in a
// TNumberedBandKind (its letter, form band and fields, record fields, widths and messages) and
// keeps its own free-number search, walk and further fields.

#include <QFont>
#include <QRect>

#include <functional>

#include "NumberedBandWalk.h"
#include "ZRCustomBand.h"

class TZREdit;
class TZRRichEdit;

// What a lot and a title band do differently where they do the same thing.
struct TNumberedBandKind {
  QChar Kind;                 // the record letter
  QString BandKey;            // the print form's band
  QString NumberName;         // the form's field of the number edit, its object name
  int NumberLength;           // characters the number edit takes
  QString TextName;           // the form's field of the text edit
  int TextLength;             // characters the text edit takes
  const char* NumberField;    // the record's number
  bool KeyJustified;          // the number key-justified to 10 (else left-justified to 2)
  const char* TextFields[2];  // the record's two text lines
  int TextWidth;              // characters each text line holds
  QString (*TextCutWarning)();  // shown when the text does not fit the two lines (null: none)
  int HeightWithoutText;      // the band's height without text lines (0: the empty edit's)
  int FallbackNumberPixels, FallbackTextPixels;  // font heights without form fields
  QString NumberNoun;         // in "Die <noun> "<number>" ist bereits vorhanden."
  QString RefusedLead;        // a new record's typed number exists already
  QString FailedLead;         // a new record's insert failed
  using TWalk = BandNumbering::TRenumberResult (*)(TVAccess& view, TZRPositionContr& contr, int32_t pos,
                                                   const QString& number, const BandNumbering::TProgress& progress);
  TWalk Walk;                 // carries a new number to the records that belong to the band's
};

class TZRNumberedBand : public TZRCustomBand {
  Q_OBJECT
 public:
  // The band takes the form band's look and creates both edits; kind must outlive it.
  TZRNumberedBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize,
                  const TNumberedBandKind& kind);
  ~TZRNumberedBand() override;

  // The base's virtual operations, alike for lot and title.
  void ScaleControls(int scaleY, int scaleX) override;
  int Save() override;
  int InitRecord(TVAccess* table) override;
  void CheckHeight() override;
  void SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) override;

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

  // What each band adds to the shared steps.
  // A new record: the first free number from where the page stands, and the buffer's key fields.
  virtual void PrepareNewRecord(TVAccess& table, const QString& projectNumber) = 0;
  // After the shared binding: the band's further fields (pos 0: a new record).
  virtual void ShowOwnFields(TVAccess& /*table*/, int32_t /*pos*/) {}
  // The project holds a record with the typed number under the band's keys.
  virtual bool TypedNumberExists() = 0;
  // What the save writes beyond the number, the blank position number and the text.
  virtual void PutOwnFields(TVAccess& table) = 0;
  // The new record, inserted and renumbered, read again (status) and updated; a failure is
  // the band's message. The final status.
  virtual int StoreInserted(TVAccess& table, int status, const QString& stored) = 0;
  // After a walk, before the band's record is read again.
  virtual void WalkDone() {}

  // Carries a changed or new number to the band's records (only while the number changed).
  void RenumberNumbered();
  // What the save writes: the typed number, ten blanks for the position number, the text
  // (both lines) and the band's own fields.
  void PutFields(TVAccess& table);
  // The record's field; the field set (nothing without table).
  static QString RecordField(TVAccess* table, const char* name);
  static void PutField(TVAccess* table, const char* name, const QString& value);
  // The number as the record holds it.
  QString KeyedNumber(const QString& number) const;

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
  // A clipboard line "KZ<kind>;<position>;<number>;...;<line 1>;<line 2>;" into the band; mark:
  // the number gets "?" (to be checked). False for a line without "KZ".
  bool PasteNumberedLine(const QString& line, bool mark);
  const TNumberedBandKind& FKind;
  bool FRenumber = false;
  int FWaitShown = 0;
  QString FLoadedNr;  // the number as loaded or last stored
  // An edit the form has no field for stays without parent, unseen, and is deleted here.
  TZREdit* FNumber = nullptr;
  TZRRichEdit* FText = nullptr;

 private:
  void CreateEdits();
  void ShowText(const QString& line1, const QString& line2);
  void WriteText(TVAccess* table, bool always);
  int SaveNew(TVAccess& table, const QString& stored);
  QString TakenText(const QString& lead) const;
  BandNumbering::TRenumberResult RunWalk();
  void FinishWalk(const BandNumbering::TRenumberResult& result);
};
