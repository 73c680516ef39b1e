#pragma once
// Short sounds of the program (the error sound of the measurement editor and the like).
//
// Guarantees: PlayAsync returns at once; a missing file is skipped silently; a file that
// cannot be played (no audio device, a format the backend does not read) runs OnFailure
// instead (the windows pass the system beep). Caveats: GUI thread only (the player lives on the application's event loop).

#include <QString>

#include <functional>

class TSound {
 public:
  // Plays the wave file in the background. False when the file does not exist.
  static bool PlayAsync(const QString& fileName, const std::function<void()>& onFailure = {});
};
