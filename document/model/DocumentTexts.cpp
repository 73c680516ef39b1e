/*
 * Names the texts of document elements and master records for the text store. Each load, save or
 * move turns the kind letter and the numbers into a TLongTextKey through KeyFor, hands it to
 * FStore and passes the store's answer back unchanged. The lines form and the formatted form of a
 * text share one key, so the two can be saved and moved together.
 */
#include "DocumentTexts.h"

#include "TVAccess.h"

// FStore works on the same file pointers; FLines and FRich are kept beside it only so that KeyFor
// can tell which form of key applies.
TDocumentTexts::TDocumentTexts(TVAccess* lines, TVAccess* rich, TVAccess* datanorm)
    : FLines(lines), FRich(rich), FStore(lines, rich, datanorm) {}

bool TDocumentTexts::IsMasterFile(const TVAccess* access) {
  // With neither file given, KeyFor therefore falls back to the document form of the key.
  if (!access) return false;
  const QString name = access->FileName();
  return name.startsWith(QLatin1String("KZ_LTX"), Qt::CaseInsensitive) ||
         name.startsWith(QLatin1String("KZ_LXN"), Qt::CaseInsensitive);
}

TLongTextKey TDocumentTexts::Key(const TVAccess* access, QChar kind, const QString& kommNr, const QString& posNr,
                                 const QString& titelNr, const QString& losNr) {
  if (IsMasterFile(access)) return TLongTextKey::Owner(kind, posNr.trimmed());
  // Element takes lot, title, position, while the arguments here come as position, title, lot. All
  // are plain strings, so a swapped pair would compile and name a different text.
  return TLongTextKey::Element(kind, kommNr, losNr, titelNr, posNr);
}

// Both files of one store are of one family; the key follows the one that is given.
TLongTextKey TDocumentTexts::KeyFor(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                                    const QString& losNr) const {
  return Key(FRich ? FRich : FLines, kind, kommNr, posNr, titelNr, losNr);
}

bool TDocumentTexts::LoadRich(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                              const QString& losNr, QByteArray& stream) {
  return FStore.LoadRich(KeyFor(kind, kommNr, posNr, titelNr, losNr), stream);
}

bool TDocumentTexts::LoadLines(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                               const QString& losNr, QStringList& lines) {
  return FStore.LoadLines(KeyFor(kind, kommNr, posNr, titelNr, losNr), lines);
}

int TDocumentTexts::SaveRich(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                             const QString& losNr, const QByteArray& stream) {
  return FStore.SaveRich(KeyFor(kind, kommNr, posNr, titelNr, losNr), stream);
}

int TDocumentTexts::SaveLines(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                              const QString& losNr, const QStringList& lines) {
  return FStore.SaveLines(KeyFor(kind, kommNr, posNr, titelNr, losNr), lines);
}

int TDocumentTexts::Save(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                         const QString& losNr, const QByteArray& stream, const QStringList& lines) {
  return FStore.Save(KeyFor(kind, kommNr, posNr, titelNr, losNr), stream, lines);
}

int TDocumentTexts::MoveText(QChar kind, const QString& kommNr, const QString& newPosNr, const QString& oldPosNr,
                             const QString& titelNr, const QString& losNr) {
  // The new number comes first in the arguments, but the store takes the old key first. Project,
  // lot and title are the same in both keys, so only the position number can change.
  return FStore.MoveText(KeyFor(kind, kommNr, oldPosNr, titelNr, losNr),
                         KeyFor(kind, kommNr, newPosNr, titelNr, losNr));
}
