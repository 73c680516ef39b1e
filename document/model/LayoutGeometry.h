#pragma once
// The page geometry of a layout pass, in page units (a page is 830 high), taken from the bands
// of the loaded document print form.
//
// A band missing from the form leaves its value as it was (0 in a fresh geometry), except where
// a rule names the fallback: no page footer gives the page bottom 830, no column header adds 0
// to the following page's top, and no "2.PageHeader" counts as a header of height 0 (the
// following pages then start right below the column header).

class TZRFormController;

struct TLayoutGeometry {
  int FirstTop = 0;          // height of "PageHeader"
  int FirstBottom = 0;       // 830 - the page footer's height
  int NextTop = 0;           // height of "2.PageHeader" + the column header's height
  int NextBottom = 0;        // as FirstBottom
  int PosHeaderHeight = 0;   // the column header band
  int TextHeight = 0;        // the band "Text"
  int TextWidth = 0;
  int LotHeight = 0;         // "Los" + 2
  int TitleHeight = 0;       // "Titel" + 2
  int PositionHeight = 0;    // "Position" + 3
  int GrandTotalHeight = 0;  // "DocSummary"
  int SubtotalHeight = 0;    // "ZwSummary"

  // The geometry of the form's bands, starting from `previous` for the bands it lacks.
  static TLayoutGeometry FromForm(const TZRFormController& form, const TLayoutGeometry& previous);
  static TLayoutGeometry FromForm(const TZRFormController& form);
};
