#pragma once
// The lot band: one lot record ("L") of a document on a page of the page editor, with its
// number (two characters, 01 to 99 when found automatically) and a text of at most two lines.
// A new lot finds the first free number after the record it follows; a lot whose number
// changed carries it into the LosNr of the records that belong to it (BandNumbering does the
// numbering headless).
//
// Guarantees: a renumbering walk either writes every record's new lot number or none; a failed
// write undoes it and says so. A typed number that already exists is refused with a message and
// the stored number comes back. A text too long for the two fields is stored cut, with a warning.
// Caveats: the record buffer of the chain view is shared by the bands of a page; every
// operation positions the view on the band's record first. The edits always exist; a print
// form without the field "LosNr" or "LosText" leaves that edit without parent and unseen.

#include <QString>

#include <cstdint>

#include "BandNumbering.h"
#include "ZRNumberedBand.h"

class TZREdit;
class TZRRichEdit;

class TZRLosBand : public TZRNumberedBand {
  Q_OBJECT
 public:
  TZRLosBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize);
  ~TZRLosBand() override;

  // A clipboard line "KZL;<position>;<number>;...;<line 1>;<line 2>;" into the band. False for
  // a line without "KZ".
  bool PasteClipboardLine(const QString& line);
  // Carries a changed or new number to the lot's records (only while the number changed).
  void RenumberLot();

 protected:
  // What the lot makes different in the steps it shares with the title.
  void PrepareNewRecord(TVAccess& table, const QString& projectNumber) override;
  bool TypedNumberExists() override;
  void PutOwnFields(TVAccess& table) override;
  int StoreInserted(TVAccess& table, int status, const QString& stored) override;
};
