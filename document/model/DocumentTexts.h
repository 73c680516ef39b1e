#pragma once
// The texts of document elements and of the master records in the files that hold them: the
// lines form (11 lines of 80 characters a record) and the formatted form (chunks of at most
// 3900 bytes of the rich-text stream), over TLongTextStore.
//
// A text is named by its kind letter and its document numbers (project, lot, title, position
// number); an element without a number of its own keeps its text under its record position as
// position number, with blank lot and title. Files of the master texts (KZ_LTX..., KZ_LXN...,
// recognised by the file name) name a text by kind letter and account instead: there the
// position number argument carries the account and the document numbers are not used.
//
// Guarantees (those of the store): every save and move is one engine transaction over both
// files, joining the caller's when one is open; a failure leaves the old text whole and comes
// back as the engine status with a German message (ErrorText). Every chain walk compares all
// key fields, the kind letter included. Reading never goes past a record's lines or bytes.
// Caveats: the files must be open; one thread at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "LongTextStore.h"

class TVAccess;

class TDocumentTexts {
 public:
  // Lines and Rich may each be null: an operation on a missing file does nothing. Datanorm
  // is the file of the DATANORM article texts for ResolveDatanorm.
  TDocumentTexts(TVAccess* lines, TVAccess* rich, TVAccess* datanorm = nullptr);

  // Whether Access is a file of the master texts (its keys are kind letter and account).
  static bool IsMasterFile(const TVAccess* access);
  // The key of a text in the file of Access.
  static TLongTextKey Key(const TVAccess* access, QChar kind, const QString& kommNr, const QString& posNr,
                          const QString& titelNr, const QString& losNr);

  // False (and empty) when the text has no record in that form.
  bool LoadRich(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                const QString& losNr, QByteArray& stream);
  bool LoadLines(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                 const QString& losNr, QStringList& lines);

  // 0 or the failing status.
  int SaveRich(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
               const QString& losNr, const QByteArray& stream);
  int SaveLines(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                const QString& losNr, const QStringList& lines);
  // Both forms in one transaction.
  int Save(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr, const QString& losNr,
           const QByteArray& stream, const QStringList& lines);
  // The text under OldPosNr goes to NewPosNr in both files; 5 when NewPosNr has a text.
  int MoveText(QChar kind, const QString& kommNr, const QString& newPosNr, const QString& oldPosNr,
               const QString& titelNr, const QString& losNr);

  QStringList ResolveDatanorm(const QStringList& lines) { return FStore.ResolveDatanorm(lines); }
  QString ErrorText() const { return FStore.ErrorText(); }
  TLongTextStore& Store() { return FStore; }

 private:
  TLongTextKey KeyFor(QChar kind, const QString& kommNr, const QString& posNr, const QString& titelNr,
                      const QString& losNr) const;

  TVAccess* FLines;
  TVAccess* FRich;
  TLongTextStore FStore;
};
