#pragma once
// The document types of a print run and the option boxes of the print dialog, as constant
// tables: the number label and the head's number and date field of each type, and each box's
// group, caption, hint, stored key and default. The dialog builds its boxes from kOptionDefs;
// the option set ("_KZDruck.ini") stores exactly these keys (and Kopien, written only).

#include <QString>

#include <array>

namespace docprint {

struct TDocTypeInfo {
  const char* DocType;
  const char* NumberLabel;
  const char* NumberField;  // "" = the type has no number in the head
  const char* DateField;    // "" = the type writes no date
};

inline constexpr std::array<TDocTypeInfo, 8> kDocTypes{{
    {"Projekt", "Nummer:", "", ""},
    {"Angebot", "Angebotsnummer:", "ANGEBOTSNR", "AngDate"},
    {"Auftrag", "Auftragsnummer:", "AUFTRAGSNR", "AuftrDate"},
    {"AbschlRech", "Rechnungsnummer:", "RECHNNR", "RechDate"},
    {"TeilRechnung", "Rechnungsnummer:", "RECHNNR", "RechDate"},
    {"Rechnung", "Rechnungsnummer:", "RECHNNR", "RechDate"},
    {"SchlussRech", "Rechnungsnummer:", "RECHNNR", "RechDate"},
    {"Gutschrift", "Gutschriftsnummer:", "GUTSCHRNR", "GutschrDate"},
}};

// The entry of the type; an unknown text is treated as "Projekt".
inline const TDocTypeInfo& DocTypeInfo(const QString& docType) {
  for (const TDocTypeInfo& info : kDocTypes)
    if (docType == QLatin1String(info.DocType)) return info;
  return kDocTypes[0];
}
inline bool IsInvoiceType(const QString& t) {
  return t == QLatin1String("Rechnung") || t == QLatin1String("SchlussRech") || t == QLatin1String("TeilRechnung") ||
         t == QLatin1String("AbschlRech");
}
// The part-invoice family: final, part and down-payment invoices.
inline bool IsPartInvoiceType(const QString& t) {
  return t == QLatin1String("SchlussRech") || t == QLatin1String("TeilRechnung") || t == QLatin1String("AbschlRech");
}

enum TOptionPlace { opFormular, opBooking, opPrinter };

struct TOptionDef {
  const char* Group;  // caption of the group box on "Formular"
  const char* Caption;
  const char* Hint;
  const char* Key;
  bool Default;
  TOptionPlace Place = opFormular;
};

inline constexpr std::array<TOptionDef, 41> kOptionDefs{{
    {"Text ", "Kurztext", "Kurztext drucken", "Kurztext", true},
    {"Text ", "Langtext", "Langtext drucken", "Langtext", false},
    {"Text ", "Vortext", "Vortext drucken", "VorText", true},
    {"Text ", "Endtext", "Abschlußtext drucken", "EndText", true},
    {"Text ", "n.Zusammenst.", "Abschlußtext nach Zusammenstellung drucken", "EndTextnachZus", false},
    {"Los ", "Summe", "Lossumme drucken", "LosSumme", false},
    {"Los ", "Vorschub", "", "LosVorschub", false},
    {"Los ", "Zusammenst.", "", "LosZus", false},
    {"Titel ", "Summe", "", "TitelSumme", false},
    {"Titel ", "Vorschub", "", "TitelVorschub", false},
    {"Titel ", "Zusammenst.", "", "TitelZus", false},
    {"Position ", "mit Artikelnr.", "", "ArtikelNr", false},
    {"Position ", "keine Mengen", "", "NoMenge", false},
    {"Position ", "Textpositionen", "", "TextPos", true},
    {"Position ", "0 Menge druck.", "", "NullMenge", false},
    {"Position ", "mit Alternativpos.", "", "Alternativ", true},
    {"Position ", "mit Eventualpos.", "", "Eventual", true},
    {"Position ", "LMFGS getr.", "Lohn, Material, Fremdlei.,Geräte,Sonstiges getrennt ausgeben!?", "LM", false},
    {"Position ", "Text auflösen", "Datanorm Langtexte auflösen?", "Aufloesen", false},
    {"Summen ", "ohne Endsumme", "", "NoSummary", false},
    {"Summen ", "Pauschalsumme", "", "Pauschal", false},
    {"Summen ", "VOB Abrechnung", "Abrechnung nach VOB nur bei kummulierter Abrechnung sinnvoll!", "Abrechn", false},
    {"Summen ", "Sicherheit", "", "Sicherheit", true},
    {"Summen ", "Nachlass", "", "Rabatt", true},
    {"Summen ", "nur Nachträge", "", "Nachtrag", false},
    {"Summen ", "Ausgabe Euro", "", "Euro", false},
    {"Summen ", "LMFGS Summe", "", "LMFGS", false},
    {"Summen ", "abzgl. Zahlung", "", "ReZahl", false},
    {"Summen ", "Abzüge", "Abzugsarten in Angebot und Auftrag ausgeben", "Abzuege", false},
    {"Zuweisungen ", "mit Langtext", "Ausgabe nur möglich mit Langtext der Position!", "ZuweisungText", false},
    {"Zuweisungen ", "mit Preisen", "", "ZuweisungPreis", false},
    {"Zuweisungen ", "Stücklistenpos.", "", "Zuweisung", false},
    {"Zuweisungen ", "mit Massen", "", "ZuweisungMas", false},
    {"Zuweisungen ", "CU im Preis", "Kupferzuschlag im Positionspreis ausgeben!", "Kupfer", false},
    {"Zuweisungen ", "Massen kumul.", "", "ZuweisungMasKum", false},
    {"Zuweisungen ", "Mas.Zeilensum.", "Massenberechnung mit Zeilensummen ausgeben", "ZuweisungMasZeile", false},
    {"Zuweisungen ", "ohne Lohnarten", "", "ohneLohn", false},
    {"Zuweisungen ", "Zahlungsaufst.", "Zahlungen nach dem Druck ausgeben", "Zahlungen", false},
    {"", "verbuchen", "Verbuchung nur bei Druck aktiv!", "Verbuch", false, opBooking},
    {"", "Material verbuchen", "Verbuchung nur bei Druck aktiv!", "Material", false, opBooking},
    {"", "Sortierung", "", "Sort", false, opPrinter},
}};

}  // namespace docprint
