/*
 * Reads record fields again and again while skipping repeated work: a field name is resolved once
 * per layout stamp, and a short text is recognised by its stored bytes. The text cache first gets
 * its number from the number cache, then compares stamp, code page, trim mode, size and bytes
 * before it decodes anything. Both caches are small rings that overwrite the slot filled longest
 * ago, and they change inside const calls. Integer reads and the title search keep no state.
 */
#include "DocBandFields.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "TVAFieldCodec.h"
#include "TVAccess.h"

namespace docband {

// Only the pointer is kept, so the characters must live as long as this object.
TFieldNumber::TFieldNumber(const char* name) : FName(name) {}

int TFieldNumber::operator()(const TVAccess& view) const {
  const uint64_t stamp = view.LayoutStamp();
  if (stamp == 0) return view.FieldNumber(QLatin1String(FName));
  for (const TKept& k : FKept)
    if (k.Stamp == stamp) return k.Number;
  // Four slots used in turn: a fifth layout overwrites the first, which is then looked up again on
  // its next use.
  TKept& k = FKept[FNext++ % std::size(FKept)];
  k.Stamp = stamp;
  k.Number = view.FieldNumber(QLatin1String(FName));
  return k.Number;
}

QString TTextField::Kept(const TVAccess& view, bool trimmed) const {
  const int number = FNumber(view);
  const uint64_t stamp = view.LayoutStamp();
  const TVAField* f = view.FieldAt(number);
  auto read = [&] { return trimmed ? view.FieldText(number).trimmed() : view.FieldValue(number); };
  // The range test also guards the memcmp and memcpy below, which read Size bytes straight from
  // the view's buffer.
  if (stamp == 0 || !f ||
      !(f->Type == TVAFieldType::String || f->Type == TVAFieldType::ZString || f->Type == TVAFieldType::LString) ||
      f->Offset < 0 || f->Size <= 0 || f->Size > int(sizeof(TEntry::Bytes)) || f->Offset + f->Size > view.BufferCapacity())
    return read();
  const uint8_t* bytes = view.Buffer() + f->Offset;
  const int codePage = view.DataCodePage();
  // The stamp is non-zero here, so a free entry (stamp 0) never matches. Size is compared before
  // the bytes, so memcmp stays within what was stored.
  auto holds = [&](const TEntry& e) {
    return e.Stamp == stamp && e.CodePage == codePage && e.Trimmed == trimmed && e.Size == f->Size &&
           std::memcmp(e.Bytes, bytes, size_t(f->Size)) == 0;
  };
  if (holds(FEntries[FLast])) return FEntries[FLast].Text;  // mostly the text read last
  for (unsigned i = 0; i < std::size(FEntries); ++i)
    if (holds(FEntries[i])) {
      FLast = i;
      return FEntries[i].Text;
    }
  FLast = FNext++ % unsigned(std::size(FEntries));
  TEntry& e = FEntries[FLast];
  e.Stamp = stamp;
  e.CodePage = codePage;
  e.Trimmed = trimmed;
  e.Size = f->Size;
  std::memcpy(e.Bytes, bytes, size_t(f->Size));
  e.Text = read();
  return e.Text;
}

QString FieldText(const TVAccess& view, const TFieldNumber& field) { return view.FieldText(field(view)); }

int FieldInt(const TVAccess& view, const TFieldNumber& field, bool* ok) {
  const int number = field(view);
  const TVAField* f = view.FieldAt(number);
  if (f && (f->Type == TVAFieldType::Integer || f->Type == TVAFieldType::AutoInc || f->Type == TVAFieldType::Unsigned)) {
    // The text of an integer field is its decimal number (empty outside the buffer), which toInt
    // takes exactly when it lies in int's range.
    const bool inside = f->Offset >= 0 && f->Size > 0 && f->Offset + f->Size <= view.BufferCapacity();
    // Compared as double, which holds both int limits exactly: 2147483648 fails the test and gives
    // 0 with ok false instead of an overflowing cast.
    const double v = inside ? TVAFieldCodec::ToDouble(*f, view.Buffer(), view.BufferCapacity()) : 0;
    const bool fits = inside && v >= double(std::numeric_limits<int>::min()) && v <= double(std::numeric_limits<int>::max());
    if (ok) *ok = fits;
    return fits ? int(v) : 0;
  }
  return view.FieldText(number).trimmed().toInt(ok);
}

int TitleKeyIndex(const QStringList& titles, QStringView lot, QStringView title) {
  // The length test comes first and keeps the indexing below inside the key. For lot "01" and
  // title "02" the size is 7: separator at 2 to 4, title from 5.
  const qsizetype l = lot.size(), size = l + 3 + title.size();
  for (qsizetype i = 0; i < titles.size(); ++i) {
    const QString& key = titles[i];
    if (key.size() != size) continue;
    const char16_t* k = reinterpret_cast<const char16_t*>(key.utf16());
    if (k[l] == u' ' && k[l + 1] == u'|' && k[l + 2] == u' ' &&
        std::equal(lot.utf16(), lot.utf16() + l, k) && std::equal(title.utf16(), title.utf16() + title.size(), k + l + 3))
      return int(i);
  }
  return -1;
}

}  // namespace docband
