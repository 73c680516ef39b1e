#include "TSystemInfo.h"

#include <QFile>
#include <QMutex>
#include <QSysInfo>

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>

namespace {

QMutex GBeepMutex;
std::function<void()> GBeepHandler;

// A value of /proc/meminfo in bytes ("MemAvailable:   123456 kB"); 0 when missing.
uint64_t MemInfoValue(const QByteArray& name) {
  QFile file(QStringLiteral("/proc/meminfo"));
  if (!file.open(QIODevice::ReadOnly)) return 0;
  const QByteArray prefix = name + ':';
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.startsWith(prefix)) continue;
    const QList<QByteArray> parts = line.mid(prefix.size()).simplified().split(' ');
    if (parts.isEmpty()) return 0;
    bool ok = false;
    const qulonglong value = parts[0].toULongLong(&ok);
    if (!ok) return 0;
    const bool inKiB = parts.size() > 1 && parts[1] == "kB";
    return inKiB ? value * 1024u : value;
  }
  return 0;
}

}  // namespace

QString TSystemInfo::OSName() {
  const QString pretty = QSysInfo::prettyProductName();
  return pretty.isEmpty() ? QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion() : pretty;
}

QString TSystemInfo::ComputerName() { return QSysInfo::machineHostName().left(255); }

QString TSystemInfo::UserName() {
  QString name;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  if (size <= 0) size = 16384;
  QByteArray buffer(static_cast<int>(size), '\0');
  struct passwd pwd {};
  struct passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pwd, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
    name = QString::fromLocal8Bit(result->pw_name);
  if (name.isEmpty()) name = qEnvironmentVariable("USER");
  return name.left(255);
}

uint64_t TSystemInfo::AvailablePhysicalMemory() {
  if (const uint64_t available = MemInfoValue("MemAvailable")) return available;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
}

uint64_t TSystemInfo::TotalPhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return MemInfoValue("MemTotal");
  return static_cast<uint64_t>(info.totalram) * info.mem_unit;
}

bool TSystemInfo::HasFreeMemory(uint64_t bytes) { return AvailablePhysicalMemory() >= bytes; }

void TSystemInfo::Beep() {
  std::function<void()> handler;
  {
    QMutexLocker lock(&GBeepMutex);
    handler = GBeepHandler;
  }
  if (handler) handler();
}

void TSystemInfo::SetBeepHandler(std::function<void()> handler) {
  QMutexLocker lock(&GBeepMutex);
  GBeepHandler = std::move(handler);
}
