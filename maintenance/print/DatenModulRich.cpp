/*
 * Fills the «...» merge fields of a letter held in a QTextDocument with data of a plan entry, a
 * fault order, and the project, site, device and contract. MergeRecord resets the results of the
 * letter before and turns exceptions into a result; Merge reads the records, gathers the values by
 * name in TRules, and only then edits the document. The first value given to a name wins, so the
 * order of the rules is their precedence. The tables stay open from the constructor to the
 * destructor, and the field pointers cached in TState depend on that.
 */
#include "DatenModulRich.h"

#include "BTRVTables.h"
#include "DMGeraet.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "Messages.h"
#include "RichTextTools.h"
#include "RtfReader.h"
#include "TPathHelper.h"
#include "TVAccess.h"
#include "WartTables.h"
#include "ZRFunctions.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>
#include <stdexcept>

namespace {

constexpr unsigned kProjects = 75, kSites = 76, kDevices = 77, kContracts = 78, kPlan = 80, kFaults = 81;
constexpr int kAddresses = 3;

// The generic families: every field of the table, in this order, is the merge field
// "«" + prefix + name + "»". Names the layout does not hold are passed over.
constexpr const char* kProFields[] = {
    "Konto", "Key", "Bez1", "Bez2", "Bez3", "Ansprech", "BetreiberNr", "BetreiberKEY", "BetreiberName1",
    "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse", "BetreiberORT", "RechKonto",
    "RechKEY", "RechName1", "RechName2", "RechName3", "RechName4", "RechStrasse", "RechORT", "Anlage", "filler"};
constexpr const char* kStoFields[] = {
    "Konto", "Key", "Bez1", "Bez2", "Strasse", "Plz", "Ort", "Gebauede", "Raum", "DebKonto", "StOrtNr", "KZ", "Ansprech",
    "Telefon", "Monteur", "PlanQuaX", "PlanQuaY", "Wohnflaeche", "Info", "InfoTechn", "Hinweis", "Rec_Nr",
    "WohnungsNr", "Etage", "filler"};
constexpr const char* kAnlFields[] = {
    "Konto", "Key", "Bez1", "Bez2", "DebKonto", "StOrtNr", "AnlNr", "AnlagenType", "Baujahr", "BerArt",
    "VertragWert", "Vertragsart", "Vertragsschluessel", "GFormular", "MFormular", "berechnet", "MessJahr",
    "Kostenstelle", "filler"};
constexpr const char* kVerFields[] = {
    "Konto", "Key", "Bezeichn", "DebKonto", "StOrtNr", "AnlNr", "VertragNr", "Preis", "WartBegin", "WartEnde",
    "letzteWart", "Termin", "Intervall", "IntervallArt", "Durchgef", "Vertrag", "Status", "P_Art", "Betrag",
    "Wartbericht", "RecFormular", "VFormular", "Vorgabezeit", "Uebernommen", "Terminerhoeht", "letzteRechnung",
    "filler"};
// Used twice in Merge: with the prefix, as in «WplTermin», and bare, as in «Termin». A name added
// here therefore also claims the bare form, unless an earlier rule has it.
constexpr const char* kWplFields[] = {
    "Termin", "Kunde", "ProjNr", "StOrtNr", "AnlNr", "VertragNR", "MonteurNr", "MonteurName", "TerminAuftrag",
    "vereinbarteZeit", "AuftragsNr", "Rechnungnr", "Berechnungsart", "WartStatus", "PlanQuaX", "PlanQuaY",
    "Kostenstelle", "Auftragsstatus", "Rechnungsstatus", "Telefon", "ExtNr", "Baustelle", "Prioritaet", "Anmerkung",
    "Satzzaehler", "FKTProjektNr", "VorgabeZeit", "Suchbegriff", "Filler"};
// Also used with and without prefix. Many bare names are shared with the plan entry, some
// differing only in case, such as SatzZaehler and Satzzaehler; the lookup treats these as one
// name.
constexpr const char* kWstFields[] = {
    "FKTProjektNr", "Termin", "Kunde", "ProjNr", "StOrtNr", "AnlNr", "VertragNR", "MonteurNr", "MonteurName",
    "letzteWart", "TerminAuftrag", "vereinbarteZeit", "VorgabeZeit", "AuftragsNr", "Rechnungnr", "Berechnungsart",
    "Status", "PlanQuaX", "PlanQuaY", "Kostenstelle", "Auftragsstatus", "Rechnungsstatus", "Anrufer", "Telefon",
    "ExtNr", "Baustelle", "Prioritaet", "AnnahmeDatum", "AnnahmeZeit", "AnnahmeUZ", "Arbeiten", "Anmerkung",
    "SatzZaehler", "Suchbegriff"};

// The values of the names, in rule order: a name once given keeps its value.
class TRules {
 public:
  // Names are stored in lower case, so «ProBez1» and «PROBEZ1» get the same value. An empty value
  // counts as given too and keeps later rules from filling the name.
  void Set(const QString& name, const QString& value) {
    const QString key = name.toLower();
    if (!FValues.contains(key)) FValues.insert(key, value);
  }
  void Set(const char* name, const QString& value) { Set(QString::fromLatin1(name), value); }
  // A name already in lower case.
  void SetLower(const QString& key, const QString& value) {
    if (!FValues.contains(key)) FValues.insert(key, value);
  }
  // Returns null for a name without a rule, which differs from an empty value: the first leaves
  // the field in the letter, the second blanks it. The pointer leads into the hash, so nothing may
  // be set while it is in use.
  const QString* Find(const QString& name) const {
    auto it = FValues.constFind(name.toLower());
    return it == FValues.constEnd() ? nullptr : &it.value();
  }

 private:
  QHash<QString, QString> FValues;
};

// A field missing in the layout and a null field both read as empty text, so callers need not test
// for either.
QString Text(const btrv::TBTRVTable& t, const char* field) {
  const btrv::TField* f = t.FindField(QString::fromLatin1(field));
  return f && !f->IsNull() ? f->AsString() : QString();
}

double Number(const btrv::TBTRVTable& t, const char* field) {
  const btrv::TField* f = t.FindField(QString::fromLatin1(field));
  return f && !f->IsNull() ? f->AsFloat() : 0.0;
}

// A family's fields of one table with their merge names, looked up at its first letter: the
// module's tables stay open, so their fields stay where they are.
using TFamily = std::vector<std::pair<const btrv::TField*, QString>>;

// The lower-case names are built only once per family, since a print run may merge many letters.
// The cache keeps field pointers of one table under one prefix; each table and prefix needs a
// cache of its own, and the pointers would dangle if the table object were replaced.
template <size_t N>
void Family(TRules& rules, const char* prefix, const btrv::TBTRVTable& t, const char* const (&fields)[N],
            std::optional<TFamily>& resolved) {
  if (!resolved) {
    resolved.emplace();
    const QString p = QString::fromLatin1(prefix);
    for (const char* name : fields)
      if (const btrv::TField* f = t.FindField(QString::fromLatin1(name)))
        resolved->emplace_back(f, (p + QString::fromLatin1(name)).toLower());
  }
  // Null fields are entered as empty text, so their merge fields vanish from the letter instead of
  // staying as «...».
  for (const auto& [f, key] : *resolved) rules.SetLower(key, f->IsNull() ? QString() : f->AsString());
}

// «G<k>» or «M<k>» from the device's form and record. The table of the module is cleared
// first, so that a call never blanks by the form of the call before.
void DeviceFields(TRules& rules, TDMGeraet& g, QChar kind, const QString& form, const QString& project,
                  const QString& site, const QString& device) {
  g.LoadDeviceFormLines({});
  const QString extension = kind == QLatin1Char('G') ? QStringLiteral(".MSK") : QStringLiteral(".MES");
  // The conditions build on each other: the record can only be read once a form with entries is
  // loaded. A device without a form name stops at the first one.
  const bool found = !form.isEmpty() && g.LoadDeviceForm(false, form + extension) && g.EntryCount() > 0 &&
                     g.ReadDeviceData(QString(kind), project.trimmed(), site, device);
  if (!found) {
    // Blanks as many numbers as the loaded form has entries. The counts below never exceed that,
    // so no field they could have filled is left standing. If no form was loaded, there are no
    // entries and the fields stay as they are.
    for (int k = 1; k <= g.EntryCount(); ++k) rules.Set(QString(kind) + QString::number(k), QString());
    return;
  }
  int integers = 0, reals = 0, texts = 0;
  for (int e = 0; e < g.EntryCount(); ++e) {
    const TDeviceFormField& f = g.Fields()[size_t(e)];
    // Entries without a width take no number, so they do not shift the ones after them: texts of
    // width 10, 0 and 5 are counted 1 and 2.
    if (f.Width <= 0) continue;
    QString value;
    int k = 0;
    if (f.FieldType == QLatin1Char('I')) {
      k = ++integers;
      value = QString::number(g.Integer(e));
    } else if (f.FieldType == QLatin1Char('R')) {
      k = ++reals;
      value = g.ValueText(e);
    } else if (f.FieldType == QLatin1Char('S')) {
      k = ++texts;
      value = g.Text(e).trimmed();
      // The first double quote of a text is replaced by two acute accents, so 3" is printed as
      // 3´´.
      const qsizetype quote = value.indexOf(QLatin1Char('"'));
      if (quote >= 0) value.replace(quote, 1, QStringLiteral("\u00B4\u00B4"));
    } else {
      continue;
    }
    rules.Set(QString(kind) + QString::number(k), value);
  }
}

}  // namespace

// One cache per table and prefix. The plan entry and the fault order have two each, because the
// prefix is part of the cached name.
struct TDataModuleRich::TState {
  std::optional<TFamily> Pro, Sto, Anl, Ver, Wpl, Wst, PlanPlain, FaultPlain;
};

TDataModuleRich::TDataModuleRich(btrv::TDM_Btrieve* module)
    : FModule(module ? module : btrv::DM_Btrieve), FState(std::make_unique<TState>()) {
  // Without a module passed in, the global one is taken; if that is missing too, construction
  // fails here, before OpenTables would dereference the pointer.
  if (!FModule) throw std::runtime_error("Das Datenmodul ist nicht geöffnet.");
  FGeraet = std::make_unique<TDMGeraet>();
  OpenTables();
}

TDataModuleRich::~TDataModuleRich() { CloseTables(); }

void TDataModuleRich::OpenTables() {
  // No lock flags are set, so reading for a letter does not hold records that others want to edit.
  // The key must fit the GetEqual calls in Merge: 0 for project, site, device and contract, 8 for
  // the counters of plan entry and fault order.
  auto make = [this](std::unique_ptr<btrv::TBTRVTable>& t, const char* name, unsigned number, int key) {
    t = std::make_unique<btrv::TBTRVTable>();
    t->SetName(QString::fromLatin1(name));
    OpenWartTable(*FModule, number, *t);
    t->SetLockFlags({});
    t->SetIndexName(t->IndexDefs().IndexNameByNumber(key));
  };
  make(FPro, "PRO_r", kProjects, 0);
  make(FSto, "STO_r", kSites, 0);
  make(FAnl, "ANL_r", kDevices, 0);
  make(FVer, "VER_r", kContracts, 0);
  make(FWst, "WST_r", kFaults, 8);
  make(FWpl, "WPL_r", kPlan, 8);
}

void TDataModuleRich::CloseTables() {
  // The address table is opened on demand and may be absent. The others are closed one by one,
  // each in its own try, so that one error does not keep the rest open.
  if (FDeb) FDeb->Close();
  FDeb.reset();
  for (auto* t : {FPro.get(), FSto.get(), FAnl.get(), FVer.get(), FWst.get(), FWpl.get()}) {
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// Fixed two decimals with a comma and no thousands separator: 1234.5 gives "1234,50".
// QString::number writes a point whatever the locale, so the replacement holds. A value such as
// -0.004 would round to "-0.00" and loses its sign; infinite or undefined values give an empty
// text.
QString TDataModuleRich::AmountText(double value) {
  if (!std::isfinite(value)) return QString();
  QString text = QString::number(value, 'f', 2);
  if (text == QLatin1String("-0.00")) text = QStringLiteral("0.00");
  text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

TDataModuleRich::TMergeResult TDataModuleRich::MergeRecord(int planCounter, int faultCounter, const QString& project,
                                                           const QString& site, const QString& device,
                                                           const QString& contract, QTextDocument* doc) {
  // Cleared before anything can fail, so the caller never finds the operator's address or the
  // flags of the letter before. TerminText and ZeitText are not touched and so apply to the next
  // letter as well.
  FErrorText.clear();
  HasPlanEntry = HasFaultOrder = false;
  BetrName1.clear();
  BetrName2.clear();
  BetrName3.clear();
  BetrName4.clear();
  BetrStrasse.clear();
  BetrOrt.clear();
  // Without a document there is nothing to fill, which counts as success; no record is read.
  if (!doc) return TMergeResult::Ok;
  try {
    Merge(planCounter, faultCounter, project, site, device, contract, doc);
    return TMergeResult::Ok;
  } catch (const std::exception& e) {
    FErrorText = QString::fromUtf8(e.what());
  } catch (...) {
    FErrorText = QStringLiteral("Unbekannter Fehler.");
  }
  // An exception may carry an empty text. With this line, an Error result always comes with a
  // message.
  if (FErrorText.isEmpty()) FErrorText = QStringLiteral("Unbekannter Fehler.");
  return TMergeResult::Error;
}

void TDataModuleRich::Merge(int planCounter, int faultCounter, const QString& project, const QString& site,
                            const QString& device, const QString& contract, QTextDocument* doc) {
  QString customer;
  // The counter -1 stands for no record. A record found here stays current in its table, as the
  // families further down read their values from it.
  if (planCounter != -1 && FWpl->GetEqual({planCounter})) {
    HasPlanEntry = true;
    customer = Text(*FWpl, "Kunde").trimmed();
  }
  if (faultCounter != -1 && FWst->GetEqual({faultCounter})) {
    HasFaultOrder = true;
    customer = Text(*FWst, "Kunde").trimmed();
  }
  if (!customer.isEmpty() && FormControll) {
    // Opened for the first letter that names a customer and then kept. If opening fails, FDeb
    // stays empty, the letter goes on without the address, and the next one tries again.
    if (!FDeb) {
      auto opened = std::make_unique<TVAccess>();
      if (FormControll->OpenTable(kAddresses, opened.get()) && opened->IsOpen()) FDeb = std::move(opened);
    }
    if (FDeb) {
      TVAccess& deb = *FDeb;
      deb.ClearBuffer();
      deb.SetIndexNumber(0);
      deb.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      deb.SetFieldValue(QStringLiteral("Konto"), customer);
      // The main address and the further ones share KZ and Konto; the first of them counts.
      const int status = deb.GetGreaterOrEqual();
      // Greater-or-equal may land on the next customer, so both key parts are compared: a search
      // for 1200 that finds 1201 is no match. Statuses 4 (key not found) and 9 (end of file) just
      // mean that there is no such address; other statuses stop the merge.
      if (status == 0 && deb.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("D") &&
          deb.FieldValue(QStringLiteral("Konto")).trimmed() == customer) {
        auto take = [&deb](const char* field) { return deb.FieldValue(QString::fromLatin1(field)).trimmed(); };
        BetrName1 = take("Anrede");
        BetrName2 = take("Bezeichn");
        BetrName3 = take("Branche");
        BetrName4 = take("Postfach");
        BetrStrasse = take("Strasse");
        BetrOrt = take("Ort");
      } else if (status != 0 && status != 4 && status != 9) {
        FDeb.reset();  // opened afresh for the next letter
        throw std::runtime_error(
            QStringLiteral("Die Kundenadresse %1 konnte nicht gelesen werden (Status %2).").arg(customer).arg(status)
                .toStdString());
      }
    }
  }

  bool hasProject = false, hasSite = false, hasDevice = false, hasContract = false;
  if (!project.trimmed().isEmpty()) {
    bool ok = false;
    // The key holds the project as a number, so a non-numeric text finds none of the four records.
    // Each is looked up on its own, and a missing one only withholds its own values.
    const int konto = project.trimmed().toInt(&ok);
    if (ok) {
      hasProject = FPro->GetEqual({konto});
      hasSite = FSto->GetEqual({konto, site});
      hasDevice = FAnl->GetEqual({konto, site, device});
      hasContract = FVer->GetEqual({konto, site, device, contract});
    }
  }

  TRules rules;
  // Set before everything else, so a date or time given by the caller beats the one stored in the
  // plan entry or fault order. The time is cut to five characters: "08:30:00" becomes "08:30".
  if (!TerminText.isEmpty()) rules.Set("Termin", TerminText);
  if (!ZeitText.isEmpty()) rules.Set("vereinbarteZeit", ZeitText.left(5));
  if (hasProject) {
    rules.Set("ProKonto", Text(*FPro, "Konto"));
    rules.Set("ProBez1", Text(*FPro, "Bez1"));
    rules.Set("ProBez2", Text(*FPro, "Bez2"));
    rules.Set("ProBez3", Text(*FPro, "Bez3"));
    BetrName1 = Text(*FPro, "BetreiberName1").trimmed();
    BetrName2 = Text(*FPro, "BetreiberName2").trimmed();
    BetrName3 = Text(*FPro, "BetreiberName3").trimmed();
    BetrName4 = Text(*FPro, "BetreiberName4").trimmed();
    BetrStrasse = Text(*FPro, "BetreiberStrasse").trimmed();
    BetrOrt = Text(*FPro, "BetreiberORT").trimmed();
    rules.Set("Rechname1", Text(*FPro, "RechName1"));
    rules.Set("Rechname2", Text(*FPro, "RechName2"));
    rules.Set("Rechname3", Text(*FPro, "RechName3"));
    rules.Set("Rechname4", Text(*FPro, "RechName4"));
    rules.Set("Rechstrasse", Text(*FPro, "RechStrasse").trimmed());
    rules.Set("Rechort", Text(*FPro, "RechORT").trimmed());
  } else {
    // Without a project these names get empty values, so their fields are blanked. Names that only
    // a family supplies have no rule then and stay in the letter as «...».
    for (const char* name : {"ProKonto", "ProBez1", "ProBez2", "ProBez3", "Rechname1", "Rechname2",
                             "Rechname3", "Rechname4", "Rechstrasse", "Rechort"})
      rules.Set(name, QString());
    BetrName1.clear();
    BetrName2.clear();
    BetrName3.clear();
    BetrName4.clear();
    BetrStrasse.clear();
    BetrOrt.clear();
  }
  rules.Set(QStringLiteral("Betreibername1"), BetrName1);
  rules.Set(QStringLiteral("Betreibername2"), BetrName2);
  rules.Set(QStringLiteral("Betreibername3"), BetrName3);
  rules.Set(QStringLiteral("Betreibername4"), BetrName4);
  rules.Set(QStringLiteral("Betreiberstrasse"), BetrStrasse);
  rules.Set(QStringLiteral("Betreiberort"), BetrOrt);
  if (hasContract) {
    rules.Set(QStringLiteral("Vertrag"), Text(*FVer, "Vertrag").trimmed());
    // «Betrag» and «VerPreis» both show the contract's Preis; its field Betrag appears as
    // «VerBetrag». Set ahead of the family, these amounts keep two decimals and the comma, where
    // the family would enter the field's plain text.
    const QString price = AmountText(Number(*FVer, "Preis"));
    rules.Set(QStringLiteral("Betrag"), price);
    rules.Set(QStringLiteral("VerPreis"), price);
    rules.Set(QStringLiteral("VerVorgabezeit"), AmountText(Number(*FVer, "Vorgabezeit")));
    rules.Set(QStringLiteral("VerBetrag"), AmountText(Number(*FVer, "Betrag")));
  } else {
    for (const char* name : {"Vertrag", "Betrag", "VerPreis", "VerVorgabezeit", "VerBetrag"})
      rules.Set(name, QString());
  }

  // The generic families, after the fixed names, which so keep their forms.
  TState& families = *FState;
  if (hasProject) Family(rules, "Pro", *FPro, kProFields, families.Pro);
  if (hasSite) Family(rules, "Sto", *FSto, kStoFields, families.Sto);
  if (hasDevice) Family(rules, "Anl", *FAnl, kAnlFields, families.Anl);
  if (hasContract) Family(rules, "Ver", *FVer, kVerFields, families.Ver);
  if (HasPlanEntry) Family(rules, "Wpl", *FWpl, kWplFields, families.Wpl);
  if (HasFaultOrder) Family(rules, "Wst", *FWst, kWstFields, families.Wst);
  // The bare names come after all prefixed ones, the plan entry before the fault order. «Termin»
  // so takes TerminText, else the plan entry's date, else the fault order's; an empty date in a
  // plan entry that was found still shuts out the fault order's.
  if (HasPlanEntry) Family(rules, "", *FWpl, kWplFields, families.PlanPlain);
  if (HasFaultOrder) Family(rules, "", *FWst, kWstFields, families.FaultPlain);

  // Device data and measurement values; without a device (and so without a project) no form
  // governs them and nothing is blanked.
  if (hasDevice) {
    // Both calls share one TDMGeraet, each loading its own form into it, so the values of the
    // first must be in the rules before the second starts.
    DeviceFields(rules, *FGeraet, QLatin1Char('G'), Text(*FAnl, "GFormular").trimmed(), project, site, device);
    DeviceFields(rules, *FGeraet, QLatin1Char('M'), Text(*FAnl, "MFormular").trimmed(), project, site, device);
  }

  // The letter's fields, once, filled from the last to the first so that the positions of
  // the ones before stay where the scan found them.
  const QList<richtext::TMergeField> fields = richtext::ScanMergeFields(doc);
  // Holds pointers into fields and into the rules; neither may change until the loop below is
  // done. Fields without a rule are left out and remain visible in the letter.
  QList<std::pair<const richtext::TMergeField*, const QString*>> fills;
  fills.reserve(fields.size());
  for (const richtext::TMergeField& f : fields) {
    if (const QString* value = rules.Find(f.Name)) fills.append({&f, value});
  }
  if (fills.isEmpty()) return;
  QTextCursor edit(doc);
  // The edit block makes all replacements one undo step and spares the layout work between them.
  // All records have been read by now, so a failed read leaves the letter unchanged.
  edit.beginEditBlock();
  for (qsizetype i = fills.size() - 1; i >= 0; --i) {
    const richtext::TMergeField& f = *fills[i].first;
    QTextCursor first(doc);
    // QTextCursor reports the format of the character before its position, hence the 1 added. It
    // is read before the replacement removes that character, and gives the whole value one format
    // even if the field's name had several.
    first.setPosition(f.Position + 1);
    const QTextCharFormat format = first.charFormat();  // the format of the "«"
    edit.setPosition(f.Position);
    edit.setPosition(f.Position + f.Length, QTextCursor::KeepAnchor);
    edit.insertText(*fills[i].second, format);
  }
  edit.endEditBlock();
}

// Replaces a given text directly, outside the merge rules. The result is true only if at least one
// place was replaced; an error is shown to the user together with the placeholder and gives false.
bool TDataModuleRich::ReplacePlaceholder(const QString& placeholder, const QString& value, QTextDocument* doc) {
  if (!doc) return false;
  try {
    return richtext::ReplaceInDocument(doc, placeholder, value) > 0;
  } catch (const std::exception& e) {
    Messages::ShowError(QStringLiteral("Fehler: ") + QString::fromUtf8(e.what()) + QStringLiteral("\r\n") + placeholder);
  }
  return false;
}

QString TDataModuleRich::LetterPath(const QString& fileName) {
  const QString name = fileName.trimmed();
  if (name.isEmpty()) return QString();
  // A name with a slash or backslash is taken as a path of its own; a bare name such as
  // "Brief.rtf" is looked for where DocumentPath puts it. An empty name stays empty, which
  // LoadLetter reports as unreadable.
  const bool hasFolder = name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/'));
  return TPathHelper::NativePath(hasFolder ? name : ZRFunctions::DocumentPath(name));
}

bool TDataModuleRich::LoadLetter(const QString& fileName, QTextDocument* doc, QString* why) {
  const QString path = LetterPath(fileName);
  QFile file(path);
  // On failure the document is left untouched. The message names the full path that was tried, or
  // the given name if no path came about; why may be null.
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    if (why)
      *why = QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden.")
                 .arg(path.isEmpty() ? fileName.trimmed() : path);
    return false;
  }
  richtext::TRtfReader::Read(file.readAll(), doc);
  return true;
}

QString TDataModuleRich::MergeFailureText(const QString& fileName, const QString& error) {
  // Both texts go into one arg call, so a "%2" inside the file name is not taken for the place of
  // the error.
  return QStringLiteral("Das Anschreiben \"%1\" konnte nicht gefüllt werden: %2").arg(fileName, error);
}
