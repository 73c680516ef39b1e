#pragma once
// Drives the band engine through the report engine's own loop (TQuickRep::Prepare) and records
// what each step hands to the report: after every OnNeedData that answers more data, one entry
// per watched detail band then in the band list (its hint, "+FF" when it starts a new page,
// the Enabled state and caption of the named elements on it, the chosen view fields), and
// "NEWPAGE" where the report starts a page after the first. A case names the hints it
// watches, so that bands of later steps do not break it. A run that does not end within
// MaxSteps steps is cut off and marked Looped.

#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

#include "DocBandEngine.h"
#include "TVAccess.h"
#include "ZRLabel.h"

class TBandRecorder {
 public:
  TBandRecorder(TDocBandEngine& engine, TZRQuickRep& report, QStringList watch = {})
      : Watch(std::move(watch)), FEngine(engine), FReport(report) {}

  QStringList Watch;                                   // hints recorded; empty = every detail band
  QStringList Elements;                                // VarNames recorded as "Name=Caption" / "Name=-"
  std::vector<std::pair<TVAccess*, const char*>> Fields;  // recorded as "FIELD=value"
  bool Heights = false;                                // adds "h=<height in 0.1 mm>"
  int MaxSteps = 3000;
  // Called after every step that answered more data (after its entries were logged).
  std::function<void()> AfterStep;

  QStringList Log;
  int Steps = 0;
  bool Looped = false;
  bool Printed = false;  // BeforePrint let the report run

  // As a run of the print dialog: lists and sums emptied, then the report.
  bool Run() {
    FEngine.ResetRunValues();
    FEngine.ClearSumTables();
    Log.clear();
    Steps = 0;
    Looped = false;
    FReport.BeforePrint = [this](report::TQuickRep* r, bool& go) { FEngine.ReportBeforePrint(r, go); };
    FReport.OnNeedData = [this](report::TQuickRep* r, bool& more) {
      if (++Steps > MaxSteps) {
        Looped = true;
        more = false;
        return;
      }
      FEngine.HandleBandPrint(r, more);
      if (more) Record();
      if (more && AfterStep) AfterStep();
    };
    FReport.OnStartPage = [this](report::TQuickRep* r) {
      if (r->PageNumber() > 1) Log << QStringLiteral("NEWPAGE");
      FEngine.ReportStartPage(r);
    };
    FReport.OnEndPage = [this](report::TQuickRep* r) { FEngine.ReportEndPage(r); };
    Printed = FReport.Prepare();
    return Printed && !Looped;
  }
  // The entries whose text begins with one of the watched hints (the log as it is otherwise).
  QStringList Hints() const {
    QStringList out;
    for (const QString& line : Log) out << line.section(QLatin1Char(' '), 0, 0);
    return out;
  }

 private:
  void Record() {
    for (report::TQRCustomBand* band : FReport.Bands()) {
      if (band->BandType() != report::rbDetail) continue;
      if (!Watch.isEmpty() && !Watch.contains(band->Hint())) continue;
      QString line = band->Hint();
      if (band->ForceNewPage()) line += QStringLiteral(" +FF");
      if (Heights) line += QStringLiteral(" h=%1").arg(qRound(band->HeightUnits()));
      for (const QString& name : Elements)
        for (report::TQRPrintable* e : TDocBandEngine::Elements(band, name)) {
          const bool on = e->BoolProp("Enabled", true);
          const auto* label = qobject_cast<report::TQRLabel*>(e);
          line += QStringLiteral(" %1=%2").arg(name, !on ? QStringLiteral("-") : label ? label->Caption() : QString());
        }
      for (const auto& [view, field] : Fields)
        line += QStringLiteral(" %1=%2").arg(QLatin1String(field), view->FieldValue(QLatin1String(field)).trimmed());
      Log << line;
    }
  }

  TDocBandEngine& FEngine;
  TZRQuickRep& FReport;
};
