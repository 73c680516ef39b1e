#pragma once
// The fake driver's controls (FakeOfck.h) for tests in the process that loads it: resolved from
// the same library file, so that they act on the instance the program's binding calls. The
// library is held open with dlopen of its own for the control's life, so that the binding freeing
// its module (the last instance gone) never takes the controls' code away.

#include <dlfcn.h>

#include <QString>
#include <QStringList>

#include "FakeOfck.h"

class TFakeOfckControl {
 public:
  explicit TFakeOfckControl(const QString& path) {
    FHandle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
      FError = QString::fromLocal8Bit(dlerror());
      return;
    }
    FReset = reinterpret_cast<decltype(&FakeOfck_Reset)>(dlsym(FHandle, "FakeOfck_Reset"));
    FConfigure = reinterpret_cast<decltype(&FakeOfck_Configure)>(dlsym(FHandle, "FakeOfck_Configure"));
    FCount = reinterpret_cast<decltype(&FakeOfck_LogCount)>(dlsym(FHandle, "FakeOfck_LogCount"));
    FLine = reinterpret_cast<decltype(&FakeOfck_LogLine)>(dlsym(FHandle, "FakeOfck_LogLine"));
    FClear = reinterpret_cast<decltype(&FakeOfck_ClearLog)>(dlsym(FHandle, "FakeOfck_ClearLog"));
  }
  ~TFakeOfckControl() {
    if (FHandle) dlclose(FHandle);
  }
  TFakeOfckControl(const TFakeOfckControl&) = delete;
  TFakeOfckControl& operator=(const TFakeOfckControl&) = delete;
  bool Ready() const { return FReset && FConfigure && FCount && FLine && FClear; }
  QString Error() const { return FError; }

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
  void* FHandle = nullptr;
  QString FError;
  decltype(&FakeOfck_Reset) FReset = nullptr;
  decltype(&FakeOfck_Configure) FConfigure = nullptr;
  decltype(&FakeOfck_LogCount) FCount = nullptr;
  decltype(&FakeOfck_LogLine) FLine = nullptr;
  decltype(&FakeOfck_ClearLog) FClear = nullptr;
};
