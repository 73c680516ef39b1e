/*
 * Supplies the page view with answers computed from its arguments: page jumps, wheel keys, rows of
 * the position list, room for an invoice text and toolbar states. FindNavigationLine relies on
 * ParseNavigationLine for the fixed-column rows and stops at the first non-empty one that does not
 * parse. BandStateChanges returns an ordered list that must be applied from front to back, because
 * a later entry may override an earlier one for the same control.
 */
#include "EditorViewLogic.h"

#include <QtGlobal>

int PageJumpTarget(int typed, int shown, int last) {
  // With last at 0 no number passes, so an empty document never causes a jump.
  if (typed > 0 && typed <= last && typed != shown) return typed;
  return 0;
}

int WheelKey(int delta, bool onlyShift) {
  if (delta < 0) return onlyShift ? Qt::Key_PageDown : Qt::Key_Down;
  return onlyShift ? Qt::Key_PageUp : Qt::Key_Up;
}

bool ParseNavigationLine(const QString& line, int32_t* recordPosition, int* page) {
  // Thirteen characters cover the letter and the twelve-character record position; the page
  // columns may be missing, in which case the page reads 0.
  if (line.size() < 13) return false;
  bool ok = false;
  const qlonglong pos = line.mid(1, 12).trimmed().toLongLong(&ok);
  // The number is read as 64 bits so that a value too large for int32_t is refused here instead of
  // being cut off by the cast. On failure neither output is written.
  if (!ok || pos < INT32_MIN || pos > INT32_MAX) return false;
  if (recordPosition) *recordPosition = int32_t(pos);
  if (page) {
    bool pageOk = false;
    const int p = line.mid(13, 4).trimmed().toInt(&pageOk);
    *page = pageOk ? p : 0;
  }
  return true;
}

int FindNavigationLine(const QStringList& lines, int32_t recordPosition, int* page) {
  // Zero stands for no record, so it is never looked up, even if a row holds it.
  if (recordPosition == 0) return -1;
  for (int i = 0; i < lines.size(); ++i) {
    // Empty rows are skipped but still counted, so the returned index fits the caller's list.
    if (lines[i].isEmpty()) continue;
    int32_t pos = 0;
    int p = 0;
    if (!ParseNavigationLine(lines[i], &pos, &p)) return -1;
    if (pos == recordPosition) {
      if (page) *page = p;
      return i;
    }
  }
  return -1;
}

bool InvoiceTextNeedsNextPage(int bodyHeight, int areaTop, int areaHeight) {
  // Exactly 20 units left is enough: with body height 800 and top 700, an area height of 80 stays
  // and 81 moves on.
  return bodyHeight < areaTop + areaHeight + 20;
}

std::vector<TBandStateChange> BandStateChanges(TBandStateKind kind, bool active, bool shortText) {
  const QString fonts = QStringLiteral("FontButtons");
  auto all = [](std::initializer_list<const char*> names, bool on) {
    std::vector<TBandStateChange> out;
    for (const char* n : names) out.emplace_back(QLatin1String(n), on);
    return out;
  };
  switch (kind) {
    case TBandStateKind::Position:
      // Activation outside short-text mode changes nothing, while leaving the band turns the fonts
      // on in either mode.
      if (active) return shortText ? std::vector<TBandStateChange>{{fonts, false}} : std::vector<TBandStateChange>{};
      return {{fonts, true}};
    case TBandStateKind::PositionText:
      if (active) return {{QStringLiteral("miZwischentext"), false}, {QStringLiteral("TButtonDel"), true}};
      return {{QStringLiteral("miZwischentext"), true}};
    case TBandStateKind::Lot:
      if (active) return {{QStringLiteral("TButtonLos"), false}, {QStringLiteral("TButtonDel"), true}, {fonts, false}};
      return {{QStringLiteral("TButtonLos"), true}, {fonts, true}};
    case TBandStateKind::Title:
      if (active) return {{QStringLiteral("TButtonTitel"), false}, {QStringLiteral("TButtonDel"), true}, {fonts, false}};
      return {{QStringLiteral("TButtonTitel"), true}, {fonts, true}};
    case TBandStateKind::ClosingText:
    case TBandStateKind::GrandTotal: {
      // This list includes TButtonDel, so activation first turns deleting off for both kinds.
      std::vector<TBandStateChange> out =
          all({"TButtonPosition", "TButtonTitel", "TButtonLos", "TButtonPicture", "TButtonZWSumme", "miZwischentext",
               "TButtonCopy", "TButtonSearch", "butPosImport", "TButtonDel"},
              !active);  // nothing is inserted after the end of the document; leaving it turns them on again
      if (!active) {
        out.emplace_back(QStringLiteral("TButtonText"), true);
        out.emplace_back(QStringLiteral("TButtonAbTextZw"), true);
        out.emplace_back(fonts, true);
      } else if (kind == TBandStateKind::ClosingText) {
        out.emplace_back(QStringLiteral("TButtonText"), false);
        out.emplace_back(QStringLiteral("TButtonAbTextZw"), false);
        // Must come after the shared list: it overrides the earlier false for TButtonDel, so a
        // closing text can be deleted while a grand total cannot.
        out.emplace_back(QStringLiteral("TButtonDel"), true);
      } else {
        out.emplace_back(fonts, false);
      }
      return out;
    }
    case TBandStateKind::LongText: {
      static const char* const kLongTextControls[] = {
          "TButtonDel",   "TButtonZWSumme", "TButtonPosition", "TButtonText",         "TButtonAbTextZw", "TButtonTitel",
          "TButtonLos",   "TButtonPicture", "TButtonCopy",     "TButtonSearch",       "butPosImport",    "TButtonKalk",
          "TButtonKalkAbgleich", "TButtonStkl", "TButtonAufmass", "TButtonRenumber"};
      std::vector<TBandStateChange> out;
      // One list serves both directions, so each control turned off on entry is turned on again on
      // leaving.
      for (const char* n : kLongTextControls) out.emplace_back(QLatin1String(n), !active);
      return out;
    }
    case TBandStateKind::None: break;
  }
  return {};
}
