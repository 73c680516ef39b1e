/*
 * Shows an animation file in a label and, in the playing state, repeats a range of its frames.
 * Changes of name or state go through UpdateAnimation, which drops the old QMovie and builds a new
 * one, so playing starts over each time.
 */
#include "AniSymbl.h"

#include "Messages.h"

#include <QMovie>

TAnimatedSymbol::TAnimatedSymbol(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("AnimatedSymbol"));
  resize(32, 32);
  setAlignment(Qt::AlignCenter);
}

void TAnimatedSymbol::SetAVIName(const QString& name) {
  FName = name;
  UpdateAnimation();
}

void TAnimatedSymbol::SetState(TState state) {
  FState = state;
  UpdateAnimation();
}

void TAnimatedSymbol::SetPlayRange(int from, int to, int cycles) {
  PlayFrom = from;
  PlayTo = to;
  Cycles = cycles;
  if (FState == asPlaying) UpdateAnimation();
}

bool TAnimatedSymbol::IsPlaying() const { return FMovie && FMovie->state() == QMovie::Running; }

void TAnimatedSymbol::UpdateAnimation() {
  if (FMovie) {
    FMovie->stop();
    setMovie(nullptr);
    delete FMovie;
    FMovie = nullptr;
  }
  // With AutoPlay set, a closed symbol still loads the file but doesn't start it.
  if ((!AutoPlay && FState == asClosed) || FName.isEmpty()) {
    clear();
    update();
    return;
  }
  auto* movie = new QMovie(FName, QByteArray(), this);
  if (!movie->isValid()) {
    delete movie;
    Messages::ShowError(QStringLiteral("Could not open AVI \"%1\"\r\rIt must be a silent AVI file/resource.").arg(FName));
    return;
  }
  FMovie = movie;
  setMovie(FMovie);
  if (FState != asPlaying) return;
  FCyclesDone = 0;
  connect(FMovie, &QMovie::frameChanged, this, [this](int frame) {
    // A frame count of 0 gives -1 here, and then no pass is counted.
    const int last = PlayTo < 0 ? FMovie->frameCount() - 1 : PlayTo;
    if (last >= 0 && frame >= last) {
      ++FCyclesDone;
      // With Cycles 2, the first arrival at the last frame jumps back to PlayFrom and the second
      // pauses there.
      if (Cycles >= 0 && FCyclesDone >= Cycles) FMovie->setPaused(true);
      else FMovie->jumpToFrame(PlayFrom);
    }
  });
  FMovie->start();
  if (PlayFrom > 0) FMovie->jumpToFrame(PlayFrom);
}
