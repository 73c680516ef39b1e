// Document printing's sample files: KZADD.INI in the root, whose [PDF] ExportName makes the
// title of every printed and previewed document (and so the name of its PDF file), and the
// demo final invoice of project 1002 (part 3 after the printed parts 1 and 2), a document that
// shows every element the band engine prints.
#include <QColor>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <memory>

#include "DemoSamples.h"
#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "TVAccess.h"

namespace demo {

// The root is joined to the file name without a separator, so it has to end with one. An existing
// KZADD.INI counts as success and leaves why untouched.
bool WriteDocPrintSamples(const QString& root, QString* why) {
  const QString path = root + QStringLiteral("KZADD.INI");
  if (QFileInfo::exists(path)) return true;  // a root's own template is never replaced
  QFile file(path);
  // A failed open skips the write, because the condition stops at its first true part. Without
  // QIODevice::Text the \r\n goes out unchanged on every platform.
  if (!file.open(QIODevice::WriteOnly) || file.write("[PDF]\r\nExportName=%PrjArt_%PrjNr_%Nummer\r\n") < 0) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

}  // namespace demo


namespace demo {
namespace {

const QString kDpsProject = QStringLiteral("1002");

// Returns false in every case, so a caller can fill the message and leave with one return
// statement. A null why drops the message but not the failure.
bool DpsFail(QString* why, const QString& what, int status) {
  if (why) *why = QStringLiteral("Beispielschlussrechnung 1002, %1: Status %2.").arg(what).arg(status);
  return false;
}

// Starts a fresh element for the chain of project 1002. It clears the buffer first, so fields
// special to an element have to be set after this call and before DpsAppend, which inserts
// whatever the buffer then holds. An empty number is allowed: DpsAppend fills POSNR from the
// record position.
void DpsNew(TVAccess& chain, char kind, const QString& lot, const QString& title, const QString& number,
            const QString& kennung) {
  chain.ClearBuffer();
  chain.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  SetChainKey(chain, kDpsProject, lot, title, number);
  chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("KENNUNG"), kennung);
  chain.SetFieldValue(QStringLiteral("TDATUM"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}

// Appends the element in the buffer at the chain's end; an element without a number of its own
// takes its record position as POSNR.
bool DpsAppend(TVAccess& chain, TVAccess& head, int32_t& last, const QString& what, QString* why) {
  // True when POSNR is still blank, that is when the element gets its record position as number
  // below. It is read before the insert, while the buffer holds what DpsNew left there.
  const bool ownNumber = chain.FieldValue(QStringLiteral("POSNR")).trimmed().isEmpty();
  // The back link is known now: the last element's position, or 0 for the first one. SELBST has to
  // wait for the insert, and NAECHST stays 0 until a later element is appended behind this one.
  chain.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
  chain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("0"));
  int status = chain.Insert();
  if (status != 0) return DpsFail(why, what, status);
  // The file assigns the position during Insert, so the record is written twice: once to get its
  // place, then again with SELBST and perhaps POSNR filled in.
  const int32_t self = chain.Position();
  chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
  if (ownNumber) chain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(self), 10));
  if ((status = chain.Update()) != 0) return DpsFail(why, what, status);
  // The first element has no predecessor to link, so the project head points to it instead. This
  // needs the project's record to be still current in head, as the lookup in
  // WriteDocPrintProjectSamples left it.
  if (last == 0) {
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
    status = head.Update();
  } else {
    // Re-reads the predecessor to set its forward link. With last at 100 and self at 250, record
    // 250 already has VOR 100, and record 100 now gets NAECHST 250. The read replaces the new
    // element in the buffer, so the next element must begin with DpsNew.
    chain.SetPosition(last);
    if ((status = chain.GetDirect()) == 0) {
      chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      status = chain.Update();
    }
  }
  if (status != 0) return DpsFail(why, what, status);
  // Moves on only after both directions are linked. Callers also use this value as the record
  // position under which they save the element's text.
  last = self;
  return true;
}

// Two decimals with a decimal comma and no thousands separator: 28.5 becomes "28,50" and 11800
// becomes "11800,00".
QString DpsMoney(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// A position with its quantities of the whole document and of parts 1 to 3.
void DpsPosition(TVAccess& pos, const QString& lot, const QString& title, const char* number, const char* text,
                 const char* unit, double price, const double (&parts)[3], int status, const QString& kennung = "M") {
  DpsNew(pos, 'P', lot, title, QString::fromLatin1(number), kennung);
  pos.SetFieldValue(QStringLiteral("POSBEZ1"), QString::fromUtf8(text));
  pos.SetFieldValue(QStringLiteral("EM"), QString::fromLatin1(unit));
  // The whole quantity is derived from the parts, so the two cannot drift apart: 0.4 + 0.4 + 0.2
  // gives "1,00" for the boiler, 10 + 10 + 12 gives "32,00" for the pipe.
  const double whole = parts[0] + parts[1] + parts[2];
  pos.SetFieldValue(QuantityField(0), DpsMoney(whole));
  for (int n = 1; n <= 3; ++n) pos.SetFieldValue(QuantityField(n), DpsMoney(parts[n - 1]));
  // Typed prices without calculation data: fixed, so that the print's price engine keeps them.
  for (int l = 1; l <= 3; ++l) {
    pos.SetFieldValue(QStringLiteral("PREIS%1").arg(l), DpsMoney(price));
    pos.SetFieldValue(QStringLiteral("FESTON%1").arg(l), QStringLiteral("True"));
  }
  pos.SetFieldValue(QStringLiteral("EPREIS"), DpsMoney(price));
  // The total covers the whole document, not the current part: 28.5 times 32 is stored as
  // "912,00". A position with price 0 gets "0,00".
  pos.SetFieldValue(QStringLiteral("GESAMT"), DpsMoney(TForm_Controll::Round2(price * whole)));
  pos.SetFieldValue(QStringLiteral("STATDR"), QString::number(status));
  pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
}

}  // namespace

// Builds the invoice as one linked chain, in the order of the DpsAppend calls, then adds the
// payments of the earlier parts. A missing project or an already filled chain is a success with
// nothing written; a failed step ends the run with false, and the records written before it stay.
bool WriteDocPrintProjectSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  // Five table layouts open this same file. A record position obtained through one of them is
  // therefore valid in the others, which lets a single last run through texts, lots, titles and
  // positions.
  const QString chainFile = QStringLiteral("KZ_LTP_%1.DAT").arg(n);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  auto pos = OpenSampleFile(dataDir, "POS_Table", chainFile, why);
  auto lot = OpenSampleFile(dataDir, "LOS_Table", chainFile, why);
  auto title = OpenSampleFile(dataDir, "Titel_Table", chainFile, why);
  auto text = OpenSampleFile(dataDir, "POS_TXT_Table", chainFile, why);
  auto zahl = OpenSampleFile(dataDir, "ZAHL_Table", chainFile, why);
  auto deb = OpenSampleFile(dataDir, "DEB_Table", QStringLiteral("KZ_ADR_%1.DAT").arg(n), why);
  auto lines = OpenSampleFile(dataDir, "PTX_Table", QStringLiteral("KZ_PTX_%1.DAT").arg(n), why, 437, 1024);
  auto rich = OpenSampleFile(dataDir, "PTX_Neu_Table", QStringLiteral("KZ_PXN_%1.DAT").arg(n), why, 437, 4096);
  // Checked before the first write, so a table that does not open leaves the project unchanged.
  if (!head || !pos || !lot || !title || !text || !zahl || !deb || !lines || !rich) return false;
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kDpsProject));
  if (head->GetEqual() != 0) return true;  // no project 1002
  // The first DpsAppend fills ERSTEPOS, so a nonzero value shows that the project has a chain. A
  // blank field converts to 0 and lets the run go on.
  if (head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt() != 0) return true;  // written by an earlier run
  const QDate today = QDate::currentDate();
  // From here on head keeps this project's record in its buffer. The first DpsAppend updates it
  // once more with ERSTEPOS, so head must not be used for another lookup in between.
  head->SetFieldValue(QStringLiteral("TRECHNR"), QStringLiteral("3"));
  head->SetFieldValue(QStringLiteral("KUNDENKEY"), QStringLiteral("WOHNBAU"));
  head->SetFieldValue(QStringLiteral("ANREDE"), QStringLiteral("Firma"));
  head->SetFieldValue(QStringLiteral("STRASSE"), QStringLiteral("Am Bahnhof 3"));
  head->SetFieldValue(QStringLiteral("ORT"), QStringLiteral("71032 Böblingen"));
  if (const int status = head->Update(); status != 0) return DpsFail(why, QStringLiteral("Projektkopf"), status);

  // The customer's contact, for the pre-text's placeholder.
  deb->SetIndexNumber(0);
  deb->ClearBuffer();
  deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  deb->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10002"));
  deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  // Fills the contact only when it is blank, so a name entered by a user survives. A customer that
  // is not found is no error.
  if (deb->GetEqual() == 0 && deb->FieldValue(QStringLiteral("Ansprech")).trimmed().isEmpty()) {
    deb->SetFieldValue(QStringLiteral("Ansprech"), QStringLiteral("Herr Schäfer"));
    if (const int status = deb->Update(); status != 0) return DpsFail(why, QStringLiteral("Kunde 10002"), status);
  }

  // The text object works on the two tables through plain pointers; they are declared earlier in
  // this function and so outlive it.
  TDocumentTexts texts(lines.get(), rich.get());
  // Saves a text under the record position of its chain element, so it has to run after DpsAppend
  // has set last.
  auto writeText = [&](int32_t position, const QStringList& content, const QString& what) {
    QString error;
    if (WriteSampleText(texts, kDpsProject, position, content, &error)) return true;
    if (why) *why = QStringLiteral("Beispielschlussrechnung 1002, %1: %2").arg(what, error);
    return false;
  };
  // 0 means that there is no element yet; it makes the first DpsAppend write the project head
  // instead of a predecessor.
  int32_t last = 0;
  const QString l1 = QStringLiteral("01"), l2 = QStringLiteral("02");

  DpsNew(*text, 'V', QString(), QString(), QString(), QStringLiteral("T"));
  if (!DpsAppend(*text, *head, last, QStringLiteral("Vortext"), why)) return false;
  if (!writeText(last, {QStringLiteral("Sehr geehrte(r) #ansprech,"),
                        QStringLiteral("nach Abschluss der Arbeiten berechnen wir Ihnen wie folgt:")},
                 QStringLiteral("Vortext")))
    return false;

  DpsNew(*lot, 'L', l1, QString(), QString(), QString());
  lot->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Heizzentrale"));
  if (!DpsAppend(*lot, *head, last, QStringLiteral("Los 01"), why)) return false;
  DpsNew(*title, 'T', l1, QStringLiteral("1"), QString(), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Kesselanlage"));
  // The same value goes into all three numbered fields, with the percent flag set beside it, so 10
  // is meant as a percentage.
  for (int l = 1; l <= 3; ++l) {
    title->SetFieldValue(QStringLiteral("T_AUFAB%1").arg(l), QStringLiteral("10"));
    title->SetFieldValue(QStringLiteral("T_AufAbProz%1").arg(l), QStringLiteral("True"));
  }
  if (!DpsAppend(*title, *head, last, QStringLiteral("Titel 1"), why)) return false;
  // The rows are appended in this order. Each must give three part quantities, because DpsPosition
  // takes an array of exactly three; here they add up to 1 in every row, so the stored total
  // equals the price. The last value goes to STATDR: 3 on the alternative, 5 on the lump sum, 7 on
  // the optional item.
  struct TDpsPos {
    const char *Nr, *Text, *Unit;
    double Price;
    double Parts[3];
    int Status;
  } const kessel[] = {
      {"1", "Gas-Brennwertkessel 24 kW", "Stk", 4200, {0.4, 0.4, 0.2}, 0},
      {"2", "Alternativ: Öl-Brennwertkessel", "Stk", 4800, {0, 0, 1}, 3},
      {"3", "Montage und Inbetriebnahme pauschal", "psch", 950, {0.5, 0.3, 0.2}, 5},
      {"4", "Eventual: Neutralisationsanlage", "Stk", 380, {0, 0, 1}, 7},
  };
  for (const TDpsPos& p : kessel) {
    DpsPosition(*pos, l1, QStringLiteral("1"), p.Nr, p.Text, p.Unit, p.Price, p.Parts, p.Status);
    if (!DpsAppend(*pos, *head, last, QStringLiteral("Position %1").arg(QLatin1String(p.Nr)), why)) return false;
  }
  // The subtotal of the positions so far.
  DpsNew(*pos, 'P', l1, QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("Z"));
  // The subtotal bypasses DpsPosition and so carries no quantity or price of its own. That is why
  // NACHTRAG has to be set here by hand.
  pos->SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("Zwischensumme Kesselanlage"));
  pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
  if (!DpsAppend(*pos, *head, last, QStringLiteral("Zwischensumme"), why)) return false;

  // DpsNew clears the buffer, so the 10 percent of title 1 does not carry over to this title.
  DpsNew(*title, 'T', l1, QStringLiteral("2"), QString(), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Alternative: Wärmepumpe"));
  title->SetFieldValue(QStringLiteral("T_STATUS"), QStringLiteral("1"));
  if (!DpsAppend(*title, *head, last, QStringLiteral("Alternativtitel 2"), why)) return false;
  DpsPosition(*pos, l1, QStringLiteral("2"), "1", "Luft-Wasser-Wärmepumpe 12 kW", "Stk", 11800, {0, 0, 1}, 0);
  if (!DpsAppend(*pos, *head, last, QStringLiteral("Position 2.1"), why)) return false;

  DpsNew(*lot, 'L', l2, QString(), QString(), QString());
  lot->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Warmwasser"));
  if (!DpsAppend(*lot, *head, last, QStringLiteral("Los 02"), why)) return false;
  DpsNew(*title, 'T', l2, QStringLiteral("1"), QString(), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Speicher und Leitungen"));
  if (!DpsAppend(*title, *head, last, QStringLiteral("Titel 02.1"), why)) return false;
  // Parts 1 and 2 have used up the tank, so part 3 shows the case of a position with quantity 0.
  DpsPosition(*pos, l2, QStringLiteral("1"), "1", "Warmwasserspeicher 300 l", "Stk", 1650, {0.5, 0.5, 0}, 0);
  if (!DpsAppend(*pos, *head, last, QStringLiteral("Position 02.1.1"), why)) return false;
  // The quantities match the take-off that DpbTakeOff stores for this position: 32 before the
  // first marker, then 4+6, 2*5 and 12. Change both places together, along with the lot, title and
  // number by which it finds the position.
  DpsPosition(*pos, l2, QStringLiteral("1"), "2", "Zirkulationsleitung Kupfer 18 mm", "m", 28.5, {10, 10, 12}, 0);
  if (!DpsAppend(*pos, *head, last, QStringLiteral("Position 02.1.2"), why)) return false;
  // 3 % of the title's positions for small material.
  DpsPosition(*pos, l2, QStringLiteral("1"), "3", "Kleinmaterial 3 %", "%", 0, {1, 1, 1}, 0);
  // The VP_ fields name position 1 and the BP_ fields position 2 of lot 02, title 1, so the range
  // takes in the tank and the pipe but not this position itself. The percentage is the whole
  // quantity, 1 + 1 + 1 = 3; with price 0 the stored total is "0,00".
  for (const auto& [field, value] : {std::pair{"VP_LOSNR", l2}, std::pair{"BP_LOSNR", l2}})
    pos->SetFieldValue(QLatin1String(field), value);
  pos->SetFieldValue(QStringLiteral("VP_TITELNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  pos->SetFieldValue(QStringLiteral("VP_POSNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  pos->SetFieldValue(QStringLiteral("BP_TITELNR"), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  pos->SetFieldValue(QStringLiteral("BP_POSNR"), TForm_Controll::JustifyKey(QStringLiteral("2"), 10));
  pos->SetFieldValue(QStringLiteral("VON_BIS_ART"), QStringLiteral(" "));
  if (!DpsAppend(*pos, *head, last, QStringLiteral("Prozentposition"), why)) return false;

  // The picture of the boiler room (the same file the demo offer shows).
  const QString picture = root + QStringLiteral("Heizraum.jpg");
  // WriteDocumentBandSamples uses the same file name and drawing, so whichever runs first creates
  // the picture and the other reuses it.
  if (!QFileInfo::exists(picture)) {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xEE, 0xF4));
    QPainter p(&image);
    p.setBrush(QColor(0xB0, 0x30, 0x20));
    p.drawRect(80, 30, 80, 110);
    // The painter has to let go of the image before it is saved.
    p.end();
    if (!image.save(picture, "JPG")) {
      if (why) *why = QStringLiteral("Beispielbild %1 kann nicht geschrieben werden.").arg(picture);
      return false;
    }
  }
  // A path of 79 characters plus "#" just fits. With a longer one the element is left out, last
  // stays as it is and the closing text follows the previous element directly.
  if (picture.size() <= 79) {  // LINE01 holds "#" and the path in 80 characters
    DpsNew(*text, 'B', QString(), QString(), QString(), QString());
    text->SetFieldValue(QStringLiteral("LINE01"), QLatin1Char('#') + picture);
    for (const auto& [field, value] : {std::pair{"Pic_Top", "1"}, std::pair{"Pic_Left", "200"},
                                       std::pair{"Pic_Width", "120"}, std::pair{"Pic_Hight", "80"}})
      text->SetFieldValue(QLatin1String(field), QLatin1String(value));
    if (!DpsAppend(*text, *head, last, QStringLiteral("Bild"), why)) return false;
  }

  DpsNew(*text, 'A', QString(), QString(), QString(), QStringLiteral("T"));
  if (!DpsAppend(*text, *head, last, QStringLiteral("Schlusstext"), why)) return false;
  if (!writeText(last, {QStringLiteral("Wir danken für Ihren Auftrag."), QStringLiteral("Mit freundlichen Grüßen")},
                 QStringLiteral("Schlusstext")))
    return false;

  // Parts 1 and 2 were printed and booked: their part-payment entries.
  for (int part = 1; part <= 2; ++part) {
    // Payments lie in the same file but are not part of the chain: they get no links, and neither
    // last nor head changes. The part number takes the lot's place in the key, with "T" in the
    // place of the position number.
    zahl->ClearBuffer();
    zahl->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    SetChainKey(*zahl, kDpsProject, QString::number(part), QString(), QStringLiteral("T"));
    zahl->SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("21000%1").arg(20 + part));
    // Part 1 is dated 20 days back (-40 + 20), part 2 today (-40 + 40).
    zahl->SetFieldValue(QStringLiteral("REDATUM"), today.addDays(-40 + 20 * part).toString(QStringLiteral("dd.MM.yy")));
    // The amount includes the tax: 1000,00 net plus 19 percent, 190,00, gives 1190,00.
    zahl->SetFieldValue(QStringLiteral("TEILBETRAG"), QStringLiteral("1190,00"));
    zahl->SetFieldValue(QStringLiteral("MWSTPRO"), QStringLiteral("19"));
    zahl->SetFieldValue(QStringLiteral("MWSTBETRAG"), QStringLiteral("190,00"));
    zahl->SetFieldValue(QStringLiteral("VERBUCHT"), QStringLiteral("True"));
    if (!InsertSample(*zahl, QStringLiteral("Teilzahlung %1 des Projekts 1002").arg(part), why)) return false;
  }
  return true;
}

}  // namespace demo
