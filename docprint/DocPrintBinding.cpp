/*
 * Prepares a designed report form for a print run: it connects the form's elements to their
 * tables, hooks the run's handlers to bands and report, and moves certain bands into a separate
 * store. BindReportForm drives the steps in a fixed order, and they hand on their results through
 * binding.State, above all DesignedReport and BandStore. Elements and band events are bound while
 * the bands are still in the report, because the move takes some of them out. Handlers may be left
 * empty. A complete binding advances the progress by 70: 10, 20, 10, 10 and 20.
 */
#include "DocPrintBinding.h"

#include "BTRVIParams.h"
#include "Messages.h"
#include "TPaperTable.h"
#include "TVAccess.h"
#include "ZRGetReport.h"

#include <algorithm>

using report::TQRCustomBand;
using report::TQuickRep;

namespace DocPrintBinding {

namespace {

void AdvanceBy(const TDocPrintBinding& binding, int step) {
  if (binding.Handlers.AdvanceProgress) binding.Handlers.AdvanceProgress(step);
}

// Position labels the print options hide; true when the label is to be hidden.
bool HiddenByOptions(const TBindOptions& options, const QString& varName) {
  // Hiding the quantities takes precedence: with NoQuantities and LumpSum both set, quantity and
  // unit disappear but the two prices stay.
  if (options.NoQuantities) {
    if (varName == QLatin1String("PosMenge") || varName == QLatin1String("PosEinheit")) return true;
  } else if (options.LmfgsSeparate || options.LumpSum || options.LmfgsSplit) {
    if (varName == QLatin1String("PosEinzelpreis") || varName == QLatin1String("PosGesamtpreis")) return true;
  }
  if (varName == QLatin1String("StkEinzelpreis") && !options.WithPrices) return true;
  return false;
}

void BindLabel(TDocPrintBinding& binding, TZRLabel& label) {
  const QString varName = label.VarName();
  if (varName == QLatin1String("AdrTeilrechnung")) {
    label.SetCaption(QString::number(binding.Options.PartNumber));
  } else if (varName == QLatin1String("AdrBelegDatum") && qobject_cast<TZRDBCustomLabel*>(&label)) {
    const QDate date = binding.Options.BookingDate;
    // An invalid booking date leaves the label empty, so the caption from the design is not
    // printed in its place.
    label.SetCaption(date.isValid() ? date.toString(QStringLiteral("dd.MM.yy")) : QString());
  }
  if (auto* db = qobject_cast<TZRDBCustomLabel*>(&label)) {
    const TLabelSource source = LabelSourceFor(db->BaseName());
    // A label with an unknown base name keeps the access it had. A known one gets its table even
    // where that pointer is null.
    if (source != TLabelSource::None) db->SetVAccess(binding.Tables.Table(source));
  }
  // Only ever switches off, so a label the designer made invisible stays that way.
  if (HiddenByOptions(binding.Options, varName)) label.SetBoolProp("Visible", false);
  if (varName == QLatin1String("LMPosEinzelpreis")) binding.State.LMUnitPriceTop = label.TopUnits();
  if (varName == QLatin1String("LMPosGesamtpreis")) binding.State.LMTotalPriceTop = label.TopUnits();
}

void BindRichText(TDocPrintBinding& binding, TZRRichText& rich) {
  const TBindTables& t = binding.Tables;
  const QString doc = rich.DocBaseName();
  if (doc == QStringLiteral("Einleitungs-/Abschlu\u00dftext") || doc == QLatin1String("Zwischentext")) {
    rich.SetVAccess(t.DBTEXT);
    rich.TXTAccess = t.DBPOSTXT;
    rich.RTFAccess = t.DBPOSRTFTXT;
    // The DTX access is replaced only when there is such a table, while the TXT and RTF accesses
    // are set in any case.
    if (t.DBDTX) rich.DTXAccess = t.DBDTX;
    if (binding.Handlers.ContactPlaceholder) rich.OnPlatzhalter = binding.Handlers.ContactPlaceholder;
    rich.SetBoolProp("Platzhaltersetzen", true);
  } else if (doc == QLatin1String("Los-Text")) {
    rich.SetVAccess(t.DBLOS);
  } else if (doc == QLatin1String("Titel-Text")) {
    rich.SetVAccess(t.DBTITEL);
  } else if (doc == QLatin1String("Positions-Text")) {
    rich.SetVAccess(t.DBPOS);
    rich.TXTAccess = t.DBPOSTXT;
    rich.RTFAccess = t.DBPOSRTFTXT;
    if (t.DBDTX) rich.DTXAccess = t.DBDTX;
    // Assigned long texts need both the option and a handler; otherwise the element keeps the hook
    // it had.
    if (binding.Options.WithLongText && binding.Handlers.FillAssignedLongTexts)
      rich.ONFillStkLangtext = binding.Handlers.FillAssignedLongTexts;
  }
}

void BindCalculatedField(TDocPrintBinding& binding, TZRExpr& field, TZRGetReport* finder) {
  const QString base = field.BaseName();
  if (base == QLatin1String("Dokument")) field.SetVAccess(binding.Tables.DBFKT);
  else if (base == QLatin1String("Position")) field.SetVAccess(binding.Tables.DBPOS);
  field.SetFloatProp("EuroFaktor", binding.Options.EuroFactor);
  if (!finder) return;
  // The finder's load has listed it already; a second entry would take a second sum slot.
  if (!finder->SumNames.contains(field.VarName())) finder->SumNames.append(field.VarName());
  // The lambda keeps the bare finder pointer, so the finder must live as long as the report can
  // print. Each time the field prints, its text is worked out there.
  field.OnPrint = [finder](report::TQRPrintable* sender, QString& text) {
    if (auto* f = qobject_cast<TZRExpr*>(sender)) finder->EvaluateCalculatedField(f, text);
  };
}

}  // namespace

bool IsStoredBand(const QString& hint, bool onlyLastPageFooter) {
  // The last-page footer is stored only if the report prints it on the last page alone; otherwise
  // it stays in the report as a normal footer. The names in StoredBands are stored regardless of
  // that option.
  if (hint == QLatin1String(LastPageFooterBand)) return onlyLastPageFooter;
  return std::any_of(StoredBands.begin(), StoredBands.end(),
                     [&hint](const char* name) { return hint == QLatin1String(name); });
}

TLabelSource LabelSourceFor(const QString& baseName) {
  // The comparison is exact, including case, and the first matching entry wins.
  for (const TLabelBinding& b : LabelBindings)
    if (baseName == QString::fromUtf8(b.BaseName)) return b.Source;
  return TLabelSource::None;
}

TVAccess* TBindTables::Table(TLabelSource source) const {
  switch (source) {
    case TLabelSource::Company: return DBFIR;
    case TLabelSource::Head: return DBFKT;
    case TLabelSource::Staff: return DBPER;
    case TLabelSource::Los: return DBLOS;
    case TLabelSource::Title: return DBTITEL;
    case TLabelSource::Payments: return DBZAHL;
    case TLabelSource::Bom: return DBSTK;
    case TLabelSource::Takeoff: return DBMAS;
    case TLabelSource::Customers: return DBDEB;
    case TLabelSource::Positions: return DBPOS;
    case TLabelSource::None: break;
  }
  // Reached for None; a table that was not supplied gives null as well, so callers must expect it.
  return nullptr;
}

// A negative index, meaning no selection, gives 0, and any other gives at least 1: -1 becomes 0, 0
// and 1 both become 1, and 5 stays 5.
int BinCodeForIndex(int binIndex) { return binIndex < 0 ? 0 : std::max(binIndex, 1); }

void ResetRun(TDocPrintBinding& binding) {
  // The recipient is program-wide, so one left from an earlier run would otherwise carry over into
  // this one.
  BTRVI::MailRecipient.clear();
  TBindState& s = binding.State;
  s.HasSaveTextBand = false;
  s.HasPosition2Band = false;
  s.PageFooterHeight = 0;
  s.PageUebFooterHeight = 0;
  s.FormBound = false;
  AdvanceBy(binding, 10);
  if (binding.Handlers.ClearSumTables) binding.Handlers.ClearSumTables();
}

void BindElements(TDocPrintBinding& binding, TZRHostForm& host, TZRGetReport* finder) {
  for (report::TStreamComponent* c : host.Descendants()) {
    // An element goes to the first branch whose type fits. Database labels arrive through the
    // label branch, where BindLabel singles them out.
    if (auto* barcode = qobject_cast<TZRBarcode*>(c)) {
      if (barcode->BaseName() == QLatin1String("Position")) barcode->SetVAccess(binding.Tables.DBPOS);
    } else if (auto* label = qobject_cast<TZRLabel*>(c)) {
      BindLabel(binding, *label);
    } else if (auto* rich = qobject_cast<TZRRichText*>(c)) {
      BindRichText(binding, *rich);
    } else if (auto* field = qobject_cast<TZRExpr*>(c)) {
      BindCalculatedField(binding, *field, finder);
    }
  }
  AdvanceBy(binding, 20);
}

void CreateBandStore(TDocPrintBinding& binding) {
  TBindState& s = binding.State;
  // Assigning a new store destroys the one from the previous run, so no pointer to that store may
  // be kept across a binding.
  s.BandStore = std::make_unique<TZRQuickRep>();
  s.BandStore->SetClassName("TZRQuickRep");
  s.BandStore->SetName(QStringLiteral("BandStore"));
  // Cleared first, so a form without a report leaves null here, which the later steps and
  // BindReportForm test for. Of several reports the first is used.
  s.DesignedReport = nullptr;
  if (s.FormHost) {
    const std::vector<TZRQuickRep*> reports = s.FormHost->Reports();
    if (!reports.empty()) s.DesignedReport = reports.front();
  }
  AdvanceBy(binding, 10);
}

void HookBandEvents(TDocPrintBinding& binding) {
  TBindState& s = binding.State;
  const TBindHandlers& h = binding.Handlers;
  if (!s.DesignedReport) return;
  // Runs before MoveStoredBands, so a page footer that is about to be moved gets its handler too.
  for (TQRCustomBand* band : s.DesignedReport->Bands()) {
    const QString hint = band->Hint();
    if (band->BandType() == report::rbDetail && h.DetailNewPageForced) band->OnNewPageForced = h.DetailNewPageForced;
    // Checked before the band type, because BeforePrint holds one handler: a NettoSummary band
    // gets the totals and not the page handler.
    if (hint == QLatin1String("NettoSummary")) {
      if (h.ComputeDocumentTotals) band->BeforePrint = h.ComputeDocumentTotals;
    } else if (hint == QLatin1String("2.PageHeader") || band->BandType() == report::rbPageFooter) {
      if (h.PageBandBeforePrint) band->BeforePrint = h.PageBandBeforePrint;
    }
    // The designed heights are recorded for the run here, before anything has been printed.
    if (hint == QLatin1String("LMPosition")) s.LMPositionHeight = band->HeightUnits();
    else if (hint == QLatin1String("Position")) s.PositionHeight = band->HeightUnits();
  }
  AdvanceBy(binding, 10);
}

void MoveStoredBands(TDocPrintBinding& binding) {
  TBindState& s = binding.State;
  const TBindHandlers& h = binding.Handlers;
  if (!s.DesignedReport || !s.BandStore) return;
  const bool onlyLast = (s.DesignedReport->Options() & report::onlyLastPageFooter) != 0;
  // The band list is read afresh after every move: the band after a moved one takes its place.
  std::vector<TQRCustomBand*> bands = s.DesignedReport->Bands();
  // The loop walks its own copy of the list, so taking a band out of the report does not disturb
  // it.
  for (TQRCustomBand* band : bands) {
    const QString hint = band->Hint();
    if (!IsStoredBand(hint, onlyLast)) continue;
    if (hint == QLatin1String("Vortext")) {
      for (report::TQRPrintable* p : band->Printables()) {
        auto* rich = qobject_cast<TZRRichText*>(p);
        if (!rich) continue;
        if (h.ContactPlaceholder) rich->OnPlatzhalter = h.ContactPlaceholder;
        // Switched on even without a contact handler, as BindRichText does for the intermediate
        // texts.
        rich->SetBoolProp("Platzhaltersetzen", true);
      }
    } else if (hint == QLatin1String("Text")) {
      if (h.TextBandFormFeed) band->BeforePrintFF = h.TextBandFormFeed;
    } else if (hint == QLatin1String("Position2")) {
      s.HasPosition2Band = true;
    } else if (hint == QLatin1String("SaveText")) {
      s.HasSaveTextBand = true;
    } else if (hint == QLatin1String(LastPageFooterBand)) {
      s.PageFooterHeight = band->HeightUnits();
    } else if (hint == QLatin1String("PageUebFooter")) {
      s.PageUebFooterHeight = band->HeightUnits();
    } else if (hint == QLatin1String("ZusDetail")) {
      s.ZusDetailHeight = band->HeightUnits();
    }
    // Taken out of the report before it joins the store, so the band is never listed in both.
    s.DesignedReport->RemoveBand(band);
    s.BandStore->AddBand(band);
  }
  AdvanceBy(binding, 20);
}

void ApplyPrinterSettings(const TBindPrinter& printer, TQuickRep& report) {
  report.SetIntProp("PrinterSettings.PrinterIndex", printer.PrinterIndex);
  // The limits replace values the report should not get: a page of -1 becomes 0 and a copy count
  // of 0 becomes 1. A negative paper code likewise becomes 0.
  report.SetIntProp("PrinterSettings.FirstPage", std::max(printer.FirstPage, 0));
  report.SetIntProp("PrinterSettings.LastPage", std::max(printer.LastPage, 0));
  report.SetIntProp("PrinterSettings.Copies", std::max(printer.Copies, 1));
  report.SetBoolProp("PrinterSettings.Collate", printer.Collate);
  report.SetIntProp("PrinterSettings.PaperSize", std::max(TPaperTable::WindowsCode(printer.PaperIndex), 0));
  report.SetIntProp("PrinterSettings.FirstPageOutputBin", BinCodeForIndex(printer.FirstBinIndex));
  report.SetIntProp("PrinterSettings.SecoundPageOutputBin", BinCodeForIndex(printer.OtherBinIndex));
}

void HookReport(TDocPrintBinding& binding) {
  TZRQuickRep* r = binding.State.DesignedReport;
  if (!r) return;
  const TBindHandlers& h = binding.Handlers;
  // Assigned without a test, unlike the band handlers: an empty handler here clears whatever the
  // report had.
  r->BeforePrint = h.ReportBeforePrint;
  r->OnNeedData = h.HandleBandPrint;
  r->OnEndPage = h.ReportEndPage;
  r->OnStartPage = h.ReportStartPage;
  r->AfterPreview = h.ReportAfterPreview;
}

int GaebDepthOf(const QString& gaebMask) {
  // The highest digit found decides, wherever it stands: "1122PPPP" gives 2 and "11223PPPP" gives
  // 3. A mask with no digit above 1 gives 0, not 1.
  return gaebMask.contains(QLatin1Char('4'))   ? 4
         : gaebMask.contains(QLatin1Char('3')) ? 3
         : gaebMask.contains(QLatin1Char('2')) ? 2
                                               : 0;
}

void MarkGaebPoints(TQuickRep& report, const QString& gaebWithDots, const QString& gaebMask, int& level3Digits,
                    const std::function<bool(const QString&)>& askYesNo) {
  const int depth = GaebDepthOf(gaebMask);
  // Reset before any return, so declining the question leaves no counts from an earlier binding.
  report.GaebDigits.fill(0);
  report.GaebDots = false;
  level3Digits = 0;
  // Masks of depth 3 or 4 always lead to the question; shallower ones only when the head's setting
  // is "1".
  if (depth <= 2 && gaebWithDots.trimmed() != QLatin1String("1")) return;
  const QString question = QString::fromUtf8(GaebQuestion);
  const bool yes = askYesNo ? askYesNo(question) : Messages::AskYesNo(question);
  if (!yes) return;
  // Counts the places of each kind: "1122PPPPI" gives 2, 2, 0, 0, 4 and 1. The third count is also
  // handed back through level3Digits.
  for (const QChar c : gaebMask) {
    switch (c.unicode()) {
      case '1': ++report.GaebDigits[0]; break;
      case '2': ++report.GaebDigits[1]; break;
      case '3':
        ++report.GaebDigits[2];
        ++level3Digits;
        break;
      case '4': ++report.GaebDigits[3]; break;
      case 'P': ++report.GaebDigits[4]; break;
      case 'I': ++report.GaebDigits[5]; break;
      default: break;
    }
  }
  report.GaebDots = true;
}

bool BindReportForm(TDocPrintBinding& binding, TZRGetReport& finder) {
  ResetRun(binding);
  TBindState& s = binding.State;
  s.FormHost = finder.GetSelectedReportForm();
  if (binding.Tables.DBPOSTXT) binding.Tables.DBPOSTXT->ClearBuffer();
  if (binding.Tables.DBPOSRTFTXT) binding.Tables.DBPOSRTFTXT->ClearBuffer();
  if (!s.FormHost) {
    // Drops the report of an earlier form, so the steps that test DesignedReport cannot work on
    // it.
    s.DesignedReport = nullptr;
    return false;
  }
  BindElements(binding, *s.FormHost, &finder);
  CreateBandStore(binding);
  // FormBound is still false from ResetRun here, so both early returns leave the state marked as
  // unbound.
  if (!s.DesignedReport) return false;
  HookBandEvents(binding);
  MoveStoredBands(binding);
  s.FormBound = true;
  ApplyPrinterSettings(binding.Printer, *s.DesignedReport);
  HookReport(binding);
  const TVAccess* head = binding.Tables.DBFKT;
  // The depth is recorded whatever the user answers to the question below. Without a head table
  // the mask is empty, which gives depth 0 and no question.
  s.GaebDepth = GaebDepthOf(head ? head->FieldValue(QStringLiteral("GAEB_OS")) : QString());
  MarkGaebPoints(*s.DesignedReport, head ? head->FieldValue(QStringLiteral("GAEB_mitPunkt")) : QString(),
                 head ? head->FieldValue(QStringLiteral("GAEB_OS")) : QString(), s.GaebLevel3Digits,
                 binding.Handlers.AskYesNo);
  return true;
}

}  // namespace DocPrintBinding
