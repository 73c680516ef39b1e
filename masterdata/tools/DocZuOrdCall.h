#pragma once
// The document links ("Dokumentenzuordnung") as other windows open them: the owner's data and
// ShowDocZuOrd, which opens the links file and shows the window modally over the parent.

#include <QString>
#include <QStringList>

class QWidget;

// The opening data of the window.
struct TDocOwner {
  QString Kind;  // "D", "K", "P" or "F" (project)
  QString Konto;
  QString Key;
  QStringList Names;  // the four name/address lines
  QString Strasse, Ort;
  QString KommNr, Baustelle;
  QStringList Betreff;  // the five subject lines of a project
};

void ShowDocZuOrd(QWidget* parent, const TDocOwner& owner);
