#pragma once
// Moving a data root between the local files and the database server: every data file
// (.DAT, .BTR and the dictionary's .DDF) is created on the other store with the same file
// specification, its records are copied in physical order keeping their record positions
// (records refer to each other by position: the document chains), and the copy is checked:
// equal file specification and record count, every record's position and bytes in physical
// order, and every key's values in key order. A record that cannot keep its position stops
// the copy with a German message.

#include <QString>
#include <QStringList>

#include <functional>

namespace btrvcopy {

enum class TDirection { ToServer, FromServer };

struct TResult {
  bool ok = true;
  QString error;  // German, names the file and the status
  int files = 0;
  long long records = 0;
};

// The data files below root (relative paths with '/', sorted), found in the local folders; a
// ".DAT" beside a ".DNT" of the same name (the fragment index, the phone list) is none.
QStringList LocalDataFiles(const QString& root);
// The data files of root the server holds (relative paths), or an error.
bool ServerDataFiles(const QString& connection, const QString& root, QStringList& files, QString& error);

// Copies the files (relative to root) in the direction; progress gets one German line a file.
TResult CopyDataRoot(const QString& connection, const QString& root, const QStringList& files, TDirection direction,
                     const std::function<void(const QString&)>& progress);

}  // namespace btrvcopy
