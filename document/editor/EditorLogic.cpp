#include "EditorLogic.h"

bool PageIsReady(int wanted, int counter, bool finished) {
  (void)wanted;
  (void)counter;
  return finished;
}

int ClampWantedPage(int wanted, int counter) {
  (void)counter;
  return wanted;
}

TZoomStep ZoomStep(int value, int baseZoom, int width, int height) {
  TZoomStep s;
  s.Zoom = baseZoom;
  s.BaseZoom = baseZoom;
  s.Width = width;
  s.Height = height;
  (void)value;
  return s;
}

QRect ScaleBounds(const QRect& bounds, int numerator, int denominator) {
  (void)numerator;
  (void)denominator;
  return bounds;
}
