#pragma once
// The address band: the head of page 1 of a document, built from the print form's first-page
// header. One TZREdit per head field element the form holds (the designer decides which head
// fields appear), the header's pictures, shapes and fixed texts around them, and two link
// labels that take a copied address into the subject lines.
//
// The band edits the head record buffer only: LoadHead fills the edits, StoreHead writes them
// back; writing the record to the file is the editor's business.
// Guarantees: a date that is not valid never ends the store part way: the other fields are
// stored, the bad field keeps its buffer value, the error is shown once and StoreHead answers
// false. Loading again starts the address lines from their designed places. The meeting-notes
// file built from the project number always lies inside the info-text directory.

#include <QLabel>
#include <QMap>
#include <QString>

#include <functional>
#include <vector>

#include "ZRCustomBand.h"

class TZREdit;
class TZRBandShape;
class TZRFormController;

// A label that answers a click (the "=" and "[]" links).
class TZRLinkLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TZRAdressBand : public TZRCustomBand {
  Q_OBJECT
 public:
  static constexpr int kImages = 6, kShapes = 20, kTexts = 60;

  TZRAdressBand(QWidget* parent, int32_t partNumber, TZRPageSizeController* pageSize);

  TZREdit* RechnungsNr = nullptr;  // the invoice-number edit

  void LoadHead(TVAccess* headTable);
  // False when a field could not be taken (the bad date's message has been shown).
  bool StoreHead(TVAccess* headTable);
  void CompactAddress();
  void OpenMeetingNotes(int key);
  void InsertAddressTwoLines();
  void InsertAddressAllLines();
  void UpdateAddressLinks();
  void BandActivated(QObject* sender);

  int Save() override { return 0; }
  void Activate(QObject* sender) override;
  // The designed places of the edits follow the zoom (a later load starts from them).
  void ScaleControls(int scaleY, int scaleX) override;

  // The edit of a form element ("AdrName1", ...), nullptr when the form lacks it.
  TZREdit* Edit(const QString& element) const { return FEdits.value(element, nullptr); }
  TZRLinkLabel* TwoLinesLink() const { return FLinkTwo; }
  TZRLinkLabel* AllLinesLink() const { return FLinkAll; }
  TVAccess* HeadTable() const { return FHeadTable; }
  std::vector<QLabel*> Images, Texts;
  std::vector<TZRBandShape*> Shapes;

  // The notes window (file, info-text directory, extra filter); tests replace it.
  static std::function<void(QWidget* owner, const QString& file, const QString& directory, const QString& filter)>
      NotesWindow;
  // The company's info-text directory.
  static QString InfoTextDirectory();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The field that takes the document date, by the number edits present (empty: none).
  QString DocumentDateField() const;
  void LoadDate(TZREdit* edit, const QString& value);

  TVAccess* FHeadTable = nullptr;
  TZRFormController* FForm = nullptr;
  QMap<QString, TZREdit*> FEdits;
  QMap<TZREdit*, int> FDesignedTops;
  TZRLinkLabel* FLinkTwo = nullptr;
  TZRLinkLabel* FLinkAll = nullptr;
};

namespace AddressDates {
// A German date text ("dd.mm.yyyy", "d.m.yy") to its day number text; raises EConvertError
// "'<text>' ist kein gültiges Datum" for anything else.
QString DayNumberText(const QString& dateText);
// A stored day number ("45351") as a date text "dd.mm.yyyy"; the text itself when it is none.
QString DateText(const QString& dayNumber);
}  // namespace AddressDates
