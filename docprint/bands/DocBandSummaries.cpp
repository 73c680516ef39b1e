// Lot and title summaries: the sum line after a printed lot or title (net sum, a title's
// surcharge or discount, VAT and gross), when one is due before the current element, and where
// the page feeds fall around them (the "Vorschub" options and the page-feed mark of texts).
#include "DocBandEngine.h"

#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TitleSurcharge.h"
#include "ZRLabel.h"

namespace {

// Decides when a lot or title has ended, prints its sum and settles the page feed that goes with
// it. TitleSummaryDue and LotSummaryDue inspect the element chain through the DBPOS view, call
// PrintGroupSummary and then move the view back. PrintGroupSummary takes the sums from tables that
// run parallel to LotList and TitleList, fills the stored band and attaches the matching
// after-print method. TextBandFormFeed may postpone a feed; NextKind, LastSummaryKind,
// TextFeedDone and the report's PageFeedPending carry that decision to the after-print methods.
const QString kSumMask = QStringLiteral("##,###,###.##");

// Trims the text so that it can be compared and joined into list keys. For a record lookup the
// numbers have to be padded to key width again.
QString GsText(const TVAccess& v, const char* name) { return v.FieldText(v.FieldNumber(QLatin1String(name))).trimmed(); }

double GsNumber(const TVAccess& v, const char* name) {
  // A field the table does not have counts as 0.
  const TVAField* f = v.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, v.Buffer(), v.DataLength()) : 0;
}

double GsEntry(const std::vector<double>& table, int i) {
  // An index outside the table, including the -1 of a failed search, counts as 0.
  return i >= 0 && i < int(table.size()) ? table[size_t(i)] : 0;
}

QString GsBracketed(const QString& text, bool bracketed) {
  return bracketed ? QStringLiteral("( ") + text + QStringLiteral(" )") : text;
}

// The design height a band is reset to, plus `pixels` design pixels.
void GsSetHeight(report::TQRCustomBand* band, double units, int pixels) {
  // The base height is set first, so extra pixels from an earlier print do not add up. The pixel
  // step then starts from the height just set.
  band->SetHeightUnits(units);
  if (pixels != 0) band->SetHeightPixels(int(band->IntProp("Height")) + pixels);
}

// The element before the one in the view (its Vor), read into the view.
int GsReadBefore(TDocBandEngine& e, TVAccess& view) {
  bool ok = false;
  // A Vor that is not a number is read as record 0. The view itself moves, so callers must have
  // saved its position; they take a result of 0 as success.
  const int32_t before = GsText(view, "VOR").toInt(&ok);
  return e.ReadAt(view, ok ? before : 0);
}

}  // namespace

void TDocBandEngine::SetAmountCaption(report::TQRPrintable* e, const QString& caption) {
  auto* label = qobject_cast<report::TQRLabel*>(e);
  if (!label) return;
  // The designed caption is saved only before the first overwrite. Saving it again would replace
  // it with an amount from an earlier group.
  if (!label->property("servaloDesignedCaption").isValid())
    label->setProperty("servaloDesignedCaption", label->Caption());
  label->SetCaption(caption);
}

void TDocBandEngine::RestoreDesignedCaption(report::TQRPrintable* e) {
  auto* label = qobject_cast<report::TQRLabel*>(e);
  // A label that was never overwritten has no saved caption and stays as it is.
  if (label && label->property("servaloDesignedCaption").isValid())
    label->SetCaption(label->property("servaloDesignedCaption").toString());
}

QString TDocBandEngine::SummaryBandHint() const {
  // Both spellings are accepted, and the first one with a band wins. An empty result means there
  // is no summary band to print.
  for (const QString& hint : {QStringLiteral("TitelLosSummary"), QStringLiteral("TiteLosSummary")})
    if (HasBand(hint)) return hint;
  return QString();
}

// Prints the sum of a title when kind is "TITEL", otherwise that of a lot. It ends without a band
// when the summary band is missing or the group is not in its list. A given number selects a
// parent title instead of the title in t.
void TDocBandEngine::PrintGroupSummary(TVAccess& t, const QString& kind, const QString& givenNumber) {
  // 1.
  LastSummaryKind = QChar();
  const QString hint = SummaryBandHint();
  if (hint.isEmpty()) return;
  ReturnDetailBand();
  TZRQuickRep* designed = FContext.DesignedReport();
  const bool title = kind == QLatin1String("TITEL");
  // The amounts of an alternative title appear in brackets, and its surcharge stays out of
  // SurchargeSum, the carry-over and the lot.
  const bool alternative = title && TitleStatus == 1;
  double sum = 0, a = 0, percentValue = 0;
  bool percent = false;
  int j = -1;
  QString lot = GsText(t, "LOSNR");
  QString number, printedNumber;
  if (!title) {
    // 2.
    LastSummaryKind = QLatin1Char('L');
    const int i = int(LotList.indexOf(lot));
    if (i < 0) return;  // 4.
    // LotSurcharges is filled by the title summaries further down, so they have to run before the
    // lot's. A lot sum of 1000 with title surcharges of 50 gives 1050.
    sum = TForm_Controll::Round2(GsEntry(LotSums, i) + GsEntry(LotSurcharges, i));
  } else {
    // 3.
    LastSummaryKind = QLatin1Char('T');
    TVAccess& record = *Tables().DBTITEL;
    bool read = false;
    number = givenNumber.isEmpty() ? GsText(t, "TITELNR") : givenNumber;
    if ((ChainPosition == 0 || SummaryOfLastTitle) && LastTitleRecord != 0 && givenNumber.isEmpty()) {
      // The chain ends: the summary is the last printed title's. A parent title's number given
      // by the caller stays, or the parent would print its child's sum again.
      read = ReadAt(record, LastTitleRecord) == 0;
      // If the record cannot be read, lot and number stay as taken from t, and no surcharge is
      // computed because read remains false.
      if (read) {
        lot = GsText(record, "LOSNR");
        number = GsText(record, "TITELNR");
      }
    } else if (record.IsOpen()) {
      // Looks up the title's own record by its full key. The buffer is cleared before the key
      // parts go in, and again after a miss so that the search key is not left behind as data.
      record.ClearBuffer();
      record.SetIndexNumber(0);
      record.SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(GsText(t, "KOMMNR"), 10));
      record.SetFieldValue(QStringLiteral("LosNr"), TForm_Controll::LeftJustify(lot, 2));
      record.SetFieldValue(QStringLiteral("TitelNr"), TForm_Controll::JustifyKey(number, 10));
      record.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(QString(), 10));
      record.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("T"));
      record.SetFieldValue(QStringLiteral("Art"), QStringLiteral("0"));
      read = record.GetEqual() == 0;
      if (!read) record.ClearBuffer();
    }
    // The number of the title summed up: a parent title's summary names the parent.
    printedNumber = designed && designed->GaebDots
                        ? ZRLabel::FormatPosNumber(QString(), lot, number, QString(), designed->GaebDigits)
                        : number;
    // The list key joins both numbers: lot 1 and title 0102 give "1 | 0102". The same index
    // applies to TitleSums and TitleSurcharges.
    j = int(TitleList.indexOf(lot + QStringLiteral(" | ") + number));
    if (j < 0) return;  // 4.
    sum = TForm_Controll::Round2(GsEntry(TitleSums, j));
    // Without a record or with a zero sum, a stays 0, which also hides the surcharge lines and
    // keeps the band at its base height.
    if (read && sum != 0) {
      percentValue = GsNumber(record, "T_AufAb1");
      percent = GsText(record, "T_AufAbProz1").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
      a = TitleSurcharge(sum, percentValue, percent).Amount;
    }
  }
  // 5.
  const double total = sum + a;
  const double rate = GsNumber(*Tables().DBFKT, "MWST");
  double tax = 0, gross = 0;
  // VAT is computed on the sum including the surcharge: 1000 plus 50 at a rate of 19 gives 199.50
  // tax and 1249.50 gross.
  if (total != 0 && rate != 0) {
    tax = 0.01 * total * rate;
    gross = total + tax;
  }
  // 6.
  report::TQRCustomBand* band = FindStoredBand(hint, true);
  // Remembers the height on first use, before the 25 pixels for the surcharge lines can have been
  // added.
  if (SummaryBandHeight == 0) SummaryBandHeight = band->HeightUnits();
  GsSetHeight(band, SummaryBandHeight, a != 0 ? 25 : 0);
  // 7.
  const int lotIndex = int(LotList.indexOf(lot));
  if (a != 0) {
    // Only the title branch sets a, and it has already returned for a negative j, so the index is
    // valid here.
    At(TitleSurcharges, j) = a;
    if (designed && designed->GaebDots) {
      const QString key = TitleList[j];
      // Cutting the third-level digits gives the parent's key: with two digits, "1 | 0102" becomes
      // "1 | 01". The parent's sum then includes this surcharge, so the parent must be printed
      // after its child. With zero digits the key is unchanged, and the test against j stops a
      // title from adding to itself.
      const int parent = int(TitleList.indexOf(key.left(std::max(0, int(key.size()) - FContext.BindValues().GaebLevel3Digits))));
      if (parent >= 0 && parent != j) At(TitleSums, parent) += a;
    }
    GroupSummaryPrinted = true;
    // Only titles of status 0 pass their surcharge on to the carry-over and the lot.
    if (TitleStatus == 0) {
      PendingCarryOver = a;
      if (lotIndex >= 0) At(LotSurcharges, lotIndex) += a;
    }
  }
  // 8.
  for (report::TStreamComponent* c : band->Descendants()) {
    auto* e = qobject_cast<report::TQRPrintable*>(c);
    if (!e) continue;
    const QString name = e->StringProp("VarName");
    const QString upper = name.toUpper();
    if (name == QLatin1String("TTLZuAbText")) {
      e->SetBoolProp("Enabled", a != 0);
      if (a != 0) {
        QString caption = TitleSurcharge(sum, percentValue, percent).Label;
        if (percent)
          caption += QStringLiteral(" ") + TForm_Controll::RightJustify(GermanFormat::FormatFixed(percentValue, 2), 8) +
                     QStringLiteral(" %");
        TDocBandEngine::SetAmountCaption(e, caption);
      }
    } else if (name == QLatin1String("TTLZuAb")) {
      e->SetBoolProp("Enabled", a != 0);
      if (a != 0) {
        TDocBandEngine::SetAmountCaption(e, GsBracketed(ZRLabel::FormatNumber(kSumMask, a), alternative));
        if (!alternative) SurchargeSum += a;
      }
    } else if (name == QLatin1String("TTLSummeBez")) {
      e->SetBoolProp("Enabled", a != 0);
    } else if (name == QLatin1String("TTLSumme")) {
      e->SetBoolProp("Enabled", a != 0);
      if (a != 0) TDocBandEngine::SetAmountCaption(e, GsBracketed(ZRLabel::FormatNumber(kSumMask, sum + a), alternative));
    } else if (upper == QLatin1String("TTLSUMMEMWST")) {
      // The band is reused between groups, so with no tax the designed caption has to come back;
      // otherwise the previous group's amount would still be shown.
      if (tax != 0)
        TDocBandEngine::SetAmountCaption(e, GsBracketed(ZRLabel::FormatNumber(kSumMask, tax), alternative));
      else
        TDocBandEngine::RestoreDesignedCaption(e);
    } else if (upper == QLatin1String("TTLSUMMEBRUTTO")) {
      if (gross != 0)
        TDocBandEngine::SetAmountCaption(e, GsBracketed(ZRLabel::FormatNumber(kSumMask, gross), alternative));
      else
        TDocBandEngine::RestoreDesignedCaption(e);
    } else if (name == QLatin1String("TextZwischensumme")) {
      // With a surcharge, the line is a subtotal and TTLSumme shows the final amount. This case is
      // tested before the alternative one, so such a title is marked by its brackets only.
      QString caption;
      if (!title)
        caption = QStringLiteral("Summe Los-Nr.: ") + lot;
      else if (a != 0)
        caption = QStringLiteral("Zwischensumme Titel: ") + printedNumber;
      else if (alternative)
        caption = QStringLiteral("Summe Titel-Nr.: ") + printedNumber + QStringLiteral(" (alternativ)");
      else
        caption = QStringLiteral("Summe Titel-Nr.: ") + printedNumber;
      TDocBandEngine::SetAmountCaption(e, caption);
    } else if (name == QLatin1String("Zwischensumme")) {
      TDocBandEngine::SetAmountCaption(e, GsBracketed(ZRLabel::FormatNumber(kSumMask, sum), alternative));
    }
  }
  // 9.
  if (title)
    band->AfterPrint = [this](report::TQRCustomBand* b, bool printed) { TitleSummaryAfterPrint(b, printed); };
  else
    band->AfterPrint = [this](report::TQRCustomBand* b, bool printed) { LotSummaryAfterPrint(b, printed); };
  // Comes last because heights, captions and the after-print method must be set before the band
  // goes into print. That method is set anew each time, since lots and titles share the band.
  PutIntoPrint(band);
}

// Returns true when a title or parent summary was requested before the current element.
// TitleSummaryPrinted and ParentSummaryPrinted keep the same summary from being requested again.
bool TDocBandEngine::TitleSummaryDue() {
  TVAccess& pos = *Tables().DBPOS;
  // 1.
  if (NoTitleYet || !Option<u"TitelSumme">()) {
    LastTitleNo = GsText(pos, "TITELNR");
    return false;
  }
  // 2.
  const int32_t at = pos.Position();
  const QString titleNo = GsText(pos, "TITELNR");
  const QChar kind = KindOf(pos);
  const bool last = NextOf(pos) == 0;
  bool due = false;
  // The checks below move the view to the preceding element; the caller's position must be back
  // before the method returns.
  auto restore = [&] {
    if (at != 0) ReadAt(pos, at);
  };
  // 3.
  if (!TitleSummaryPrinted && !TitleSkipped) {
    // The read comes first in the condition, so the view moves to the predecessor even for the
    // last element. In that case the check goes on even if the read fails.
    if (GsReadBefore(*this, pos) == 0 || last) {
      const QString before = GsText(pos, "TITELNR");
      // A title has not ended while the current number continues it: after 01, 0102 is still
      // inside, whereas 02 ends it.
      if ((KindOf(pos) != kind && !titleNo.startsWith(before)) || last) {
        const int32_t p = pos.Position();
        // Set only around the call; it makes PrintGroupSummary use the last printed title's record
        // instead of the one in the view.
        SummaryOfLastTitle = last;
        PrintGroupSummary(pos, QStringLiteral("TITEL"));
        SummaryOfLastTitle = false;
        LastTitleNo = GsText(pos, "TITELNR");
        TitleSummaryPrinted = true;
        ParentSummaryPrinted = false;
        if (p != 0) LastPositionRecord = p;
        due = true;
      }
    }
  } else if (!ParentSummaryPrinted && FContext.BindValues().GaebDepth > 2) {
    // 4. Leaving a third-level title may end its parent as well.
    ParentSummaryPrinted = true;
    // The flag is already set at this point, so the parent is examined once, even when no summary
    // comes of it.
    if (GsReadBefore(*this, pos) == 0) {
      const QString before = GsText(pos, "TITELNR");
      const bool otherKind = KindOf(pos) != kind;
      if (ChainPosition == 0 || (otherKind && titleNo.isEmpty())) {
        // At the end of the chain, or before an element without a title number, the parent is
        // found by cutting digits: with two digits, 010203 gives 0102. It is printed only if it is
        // listed under the same lot.
        const QString parent = before.left(std::max(0, int(before.size()) - FContext.BindValues().GaebLevel3Digits));
        if (TitleList.contains(GsText(pos, "LOSNR") + QStringLiteral(" | ") + parent)) {
          PrintGroupSummary(pos, QStringLiteral("TITEL"), parent);
          LastTitleNo = GsText(pos, "TITELNR");
          TitleSummaryPrinted = true;
          due = true;
        }
      } else if (otherKind && titleNo.size() < before.size()) {
        // The next title's length tells the level that ended: 02 after 010203 sums up title 01.
        PrintGroupSummary(pos, QStringLiteral("TITEL"), before.left(titleNo.size()));
        TitleSummaryPrinted = true;
        due = true;
      }
    }
  }
  // 6.
  restore();
  // 5.
  if (!due) LastTitleNo = titleNo;
  return due;
}

bool TDocBandEngine::LotSummaryDue() {
  TVAccess& pos = *Tables().DBPOS;
  // 1.
  if (NoLotYet || !Option<u"LosSumme">() || LotSummaryPrinted) return false;
  // 2.
  const QString lot = GsText(pos, "LOSNR");
  // LastSummarizedLot stops a second summary for the same lot. It is set before the read, so a
  // failed read is not tried again.
  if (lot == LastSummarizedLot) return false;
  const int32_t at = pos.Position();
  LastSummarizedLot = lot;
  // The summary takes its lot from CurrentLotRecord, not from the current element, so the view is
  // moved there and back.
  if (ReadAt(pos, CurrentLotRecord) == 0) PrintGroupSummary(pos, QStringLiteral("LOS"));
  LotSummaryPrinted = true;
  if (at != 0) ReadAt(pos, at);
  return true;
}

// --- Page feeds --------------------------------------------------------------------------

void TDocBandEngine::TextBandFormFeed(report::TQRCustomBand*, bool& feed) {
  TVAccess& pos = *Tables().DBPOS;
  TZRQuickRep* report = FContext.DesignedReport();
  // 1.
  NextKind = NextElementKind();
  // A blank kind is turned into a null character, so one test covers both. NextKind is a member
  // because TitleSummaryAfterPrint reads it later.
  if (NextKind == QLatin1Char(' ')) NextKind = QChar();
  const QChar c = KindOf(pos);
  const bool lotFeed = Option<u"LosVorschub">(), titleFeed = Option<u"TitelVorschub">();
  const bool lotSum = Option<u"LosSumme">(), titleSum = Option<u"TitelSumme">();
  const QChar L = QLatin1Char('L'), T = QLatin1Char('T'), A = QLatin1Char('A'), E = QLatin1Char('e');
  const bool isText = c == QLatin1Char('X');
  // 2.
  const bool optionFeed =
      ((NextKind == L || LastSummaryKind == L) && lotFeed) || ((NextKind == T || LastSummaryKind == T) && titleFeed);
  const bool sumFollows = (NextKind == L && lotSum) || (NextKind == T && titleSum);
  // 3.
  if ((NextKind.isNull() || NextKind == A || optionFeed || sumFollows) && !isText) {
    // When a sum follows, nothing follows or the next kind is A, the feed is held back. If only a
    // Vorschub option applies, the caller's value stands.
    if (sumFollows || NextKind.isNull() || NextKind == A) feed = false;
    // The pending mark hands the feed over to the after-print method of the summary.
    if (NextKind != A && report) report->PageFeedPending = 1;
    return;
  }
  // 4.
  if ((titleSum || lotSum) && feed && (!GsText(pos, "LOSNR").isEmpty() || !GsText(pos, "TITELNR").isEmpty())) {
    const bool defer = NextKind == A || ((NextKind == L || NextKind == E) && !lotFeed) ||
                       ((NextKind == L || NextKind == T || NextKind == E) && !titleFeed);
    if (defer && (!isText || titleSum)) {
      if (report) report->PageFeedPending = 1;
      if (NextKind != E) {
        feed = false;
      } else {
        // Before kind 'e' the feed is settled here: it stays only if the current element is of
        // kind A, and the pending mark is withdrawn. TextFeedDone lets the after-print methods act
        // without that mark.
        feed = c == A;
        TextFeedDone = true;
        if (report) report->PageFeedPending = 0;
      }
    }
  }
}

void TDocBandEngine::LotSummaryAfterPrint(report::TQRCustomBand*, bool) {
  TZRQuickRep* report = FContext.DesignedReport();
  if (!report || !(report->PageFeedPending || TextFeedDone)) return;
  // With LosVorschub on, no column is started here; the pending mark is just cleared.
  if (Option<u"LosSumme">() && !Option<u"LosVorschub">()) report->NewColumn();
  report->PageFeedPending = 0;
  LastSummaryKind = QChar();
}

void TDocBandEngine::TitleSummaryAfterPrint(report::TQRCustomBand*, bool) {
  TZRQuickRep* report = FContext.DesignedReport();
  if (!report || !(report->PageFeedPending || TextFeedDone)) return;
  const bool lotSum = Option<u"LosSumme">(), titleSum = Option<u"TitelSumme">(), titleFeed = Option<u"TitelVorschub">();
  const QChar L = QLatin1Char('L'), T = QLatin1Char('T'), A = QLatin1Char('A'), E = QLatin1Char('e');
  bool newPage = false;
  // The order of these cases matters, because the first match decides. Here the pending mark is
  // kept for the lot's after-print method.
  if (LastSummaryKind == T && NextKind == L && lotSum) {
    LastSummaryKind = QChar();  // the lot summary that follows carries the feed
    return;
  }
  if (LastSummaryKind == T && NextKind == T && titleSum && !titleFeed) {
    newPage = true;
  } else if (!lotSum && titleSum && !titleFeed) {
    newPage = true;
  } else if (NextKind == E && titleSum && !lotSum) {
    newPage = true;
  } else if ((NextKind == A || NextKind == E) && report->PageFeedPending) {
    // A lot that is in LotList suppresses the feed at this point; only a title outside the listed
    // lots starts a new page.
    newPage = !LotList.contains(GsText(*Tables().DBTITEL, "LOSNR"));
  } else if (NextKind == E && LastSummaryKind == T && TextFeedDone) {
    newPage = !LotList.contains(GsText(*Tables().DBPOS, "LOSNR"));
    TextFeedDone = false;
  }
  // Without a feed, the pending mark and LastSummaryKind stay set for a later band.
  if (!newPage) return;
  report->NewColumn();
  report->PageFeedPending = 0;
  LastSummaryKind = QChar();
}
