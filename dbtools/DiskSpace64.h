#pragma once
// Size and free space of the drive a path lies on, for the conversion's space check.

#include <QString>

#include <cstdint>
#include <stdexcept>

// Raised with the system's own error text when the drive cannot be read.
class EDriveSpaceError : public std::runtime_error {
 public:
  explicit EDriveSpaceError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

namespace DiskSpace64 {

// The drive part of a path with its separator: "C:\", "\\server\share\", or for a native
// absolute path the root of the file system it lies on; empty when the path names none.
QString GetDriveRoot(const QString& path);
// Free bytes available to the program and total bytes of the path's drive.
void GetDriveSpace(const QString& path, int64_t& freeBytes, int64_t& totalBytes);
int64_t GetDriveFreeBytes(const QString& path);
int64_t GetDriveTotalBytes(const QString& path);

}  // namespace DiskSpace64
