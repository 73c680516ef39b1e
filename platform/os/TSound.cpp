#include "TSound.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

bool TSound::PlayAsync(const QString& fileName, const std::function<void()>& onFailure) {
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return false;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return true;
  // The effect frees itself when it has played or has failed.
  auto* effect = new QSoundEffect(app);
  QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect, onFailure] {
    if (effect->status() == QSoundEffect::Error) {
      if (onFailure) onFailure();
      effect->deleteLater();
    } else if (effect->status() == QSoundEffect::Ready) {
      effect->play();
    }
  });
  QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
    if (!effect->isPlaying()) effect->deleteLater();
  });
  effect->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
  return true;
}
