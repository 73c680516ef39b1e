#pragma once
// Mailing register documents: the message the document window sends (fixed subject with the
// moment of sending, fixed body, the documents as attachments) through the mail layer, and
// the account number ranges that say which address file holds the recipient.

#include "TMapiMail.h"

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace archivon {

class TDocumentMail {
 public:
  static QString Subject(const QDateTime& when);
  static QString Body();
  // The message for the files and the recipient (trimmed); an empty recipient gives a draft
  // the user addresses in the mail program.
  static TMailMessage Message(const QStringList& files, const QString& recipient,
                              const QDateTime& when = QDateTime::currentDateTime());
  // The address kind of an account number: 'K' from 70000, 'D' from 10000, 'P' from 0; a null
  // character for a negative number.
  static QChar KindOfAccount(qlonglong account);
};

}  // namespace archivon
