#pragma once
// The fake driver's controls (FakeOfck.h) for tests in the process that loads it: resolved from
// the same library file, so that they act on the instance the program's binding calls.

#include <QLibrary>
#include <QString>
#include <QStringList>

#include "FakeOfck.h"

class TFakeOfckControl {
 public:
  explicit TFakeOfckControl(const QString& path) : FLibrary(path) {
    if (FLibrary.load()) {
      FReset = reinterpret_cast<decltype(&FakeOfck_Reset)>(FLibrary.resolve("FakeOfck_Reset"));
      FConfigure = reinterpret_cast<decltype(&FakeOfck_Configure)>(FLibrary.resolve("FakeOfck_Configure"));
      FCount = reinterpret_cast<decltype(&FakeOfck_LogCount)>(FLibrary.resolve("FakeOfck_LogCount"));
      FLine = reinterpret_cast<decltype(&FakeOfck_LogLine)>(FLibrary.resolve("FakeOfck_LogLine"));
      FClear = reinterpret_cast<decltype(&FakeOfck_ClearLog)>(FLibrary.resolve("FakeOfck_ClearLog"));
    }
  }
  bool Ready() const { return FReset && FConfigure && FCount && FLine && FClear; }
  QString Error() const { return FLibrary.errorString(); }

  void Reset() { if (FReset) FReset(); }
  // The INI text in place of SERVALO_FAKE_OFCK's file (the log and counters stay).
  void Configure(const QString& ini) { if (FConfigure) FConfigure(ini.toUtf8().constData()); }
  void ClearLog() { if (FClear) FClear(); }
  QStringList Log() const {
    QStringList lines;
    if (!FCount || !FLine) return lines;
    for (int i = 0, n = FCount(); i < n; ++i) {
      const int size = FLine(i, nullptr, 0);
      QByteArray b(size + 1, '\0');
      FLine(i, b.data(), int(b.size()));
      lines << QString::fromUtf8(b.constData(), size);
    }
    return lines;
  }
  // The log lines of one entry.
  QStringList Calls(const QString& name) const {
    QStringList r;
    for (const QString& l : Log())
      if (l.startsWith(name + QLatin1Char('('))) r << l;
    return r;
  }

 private:
  QLibrary FLibrary;
  decltype(&FakeOfck_Reset) FReset = nullptr;
  decltype(&FakeOfck_Configure) FConfigure = nullptr;
  decltype(&FakeOfck_LogCount) FCount = nullptr;
  decltype(&FakeOfck_LogLine) FLine = nullptr;
  decltype(&FakeOfck_ClearLog) FClear = nullptr;
};
