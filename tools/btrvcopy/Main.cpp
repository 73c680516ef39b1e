// btrvcopy --zum-server|--vom-server [--server <Verbindung>] <Datenwurzel>: copies every data
// file of a data root from the local files to the database server or back, with a line per
// file, and checks each copy. The server is the installation setting "Datenbankserver" of the
// root unless --server names one.

#include "BTRVAPI32.h"
#include "BtrvCopy.h"
#include "TRegistry.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

// Returns the exit code, so main can report and leave in one statement.
int Fail(const QString& text) {
  std::fprintf(stderr, "btrvcopy: %s\n", text.toUtf8().constData());
  return 1;
}

const char* const kUsage = "Aufruf: btrvcopy --zum-server|--vom-server [--server <Verbindung>] <Datenwurzel>";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments().mid(1);
  // Stays at -1 until a direction is given, which the check after the loop turns into the usage
  // text. If both directions are given, the last one wins.
  int direction = -1;
  QString server, root;
  bool serverGiven = false;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--zum-server")) {
      direction = int(btrvcopy::TDirection::ToServer);
    } else if (args[i] == QLatin1String("--vom-server")) {
      direction = int(btrvcopy::TDirection::FromServer);
    } else if (args[i] == QLatin1String("--server") && i + 1 < args.size()) {
      // Takes the next argument as the value and steps over it, so it is not mistaken for the data
      // root.
      server = args[++i];
      serverGiven = true;
    } else if (args[i].startsWith(QLatin1String("--"))) {
      // A "--server" at the very end, with no value after it, is reported here as well.
      return Fail(QStringLiteral("Unbekannte Option %1. %2").arg(args[i], QLatin1String(kUsage)));
    } else if (root.isEmpty()) {
      root = args[i];
    } else {
      return Fail(QStringLiteral("Nur eine Datenwurzel angeben."));
    }
  }
  if (direction < 0 || root.isEmpty()) return Fail(QLatin1String(kUsage));
  if (!QDir(root).exists()) return Fail(QStringLiteral("Das Verzeichnis %1 gibt es nicht.").arg(root));
  // Resolved only after the check above, because the canonical path of a missing directory is
  // empty.
  root = QDir(root).canonicalPath();
  if (!serverGiven) {
    // The folders must be set before the setting is read, since each root keeps its own.
    TRegistry::SetStoreFolders(QString(), root + QLatin1Char('/'));
    server = btrv::DatabaseServerSetting();
    if (server.isEmpty())
      return Fail(QStringLiteral("Für %1 ist kein Datenbankserver eingestellt (Einstellung \u201EDatenbankserver\u201C).").arg(root));
  }
  const auto dir = btrvcopy::TDirection(direction);
  QStringList files;
  // The list comes from the side that is read, so files that exist only on the target are left
  // alone.
  if (dir == btrvcopy::TDirection::ToServer) {
    files = btrvcopy::LocalDataFiles(root);
  } else {
    QString error;
    if (!btrvcopy::ServerDataFiles(server, root, files, error)) return Fail(error);
  }
  // Finding nothing counts as an error, so a wrong root does not look like a successful copy.
  if (files.isEmpty()) return Fail(QStringLiteral("Keine Datendateien in %1 gefunden.").arg(root));
  const btrvcopy::TResult result = btrvcopy::CopyDataRoot(server, root, files, dir, [](const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    // Flushed for each file, so progress shows at once even when the output goes to a pipe.
    std::fflush(stdout);
  });
  if (!result.ok) return Fail(result.error);
  std::printf("%d Dateien mit %lld Sätzen %s kopiert.\n", result.files, result.records,
              dir == btrvcopy::TDirection::ToServer ? "zum Datenbankserver" : "vom Datenbankserver");
  return 0;
}
