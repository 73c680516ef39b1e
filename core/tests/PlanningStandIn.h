#pragma once
// A window registered for a planning kind in the tests: counts the refreshes it is asked for.
#include <QWidget>

class TPlanningStandIn : public QWidget {
  Q_OBJECT

 public:
  int Refreshes = 0;
  Q_INVOKABLE void RefreshGrid() { ++Refreshes; }
};
