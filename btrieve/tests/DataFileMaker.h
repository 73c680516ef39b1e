#pragma once
// Test data files made directly through the engine (Create, Open, Insert, Close).

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace btrvtest {

struct TSegment {
  uint16_t Position;  // 1-based
  uint16_t Length;
  uint16_t Flags;     // key flags; Segmented is set for all but the last segment of a key
  uint8_t Type;       // extended key type
};
using TKey = std::vector<TSegment>;

constexpr uint16_t kfDuplicates = 0x0001;
constexpr uint16_t kfModifiable = 0x0002;
constexpr uint16_t kfSegmented = 0x0010;
constexpr uint16_t kfExtended = 0x0100;

// Creates the file; returns the engine status.
int16_t CreateDataFile(const QString& path, uint16_t recordLength, const std::vector<TKey>& keys,
                       uint16_t fileFlags = 0, uint16_t pageSize = 1024);
// Inserts the records; returns the first non-zero status or 0.
int16_t InsertRecords(const QString& path, const std::vector<QByteArray>& records);
// Deletes the record at the physical position with a position block of its own.
int16_t DeleteRecordAt(const QString& path, uint32_t position, uint16_t recordLength);

bool EngineAvailable();

}  // namespace btrvtest
