/*
 * Works out page-editor decisions from plain values and hands back results for the caller to carry
 * out. Rejected input comes back as a result that changes nothing, such as a ratio of 1/1 or an
 * empty command. Some functions form chains: ZoomStep gives the ratio that ScaleBounds applies to
 * child bounds, and KeyCommand answers MoveBandFocus for the four keys that BandMove turns into a
 * target. In the search, PrepareFragments and PrepareFragmentText need the same ignoreCase value,
 * because MatchAllFragments compares case-sensitively.
 */
#include "EditorLogic.h"

#include <cmath>

bool PageIsReady(int wanted, int counter, bool finished) {
  if (finished) return true;
  // The thread counts a page when it begins it; page 1 is only complete once page 2 has begun.
  if (wanted <= 1) return counter >= 2;
  return counter >= wanted;
}

int ClampWantedPage(int wanted, int counter) {
  // The cap comes before the floor: with no page begun, wanted 3 drops to 0 and is then raised to
  // 1.
  if (counter < wanted) wanted = counter;
  return wanted <= 0 ? 1 : wanted;
}

namespace {
int EditorRoundedRatio(double value, int numerator, int denominator) {
  // Multiplies before dividing, so only the final result is rounded; lround takes halves away from
  // zero, 1.5 to 2 and -1.5 to -2.
  return int(std::lround(value * double(numerator) / double(denominator)));
}
}  // namespace

TZoomStep ZoomStep(int value, int baseZoom, int width, int height) {
  TZoomStep s;
  s.Zoom = baseZoom;
  s.BaseZoom = baseZoom;
  s.Width = width;
  s.Height = height;
  // A refused value leaves zoom and size as passed in and the ratio at 1/1. The baseZoom test also
  // keeps zero out of the divisor below.
  if (value < kMinZoom || value > kMaxZoom || baseZoom <= 0) return s;
  s.Applied = true;
  s.Zoom = value;
  s.BaseZoom = value;
  s.Numerator = value;
  s.Denominator = baseZoom;
  s.Height = EditorRoundedRatio(height, value, baseZoom);
  // The 5 is added before scaling, so it grows with the zoom: from base 250 to 500, a width of 568
  // becomes 573 × 2 = 1146, while a height of 830 becomes 1660.
  s.Width = EditorRoundedRatio(width + 5, value, baseZoom);
  return s;
}

QRect ScaleBounds(const QRect& bounds, int numerator, int denominator) {
  if (denominator == 0) return bounds;
  // Edges scale, not extents, so that bands lying edge to edge still touch afterwards.
  const int left = EditorRoundedRatio(bounds.x(), numerator, denominator);
  const int top = EditorRoundedRatio(bounds.y(), numerator, denominator);
  // At 3/2, a band at x 1 with width 1 gets edges 2 and 3, and its neighbour at x 2 starts at 3.
  // Scaling the width itself would give 2 and make the first band overlap the second.
  const int right = EditorRoundedRatio(bounds.x() + bounds.width(), numerator, denominator);
  const int bottom = EditorRoundedRatio(bounds.y() + bounds.height(), numerator, denominator);
  return QRect(left, top, right - left, bottom - top);
}

QStringList PrepareFragments(const QString& text, bool ignoreCase) {
  QString t = text.trimmed();
  if (ignoreCase) t = t.toUpper();
  // Four blanks in a row become two here, so the split still yields an empty piece, which the loop
  // drops.
  t.replace(QStringLiteral("  "), QStringLiteral(" "));
  QStringList out;
  for (const QString& piece : t.split(QLatin1Char(' '))) {
    const QString f = piece.trimmed();
    if (!f.isEmpty()) out << f;
  }
  return out;
}

QString PrepareFragmentText(const QString& bez1, const QString& bez2, bool ignoreCase) {
  const QString t = bez1 + QLatin1Char(' ') + bez2;
  return ignoreCase ? t.toUpper() : t;
}

bool MatchAllFragments(const QStringList& fragments, const QString& text) {
  // Without this test the loop would have nothing to reject and an empty list would match every
  // text.
  if (fragments.isEmpty()) return false;
  for (const QString& f : fragments)
    if (!text.contains(f, Qt::CaseSensitive)) return false;
  return true;
}

bool BandFits(QChar kind, int bodyHeight, int areaBottom) {
  // The lot and title limits are strict, the last one is not. With areaBottom 700, a lot needs a
  // body height of 746, a title 721 and the other kinds 720.
  if (kind == QLatin1Char('L')) return bodyHeight > areaBottom + 45;
  if (kind == QLatin1Char('T')) return bodyHeight > areaBottom + 20;
  return bodyHeight >= areaBottom + 20;
}

TDeleteRenumber DeleteAsksRenumber(const TDeleteCase& c) {
  // Any one of these conditions is enough to keep the numbers, and AutoUmnum counts only once all
  // of them have been passed. The existence and read tests come first because SuccessorKind means
  // nothing without a successor that was read.
  if (!c.HasSuccessor || !c.SuccessorRead || c.SuccessorKind == QLatin1Char('A') || !c.SameLotAndTitle ||
      c.Kennung == QLatin1Char('Z') || c.Kind != QLatin1Char('P') || !c.AutoNumbering)
    return TDeleteRenumber::Keep;
  return c.AutoUmnum ? TDeleteRenumber::Silent : TDeleteRenumber::Ask;
}

TNewDocumentKind NewDocumentKind(int docKind) {
  struct TRow {
    int FormKind;
    TDocType Type;
    const char* Template;
  };
  // docKind is the row index, so the order of the rows matters. FormKind is a separate number:
  // docKind 4 gives 5 and docKind 5 gives 8.
  static const TRow rows[] = {
      {0, dtProjekt, ""},
      {1, dtAngebot, "_Angebot-Vortext"},
      {2, dtAuftrag, "_Auftrag-Vortext"},
      {3, dtRechnung, "_Rechnung-Vortext"},
      {5, dtRechnung, "_Direktrechnung-Vortext"},
      {8, dtGutschrift, "_Gutschrift-Vortext"},
  };
  TNewDocumentKind k;
  // These bounds must follow the number of rows, since docKind indexes the table directly.
  if (docKind < 0 || docKind > 5) return k;
  k.Valid = true;
  k.FormKind = rows[docKind].FormKind;
  k.Type = rows[docKind].Type;
  k.PreTextTemplate = QString::fromUtf8(rows[docKind].Template);
  return k;
}

TKeyCommand KeyCommand(int key, Qt::KeyboardModifiers shift, TKeyBand band, TDocType docType, unsigned enabledButtons) {
  using A = TKeyAction;
  if (band == TKeyBand::NoPage) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return {A::Bearbeiten, true};
    return {};
  }
  const bool alt = shift & Qt::AltModifier;
  // Tested ahead of the switch, where Down would otherwise move the band focus whatever the
  // modifiers.
  if (alt && key == Qt::Key_Down) return {A::Position, true};
  // Relies on Qt numbering its function keys consecutively. The range includes F7 and F9, which
  // have no case below but are still consumed on the blocked bands.
  const bool functionKey = key >= Qt::Key_F2 && key <= Qt::Key_F12;
  if (functionKey) {
    // An invoice text, and the grand total of a down-payment invoice, take no command.
    if (band == TKeyBand::InvoiceText) return {A::None, true};
    if (band == TKeyBand::GrandTotal && (key == Qt::Key_F2 || docType == dtAbschlagsrechnung)) return {A::None, true};
  }
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return {A::MoveBandFocus, true};
    case Qt::Key_B:
      if ((shift & Qt::ControlModifier) && band == TKeyBand::Position) return {A::OrderOverview, true};
      return {};
    case Qt::Key_F2:
      if (shift & Qt::ShiftModifier) return {};
      return {alt ? A::ImportPositions : A::SearchPositions, true};
    // Consumed stays false here, so the handler lets the key travel on although an action is
    // returned.
    case Qt::Key_F3: return {A::Kalk, false};
    case Qt::Key_F4: return {A::Stkl, false};
    case Qt::Key_F5:
      // With the button's bit unset the key yields no action and is not consumed.
      if (enabledButtons & kbRefresh) return {A::Refresh, true};
      return {};
    case Qt::Key_F6: return {A::Kre, false};
    case Qt::Key_F8: return {A::Aufmass, false};
    case Qt::Key_F10:
      if (enabledButtons & kbLos) return {A::Los, true};
      return {};
    case Qt::Key_F11:
      if (enabledButtons & kbTitel) return {A::Titel, true};
      return {};
    case Qt::Key_F12:
      if (enabledButtons & kbPosition) return {A::Position, true};
      return {};
    default:
      return {};
  }
}

TBandMove BandMove(int key, int n, int bandCount, const std::function<bool(int band)>& isHeader) {
  TBandMove m;
  // An empty isHeader means that no band is a header.
  auto header = [&](int b) { return isHeader && isHeader(b); };
  if (key == Qt::Key_PageUp) {
    m.Kind = TBandMove::PrevPage;
  } else if (key == Qt::Key_PageDown) {
    m.Kind = TBandMove::NextPage;
  } else if (key == Qt::Key_Up) {
    if (n <= 1) {
      m.Kind = TBandMove::PrevPage;
    } else if (header(n - 1)) {
      // The header takes no focus: the band stays, or band 1 above the header is taken.
      m.Kind = TBandMove::ToBand;
      // With the header at band 2, Up from band 3 lands on band 1; with the header at band 1, Up
      // from band 2 targets band 2 again.
      m.Band = n == 3 ? 1 : n;
    } else {
      m.Kind = TBandMove::ToBand;
      m.Band = n - 1;
    }
  } else if (key == Qt::Key_Down) {
    if (n + 1 > bandCount) {
      m.Kind = TBandMove::NextPage;
    } else {
      m.Kind = TBandMove::ToBand;
      // Steps over a header: from band 1 with the header at band 2, the focus goes to band 3.
      m.Band = header(n + 1) ? n + 2 : n + 1;
    }
  }
  return m;
}
