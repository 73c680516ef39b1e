// Formulas of the formula library: pipe and area formulas of kind "F", one of them built from a
// sub-formula, and a radiator formula of kind "H", so that picking a formula in the take-off
// window has something to compose and to ask for.
#include "DemoSamples.h"

#include "FormelLogic.h"
#include "TVAccess.h"

namespace demo {

bool WriteFormulaSamples(const QString& dataDir, int company, QString* why) {
  auto f = OpenSampleFile(dataDir, "FOR_Table", QStringLiteral("KZ_WRS_%1.DAT").arg(company), why);
  if (!f) return false;
  struct TSample {
    const char* Kind;
    const char* Number;
    const char* Key;
    const char* Description;
    const char* Formula;
    const char* Variable;
    const char* SubNumber;
  };
  const TSample samples[] = {
      {"F", "1", "UMFANG", "Rohrumfang", "Pi*D", "", ""},
      {"F", "2", "QUERSCHNITT", "Rohrquerschnitt", "Pi*D*D/4", "", ""},
      {"F", "3", "RECHTECK", "Fläche Rechteck", "L*B", "", ""},
      {"F", "4", "ROHROBERFLAECHE", "Rohroberfläche", "U*L", "U", "1"},
      {"F", "5", "WURZEL", "Diagonale", "SQRT(L*L+B*B)", "", ""},
      {"H", "TYP22", "TYP22", "Typ 22", "L*H*0.12", "", ""},
  };
  for (const TSample& s : samples) {
    const QString kind = QString::fromLatin1(s.Kind);
    // A second run finds the formulas and leaves them alone.
    if (TFormelLogic::NumberTaken(*f, kind, QString::fromLatin1(s.Number))) continue;
    TFormelLogic::TEdits e;
    e.Kind = kind;
    e.Number = QString::fromLatin1(s.Number);
    e.Key = QString::fromLatin1(s.Key);
    e.Description = QString::fromUtf8(s.Description);
    e.Formula = QString::fromLatin1(s.Formula);
    e.AsText = true;
    e.Variables[0] = QString::fromLatin1(s.Variable);
    e.SubNumbers[0] = QString::fromLatin1(s.SubNumber);
    QString message;
    if (!TFormelLogic::Save(*f, e, true, {}, &message)) {
      if (why) *why = QStringLiteral("Beispielformel %1: %2").arg(e.Number, message);
      return false;
    }
  }
  return true;
}

}  // namespace demo
