// A few articles with stock rows in two stores and long texts in both forms.
#include "DemoSamples.h"

#include <QFile>

#include <memory>
#include <utility>

#include "TVAccess.h"

namespace demo {
namespace {

// Every value is text, numbers included: they are handed to SetFieldValue as they stand, with a
// decimal comma. The strings are decoded as UTF-8, so umlauts and the degree sign may be used.
struct TMaterialSample {
  const char *Nr, *Key, *Bez, *Bez2, *Unit;
  // Sale price, discount in percent and purchase price must agree, since nothing here computes one
  // from another: 9,80 less 30 % gives 6,86.
  const char *Vk, *R1, *Ek;
  // Written twice, as plain lines and as RTF; the plain form holds at most 160 characters.
  const char* Text;
};

}  // namespace

// Stops at the first open or insert that fails and returns false, leaving the reason to the helper
// that was given why. Records inserted before that are not taken back.
bool WriteMaterialSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto mat = OpenSampleFile(dataDir, "MAT_Table", QStringLiteral("KZ_MAT_%1.DAT").arg(n), why);
  auto lag = OpenSampleFile(dataDir, "LAG_Table", QStringLiteral("KZ_LAG_%1.DAT").arg(n), why);
  auto ltx = OpenSampleFile(dataDir, "LTX_Table", QStringLiteral("KZ_LTX_%1.DAT").arg(n), why);
  auto lxn = OpenSampleFile(dataDir, "LTX_Neu_Table", QStringLiteral("KZ_LXN_%1.DAT").arg(n), why);
  auto lli = OpenSampleFile(dataDir, "LLI_Table", QStringLiteral("KZ_LLI_%1.DAT").arg(n), why);
  auto grp = OpenSampleFile(dataDir, "GRP_Table", QStringLiteral("KZ_GRP_%1.DAT").arg(n), why);
  // All six files must be open before the first insert, so that a failed open leaves none of them
  // partly filled.
  if (!mat || !lag || !ltx || !lxn || !lli || !grp) return false;
  for (const auto& group : {std::pair{"ROHR", "Rohre und Formteile"}, std::pair{"HEIZ", "Heizkessel"},
                            std::pair{"ARM", "Armaturen"}}) {
    grp->ClearBuffer();
    grp->SetFieldValue(QStringLiteral("FirNr"), n);
    grp->SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(group.first));
    grp->SetFieldValue(QStringLiteral("Bez1"), QString::fromUtf8(group.second));
    if (!InsertSample(*grp, QStringLiteral("Artikelgruppen"), why)) return false;
  }
  // The stores the sample stock rows stand in; their numbers may repeat in the file, so a
  // second run leaves a filled list alone.
  const bool storesThere = lli->GetFirst() == 0;
  for (const auto& store : {std::pair{"1", "Hauptlager"}, std::pair{"2", "Fahrzeug 1"}}) {
    // The flag was read before the loop, so inserting store 1 does not keep store 2 out.
    if (storesThere) break;
    lli->ClearBuffer();
    lli->SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(store.first));
    lli->SetFieldValue(QStringLiteral("Key"), QString::fromLatin1(store.second).toUpper());
    lli->SetFieldValue(QStringLiteral("Name"), QString::fromLatin1(store.second));
    lli->SetFieldValue(QStringLiteral("Ort"), QStringLiteral("Betrieb"));
    if (!InsertSample(*lli, QStringLiteral("Lagerliste"), why)) return false;
  }
  // WriteMasterToolSamples repeats the numbers 1010 and 2000 with their names in its article
  // lines; change them together.
  const TMaterialSample samples[] = {
      {"1000", "KUPFERROHR", "Kupferrohr 15 x 1 mm", "in Stangen zu 5 m", "m", "9,80", "30", "6,86",
       "Kupferrohr nach DIN EN 1057, halbhart, für Trinkwasser- und Heizungsinstallationen."},
      {"1010", "PRESSFITTING", "Pressfitting Bogen 90°", "15 mm, Kupfer", "Stk", "4,20", "25", "3,15",
       "Pressfitting für Kupfer- und Edelstahlrohre, mit SC-Contur."},
      {"2000", "HEIZKESSEL", "Gas-Brennwertkessel 24 kW", "wandhängend", "Stk", "3450,00", "35", "2242,50",
       "Gas-Brennwertkessel mit modulierendem Brenner, Edelstahl-Wärmetauscher und witterungsgeführter Regelung."},
  };
  for (const TMaterialSample& s : samples) {
    mat->ClearBuffer();
    // The same number goes into L_KONTO and Pos_konto below, which ties the stock rows and long
    // texts to this article.
    mat->SetFieldValue(QStringLiteral("M_Konto"), QString::fromUtf8(s.Nr));
    mat->SetFieldValue(QStringLiteral("Key"), QString::fromUtf8(s.Key));
    mat->SetFieldValue(QStringLiteral("Bezeichn"), QString::fromUtf8(s.Bez));
    mat->SetFieldValue(QStringLiteral("Bez2"), QString::fromUtf8(s.Bez2));
    mat->SetFieldValue(QStringLiteral("Einheit"), QString::fromUtf8(s.Unit));
    mat->SetFieldValue(QStringLiteral("Verkauf"), QString::fromUtf8(s.Vk));
    mat->SetFieldValue(QStringLiteral("Rabatt1"), QString::fromUtf8(s.R1));
    mat->SetFieldValue(QStringLiteral("Einkauf"), QString::fromUtf8(s.Ek));
    mat->SetFieldValue(QStringLiteral("KalkFaktor"), QStringLiteral("1"));
    mat->SetFieldValue(QStringLiteral("Mwst"), QStringLiteral("1"));
    mat->SetFieldValue(QStringLiteral("Preiseinheit"), QStringLiteral("1"));
    mat->SetFieldValue(QStringLiteral("LagerPlatz"), QStringLiteral("1"));
    if (!InsertSample(*mat, QStringLiteral("Material"), why)) return false;
    for (const char* store : {"1", "2"}) {
      lag->ClearBuffer();
      lag->SetFieldValue(QStringLiteral("LAGERNR"), QString::fromLatin1(store));
      lag->SetFieldValue(QStringLiteral("L_KONTO"), QString::fromUtf8(s.Nr));
      // The key has fixed columns: the store padded to 10 characters, then the article padded to
      // 15. Store 1 with article 1000 gives "1", nine blanks, "1000" and eleven blanks. Padding
      // does not shorten, so a longer store number would shift the article.
      lag->SetFieldValue(QStringLiteral("LAGERKEY"), QString::fromLatin1(store).leftJustified(10, QLatin1Char(' ')) +
                                                          QString::fromUtf8(s.Nr).leftJustified(15, QLatin1Char(' ')));
      // These names must match the ones in the store list above.
      lag->SetFieldValue(QStringLiteral("LAGERNAME"), store[0] == '1' ? QStringLiteral("Hauptlager") : QStringLiteral("Fahrzeug 1"));
      lag->SetFieldValue(QStringLiteral("LAGERMENGE"), QStringLiteral("10"));
      lag->SetFieldValue(QStringLiteral("VERBESTAND"), QStringLiteral("10"));
      if (!InsertSample(*lag, QStringLiteral("Lager"), why)) return false;
    }
    // Decoded before the split, so that the cut at 80 counts characters and cannot fall inside a
    // UTF-8 sequence.
    const QString text = QString::fromUtf8(s.Text);
    ltx->ClearBuffer();
    ltx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
    ltx->SetFieldValue(QStringLiteral("Pos_konto"), QString::fromUtf8(s.Nr));
    ltx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    ltx->SetFieldValue(QStringLiteral("Line1"), text.left(80));
    // Empty for a text of up to 80 characters. The boiler's 104 characters split into 80 and 24,
    // so GueltigeAnz becomes 2; the press fitting's 59 leave it at 1.
    ltx->SetFieldValue(QStringLiteral("Line2"), text.mid(80, 80));
    ltx->SetFieldValue(QStringLiteral("GueltigeAnz"), text.size() > 80 ? QStringLiteral("2") : QStringLiteral("1"));
    if (!InsertSample(*ltx, QStringLiteral("Langtext"), why)) return false;
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
    // ASCII is copied as it is, so the texts must not contain braces or backslashes, which RTF
    // reads as control characters. Other characters become a hex escape: ü is U+00FC and gives
    // \'fc. This relies on Unicode and code page 1252 agreeing from A0 to FF; the escape has room
    // for two digits only.
    for (QChar c : text) rtf += c.unicode() < 128 ? QByteArray(1, char(c.unicode())) : QByteArray("\\'") + QByteArray::number(c.unicode(), 16);
    rtf += "\\par}";
    lxn->ClearBuffer();
    lxn->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("M"));
    lxn->SetFieldValue(QStringLiteral("Pos_konto"), QString::fromUtf8(s.Nr));
    lxn->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
    // Counts the bytes of the finished RTF, not the characters of the text: each ü takes four. The
    // closing brace must therefore be appended first, and CopyToBuffer gets the same size.
    lxn->SetFieldValue(QStringLiteral("T_Len"), QString::number(rtf.size()));
    lxn->CopyToBuffer(rtf.constData(), int(rtf.size()), 144);
    if (!InsertSample(*lxn, QStringLiteral("Langtext"), why)) return false;
  }
  return true;
}

}  // namespace demo
