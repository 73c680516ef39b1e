// Lot and title compilations: after the summaries (and the settlement), a table on a new page
// with one row per printed lot or title, then the document summary once more and the closing
// text held back for the end. One band per step.
#include "DocBandEngine.h"

#include "FormControll.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TitleSurcharge.h"
#include "ZRLabel.h"

namespace {

const QString kCompMask = QStringLiteral("##,###,###.##");

QString CpFormat(double v) { return ZRLabel::FormatNumber(kCompMask, v); }

// An index outside the table reads as 0 or an empty string. The driver relies on this: once
// CompilationIndex has run past the last sum, the row counts as not due and the sequence moves on.
double CpEntry(const std::vector<double>& table, int i) { return i >= 0 && i < int(table.size()) ? table[size_t(i)] : 0; }
QString CpEntry(const QStringList& list, int i) { return i >= 0 && i < list.size() ? list[i] : QString(); }

// A row label's designed top and height (pixels), kept on it at the first row, so that every
// row starts from the layout the form designed.
int CpDesigned(report::TQRPrintable* e, const char* name) {
  // The value is stored under a key per property name and only once, so the first call must come
  // before the label is resized. A text label of 17 pixels grown to 29 for a two-line row starts
  // at 17 again in the next one.
  const QByteArray key = QByteArray("servaloDesigned") + name;
  if (!e->property(key.constData()).isValid()) e->setProperty(key.constData(), int(e->IntProp(name)));
  return e->property(key.constData()).toInt();
}

void CpSetTop(report::TQRPrintable* e, int top) { e->SetTopPixels(top); }

void CpSetCaption(report::TQRPrintable* e, const QString& caption) {
  if (auto* label = qobject_cast<report::TQRLabel*>(e)) label->SetCaption(caption);
}

void CpSetBold(report::TQRPrintable* e, bool bold) {
  // Only the bold flag changes; other styles of the form's design stay. Lot and title rows share
  // one band, so the flag has to be cleared as well as set.
  QList<QByteArray> style = e->SetProp("Font.Style");
  style.removeAll("fsBold");
  if (bold) style << "fsBold";
  e->SetProp("Font.Style", report::TValue::FromSet(style));
}

void CpGrow(report::TQRComponent* c, int pixels) { c->SetHeightPixels(int(c->IntProp("Height")) + pixels); }

}  // namespace

// --- The driver --------------------------------------------------------------------------

void TDocBandEngine::CompilationStep(bool& moreData) {
  // A state machine that takes one step per call and keeps its position in the Compilation
  // members. moreData = true asks for another call, even where a step only moved an index and
  // printed nothing; false ends the chain.
  ReturnDetailBand();
  const bool lots = Option<u"LosZus">(), titles = Option<u"TitelZus">();
  if (!lots && !titles) {
    moreData = false;
    return;
  }
  TDocEndStages& stages = EndStages();
  auto secondSummaryOrClosingText = [&] {
    // SecondSummaryDone is passed as the `finished` argument, so the summary gets one call per
    // band until it sets the flag itself. The call after that goes on to the closing text.
    if (!SecondSummaryDone && (AnyTitleSum(0) || AnyLotSum(0))) {
      stages.PrintSummaryBands(*this, SecondSummaryDone, SummaryHold);
      moreData = true;
    } else {
      PrintClosingTextAfterCompilation(moreData);
    }
  };

  if (lots && titles) {
    // 1. Heading.
    if (CompilationIndex == -1) {
      stages.ResetBillSummaryPrinted(*this);
      PrintCompilation(QStringLiteral("LOSTITEL"));
      moreData = true;
      // Both cursors are incremented before use, so -1 makes the first step read entry 0.
      // PrintCompilation moves CompilationIndex from -1 to 0, which keeps this heading block from
      // running twice.
      CompilationLotIndex = CompilationTitleIndex = -1;
      CompilationLotRowDue = true;
      CompilationTitleRowsDue = false;
      stages.PrepareSecondSummary(*this);
      return;
    }
    // 2. The next lot row.
    if (CompilationLotRowDue) {
      ++CompilationLotIndex;
      moreData = true;
      if (CompilationLotIndex < LotList.size()) {
        // PrintCompilation takes its row from CompilationIndex, so the lot cursor is copied there
        // before each lot row, as the title cursor is before each title row.
        CompilationIndex = CompilationLotIndex;
        CompilationLot = LotList[CompilationLotIndex];
        if (CompilationLot.trimmed().isEmpty()) {
          // A lot without a number ends the rows; the second summary and the closing text
          // still follow.
          CompilationLotRowDue = CompilationTitleRowsDue = false;
        } else {
          PrintCompilation(QStringLiteral("LOS"));
          CompilationLotRowDue = false;
          CompilationTitleRowsDue = true;
          return;
        }
      } else {
        // With the lots used up, an empty CompilationLot makes each remaining title match, so
        // titles that belong to no listed lot still get their rows.
        CompilationLot.clear();
        CompilationLotRowDue = false;
        CompilationTitleRowsDue = true;
        return;
      }
    }
    // 3. The next title of the current lot.
    if (CompilationTitleRowsDue) {
      // With lots "1" and "2" and titles "1 | 01" and "2 | 01", the rows are lot 1, title 0, lot
      // 2, title 1. Title 1 is first tried under lot 1, fails the prefix test and is put back. The
      // cursor never skips a title, so TitleList must follow the order of the lots: a title that
      // doesn't match holds back those behind it until its lot comes up or the lots are through.
      ++CompilationTitleIndex;
      const bool within = CompilationTitleIndex < TitleList.size();
      CompilationTitle = within ? TitleList[CompilationTitleIndex] : QString();
      moreData = true;
      // A title belongs to the lot whose number stands before its " | "; lot "1" is no prefix
      // of lot "10"'s titles. Once the lots are through, every title left is listed.
      const bool ofLot = CompilationLot.isEmpty() || CompilationTitle.startsWith(CompilationLot + QStringLiteral(" | "));
      if (within && ofLot) {
        CompilationIndex = CompilationTitleIndex;
        PrintCompilation(QStringLiteral("TITEL"));
      } else {
        --CompilationTitleIndex;  // looked at again after the next lot row
        CompilationLotRowDue = true;
        CompilationTitleRowsDue = false;
        // No lot and no title left: both flags are now false, so the next call falls through to
        // the second summary.
        if (CompilationLot.isEmpty() && CompilationTitle.isEmpty()) CompilationLotRowDue = false;
      }
      return;
    }
    // 4.
    secondSummaryOrClosingText();
    return;
  }

  // Single compilation.
  const int i = CompilationIndex;
  // A row with sum 0 is skipped, except a title marked in TitleHasQuantity. With lot sums 500, 0,
  // 300, index 1 prints nothing; the step below only advances to index 2, whose row follows on the
  // next call.
  const bool rowDue = lots ? (i == -1 || CpEntry(LotSums, i) != 0)
                           : (i == -1 || CpEntry(TitleSums, i) != 0 ||
                              (i >= 0 && i < int(TitleHasQuantity.size()) && TitleHasQuantity[size_t(i)]));
  if (rowDue) {
    stages.ResetBillSummaryPrinted(*this);
    PrintCompilation(lots ? QStringLiteral("LOS") : QStringLiteral("TITEL"));
    stages.PrepareSecondSummary(*this);
    moreData = true;
    return;
  }
  if (lots ? AnyLotSum(i + 1) : AnyTitleSum(i + 1)) {
    ++CompilationIndex;
    moreData = true;
    return;
  }
  if (!SecondSummaryDone && (AnyTitleSum(0) || AnyLotSum(0))) {
    // PrintCompilation sets CompilationPrinted when a "ZusDetail" row goes into print, so the
    // summary isn't repeated after a table without rows.
    if (!Option<u"NoSummary">() && CompilationPrinted) {
      stages.PrintSummaryBands(*this, SecondSummaryDone, SummaryHold);
      moreData = true;
      return;
    }
    // Without a second summary the held-back closing text still prints, as it does after the
    // combined compilation.
    SecondSummaryDone = true;
  }
  PrintClosingTextAfterCompilation(moreData);
}

// --- Heading and rows --------------------------------------------------------------------

void TDocBandEngine::CompilationTax(double v, double& tax, double& gross) {
  // Both results stay 0 when the amount or the head's MWST rate is 0 or the field is missing; the
  // caller takes 0 as "no amount to show". 200.00 at a rate of 19 gives 38.00 and 238.00.
  tax = gross = 0;
  const TVAccess& head = *Tables().DBFKT;
  const TVAField* f = head.FindField(QStringLiteral("MWST"));
  const double rate = f ? TVAFieldCodec::ToDouble(*f, head.Buffer(), head.DataLength()) : 0;
  if (v != 0 && rate != 0) {
    tax = 0.01 * v * rate;
    gross = v + tax;
  }
}

void TDocBandEngine::PrintCompilation(const QString& kind) {
  // Index -1 stands for the heading. It moves on to 0 even if the form has no "ZusHeader" band,
  // otherwise the driver would ask for the heading forever.
  if (CompilationIndex == -1) {
    if (HasBand(QStringLiteral("ZusHeader"))) {
      ReturnBandToStore(report::rbPageHeader, QStringLiteral("2.PageHeader"));
      report::TQRCustomBand* band = FindStoredBand(QStringLiteral("ZusHeader"), true);
      const std::vector<report::TQRPrintable*> headings = Elements(band, QString::fromUtf8("Zus.\u00dcberschrift"));
      if (!headings.empty())
        CpSetCaption(headings.front(), kind == QLatin1String("LOS")     ? QStringLiteral("Los - Zusammenstellung")
                                       : kind == QLatin1String("TITEL") ? QStringLiteral("Titel - Zusammenstellung")
                                                                        : QStringLiteral("Los- / Titel - Zusammenstellung"));
      PutIntoPrint(band);
    }
    CompilationIndex = 0;
    return;
  }
  const int i = CompilationIndex;
  const bool lot = kind == QLatin1String("LOS");
  // 1.
  CompilationLine2Offset = CompilationLine3Offset = CompilationTextExtra = 0;
  // 2.
  if (HasBand(QStringLiteral("ZusDetail"))) {
    ReturnDetailBand();
    report::TQRCustomBand* band = FindStoredBand(QStringLiteral("ZusDetail"), true);
    // The same band serves each row and may have grown by 12 or 25 pixels for the previous one, so
    // its height is reset first.
    band->SetHeightUnits(FContext.BindValues().ZusDetailHeight);
    // A lot's surcharge is already contained in its "Zus.Wert" amount, so the separate surcharge
    // and total lines are for titles only.
    const double surcharge = lot ? 0 : CpEntry(TitleSurcharges, i);
    const bool hasSurcharge = surcharge != 0;
    // Without a number label on the form, the number is put in front of the text in "Zus.Text"
    // instead.
    const bool numberLabels = !Elements(band, QStringLiteral("Zus.LosNr")).empty() ||
                              !Elements(band, QStringLiteral("Zus.TitelNr")).empty();
    const QString titleEntry = CpEntry(TitleTexts, i);
    const bool alternative = !lot && titleEntry.startsWith(QLatin1String("alt:"));
    const QString titleText = alternative ? titleEntry.mid(4) : titleEntry;
    const QString key = CpEntry(TitleList, i);
    const int bar = int(key.indexOf(QLatin1String(" | ")));
    // The key "1 | 02" yields "02"; a key without the separator is used whole.
    const QString titleNumber = bar >= 0 ? key.mid(bar + 3) : key;
    const TZRQuickRep* designed = FContext.DesignedReport();
    const double sum = CpEntry(TitleSums, i);
    const QString text = lot ? CpEntry(LotTexts, i) : titleText;
    const bool twoLines = text.contains(QLatin1String("\r\n"));
    double v = 0;  // the amount the VAT labels follow
    // 3.
    for (report::TStreamComponent* c : band->Descendants()) {
      auto* e = qobject_cast<report::TQRPrintable*>(c);
      if (!e) continue;
      const QString name = e->StringProp("VarName");
      const QString upper = name.toUpper();
      auto show = [e](bool on) { e->SetBoolProp("Enabled", on); };
      if (name == QLatin1String("Zus.Text")) {
        e->SetHeightPixels(CpDesigned(e, "Height"));
        if (!numberLabels) {
          CpSetCaption(e, lot ? CpEntry(LotList, i) + QStringLiteral("     ") + text
                              : titleNumber + QStringLiteral(" ") + text);
        } else {
          CpSetCaption(e, text);
          if (twoLines) {
            CpGrow(band, 12);
            CpGrow(e, 12);
            if (!lot) CompilationTextExtra = 12;
          }
        }
      } else if (name == QLatin1String("Zus.LosNr")) {
        show(lot);
        if (lot) CpSetCaption(e, CpEntry(LotList, i));
      } else if (name == QLatin1String("Zus.TitelNr")) {
        show(!lot);
        if (!lot)
          CpSetCaption(e, designed && designed->GaebDots
                              ? ZRLabel::FormatPosNumber(titleNumber, QString(), QString(), QString(), designed->GaebDigits)
                              : titleNumber);
      } else if (name == QLatin1String("Zus.Wert")) {
        v = lot ? TForm_Controll::Round2(CpEntry(LotSums, i) + CpEntry(LotSurcharges, i)) : TForm_Controll::Round2(sum);
        CpSetBold(e, lot);
        CpSetCaption(e, alternative ? QStringLiteral("alternativ   ( ") + CpFormat(v) + QStringLiteral(" )") : CpFormat(v));
      } else if (name == QLatin1String("Zus.ZuAbText")) {
        show(hasSurcharge);
        if (hasSurcharge) {
          if (CompilationLine2Offset == 0) CompilationLine2Offset = int(CpDesigned(e, "Height"));
          CpSetTop(e, CompilationLine2Offset + CompilationTextExtra);
          CpSetCaption(e, TitleSurcharge(sum, surcharge, false).Label);
        }
      } else if (name == QLatin1String("Zus.Zu")) {
        show(hasSurcharge);
        if (hasSurcharge) {
          CpSetTop(e, CompilationLine2Offset + CompilationTextExtra);
          v = TForm_Controll::Round2(surcharge);
          CpSetCaption(e, alternative ? QStringLiteral("( ") + CpFormat(v) + QStringLiteral(" )") : CpFormat(v));
        }
      } else if (name == QLatin1String("Zus.GesamtText")) {
        show(hasSurcharge);
        if (CompilationLine3Offset == 0) CompilationLine3Offset = int(CpDesigned(e, "Height"));
        // With label heights of 17 and a two-line title (12 extra), the surcharge line starts at
        // 29 and the total line at 17 + 17 + 12 = 46.
        CpSetTop(e, CompilationLine2Offset + CompilationLine3Offset + CompilationTextExtra);
      } else if (name == QLatin1String("Zus.Gesamt")) {
        show(hasSurcharge);
        if (hasSurcharge) {
          CpGrow(band, 25);
          v = TForm_Controll::Round2(surcharge + sum);
          CpSetTop(e, CompilationLine2Offset + CompilationLine3Offset + CompilationTextExtra);
          CpSetCaption(e, alternative ? QStringLiteral("alternativ   ( ") + CpFormat(v) + QStringLiteral(" )") : CpFormat(v));
        }
      } else if (upper == QLatin1String("TTLSUMMEMWST") || upper == QLatin1String("TTLSUMMEBRUTTO")) {
        double tax = 0, gross = 0;
        CompilationTax(v, tax, gross);
        const double amount = upper == QLatin1String("TTLSUMMEMWST") ? tax : gross;
        if (amount != 0)
          SetAmountCaption(e, alternative ? QStringLiteral("( ") + CpFormat(amount) + QStringLiteral(" )") : CpFormat(amount));
        else
          RestoreDesignedCaption(e);
      }
    }
    // 4.
    if (i >= 0 && i < (lot ? LotList.size() : TitleList.size())) {
      PutIntoPrint(band);
      CompilationPrinted = true;
      // Written for each row, because the band keeps the property: true for the first row starts
      // the table on a new page, false keeps the later ones together.
      band->SetBoolProp("ForceNewPage", CompilationFirstRow);
      CompilationFirstRow = false;
    }
  }
  // 5.
  ++CompilationIndex;
}

// --- The end -----------------------------------------------------------------------------

void TDocBandEngine::PrintClosingTextAfterCompilation(bool& moreData) {
  moreData = false;
  if (!SecondSummaryDone || !ClosingTextAfterCompilation) return;
  // Cleared before the reads, so the text is tried once only. If the form has no "Text" band,
  // moreData stays true for one more call, which then ends here.
  ClosingTextAfterCompilation = false;
  // DBPOS on the closing text, so that the page-feed decision of "Text" sees it as current.
  if (ReadAt(*Tables().DBPOS, LastTextRecord) != 0) return;
  ReadAt(*Tables().DBTEXT, LastTextRecord);
  moreData = true;
  if (!HasBand(QStringLiteral("Text"))) return;
  ReturnDetailBand();
  report::TQRCustomBand* band = FindStoredBand(QStringLiteral("Text"), true);
  for (report::TStreamComponent* c : band->Descendants()) {
    if (auto* rich = qobject_cast<TZRRichText*>(c)) {
      rich->SetBoolProp("ZahlungstextParameterErsetzen", true);
      // The rich text hands its text to this handler, through which the end stages replace the
      // payment-term placeholders.
      rich->OnErsetzeZahlungstextParameter = [this](TZRRichText* sender, QString& t) {
        EndStages().ExpandPaymentText(*this, sender, t);
      };
    }
  }
  PutIntoPrint(band);
}
