// The demo's maintenance invoice R-1100 of project 1100: long enough for the page editor to page
// through (a pre-text, two lots of two titles with ten positions each, a closing text), written
// through the document model's chain insert, as the editor's bands insert their elements.
#include "DemoSamples.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <functional>
#include <memory>
#include <utility>

#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "TVAccess.h"
#include "ZRChainOps.h"

namespace demo {
namespace {

// Builds a whole invoice in the document chain and, separately, writes two RTF pre-texts.
// WritePageEditorSamples stores the head first, then passes each element through one insert
// helper, which hands the band a control and a fill function and lets the chain operations do the
// linking. The band carries the state between calls: its position is the element just inserted, so
// the order of calls is the order of the document. Text elements get their body afterwards, stored
// under that position. WritePageEditorTemplates shares nothing with this and only touches files.
const QString kPesProject = QStringLiteral("1100");
constexpr double kPesHourlyWage = 60.0;

// Gives back false in every case, so that a caller can report and leave in one statement; a null
// why drops the text.
bool PesFail(QString* why, const QString& what, int status) {
  if (why) *why = QStringLiteral("Beispielrechnung R-1100, %1: Status %2.").arg(what).arg(status);
  return false;
}

// The chain operations' view of the element being inserted: each element is inserted after the
// one before (at the front while there is none) through the control of its kind.
class TPesChainBand : public TZRChainBand {
 public:
  explicit TPesChainBand(TVAccess& head) : Head(head) {}
  // RecordPosition and CurrentPos read the same value, and SetRecordPosition moves it. It starts
  // at 0, which stands for no element before, so a band serves one document from its first element
  // on.
  int32_t RecordPosition() const override { return Position; }
  void SetRecordPosition(int32_t p) override { Position = p; }
  TVAccess& Control() override { return *Chain; }
  QString ProjectNumber() const override { return kPesProject; }
  // The band keeps no renumbering state: both flags read false whatever is set. The status is
  // dropped as well, because the insert helper takes it from InsertRecord's result.
  void SetLastStatus(int) override {}
  bool Renumbering() const override { return false; }
  void SetRenumbering(bool) override {}
  bool RenumberingUp() const override { return false; }
  void SetRenumberingUp(bool) override {}
  void SetModified(bool) override {}
  void DetachExitHandler() override {}
  int32_t CurrentPos() const override { return Position; }
  // Reads the head's buffer, not the file, so the head has to be loaded before the first insert.
  // Empty text gives 0.
  int32_t GetErstePos() override { return Head.FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt(); }
  // Updates the head through its buffer, so the head control has to stay on this invoice until the
  // last element is inserted.
  int SetErstePos(int32_t position) override {
    Head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(position));
    return Head.Update();
  }
  // Runs the fill function of the current insert on the control chosen for it; 0 reports success,
  // since the fill function returns no status.
  int InitRecord() override {
    Fill(*Chain);
    return 0;
  }
  int LoadData() override { return 0; }
  int RenumberSubRecords(const QString&, const QString&, int, const QString&) override { return 0; }
  void RefreshNumbers() override {}

  TVAccess& Head;
  // Null until the first insert. Chain and Fill have to be set before the chain operations run, as
  // Control and InitRecord use them directly.
  TVAccess* Chain = nullptr;
  std::function<void(TVAccess&)> Fill;
  int32_t Position = 0;  // the element inserted last
};

// Sets the fields that the element kinds share. The key goes as deep as the element: a lot leaves
// title and number empty, a title leaves the number empty, and the pre-text and closing text leave
// all three empty.
void PesElement(TVAccess& chain, char kind, const QString& lot, const QString& title, const QString& number,
                const QString& kennung) {
  chain.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  SetChainKey(chain, kPesProject, lot, title, number);
  chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("KENNUNG"), kennung);
  chain.SetFieldValue(QStringLiteral("TDATUM"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

struct TPesPosition {
  const char *Kennung, *Konto, *Bez, *Unit, *Menge, *Preis;
  int CostType;  // 1 wage, 2 material
};

// Two decimals and a comma, with no thousands separator: 48 gives 48,00.
QString PesMoney(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

}  // namespace

bool WritePageEditorSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  const QString chainFile = QStringLiteral("KZ_LTP_%1.DAT").arg(n);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  auto pos = OpenSampleFile(dataDir, "POS_Table", chainFile, why);
  auto lot = OpenSampleFile(dataDir, "LOS_Table", chainFile, why);
  auto title = OpenSampleFile(dataDir, "Titel_Table", chainFile, why);
  auto text = OpenSampleFile(dataDir, "POS_TXT_Table", chainFile, why);
  auto lines = OpenSampleFile(dataDir, "PTX_Table", QStringLiteral("KZ_PTX_%1.DAT").arg(n), why, 437, 1024);
  auto rich = OpenSampleFile(dataDir, "PTX_Neu_Table", QStringLiteral("KZ_PXN_%1.DAT").arg(n), why, 437, 4096);
  if (!head || !pos || !lot || !title || !text || !lines || !rich) return false;

  auto readHead = [&] {
    head->SetIndexNumber(6);
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kPesProject));
    return head->GetEqual();
  };
  if (readHead() == 0) return true;  // written by an earlier run

  const QDate today = QDate::currentDate();
  head->ClearBuffer();
  // RechDate counts days from 30 December 1899, so 1 January 1900 would be 2, while DATUM holds
  // the same day as text. ERSTEPOS starts at 0 because the chain has no element yet; the band
  // changes it through SetErstePos.
  const std::pair<const char*, QString> headFields[] = {
      {"KEY", ProjectKey(kPesProject)},
      {"KENNZ", QStringLiteral("w")},
      {"RECHNNR", QStringLiteral("R-1100")},
      {"RechDate", QString::number(QDate(1899, 12, 30).daysTo(today))},
      {"KONTO", QStringLiteral("10001")},
      {"KUNDENKEY", QStringLiteral("MUSTERMANN")},
      {"ANREDE", QStringLiteral("Herrn")},
      {"BEZEICHN", QStringLiteral("Max Mustermann")},
      {"STRASSE", QStringLiteral("Lindenstraße 12")},
      {"ORT", QStringLiteral("70173 Stuttgart")},
      {"BETR1", QStringLiteral("Jahreswartung Heizung und Sanitär")},
      {"BAUSTELLE", QStringLiteral("Lindenstraße 12")},
      {"DATUM", today.toString(QStringLiteral("dd.MM.yyyy"))},
      {"TRECHNR", QStringLiteral("1")},
      {"SCHLUSSRECHN", QStringLiteral("False")},
      {"VOB_RECHN", QStringLiteral("False")},
      {"AUFEBENE", QStringLiteral("1")},
      {"PosAbstand", QStringLiteral("1")},
      {"MWST", QStringLiteral("19")},
      {"ERSTEPOS", QStringLiteral("0")},
  };
  for (const auto& [field, value] : headFields) head->SetFieldValue(QString::fromLatin1(field), value);
  SetSampleHeadCalculation(*head, PesMoney(kPesHourlyWage));
  if (!InsertSample(*head, QStringLiteral("Rechnungskopf R-1100"), why)) return false;
  // The band reads and updates ERSTEPOS on this control, so the stored head has to be its current
  // record before the first insert.
  if (const int status = readHead(); status != 0) return PesFail(why, QStringLiteral("Rechnungskopf"), status);

  TPesChainBand band(*head);
  TZRChainOps ops(band);
  // The fill functions capture local variables by reference, so they have to run before the helper
  // returns. The band keeps the last one afterwards, but nothing may call it then.
  auto insert = [&](TVAccess& control, const QString& what, std::function<void(TVAccess&)> fill) {
    band.Chain = &control;
    band.Fill = std::move(fill);
    const int status = ops.InsertRecord();
    if (status != 0) {
      if (why) {
        // The messages of the chain operations are preferred, and the bare status appears only if
        // there are none.
        const QStringList shown = ops.Messages();
        *why = shown.isEmpty() ? QStringLiteral("Beispielrechnung R-1100, %1: Status %2.").arg(what).arg(status)
                               : QStringLiteral("Beispielrechnung R-1100, %1: %2").arg(what, shown.join(QLatin1Char(' ')));
      }
      return false;
    }
    return true;
  };
  TDocumentTexts texts(lines.get(), rich.get());
  // The element comes first, because its body is stored under the position that the insert leaves
  // in the band.
  auto textElement = [&](char kind, const QString& what, const QStringList& body) {
    if (!insert(*text, what, [&](TVAccess& c) { PesElement(c, kind, QString(), QString(), QString(), QStringLiteral("T")); }))
      return false;
    QString error;
    if (WriteSampleText(texts, kPesProject, band.Position, body, &error)) return true;
    if (why) *why = QStringLiteral("Beispielrechnung R-1100, %1: %2").arg(what, error);
    return false;
  };

  if (!textElement('V', QStringLiteral("Vortext"),
                   {QStringLiteral("Sehr geehrter Herr Mustermann,"),
                    QStringLiteral("für die Jahreswartung Ihrer Anlagen berechnen wir Ihnen:")}))
    return false;

  struct TPesTitle {
    const char *Lot, *LotName, *Title, *TitleName;
    // The loop below visits all ten places, so a title with fewer rows would still get ten
    // positions, the rest of them empty.
    TPesPosition Positions[10];
  };
  // Titles of one lot have to stand together: a lot element is inserted whenever the lot number
  // changes from one row to the next. These four rows give two lots and 40 positions.
  const TPesTitle titles[] = {
      {"01", "Heizung", "1", "Wärmeerzeuger",
       {{"S", "100", "Wartung Gas-Brennwertkessel", "Stk", "1", "146,00", 1},
        {"S", "100", "Brenner reinigen und einstellen", "Stk", "1", "58,00", 1},
        {"S", "100", "Abgasmessung durchführen", "Stk", "1", "35,00", 1},
        {"M", "1020", "Zünd- und Überwachungselektrode", "Stk", "1", "42,50", 2},
        {"M", "1021", "Dichtungssatz Brennerflansch", "Stk", "1", "18,90", 2},
        {"S", "100", "Ausdehnungsgefäß prüfen", "Stk", "1", "22,00", 1},
        {"S", "100", "Anlagendruck prüfen und nachfüllen", "Stk", "1", "16,00", 1},
        {"M", "1022", "Heizungswasser-Vollentsalzung", "l", "20", "2,40", 2},
        {"S", "100", "Sicherheitsventil prüfen", "Stk", "1", "12,00", 1},
        {"S", "100", "Regelung prüfen, Zeiten einstellen", "Stk", "1", "24,00", 1}}},
      {"01", "Heizung", "2", "Verteilung",
       {{"S", "100", "Heizkreispumpe prüfen", "Stk", "2", "14,00", 1},
        {"S", "100", "Heizkörper entlüften", "Stk", "12", "3,50", 1},
        {"M", "1000", "Kupferrohr 15 x 1 mm", "m", "3", "9,80", 2},
        {"M", "1010", "Pressfitting Bogen 90°", "Stk", "4", "4,20", 2},
        {"M", "1023", "Thermostatkopf", "Stk", "2", "19,80", 2},
        {"S", "100", "Thermostatköpfe tauschen", "Stk", "2", "9,00", 1},
        {"S", "100", "Hydraulischen Abgleich prüfen", "Stk", "1", "45,00", 1},
        {"M", "1024", "Kugelhahn 3/4\"", "Stk", "1", "14,60", 2},
        {"S", "100", "Kugelhahn einbauen", "Stk", "1", "18,00", 1},
        {"S", "100", "Dichtheitsprüfung Verteilung", "Stk", "1", "28,00", 1}}},
      {"02", "Sanitär", "1", "Trinkwasser",
       {{"S", "100", "Hauswasserstation warten", "Stk", "1", "38,00", 1},
        {"M", "1030", "Filtereinsatz Rückspülfilter", "Stk", "1", "26,40", 2},
        {"S", "100", "Druckminderer einstellen", "Stk", "1", "14,00", 1},
        {"S", "100", "Speicher entkalken", "Stk", "1", "86,00", 1},
        {"M", "1031", "Schutzanode Warmwasserspeicher", "Stk", "1", "48,90", 2},
        {"S", "100", "Zirkulationspumpe prüfen", "Stk", "1", "14,00", 1},
        {"S", "100", "Warmwassertemperatur prüfen", "Stk", "1", "8,00", 1},
        {"M", "1032", "Perlator Waschtisch", "Stk", "3", "4,80", 2},
        {"S", "100", "Armaturen prüfen", "Stk", "3", "6,00", 1},
        {"S", "100", "Sicherheitsgruppe prüfen", "Stk", "1", "12,00", 1}}},
      {"02", "Sanitär", "2", "Abwasser",
       {{"S", "100", "Hebeanlage warten", "Stk", "1", "64,00", 1},
        {"S", "100", "Rückstauverschluss prüfen", "Stk", "1", "22,00", 1},
        {"M", "1040", "Dichtung Rückstauklappe", "Stk", "1", "11,70", 2},
        {"S", "100", "Siphon Küche reinigen", "Stk", "1", "16,00", 1},
        {"M", "1041", "HT-Rohr DN 50", "m", "2", "5,60", 2},
        {"M", "1042", "HT-Bogen DN 50 45°", "Stk", "2", "2,10", 2},
        {"S", "100", "Abwasserleitung spülen", "m", "8", "4,50", 1},
        {"S", "100", "Bodenablauf reinigen", "Stk", "2", "9,00", 1},
        {"S", "100", "Spülkasten einstellen", "Stk", "2", "12,00", 1},
        {"S", "100", "Anfahrt Kundendienst", "Stk", "1", "39,00", 1}}},
  };
  QString lastLot;
  for (const TPesTitle& t : titles) {
    const QString lotNr = QString::fromLatin1(t.Lot), titleNr = QString::fromLatin1(t.Title);
    if (lotNr != lastLot) {
      lastLot = lotNr;
      if (!insert(*lot, QStringLiteral("Los ") + lotNr, [&](TVAccess& c) {
            PesElement(c, 'L', lotNr, QString(), QString(), QStringLiteral(" "));
            c.SetFieldValue(QStringLiteral("L_BEZ1"), QString::fromUtf8(t.LotName));
          }))
        return false;
    }
    if (!insert(*title, QStringLiteral("Titel %1.%2").arg(lotNr, titleNr), [&](TVAccess& c) {
          PesElement(c, 'T', lotNr, titleNr, QString(), QStringLiteral(" "));
          c.SetFieldValue(QStringLiteral("T_BEZ1"), QString::fromUtf8(t.TitleName));
        }))
      return false;
    int number = 0;
    for (const TPesPosition& p : t.Positions) {
      const QString nr = QString::number(++number);
      const QString price = QString::fromLatin1(p.Preis);
      const double total = QString::fromLatin1(p.Menge).toDouble() * QString(price).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
      if (!insert(*pos, QStringLiteral("Position %1.%2.%3").arg(lotNr, titleNr, nr), [&](TVAccess& c) {
            PesElement(c, 'P', lotNr, titleNr, nr, QString::fromLatin1(p.Kennung));
            c.SetFieldValue(QStringLiteral("POS_KONTO"), QString::fromLatin1(p.Konto));
            c.SetFieldValue(QStringLiteral("POSBEZ1"), QString::fromUtf8(p.Bez));
            c.SetFieldValue(QStringLiteral("EM"), QString::fromLatin1(p.Unit));
            c.SetFieldValue(QuantityField(0), QString::fromLatin1(p.Menge));
            c.SetFieldValue(QStringLiteral("EPREIS"), price);
            c.SetFieldValue(QStringLiteral("GESAMT"), PesMoney(total));
            c.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
            c.SetFieldValue(QStringLiteral("MWST"), QStringLiteral("1"));
            // All three levels get the same price and factor. Field names are built from the cost
            // type and then the level: material on level 3 goes to NETTO23 and FAKTOR23.
            for (int l = 1; l <= 3; ++l) {
              const QString level = QString::number(l), type = QString::number(p.CostType);
              c.SetFieldValue(QStringLiteral("PREIS") + level, price);
              c.SetFieldValue(QStringLiteral("NETTO") + type + level, price);
              if (p.CostType == 1) {
                // A service's wage is priced from its minutes and the hourly wage (the demo's
                // 60,00 makes a minute cost 1,00), as the position band prices it again.
                c.SetFieldValue(QStringLiteral("STDLOHN") + level, PesMoney(kPesHourlyWage));
                // The price text doubles as the minutes: 146,00 stands for 146 minutes, which at
                // 60,00 an hour cost 146,00 again. With another hourly wage the minutes would have
                // to be worked out from the price.
                c.SetFieldValue(QStringLiteral("ZEIT1") + level, price);
              }
              c.SetFieldValue(QStringLiteral("FAKTOR") + type + level, QStringLiteral("1"));
              c.SetFieldValue(QStringLiteral("KALKON") + level, QStringLiteral("True"));
              c.SetFieldValue(QStringLiteral("FESTON") + level, QStringLiteral("False"));
            }
          }))
        return false;
    }
  }
  return textElement('A', QStringLiteral("Schlusstext"),
                     {QStringLiteral("Die nächste Wartung empfehlen wir in zwölf Monaten."),
                      QStringLiteral("Vielen Dank für Ihren Auftrag."), QStringLiteral("Mit freundlichen Grüßen")});
}

// Creates the two files only where they are missing, so a text changed by the user outlives
// another run. The root has to end with a slash, as the folder name is appended directly.
bool WritePageEditorTemplates(const QString& root, QString* why) {
  const QString folder = root + QStringLiteral("DATA/DOC/");
  // Code page 1252 escapes, as the text editor writes its RTF. The offer's, and the invoice's
  // that "Ne&u" makes in the maintenance program (an invoice with its number).
  const std::pair<const char*, QByteArray> templates[] = {
      {"_Angebot-Vortext.RTF",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
       "Sehr geehrte Damen und Herren,\\par\\par "
       "wir danken f\\'fcr Ihre Anfrage und bieten Ihnen die folgenden Leistungen an:\\par}"},
      {"_Direktrechnung-Vortext.RTF",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
       "Sehr geehrte Damen und Herren,\\par\\par "
       "f\\'fcr die ausgef\\'fchrten Arbeiten berechnen wir Ihnen:\\par}"},
  };
  for (const auto& [name, rtf] : templates) {
    const QString file = folder + QString::fromLatin1(name);
    if (QFile::exists(file)) continue;
    QFile f(file);
    // The order of the tests matters: the folder has to exist before open, which doesn't create
    // it, and flush brings out write errors that buffering would otherwise hold back until the
    // file closes. A short write counts as a failure.
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
      if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(file);
      return false;
    }
  }
  return true;
}

}  // namespace demo
