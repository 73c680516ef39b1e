// Page heads and feet, carry-over and recipient data of a printed document.
#include "DocBandEngine.h"

#include "BTRVIParams.h"
#include "RichTextTools.h"
#include "TCodePages.h"
#include "TRegistry.h"
#include "TVAccess.h"
#include "ZRLabel.h"

namespace {

QString PageField(const TVAccess& view, const char* name) { return view.FieldValue(QLatin1String(name)).trimmed(); }

// Get equal on index 0 with the given key fields; false (buffer cleared) when not found.
bool PageGetEqual(TVAccess& view, std::initializer_list<std::pair<const char*, QString>> key) {
  if (!view.IsOpen()) return false;
  // Clearing first keeps fields of the record read before out of the search key.
  view.ClearBuffer();
  view.SetIndexNumber(0);
  for (const auto& [name, value] : key) view.SetFieldValue(QLatin1String(name), value);
  if (view.GetEqual() == 0) return true;
  // After a miss the buffer would still hold the search values; cleared, it can't be taken for a
  // found record.
  view.ClearBuffer();
  return false;
}

void EnableCarryOver(report::TQRCustomBand* band, bool on) {
  for (const char* name : {"UebText", "UebSumme"})
    for (report::TQRPrintable* e : TDocBandEngine::Elements(band, QLatin1String(name))) e->SetBoolProp("Enabled", on);
}

}  // namespace

// Moves the pending amount into the carry-over sum, then writes the sum to Summe14. Zeroing the
// pending amount afterwards keeps a second forced page from adding it again.
void TDocBandEngine::DetailNewPageForced(report::TQRCustomBand*) {
  CarryOverSum += PendingCarryOver;
  // Up to 15 significant digits with a decimal comma: 1234.5 is stored as "1234,5".
  Tables().DBFKT->SetFieldValue(QStringLiteral("Summe14"),
                                QString::number(CarryOverSum, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
  PendingCarryOver = 0;
}

void TDocBandEngine::PageBandBeforePrint(report::TQRCustomBand* band, bool&) {
  for (report::TQRPrintable* e : Elements(band, QStringLiteral("AdrSteuernummer")))
    if (auto* label = qobject_cast<TZRDBLabel*>(e)) label->SetCaption(BTRVI::Steuernummer);
  // The order matters: the carry-over is switched on once a position has printed, and the test
  // below may switch it off again. That later test wins, so a finished position part, a started
  // summary or a lump-sum document shows no carry-over.
  if (PositionPrinted) EnableCarryOver(band, true);
  if (SummaryDone || EndStages().SummaryStarted(*this) || Option<u"Pauschal">() || !PositionPrinted)
    EnableCarryOver(band, false);
}

// Exchanges the footer between "PageUebFooter" (pages that carry over) and "PageFooter" (last
// page, and page 1 with onlyFirst). It runs at both the start and the end of a page, so it must
// bear being called twice for the same page.
void TDocBandEngine::SwitchPageFooter(report::TQuickRep* report) {
  if (!report) return;
  const int options = report->Options();
  const bool onlyLast = options & report::onlyLastPageFooter;
  const bool onlyFirst = options & report::onlyFirstPageFooter;
  if (!onlyLast && !onlyFirst) return;
  const TDocBindValues bind = FContext.BindValues();
  if (report->IsLastPage() && onlyLast) {
    if (HasBand(QStringLiteral("PageUebFooter"))) ReturnBandToStore(report::rbPageFooter);
    if (HasBand(QStringLiteral("PageFooter"))) {
      ReturnBandToStore(report::rbPageFooter, QStringLiteral("PageUebFooter"));
      report::TQRCustomBand* foot = FindStoredBand(QStringLiteral("PageFooter"), true);
      // The height comes from the bind values and is set before the band goes into print; the
      // footer space is recomputed last, when the new band is in place.
      foot->SetHeightUnits(bind.PageFooterHeight);
      PutIntoPrint(foot);
      report->RecomputeFooterSpace();
    }
    // Leaves even when there is no "PageFooter", so the last page never gets the carry-over footer
    // from the code below.
    return;
  }
  // With onlyFirst, page 1 keeps its footer and the exchange waits for a later page; without it,
  // page 1 is exchanged too. FooterSwapped limits this exchange to one time.
  if ((report->PageNumber() == 1 && onlyFirst) || FooterSwapped || !HasBand(QStringLiteral("PageUebFooter"))) return;
  ReturnBandToStore(report::rbPageFooter, QStringLiteral("PageFooter"));
  report::TQRCustomBand* foot = FindStoredBand(QStringLiteral("PageUebFooter"), true);
  foot->SetHeightUnits(bind.PageUebFooterHeight);
  PutIntoPrint(foot);
  report->RecomputeFooterSpace();
  FooterSwapped = true;
}

void TDocBandEngine::ReportStartPage(report::TQuickRep* report) {
  // A null report leaves the one known so far in place.
  if (report) FReport = report;
  SwitchPageFooter(report);
  if (report && report->PageNumber() == 1 && HasBand(QStringLiteral("PageHeader"))) {
    // The header in print goes back to the store before the stored one is fetched, and the address
    // fields are filled before the band is put into print.
    ReturnBandToStore(report::rbPageHeader);
    report::TQRCustomBand* head = FindStoredBand(QStringLiteral("PageHeader"), true);
    EndStages().FillAddressFields(*this, head);
    PutIntoPrint(head);
  }
}

void TDocBandEngine::ReportEndPage(report::TQuickRep* report) {
  SwitchPageFooter(report);
  // The page number is still 1 at the end of the first page, so the header put in here serves the
  // pages from the second on.
  if (report && report->PageNumber() == 1 && HasBand(QStringLiteral("2.PageHeader"))) {
    ReturnBandToStore(report::rbPageHeader);
    report::TQRCustomBand* head = FindStoredBand(QStringLiteral("2.PageHeader"), true);
    EndStages().FillAddressFields(*this, head);
    PutIntoPrint(head);
  }
}

// Puts the contact taken by FindRecipient in place of the placeholder, in any letter case. With an
// empty contact a plain text simply loses the placeholder.
void TDocBandEngine::ContactPlaceholder(TZRRichText*, QString& text) {
  static const QString kPlaceholder = QStringLiteral("#ansprech");
  if (!text.contains(kPlaceholder, Qt::CaseInsensitive)) return;
  if (text.startsWith(QLatin1String("{\\rtf"))) {
    // Replaced as text inside the RTF, so that braces or backslashes in a name stay what they are.
    const QByteArray rtf = TCodePages::FromUnicode(text, TCodePages::cpAnsi);
    // The replacement works on bytes, so the text goes to the ANSI code page and back around it.
    text = TCodePages::ToUnicode(richtext::ReplaceInRtf(rtf, kPlaceholder, RecipientContact), TCodePages::cpAnsi);
  } else {
    text.replace(kPlaceholder, RecipientContact, Qt::CaseInsensitive);
  }
}

// Works only for the two printer names compared here, matched exactly. It uses RecipientFax, so
// the customer must have been read before.
void TDocBandEngine::SetFaxNumber() {
  const QString printer = FContext.PrinterName();
  if (printer != QLatin1String("FRITZfax Drucker") && printer != QLatin1String("FRITZfax Color Drucker")) return;
  TRegistry registry(HKEY_CURRENT_USER);
  if (!registry.OpenKey(QStringLiteral("SOFTWARE\\AVM\\FRITZ! 2.0\\FAX"), true)) return;
  // Only an existing value is overwritten; none is created.
  if (registry.ValueExists(QStringLiteral("Rufnummer"))) registry.WriteString(QStringLiteral("Rufnummer"), RecipientFax);
  registry.CloseKey();
}

// Works through the sources from general to specific: a later hit overwrites the mail address of
// an earlier one, and a miss leaves it standing. Without a customer record it ends early with an
// empty recipient.
void TDocBandEngine::FindRecipient() {
  const TDocBandTables& t = Tables();
  TVAccess& head = *t.DBFKT;
  BTRVI::MailRecipient.clear();
  // 1. The staff member responsible for the document.
  const QString staff = PageField(head, "UTel");
  if (!staff.isEmpty() && t.DBPER) {
    if (PageGetEqual(*t.DBPER, {{"Konto", staff}, {"KZ", QStringLiteral("P")}, {"Extension", QStringLiteral("0")}})) {
      const QString account = PageField(*t.DBPER, "Konto");
      // The address record wins by being found, whether or not its mail field is filled; the staff
      // record's own mail serves only when there is none.
      if (t.ADR && PageGetEqual(*t.ADR, {{"KZ", QStringLiteral("e")}, {"Konto", account}, {"Index", QStringLiteral("0")}}))
        StaffMail = PageField(*t.ADR, "Email");
      else
        StaffMail = PageField(*t.DBPER, "E-Mail");
    }
  }
  // 2. The customer; a missing one leaves no other customer's record behind.
  if (!t.DBDEB || !PageGetEqual(*t.DBDEB, {{"Konto", head.FieldValue(QStringLiteral("KONTO"))},
                                            {"KZ", QStringLiteral("D")},
                                            {"Extension", QStringLiteral("0")}}))
    return;
  // 3.
  const QString customer = PageField(*t.DBDEB, "Konto");
  if (t.ADR && PageGetEqual(*t.ADR, {{"KZ", QStringLiteral("e")}, {"Konto", customer}, {"Index", QStringLiteral("0")}}))
    BTRVI::MailRecipient = PageField(*t.ADR, "Email");
  else
    BTRVI::MailRecipient = PageField(*t.DBDEB, "EMail");
  // Fax and contact are read here because SetFaxNumber below and ContactPlaceholder later work
  // from these members, not from the table.
  RecipientFax = PageField(*t.DBDEB, "Telefax");
  RecipientContact = PageField(*t.DBDEB, "Ansprech");
  // 4.
  SetFaxNumber();
  // Without an address table the customer's mail address found above stands.
  if (!t.ADR) return;
  // 5. An invoice's chosen invoice address.
  const QString type = FContext.RunValues().DocType.toUpper();
  // The type was made upper case, so these names must be too: "SchlussRech" is compared as
  // "SCHLUSSRECH".
  const bool invoice = type == QLatin1String("RECHNUNG") || type == QLatin1String("TEILRECHNUNG") ||
                       type == QLatin1String("DIREKTRECHNUNG") || type == QLatin1String("GUTSCHRIFT") ||
                       type == QLatin1String("ABSCHLRECH") || type == QLatin1String("SCHLUSSRECH");
  const QString konto = PageField(head, "KONTO");
  // The address table is searched only for an invoice type; RecAnsch of the document head selects
  // which of the customer's "R" records is meant.
  if (invoice &&
      PageGetEqual(*t.ADR, {{"KZ", QStringLiteral("R")}, {"Konto", konto}, {"Index", PageField(head, "RecAnsch")}})) {
    InvoiceAddressUsed = true;
    BTRVI::MailRecipient = PageField(*t.ADR, "Email");
    // A chosen invoice address ends the search, so the project address can't replace it.
    return;
  }
  // 6. The project's address, else the customer's extended address.
  if (PageGetEqual(*t.ADR, {{"KZ", QStringLiteral("P")},
                            {"Konto", PageField(head, "KEY")},
                            {"Index", QString::number(BTRVI::FibuMandant)}}) ||
      PageGetEqual(*t.ADR, {{"KZ", QStringLiteral("A")}, {"Konto", konto}, {"Index", QStringLiteral("0")}})) {
    // The second search runs only when the first fails, so the buffer holds whichever record
    // matched. The flag is set for both, also when it was the customer's "A" record.
    ProjectAddressUsed = true;
    BTRVI::MailRecipient = PageField(*t.ADR, "Email");
  }
}
