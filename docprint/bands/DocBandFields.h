#pragma once
// Fields of the chain's records as the band engine reads them on every element: the field's
// number taken once per layout of the view instead of by name on each read, and integer fields
// read as the number their text reads back as.
//
// Caveats: GUI thread only (the numbers are kept in the object, for the few layouts asked last).

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

class TVAccess;

namespace docband {

// The number of the field of that name (a literal) in a view, as TVAccess::FieldNumber gives it.
// A view's fields change only when it takes a layout (Open), and every layout taken in the process
// has a stamp of its own (TVAccess::LayoutStamp): the number is kept with the stamp.
class TFieldNumber {
 public:
  explicit TFieldNumber(const char* name);
  int operator()(const TVAccess& view) const;
  const char* Name() const { return FName; }

 private:
  const char* FName;
  struct TKept {
    uint64_t Stamp = 0;  // 0: free (a view that never took a layout is asked every time)
    int Number = -1;
  };
  mutable TKept FKept[4];
  mutable unsigned FNext = 0;
};

// A short text field the engine reads on every element (a kind letter, a lot or title number, a
// unit), its texts kept by the bytes they are made of. The text of a String, ZString or LString
// field lies wholly in its stored bytes and the view's code page (and the layout, which the stamp
// names), so an element whose field holds the bytes a recent element held gets that element's
// text without decoding and trimming it again. Fields of other types or longer than 16 bytes, a
// field not wholly in the buffer, and a view without a layout stamp are read every time.
// Caveats: GUI thread only (the texts are kept in the object).
class TTextField {
 public:
  explicit TTextField(const char* name) : FNumber(name) {}
  // TVAccess::FieldValue: the text padded as the view gives it.
  QString Value(const TVAccess& view) const { return Kept(view, false); }
  // TVAccess::FieldText, trimmed (on both sides).
  QString Trimmed(const TVAccess& view) const { return Kept(view, true); }
  const TFieldNumber& Number() const { return FNumber; }

 private:
  QString Kept(const TVAccess& view, bool trimmed) const;
  TFieldNumber FNumber;
  struct TEntry {
    uint64_t Stamp = 0;  // 0: free
    int CodePage = 0;
    bool Trimmed = false;
    int Size = 0;
    uint8_t Bytes[16] = {};
    QString Text;
  };
  mutable TEntry FEntries[6];
  mutable unsigned FNext = 0;
  mutable unsigned FLast = 0;  // the entry read last
};

// The field's text without the padding on the right (TVAccess::FieldText).
QString FieldText(const TVAccess& view, const TFieldNumber& field);
// The field's text trimmed, as a number (QString::toInt): for an integer field the number in the
// buffer, without making its text; ok as toInt gives it (false for an empty text, a value outside
// int or no number).
int FieldInt(const TVAccess& view, const TFieldNumber& field, bool* ok = nullptr);

// The index of the first entry lot + " | " + title of a title list (TitleList's keys), -1 when
// there is none: QStringList::indexOf of that key, without making it.
int TitleKeyIndex(const QStringList& titles, QStringView lot, QStringView title);

}  // namespace docband
