/*
 * Holds the run's texts, progress, log and questions in memory, where the getters read them back
 * without a window.
 */
#include "ReorgContext.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
constexpr int kPumpEveryMs = 30;
}

// Started here because elapsed() on a timer never started is undefined.
TReorgContext::TReorgContext() { FPumped.start(); }

TReorgContext::~TReorgContext() = default;

void TReorgContext::SetArt(const QString& text) { FArt = text; }

void TReorgContext::ShowFileLocation(const QString& path) {
  if (path.isEmpty()) {
    FDirectory.clear();
    FFileName.clear();
    return;
  }
  const QFileInfo info(path);
  FFileName = info.fileName().toUpper();
  FDirectory = info.path().toUpper();
}

void TReorgContext::SetRecordText(const QString& text) { FRecordText = text; }

void TReorgContext::SetFileProgress(int position, int maximum) {
  FFilePosition = position;
  FFileMaximum = maximum;
}

void TReorgContext::StepFileProgress() {
  // Stops at the maximum: at 3 of 3 a further step leaves 3.
  if (FFilePosition < FFileMaximum) ++FFilePosition;
}

void TReorgContext::Log(const QString& line) { FLog << line; }

int TReorgContext::Ask(const QString& text, TMsgDlgType, TMsgDlgButtons buttons) {
  FQuestions << text;
  if (FAnswer) return FAnswer(text, buttons);
  // OK goes before Yes; mrYes also answers buttons that offer neither.
  return (buttons & mbOK) ? mrOk : mrYes;
}

void TReorgContext::Pump() {
  if (FPumped.elapsed() < kPumpEveryMs) return;
  // Restarted before the events run, so a nested Pump() within 30 ms returns at once.
  FPumped.restart();
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}
