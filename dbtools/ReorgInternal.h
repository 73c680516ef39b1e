#pragma once
// Helpers the rebuild steps share: field access by name and the copies' transactions.

#include "TVAccess.h"
#include "btrapi.h"

#include <QString>

namespace reorg {

// Copies are written in transactions of this many records.
inline constexpr int kRecordsPerTransaction = 500;

inline QString Trimmed(const TVAccess& a, const char* field) { return a.FieldValue(QString::fromLatin1(field)).trimmed(); }
inline int32_t Number(const TVAccess& a, const char* field) {
  return a.FieldValue(QString::fromLatin1(field)).trimmed().toInt();
}
inline bool Set(TVAccess& a, const char* field, const QString& value) {
  return a.SetFieldValue(QString::fromLatin1(field), value);
}

// Begin, end or abort the transaction of the program's engine client, which the controls of
// the rebuild share.
inline int Transaction(uint16_t op) {
  uint8_t none[BTR_POS_BLOCK_SIZE] = {};
  char data[1] = {0};
  uint16_t length = 0;
  char key[255] = {};
  return BTRCALL(op, none, data, &length, key, 255, 0);
}

}  // namespace reorg
