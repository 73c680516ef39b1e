// A few services, two with a bill of materials over the sample articles and a long text.
#include "DemoSamples.h"

#include <QFile>

#include <memory>

#include "TVAccess.h"

namespace demo {
namespace {

// Numbers are kept as text with a decimal comma, as in "46,00". Bez and Text may hold umlauts and
// are read as UTF-8, the rest as Latin-1. An empty Text means that the service gets no long text.
struct TServiceSample {
  const char *Nr, *Key, *Bez, *Unit, *Zeit, *Netto1, *Netto2, *Text;
};

// Owner is the Nr of the service the line belongs to. Lohn, Mat and Son end up in Preis1_1,
// Preis2_1 and Preis5_1.
struct TLineSample {
  const char *Owner, *Kind, *Konto, *Bez, *Unit, *Menge, *Lohn, *Mat, *Son, *Zeit;
};

}  // namespace

// Writes each service with its long text first, then all bill lines in a second loop.
bool WriteServiceSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto lei = OpenSampleFile(dataDir, "LEI_Table", QStringLiteral("KZ_LEI_%1.DAT").arg(n), why);
  auto lma = OpenSampleFile(dataDir, "LMA_Table", QStringLiteral("KZ_LMA_%1.DAT").arg(n), why);
  auto ltx = OpenSampleFile(dataDir, "LTX_Table", QStringLiteral("KZ_LTX_%1.DAT").arg(n), why);
  auto lxn = OpenSampleFile(dataDir, "LTX_Neu_Table", QStringLiteral("KZ_LXN_%1.DAT").arg(n), why);
  // Checked before the first write, so a table that fails to open cannot leave services without
  // their texts or lines.
  if (!lei || !lma || !ltx || !lxn) return false;
  const TServiceSample services[] = {
      {"100", "WARTUNG GAS", "Wartung Gas-Brennwertkessel", "Stk", "60", "46,00", "0",
       "Jährliche Wartung des Kessels mit Abgasmessung und Reinigung des Wärmetauschers."},
      {"200", "ROHR VERLEGEN", "Kupferrohr 15 mm verlegen", "m", "12", "0", "0",
       "Kupferrohr liefern und verlegen, einschließlich Pressfittings."},
      {"300", "ANFAHRT", "Anfahrtspauschale", "Stk", "0", "35,00", "0", ""},
  };
  // Lines of one owner must stand together, since the numbering below restarts whenever the owner
  // changes. The two lines of 200 carry 6 each in Zeit, together the 12 of the service itself.
  const TLineSample lines[] = {
      {"100", "X", "", "Dichtungssatz und Kleinmaterial", "Stk", "1", "0", "0", "12,50", "0"},
      {"200", "M", "1000", "Kupferrohr 15 x 1 mm", "m", "1", "0", "6,86", "0", "6"},
      {"200", "M", "1010", "Pressfitting Bogen 90°", "Stk", "0,5", "0", "3,15", "0", "6"},
  };
  // A second run finds its services and leaves them (and their lines and texts) alone.
  lei->SetIndexNumber(0);
  // Only service 100 is looked up, standing for the whole set; the loop below writes it first.
  lei->SetFieldValue(QStringLiteral("L_Konto"), QStringLiteral("100"));
  if (lei->GetEqual() == 0) return true;
  for (const TServiceSample& s : services) {
    lei->ClearBuffer();
    lei->SetFieldValue(QStringLiteral("L_Konto"), QString::fromLatin1(s.Nr));
    lei->SetFieldValue(QStringLiteral("Key"), QString::fromLatin1(s.Key));
    lei->SetFieldValue(QStringLiteral("Bezeichn"), QString::fromUtf8(s.Bez));
    lei->SetFieldValue(QStringLiteral("Einheit"), QString::fromLatin1(s.Unit));
    lei->SetFieldValue(QStringLiteral("Zeit1"), QString::fromLatin1(s.Zeit));
    lei->SetFieldValue(QStringLiteral("Netto1"), QString::fromLatin1(s.Netto1));
    lei->SetFieldValue(QStringLiteral("Netto2"), QString::fromLatin1(s.Netto2));
    lei->SetFieldValue(QStringLiteral("MwSt"), QStringLiteral("1"));
    const int status = lei->Insert();
    if (status != 0 && status != 5) {
      if (why) *why = QStringLiteral("Beispieldaten Leistung %1: Status %2.").arg(QString::fromLatin1(s.Nr)).arg(status);
      return false;
    }
    const QString text = QString::fromUtf8(s.Text);
    // Service 300 ends here and gets no record in either text table.
    if (text.isEmpty()) continue;
    // The text in both forms: plain lines of 80 characters and the formatted stream.
    ltx->ClearBuffer();
    lxn->ClearBuffer();
    // Both text records carry the same three values, which tie them to the service.
    for (TVAccess* t : {ltx.get(), lxn.get()}) {
      t->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("S"));
      t->SetFieldValue(QStringLiteral("Pos_konto"), QString::fromLatin1(s.Nr));
      t->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    }
    // The plain form has room for two lines, so characters after the 160th are not stored here.
    // The text of service 100 is exactly 80 characters long: it fills Line1, leaves Line2 empty
    // and gives GueltigeAnz 1.
    ltx->SetFieldValue(QStringLiteral("Line1"), text.left(80));
    ltx->SetFieldValue(QStringLiteral("Line2"), text.mid(80, 80));
    ltx->SetFieldValue(QStringLiteral("GueltigeAnz"), text.size() > 80 ? QStringLiteral("2") : QStringLiteral("1"));
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    // Characters from 128 on become a hex escape, so "ä" (U+00E4) turns into \'e4. This fits the
    // declared code page 1252 only for U+00A0 to U+00FF, where it agrees with Unicode. Backslashes
    // and braces are copied unescaped and would act as RTF syntax, so the sample texts must not
    // contain them.
    for (QChar c : text)
      rtf += c.unicode() < 128 ? QByteArray(1, char(c.unicode())) : "\\'" + QByteArray::number(c.unicode(), 16);
    rtf += "\\par}";
    // T_Len counts the bytes of the finished stream with header and escapes, not the characters of
    // the text, so it can be set only after the closing brace is added.
    lxn->SetFieldValue(QStringLiteral("T_Len"), QString::number(rtf.size()));
    lxn->CopyToBuffer(rtf.constData(), int(rtf.size()), 144);
    for (TVAccess* t : {ltx.get(), lxn.get()}) {
      const int st = t->Insert();
      if (st != 0 && st != 5) {
        if (why) *why = QStringLiteral("Beispieldaten Langtext %1: Status %2.").arg(QString::fromLatin1(s.Nr)).arg(st);
        return false;
      }
    }
  }
  int number = 0;
  QString owner;
  for (const TLineSample& l : lines) {
    // Numbers run per service: the line of 100 gets 1, the lines of 200 get 1 and 2.
    if (owner != QString::fromLatin1(l.Owner)) number = 0;
    owner = QString::fromLatin1(l.Owner);
    lma->ClearBuffer();
    const std::pair<const char*, QString> fields[] = {
        {"Kennung", QStringLiteral("S")},         {"Pos_konto", owner},
        {"Naechst", QString::number(++number)},   {"ST_Art", QString::fromLatin1(l.Kind)},
        {"Konto", QString::fromLatin1(l.Konto)},  {"Bez1", QString::fromUtf8(l.Bez)},
        {"Einheit", QString::fromLatin1(l.Unit)}, {"Mwst", QStringLiteral("1")},
        {"Menge1", QString::fromLatin1(l.Menge)}, {"Fakt1", QStringLiteral("1")},
        {"Preis1_1", QString::fromLatin1(l.Lohn)}, {"Preis2_1", QString::fromLatin1(l.Mat)},
        {"Preis5_1", QString::fromLatin1(l.Son)}, {"Zeit1", QString::fromLatin1(l.Zeit)},
        {"Ohne_Kalk", QStringLiteral("False")},
    };
    for (const auto& f : fields) lma->SetFieldValue(QString::fromLatin1(f.first), f.second);
    const int status = lma->Insert();
    // Here status 5 is an error too, unlike for the services and texts above.
    if (status != 0) {
      if (why) *why = QStringLiteral("Beispieldaten Stückliste %1: Status %2.").arg(owner).arg(status);
      return false;
    }
  }
  return true;
}

}  // namespace demo
