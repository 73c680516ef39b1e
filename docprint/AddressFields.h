#pragma once
// The address and letterhead fields of a printed document's page heads: field placeholders in
// fixed texts (+"ADR.Name1"+ the recipient's extended address, +"FKT.Bezeichn"+ the document
// head, +"DEB.Konto"+ or +"Konto"+ the customer), the tax number and mail labels, the address
// and subject lines that close up when empty, and the address labels bound to the recipient's
// extended or invoice address.
//
// Guarantees:
// - Only the first placeholder of a caption is expanded; one naming a field the record lacks
//   stays as written. Field names are compared without regard to letter case.
// - The subject lines close up only when no other label lies in their area.
// - Labels the band lacks are left alone; no label is created or removed.
// Caveats: the band's labels keep their changes for the rest of the run (the page head prints
// once per page kind).

#include <QString>

class TVAccess;
namespace report {
class TQRCustomBand;
}

namespace docprint {

struct TAddressSources {
  TVAccess* ADR = nullptr;    // the recipient's extended address
  TVAccess* DBFKT = nullptr;  // the document head
  TVAccess* DBDEB = nullptr;  // the customer
  bool InvoiceAddressUsed = false;
  bool ProjectAddressUsed = false;
  QString StaffMail, RecipientMail, Steuernummer;
};

// The caption with its first placeholder expanded (unchanged when it has none or the field is
// unknown).
QString ExpandFieldPlaceholder(const QString& caption, const TAddressSources& sources);

// Fills the band's address and letterhead labels.
void FillAddressFields(report::TQRCustomBand* band, const TAddressSources& sources);

// Another label lies wholly inside the subject lines' area.
bool SubjectAreaOverlapped(report::TQRCustomBand* band);

}  // namespace docprint
