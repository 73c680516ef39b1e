/*
 * Fills the labels of a report band with address, subject and contact data and closes the gaps
 * that empty lines leave. FillAddressFields does the whole job: it expands placeholders in fixed
 * texts, goes over the data-bound labels by VarName to set captions, hide empty lines and shift
 * later ones up, and last binds labels to the address view in use. SubjectAreaOverlapped is asked
 * before anything moves, because it compares positions. A null view reads as empty fields.
 */
#include "AddressFields.h"

#include <QStringList>

#include "QuickRep.h"
#include "TVAccess.h"
#include "ZRLabel.h"

namespace docprint {

namespace {

const QString kOpenMark = QStringLiteral("+\"");
const QString kCloseMark = QStringLiteral("\"+");

QString AfField(const TVAccess* view, const QString& name) {
  return view ? view->FieldValue(name).trimmed() : QString();
}

bool AfHasField(const TVAccess* view, const QString& name) { return view && view->FindField(name) != nullptr; }

void AfShow(report::TQRPrintable* e, bool shown) { e->SetBoolProp("Enabled", shown); }

void AfMoveUp(report::TQRPrintable* e, double by) {
  if (by != 0) e->SetGeometryUnits(e->LeftUnits(), e->TopUnits() - by, e->WidthUnits(), e->HeightUnits());
}

void AfBind(TZRDBCustomLabel* label, TVAccess* view, const QString& field) {
  label->SetVAFieldName(field);
  label->SetVAccess(view);
}

// The band's data-bound labels by VarName, in element order.
std::vector<TZRDBCustomLabel*> AfDataLabels(report::TQRCustomBand* band) {
  std::vector<TZRDBCustomLabel*> out;
  for (report::TStreamComponent* c : band->Descendants())
    if (auto* l = qobject_cast<TZRDBCustomLabel*>(c)) out.push_back(l);
  return out;
}

}  // namespace

// Replaces the first placeholder of the caption. In An +"Ort"+ the marks stand at 3 and 8, so the
// reference is the 3 characters from 5 on, and the 7 characters from 3 on give way to the value.
// Without both marks the caption comes back as it was.
QString ExpandFieldPlaceholder(const QString& caption, const TAddressSources& s) {
  const int open = caption.indexOf(kOpenMark);
  if (open < 0) return caption;
  const int close = caption.indexOf(kCloseMark, open + kOpenMark.size());
  if (close < 0) return caption;
  const QString reference = caption.mid(open + kOpenMark.size(), close - open - kOpenMark.size());
  const QString upper = reference.toUpper();
  // Names without a prefix are looked up in DBDEB. Prefixes count in upper or lower case and are
  // cut off as four characters, so ADR.Ort reads Ort from ADR.
  const TVAccess* view = s.DBDEB;
  QString name = reference;
  bool customer = false;
  if (upper.contains(QLatin1String("ADR."))) {
    view = s.ADR;
    name = reference.mid(4);
  } else if (upper.contains(QLatin1String("FKT."))) {
    view = s.DBFKT;
    name = reference.mid(4);
  } else {
    customer = true;
    if (upper.contains(QLatin1String("DEB."))) name = reference.mid(4);
  }
  // A field that exists but is empty makes the placeholder vanish; one the view does not have
  // leaves the caption as it is, marks included. RecipientMail goes before the customer's EMAIL
  // field.
  QString value;
  if (customer && name.toUpper() == QLatin1String("EMAIL") && !s.RecipientMail.isEmpty())
    value = s.RecipientMail;
  else if (AfHasField(view, name))
    value = AfField(view, name);
  else
    return caption;
  QString out = caption;
  out.replace(open, close + kCloseMark.size() - open, value);
  return out;
}

// The block starts at AdrBetreff1 and is as high as the subject labels together: top 40 and five
// heights of 5 give 40 to 65. Another label counts when it lies wholly inside. Without AdrBetreff1
// the answer is false.
bool SubjectAreaOverlapped(report::TQRCustomBand* band) {
  if (!band) return false;
  static const QStringList kSubjects{QStringLiteral("AdrBetreff1"), QStringLiteral("AdrBetreff2"),
                                     QStringLiteral("AdrBetreff3"), QStringLiteral("AdrBetreff4"),
                                     QStringLiteral("AdrBetreff5")};
  const std::vector<TZRDBCustomLabel*> labels = AfDataLabels(band);
  double top = 0, bottom = 0;
  bool first = false;
  for (TZRDBCustomLabel* l : labels)
    if (l->VarName() == kSubjects[0] && !first) {
      first = true;
      top = l->TopUnits();
      bottom = top + l->HeightUnits();
    }
  if (!first) return false;
  for (int i = 1; i < kSubjects.size(); ++i)
    for (TZRDBCustomLabel* l : labels)
      if (l->VarName() == kSubjects[i]) {
        bottom += l->HeightUnits();
        break;
      }
  if (top <= 0 || bottom <= 0) return false;
  for (report::TStreamComponent* c : band->Descendants()) {
    auto* label = qobject_cast<TZRLabel*>(c);
    if (!label) continue;
    if (qobject_cast<TZRDBCustomLabel*>(c) && kSubjects.contains(label->VarName())) continue;
    if (label->TopUnits() >= top && label->TopUnits() + label->HeightUnits() <= bottom) return true;
  }
  return false;
}

void FillAddressFields(report::TQRCustomBand* band, const TAddressSources& s) {
  if (!band) return;
  const bool extended = s.ProjectAddressUsed || s.InvoiceAddressUsed;
  QStringList lines;
  if (extended)
    for (const char* f : {"Name1", "Name2", "Name3", "Name4", "Strasse", "Ort"}) lines << AfField(s.ADR, QLatin1String(f));
  else
    for (const char* f : {"Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort"})
      lines << AfField(s.DBFKT, QLatin1String(f));
  QStringList subjects;
  for (const char* f : {"BETR1", "BETR2", "BETR3", "BETR4", "BETR5"}) subjects << AfField(s.DBFKT, QLatin1String(f));
  const bool overlapped = SubjectAreaOverlapped(band);

  // Placeholders of the fixed texts.
  for (report::TStreamComponent* c : band->Descendants()) {
    auto* label = qobject_cast<TZRLabel*>(c);
    if (!label || qobject_cast<TZRDBCustomLabel*>(c)) continue;
    const QString caption = label->Caption();
    if (caption.contains(kOpenMark) && caption.contains(kCloseMark))
      label->SetCaption(ExpandFieldPlaceholder(caption, s));
  }

  const std::vector<TZRDBCustomLabel*> labels = AfDataLabels(band);
  // Sums the heights of hidden name lines. With heights of 5 and Name2 and Name3 empty, AdrName4,
  // street and town move up by 10. The loop follows element order, so a label ahead of an empty
  // line is not moved.
  double offset = 0;
  for (TZRDBCustomLabel* l : labels) {
    const QString name = l->VarName();
    if (name == QLatin1String("AdrSteuernummer")) {
      l->SetCaption(s.Steuernummer);
    } else if (name == QLatin1String("AdrPerEMail")) {
      l->SetCaption(s.StaffMail);
      l->SetVAccess(nullptr);
    } else if (name == QLatin1String("AdrErwEMail")) {
      l->SetCaption(s.RecipientMail);
      l->SetVAccess(nullptr);
    } else if (name == QLatin1String("PerEMail")) {
      l->SetCaption(s.StaffMail);
    } else if (name.startsWith(QLatin1String("AdrName")) && name.size() == 8 && name[7] >= QLatin1Char('1') &&
               name[7] <= QLatin1Char('4')) {
      const int line = name[7].digitValue() - 1;
      if (lines[line].isEmpty()) {
        AfShow(l, false);
        offset += l->HeightUnits();
      } else if (line > 0) {
        AfMoveUp(l, offset);
      }
    } else if (name == QLatin1String("AdrStrasse") || name == QLatin1String("AdrOrt")) {
      AfMoveUp(l, offset);
    }
  }

  // When another label lies among the subject lines they all stay as they are, empty ones
  // included.
  if (!overlapped) {
    double subjectOffset = 0;
    for (TZRDBCustomLabel* l : labels) {
      const QString name = l->VarName();
      if (!name.startsWith(QLatin1String("AdrBetreff")) || name.size() != 11) continue;
      // digitValue gives -1 for a character that is no digit, so the range check turns such names
      // away.
      const int line = name[10].digitValue() - 1;
      if (line < 0 || line > 4) continue;
      if (subjects[line].isEmpty()) {
        AfShow(l, false);
        subjectOffset += l->HeightUnits();
      } else if (line > 0) {
        AfMoveUp(l, subjectOffset);
      }
    }
    // Hidden subjects make the band lower by their height; hidden name lines leave it unchanged.
    if (subjectOffset != 0) band->SetHeightUnits(band->HeightUnits() - subjectOffset);
  }

  static const std::pair<const char*, const char*> kAddressFields[] = {
      {"AdrName1", "Name1"}, {"AdrName2", "Name2"},     {"AdrName3", "Name3"},
      {"AdrName4", "Name4"}, {"AdrStrasse", "Strasse"}, {"AdrOrt", "Ort"}};
  static const std::pair<const char*, const char*> kInvoiceFields[] = {{"RechAnsprechpartner", "Ansprechpartner"},
                                                                       {"RechTel", "Telefon"},
                                                                       {"RechFax", "Fax"},
                                                                       {"RechMobil", "Mobiltelefon"}};
  for (TZRDBCustomLabel* l : labels) {
    const QString name = l->VarName();
    // With neither a project nor an invoice address these labels keep the binding they have.
    if (extended)
      for (const auto& [var, field] : kAddressFields)
        if (name == QLatin1String(var)) AfBind(l, s.ADR, QLatin1String(field));
    for (const auto& [var, field] : kInvoiceFields) {
      if (name != QLatin1String(var)) continue;
      // The contact labels need an invoice address: with just a project address they are unbound
      // and hidden.
      if (s.InvoiceAddressUsed) {
        AfBind(l, s.ADR, QLatin1String(field));
      } else {
        AfBind(l, nullptr, QString());
        AfShow(l, false);
      }
    }
  }
}

}  // namespace docprint
