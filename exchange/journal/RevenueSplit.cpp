/*
 * Works out which revenue accounts an invoice belongs to by walking the positions of its document.
 * Compute finds the head, takes the price level, the multiplier and the first position from it,
 * follows the chain and looks up each article's account and VAT key before it adds a line to the
 * caller's table. The four file controls are opened once and shared by later calls, so every call
 * sets its key and search fields again before it reads.
 */
#include "RevenueSplit.h"

#include <algorithm>
#include <set>

#include "FormControll.h"
#include "TVAccess.h"

namespace {

constexpr int kSplitHeadFile = 17;
constexpr int kSplitPositionFile = 20;
constexpr int kSplitLineFile = 22;
constexpr int kSplitArticleFile = 6;

// A field the file does not have gives 0, and so does a text that is no number; callers cannot
// tell either from a stored zero.
double SplitNumber(const TVAccess& a, const QString& name) {
  const TVAField* f = a.FindField(name);
  if (!f) return 0;
  if (TVAFieldCodec::IsNumeric(*f)) return TVAFieldCodec::ToDouble(*f, a.Buffer(), a.DataLength());
  double v = 0;
  return TVAFieldCodec::ParseNumber(a.FieldValue(name).trimmed(), v) ? v : 0;
}

QString SplitText(const TVAccess& a, const QString& name) { return a.FieldValue(name).trimmed(); }

// Blanks around the text and its case do not matter; any other text, "1" included, is false.
bool IsTrue(const QString& text) { return text.trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }

// The article's revenue account and VAT key; an article not found has neither (account 0, key 1).
struct TArticle {
  int Account = 0;
  int VatKey = 1;
};

TArticle LookUpArticle(TVAccess& articles, const QString& number) {
  TArticle a;
  articles.ClearBuffer();
  articles.SetIndexNumber(0);
  articles.SetFieldValue(QStringLiteral("M_Konto"), number);
  if (articles.GetEqual() != 0) return a;
  a.Account = int(SplitNumber(articles, QStringLiteral("ErloesKto")));
  const int key = int(SplitNumber(articles, QStringLiteral("Mwst")));
  // Keys outside 1 to 5 become 1, because the key later serves as index into the company's VAT
  // rates.
  a.VatKey = key >= 1 && key <= 5 ? key : 1;
  return a;
}

}  // namespace

TRevenueSplit::TRevenueSplit() = default;
TRevenueSplit::~TRevenueSplit() = default;

bool TRevenueSplit::OpenFiles() {
  // The controls exist after the first call whatever its outcome, so later calls only report
  // whether all four files are open.
  if (FHeads) return FHeads->IsOpen() && FPositions->IsOpen() && FLines->IsOpen() && FArticles->IsOpen();
  FHeads = std::make_unique<TVAccess>();
  FPositions = std::make_unique<TVAccess>();
  FLines = std::make_unique<TVAccess>();
  FArticles = std::make_unique<TVAccess>();
  if (!FormControll) return false;
  bool ok = FormControll->OpenTable(kSplitHeadFile, FHeads.get());
  // OpenTable stands before "&& ok" so that each file is still opened after an earlier one failed.
  ok = FormControll->OpenTable(kSplitPositionFile, FPositions.get()) && ok;
  ok = FormControll->OpenTable(kSplitLineFile, FLines.get()) && ok;
  ok = FormControll->OpenTable(kSplitArticleFile, FArticles.get()) && ok;
  return ok && FHeads->IsOpen() && FPositions->IsOpen() && FLines->IsOpen() && FArticles->IsOpen();
}

// The padded key is tried first: "4711" is sought with six blanks behind it, then as it stands. On
// success the caller reads the head's fields straight from the control.
bool TRevenueSplit::FindHead(TVAccess& heads, const QString& projectKey) {
  const QString key = projectKey.trimmed();
  if (key.isEmpty()) return false;
  heads.SetIndexNumber(6);
  // Heads keep their key left-justified to ten characters; one stored without the blanks is
  // found as well.
  for (const QString& k : {TForm_Controll::LeftJustify(key, 10), key}) {
    heads.ClearBuffer();
    heads.SetFieldValue(QStringLiteral("KEY"), k);
    if (heads.GetEqual() == 0) return true;
  }
  return false;
}

bool TRevenueSplit::Compute(const TJournalRecord& entry, const TBookingCompany& company, TRevenueSplitTable& table) {
  table.Clear();
  if (!OpenFiles()) return false;
  TVAccess& head = *FHeads;
  if (!FindHead(head, entry.AuftragsNr)) return false;
  int level = int(SplitNumber(head, QStringLiteral("AUFEBENE")));
  // The level becomes the last digit of the field names: level 2 reads MULTIPL22, NETTO22, Menge2
  // and Preis2_2. A level outside 1 to 3 falls back to 1, so the names always exist in that
  // pattern.
  if (level < 1 || level > 3) level = 1;
  const QString l = QString::number(level);
  const double multiplier = SplitNumber(head, QStringLiteral("MULTIPL2") + l);
  // Part 0 leads to MENGE01 and part 3 to MENGE04; the clamp keeps every part from 40 on at
  // MENGE41.
  const int part = entry.TRechNr;
  // The quantities of part invoice n stand in MENGE<n + 1> (MENGE01 is the whole document's), as
  // the pagination and the summing read them.
  const QString quantityField =
      QStringLiteral("MENGE") + QString::number(std::clamp(part + 1, 1, 41)).rightJustified(2, QLatin1Char('0'));
  const QString festOn = QStringLiteral("FESTON") + l, netto = QStringLiteral("NETTO2") + l,
                faktor = QStringLiteral("FAKTOR2") + l;
  const QString menge = QStringLiteral("Menge") + l, preis = QStringLiteral("Preis2_") + l,
                fakt = QStringLiteral("Fakt") + l;

  auto add = [&](QChar kind, const TArticle& article, const QString& number, double quantity, double net) {
    TSplitLine s;
    s.Kind = kind;
    s.VatKey = article.VatKey;
    // Without an account of its own the article goes to Ekto2 and its number is left out, so such
    // articles are summed together per VAT key.
    if (article.Account == 0) {
      s.Account = company.Ekto2;
    } else {
      s.Account = article.Account;
      s.Article = number.left(15);
    }
    s.Quantity = quantity;
    s.Net = net;
    const double rate = company.MwStSaetze[size_t(s.VatKey)];
    // VAT is the rounded gross less the net, so net and VAT add up to whole cents: 33.33 at 19 %
    // gives 39.6627, rounded 39.66, and VAT 6.33.
    s.Vat = TForm_Controll::Round2((rate + 100) * 0.01 * net) - net;
    s.PartInvoice = part;
    table.Add(s);
  };

  TVAccess& pos = *FPositions;
  std::set<int32_t> seen;
  for (int32_t at = int32_t(SplitNumber(head, QStringLiteral("ERSTEPOS"))); at != 0 && seen.insert(at).second;) {
    // ERSTEPOS and NAECHST hold record positions, so the chain is read directly and not through a
    // key.
    pos.SetPosition(at);
    if (pos.GetDirect() != 0) break;
    // The next position is taken before the filters below, so that a position they skip still
    // leads on along the chain.
    at = int32_t(SplitNumber(pos, QStringLiteral("NAECHST")));
    const int stat = int(SplitNumber(pos, QStringLiteral("STATDR")));
    if (SplitText(pos, QStringLiteral("KZ")) != QLatin1String("P")) continue;
    if (stat != 0 && stat != 2 && stat != 4 && stat != 5 && stat != 6) continue;
    const QString kind = SplitText(pos, QStringLiteral("KENNUNG"));
    const double quantity = SplitNumber(pos, quantityField);
    const bool fixed = IsTrue(pos.FieldValue(festOn));
    const double gesamt = SplitNumber(pos, QStringLiteral("GESAMT"));
    const double posFactor = SplitNumber(pos, faktor);
    if (kind == QLatin1String("M")) {
      const QString number = SplitText(pos, QStringLiteral("POS_KONTO"));
      const TArticle article = LookUpArticle(*FArticles, number);
      // A fixed price is the net as it stands. Otherwise the unit price is rounded before the
      // quantity is applied: 3.333 with factors of 1 becomes 3.33, and three of them 9.99, not
      // 10.00.
      const double net =
          fixed ? gesamt
                : TForm_Controll::Round2(
                      TForm_Controll::Round2(SplitNumber(pos, netto) * posFactor * multiplier) * quantity);
      add(QLatin1Char('M'), article, number, quantity, net);
    } else if (kind == QLatin1String("S") || kind == QLatin1String("X")) {
      TVAccess& lines = *FLines;
      const QString kommNr = SplitText(pos, QStringLiteral("KOMMNR")), losNr = SplitText(pos, QStringLiteral("LOSNR")),
                    titel = SplitText(pos, QStringLiteral("TITELNR")), posNr = SplitText(pos, QStringLiteral("POSNR"));
      lines.ClearBuffer();
      lines.SetIndexNumber(0);
      lines.SetFieldValue(QStringLiteral("KommNr"), kommNr);
      lines.SetFieldValue(QStringLiteral("Losnr"), losNr);
      lines.SetFieldValue(QStringLiteral("Titel"), titel);
      lines.SetFieldValue(QStringLiteral("PosNR"), posNr);
      // The search is for an exact key, so it starts at the line numbered 1; without that line the
      // position adds nothing.
      lines.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
      for (int s = lines.GetEqual(); s == 0; s = lines.GetNext()) {
        // GetNext runs on into the lines of the next position, so the walk ends as soon as one of
        // the four key parts differs.
        if (SplitText(lines, QStringLiteral("KommNr")) != kommNr || SplitText(lines, QStringLiteral("Losnr")) != losNr ||
            SplitText(lines, QStringLiteral("Titel")) != titel || SplitText(lines, QStringLiteral("PosNR")) != posNr)
          break;
        if (SplitText(lines, QStringLiteral("Art1")) != QLatin1String("M")) continue;
        const QString number = SplitText(lines, QStringLiteral("Konto"));
        // Articles have their own control, so this look-up does not disturb the place from which
        // GetNext continues.
        const TArticle article = LookUpArticle(*FArticles, number);
        const double lineQuantity = SplitNumber(lines, menge);
        const double net = fixed ? gesamt
                                 : TForm_Controll::Round2(TForm_Controll::Round2(SplitNumber(lines, preis) *
                                                                                 SplitNumber(lines, fakt) * lineQuantity *
                                                                                 posFactor * multiplier) *
                                                          quantity);
        // The line's quantity is per unit of the position: 2 per unit and 5 units make 10.
        add(kind[0], article, number, lineQuantity * quantity, net);
      }
    }
  }
  // True also when no position counted; the table is then empty although the head was found.
  return true;
}
