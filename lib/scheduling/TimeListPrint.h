#pragma once
// The print of the scheduling list ("Zeitenliste"): a band report built in code over the list
// as it is shown (its visible columns in their order and widths, its group rows while it is
// grouped), with grid lines, a page header "Seite <n> von <m>" with the date and time, and a
// page footer. A4 portrait, margins 12.7 mm, centred across. The page count is known from a
// first run of the report, so every page names the same total.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace report {
class TQuickRep;
class TStreamComponent;
}  // namespace report

namespace kalendor {

struct TTimeListLine {
  bool Group = false;   // a group row: its text across the whole width
  QStringList Texts;    // the cells in column order (a group row: one text)
};

struct TTimeList {
  QStringList Captions;
  QVector<int> Widths;  // pixels on screen
  QVector<TTimeListLine> Lines;
};

class TTimeListPrint {
 public:
  explicit TTimeListPrint(const TTimeList& list, const QDateTime& now = QDateTime::currentDateTime());
  ~TTimeListPrint();
  TTimeListPrint(const TTimeListPrint&) = delete;
  TTimeListPrint& operator=(const TTimeListPrint&) = delete;

  // The right part of the page header.
  static QString HeaderText(int page, int pages, const QDateTime& now);
  // Runs the report; the number of pages.
  int Prepare();
  report::TQuickRep& Report() { return *FRep; }
  bool ExportToPdf(const QString& path, QString* error);
  // The modal preview with print and export.
  void Preview();

 private:
  void Build();
  TTimeList FList;
  QDateTime FNow;
  std::unique_ptr<report::TStreamComponent> FHost;
  report::TQuickRep* FRep = nullptr;
  int FLine = -1;
  int FPages = 0;
};

}  // namespace kalendor
