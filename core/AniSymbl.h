#pragma once
// The animation control: plays a silent animation file from PlayFrom to PlayTo, Cycles times
// (−1 endless). Qt plays the animated formats of its image readers (GIF, MNG, animated WebP).

#include <QLabel>
#include <QString>

class QMovie;

class TAnimatedSymbol : public QLabel {
  Q_OBJECT

 public:
  enum TState { asOpen = 0, asClosed = 1, asPlaying = 2 };
  explicit TAnimatedSymbol(QWidget* parent = nullptr);

  QString AVIName() const { return FName; }
  void SetAVIName(const QString& name);
  TState State() const { return FState; }
  void SetState(TState state);
  int PlayFrom = 0, PlayTo = -1, Cycles = -1;
  void SetPlayRange(int from, int to, int cycles);
  bool Center = true, Transparent = true, AutoPlay = true;
  // The window styles of the flags: centre 1, transparent 2, auto-play 4.
  int StyleFlags() const { return (Center ? 1 : 0) | (Transparent ? 2 : 0) | (AutoPlay ? 4 : 0); }

  bool IsOpen() const { return FMovie != nullptr; }
  bool IsPlaying() const;
  int CyclesDone() const { return FCyclesDone; }

 private:
  void UpdateAnimation();
  QString FName;
  TState FState = asClosed;
  QMovie* FMovie = nullptr;
  int FCyclesDone = 0;
};
