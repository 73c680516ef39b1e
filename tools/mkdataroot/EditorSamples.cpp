// The demo's offer 1200 to copy from in the page editor: a lot with a title of two service
// positions (the first with a bill of materials and measurement lines), an alternative title and
// a supplement title.
#include "DemoSamples.h"

#include <QDate>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"

namespace demo {
namespace {

// Writes offer 1200 in three stages: the head, a chain of one lot, three titles and four
// positions, then the parts and measurement lines of the first position. An existing head ends the
// run early with success. The lambda append does the storing and linking, sharing last and the
// open views with the rest of WriteEditorSamples, while position only fills in what the service
// positions have in common. Both return the new record's position, with 0 for failure, so the
// calls can be tested like conditions. The order of these calls fixes the order of the chain.
const QString kEdsProject = QStringLiteral("1200");

// The result is false in every case, so a caller can report and leave in a single return
// statement.
bool EdsFail(QString* why, const QString& what, int status) {
  if (why) *why = QStringLiteral("Beispielangebot 1200, %1: Status %2.").arg(what).arg(status);
  return false;
}

}  // namespace

bool WriteEditorSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  // If the chain file did not exist yet, OpenSampleFile would create it without the first record
  // id that WriteDocumentSamples sets, so that function has to run before this one.
  auto pos = OpenSampleFile(dataDir, "POS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto pma = OpenSampleFile(dataDir, "PMA_Table", QStringLiteral("KZ_PMA_%1.DAT").arg(n), why);
  auto mas = OpenSampleFile(dataDir, "MAS_Table", QStringLiteral("KZ_MAS_%1.DAT").arg(n), why);
  auto lotView = OpenSampleFile(dataDir, "LOS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto titleView = OpenSampleFile(dataDir, "Titel_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  if (!head || !pos || !pma || !mas || !lotView || !titleView) return false;
  // Used twice: first to see whether the offer exists, then to load the inserted head again.
  auto readHead = [&] {
    head->SetIndexNumber(6);
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kEdsProject));
    return head->GetEqual();
  };
  if (readHead() == 0) return true;  // written by an earlier run

  // Drops the search key that readHead left in the buffer.
  head->ClearBuffer();
  const std::pair<const char*, QString> headFields[] = {
      {"KEY", ProjectKey(kEdsProject)},
      {"KENNZ", QStringLiteral("A")},
      {"ANGEBOTSNR", QStringLiteral("A-1200")},
      {"KONTO", QStringLiteral("10001")},
      {"ANREDE", QStringLiteral("Herrn")},
      {"BEZEICHN", QStringLiteral("Max Mustermann")},
      {"STRASSE", QStringLiteral("Lindenstraße 12")},
      {"ORT", QStringLiteral("70173 Stuttgart")},
      {"BETR1", QStringLiteral("Heizungsmodernisierung (Kopiervorlage)")},
      {"DATUM", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))},
      {"TRECHNR", QStringLiteral("1")},
      {"AUFEBENE", QStringLiteral("1")},
      {"PosAbstand", QStringLiteral("10")},
      {"MWST", QStringLiteral("19")},
      {"ERSTEPOS", QStringLiteral("0")},
  };
  for (const auto& [field, value] : headFields) head->SetFieldValue(QString::fromLatin1(field), value);
  if (!InsertSample(*head, QStringLiteral("Angebotskopf 1200"), why)) return false;
  // Reads the stored head back, so that append later changes ERSTEPOS in that record.
  if (const int s = readHead(); s != 0) return EdsFail(why, QStringLiteral("Angebotskopf"), s);

  int32_t last = 0;
  // Turns an error into 0, the failure value of append, after filling why.
  auto failed = [&](const QString& what, int status) {
    EdsFail(why, what, status);
    return int32_t(0);
  };
  // Appends an element to the offer's chain, its fields written through the view of its kind.
  auto append = [&](char kind, const QString& lot, const QString& title, const QString& number,
                    const std::vector<std::pair<const char*, QString>>& fields) -> int32_t {
    // Any kind other than L and T goes through the position view.
    TVAccess& view = kind == 'L' ? *lotView : kind == 'T' ? *titleView : *pos;
    view.ClearBuffer();
    SetChainKey(view, kEdsProject, lot, title, number);
    view.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
    view.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    view.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
    // A default that the fields in the loop below may override; the supplement's position sets it
    // to True that way.
    view.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    for (const auto& [f, v] : fields) view.SetFieldValue(QString::fromLatin1(f), v);
    if (const int s = view.Insert(); s != 0) return failed(QStringLiteral("Element"), s);
    const int32_t p = view.Position();
    // The position exists only after the insert, so SELBST is added with a second write.
    view.SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    // Lots and titles come without a number, so their own record position serves as POSNR. It
    // differs from record to record.
    if (number.isEmpty()) view.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(p), 10));
    if (const int s = view.Update(); s != 0) return failed(QStringLiteral("Element"), s);
    // The predecessor is loaded through the position view whatever its kind, since the three views
    // share one file and only NAECHST changes. For a new position this overwrites the buffer of
    // view, which is harmless because the element has already been updated. The first element has
    // no predecessor and is entered in the head instead.
    if (last) {
      pos->SetPosition(last);
      if (pos->GetDirect() != 0) return 0;
      pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(p));
      if (const int s = pos->Update(); s != 0) return failed(QStringLiteral("Verkettung"), s);
    } else {
      head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(p));
      if (const int s = head->Update(); s != 0) return failed(QStringLiteral("Angebotskopf"), s);
    }
    // Set only once the link is stored; the next element takes it as VOR.
    last = p;
    return p;
  };
  // Lot 01, the service item and the unit are fixed here. The number is passed in full, so its lot
  // and title parts must agree with the title argument, as in 01.2.0010 for title 2.
  auto position = [&](const QString& title, const QString& number, const char* text, const char* menge,
                      const char* preis, const QString& statDr, bool supplement) {
    return append('P', QStringLiteral("01"), title, number,
                  {{"KENNUNG", QStringLiteral("S")}, {"POS_KONTO", QStringLiteral("100")},
                   {"POSBEZ1", QString::fromUtf8(text)}, {"EM", QStringLiteral("Stk")},
                   {"MENGE01", QString::fromLatin1(menge)}, {"EPREIS", QString::fromLatin1(preis)},
                   {"STATDR", statDr}, {"NACHTRAG", supplement ? QStringLiteral("True") : QStringLiteral("False")}});
  };
  const QString zero = QStringLiteral("0");
  if (!append('L', QStringLiteral("01"), QString(), QString(), {{"L_BEZ1", QStringLiteral("Heizungsmodernisierung")}}))
    return false;
  if (!append('T', QStringLiteral("01"), QStringLiteral("1"), QString(), {{"T_BEZ1", QStringLiteral("Kesseltausch")}}))
    return false;
  // The || stops at the first position that fails, so nothing is chained behind a missing element.
  if (!position(QStringLiteral("1"), QStringLiteral("01.1.0010"), "Gas-Brennwertkessel montieren", "1", "480", zero, false) ||
      !position(QStringLiteral("1"), QStringLiteral("01.1.0020"), "Abgasleitung anschließen", "1", "210", zero, false))
    return false;
  // The alternative is marked twice: T_STATUS 1 on the title and STATDR 3 on its position. The
  // other positions have STATDR 0.
  if (!append('T', QStringLiteral("01"), QStringLiteral("2"), QString(),
              {{"T_BEZ1", QStringLiteral("Alternativ: Wärmepumpe")}, {"T_STATUS", QStringLiteral("1")}}) ||
      !position(QStringLiteral("2"), QStringLiteral("01.2.0010"), "Luft-Wasser-Wärmepumpe montieren", "1", "1250",
                QStringLiteral("3"), false))
    return false;
  // The supplement is marked on its position, by NACHTRAG True and by the N in front of the
  // number, which makes N01.3.0010 exactly 10 characters long.
  if (!append('T', QStringLiteral("01"), QStringLiteral("3"), QString(), {{"T_BEZ1", QStringLiteral("Nachtrag: Heizkörper")}}) ||
      !position(QStringLiteral("3"), QStringLiteral("N01.3.0010"), "Heizkörper tauschen", "4", "95", zero, true))
    return false;

  // The first position's bill of materials and measurement lines.
  const std::pair<const char*, const char*> parts[] = {{"M", "Gas-Brennwertkessel 24 kW"}, {"M", "Anschlussset"}, {"L", "Monteur"}};
  int line = 0;
  for (const auto& [art, text] : parts) {
    pma->ClearBuffer();
    pma->SetFieldValue(QStringLiteral("KommNr"), ProjectKey(kEdsProject));
    pma->SetFieldValue(QStringLiteral("Losnr"), QStringLiteral("01"));
    pma->SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    // Project, lot, title and number must match the first position appended above, as nothing else
    // here ties the part to it. Title and number go through JustifyKey with width 10; 01.1.0010
    // has 9 characters and fits.
    pma->SetFieldValue(QStringLiteral("PosNR"), TForm_Controll::JustifyKey(QStringLiteral("01.1.0010"), 10));
    // Unlike NAECHST in the chain, this holds a running line number, 1 to 3 for the three parts,
    // and not a record position.
    pma->SetFieldValue(QStringLiteral("Naechst"), QString::number(++line));
    pma->SetFieldValue(QStringLiteral("Art1"), QString::fromLatin1(art));
    pma->SetFieldValue(QStringLiteral("Bez1"), QString::fromUtf8(text));
    pma->SetFieldValue(QStringLiteral("Einheit"), QStringLiteral("Stk"));
    if (!InsertSample(*pma, QStringLiteral("Stücklistenzeile 1200"), why)) return false;
  }
  // The measurement lines repeat the same four key values under their own field names and are told
  // apart by LFDNR, 1 for the boiler line and 2 for the reserve.
  for (int l = 1; l <= 2; ++l) {
    mas->ClearBuffer();
    mas->SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(kEdsProject));
    mas->SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("01"));
    mas->SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    mas->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QStringLiteral("01.1.0010"), 10));
    mas->SetFieldValue(QStringLiteral("LFDNR"), QString::number(l));
    mas->SetFieldValue(QStringLiteral("POSBER_1"), l == 1 ? QStringLiteral("Kessel Keller") : QStringLiteral("Reserve"));
    if (!InsertSample(*mas, QStringLiteral("Aufmaßzeile 1200"), why)) return false;
  }
  return true;
}

}  // namespace demo
