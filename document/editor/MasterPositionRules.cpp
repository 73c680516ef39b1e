/*
 * Turns input records into field texts, numbers and prices without touching tables or windows.
 * FreePositionFields builds an ordered list of field writes with the help of PositionUnit,
 * FreePositionLines and GermanNumber. The import functions normalise numbers and quantities, while
 * ApplyBomSumsToLevel books a parts list into one price level and uses DerivedWageRate to work the
 * wage back from it.
 */
#include "MasterPositionRules.h"

#include <cmath>

namespace {

double MasterRulesRound2(double value) { return std::round(value * 100.0) / 100.0; }

QString MasterRulesBool(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

}  // namespace

QString GermanNumber(double value) {
  // Six decimals guarantee a point, which stops the loop: "100.000000" shrinks to "100." and then
  // to "100", keeping its own zeros.
  QString text = QString::number(value, 'f', 6);
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  // A tiny negative value such as -0.0000001 is printed as "-0.000000" and would otherwise end as
  // "-0".
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

std::pair<QString, QString> FreePositionLines(QChar kind, const QString& text1, const QString& text2) {
  if (kind == QLatin1Char('I')) return {text1, text2};
  const int cr = text1.indexOf(QLatin1Char('\r'));
  if (cr < 0) return {text1.trimmed(), QString()};
  return {text1.left(cr).trimmed(), text1.mid(cr + 1).trimmed()};
}

double FoundQuantity(double quantity) { return quantity == 0 ? 1 : quantity; }

QString PositionUnit(const QString& em) { return em.isEmpty() ? QStringLiteral(" ") : em; }

TFieldWrites FreePositionFields(const TFreePositionInput& in, const TFreePositionHead& head,
                                std::pair<QString, QString>* linesOut) {
  // A field name can occur twice in the list. For kind "I" the second FestOn entries carry False
  // and follow those of the level loop, so the order must be kept.
  TFieldWrites w;
  const QString unit = PositionUnit(in.EM);
  // "%" and "%x" count as a percent unit and force the fixed price on below; "%Z" does not.
  const bool percent = unit.startsWith(QLatin1Char('%')) && !(unit.size() > 1 && unit.at(1) == QLatin1Char('Z'));
  w.emplace_back(QStringLiteral("KZ"), QStringLiteral("X"));
  w.emplace_back(QStringLiteral("StatDr"), head.DrStat);
  w.emplace_back(QStringLiteral("Pos_Konto"), in.Konto);
  w.emplace_back(QStringLiteral("KontoVLA"), in.KontoVLA);
  for (int l = 1; l <= 3; ++l) {
    const QString n = QString::number(l);
    bool fest = head.FestOn[l];
    w.emplace_back(QStringLiteral("StdLohn") + n, GermanNumber(head.AngebLohn[l]));
    for (int t = 1; t <= 5; ++t)
      w.emplace_back(QStringLiteral("Faktor%1%2").arg(t).arg(l), GermanNumber(head.Faktor[t][l]));
    if (percent) fest = true;
    w.emplace_back(QStringLiteral("VKOn") + n, MasterRulesBool(false));
    w.emplace_back(QStringLiteral("KalkOn") + n, MasterRulesBool(true));
    if (in.NetPrice != 0) w.emplace_back(QStringLiteral("Netto5") + n, GermanNumber(in.NetPrice));
    if (in.SalesPrice != 0) {
      w.emplace_back(QStringLiteral("PREIS") + n, GermanNumber(in.SalesPrice));
      // A sales price without a net price is taken as fixed at this level.
      if (in.NetPrice == 0) fest = true;
    }
    w.emplace_back(QStringLiteral("FestOn") + n, MasterRulesBool(fest));
  }
  const std::pair<QString, QString> lines = FreePositionLines(in.Kind, in.Text1, in.Text2);
  if (in.Kind == QLatin1Char('I')) {
    w.emplace_back(QStringLiteral("KENNUNG"), QStringLiteral("S"));
    w.emplace_back(QStringLiteral("Pos_Konto"), in.Konto);
    for (int l = 1; l <= 3; ++l) {
      w.emplace_back(QStringLiteral("FestOn%1").arg(l), MasterRulesBool(false));
      w.emplace_back(QStringLiteral("ZEIT1%1").arg(l), GermanNumber(in.Time));
    }
  }
  w.emplace_back(QStringLiteral("Menge01"), GermanNumber(in.Quantity == 0 ? 1 : in.Quantity));
  w.emplace_back(QStringLiteral("KZ"), QStringLiteral("X"));
  w.emplace_back(QStringLiteral("EM"), unit.trimmed());
  w.emplace_back(QStringLiteral("PosBez1"), lines.first);
  w.emplace_back(QStringLiteral("PosBez2"), lines.second);
  w.emplace_back(QStringLiteral("MwSt"), QStringLiteral("1"));
  if (linesOut) *linesOut = lines;
  return w;
}

QString ServiceNumberText(const QString& serviceKonto, bool take) {
  if (!take) return QString();
  const QString k = serviceKonto.trimmed();
  if (k.size() <= 10) return k;
  const int dot = k.indexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : k.mid(dot + 1);
}

bool BomLineWagePrice(double zeit, double stdLohn, double gemKosten, double gemKostenDM, double* price) {
  // With 30 minutes, a wage of 40, 50 percent overhead and no fixed amount, the rate is 60 and the
  // price 30.
  const double rate = stdLohn + stdLohn * gemKosten * 0.01 + gemKostenDM;
  if (rate == 0) return false;
  if (price) *price = zeit * rate / 60.0;
  return true;
}

QString ImportLineNumber(const QString& posNumber, bool dotted) {
  if (dotted) return posNumber;
  QString n = posNumber;
  return n.remove(QLatin1Char('.'));
}

bool ImportSearchNumber(const QString& number, QString* search) {
  QString n = number;
  while (n.size() > 10) {
    const int dot = n.indexOf(QLatin1Char('.'));
    if (dot < 0) break;
    n.remove(dot, 1);
  }
  if (search) *search = n;
  return n.size() <= 10;
}

double ImportLineQuantity(double lineQuantity, double positionQuantity) {
  if (lineQuantity != 0 && positionQuantity != 0) return lineQuantity / positionQuantity;
  return lineQuantity;
}

bool DerivedWageRate(double sum1, double time, double gemKostenDM, double gemKosten, double* rate) {
  if (sum1 == 0 || time == 0 || gemKosten + 100 == 0) return false;
  // Reverses BomLineWagePrice: a sum of 30 for 30 minutes gives 60, and 60 / 150 * 100 is the wage
  // of 40. Rounding comes before the division, so the result can have more than two decimals.
  if (rate) *rate = MasterRulesRound2(sum1 * 60.0 / time - gemKostenDM) / (gemKosten + 100) * 100;
  return true;
}

void ApplyBomSumsToLevel(TBomLevel& level, const TBomSums& sums, const TBomHead& head, QChar operation) {
  const bool add = operation == QLatin1Char('+');
  for (int t = 1; t <= 5; ++t) {
    if (add)
      level.Netto[t] += sums.Sum[t];
    else if (level.Netto[t] != 0)
      level.Netto[t] -= sums.Sum[t];
  }
  if (sums.Time != 0) {
    level.Zeit += add ? sums.Time : -sums.Time;
    // The rate comes from the sums being booked, not from the level's new totals; when none can be
    // derived, the level keeps its old one.
    double rate = 0;
    if (head.StlPreisInPos && DerivedWageRate(sums.Sum[1], sums.Time, head.GemKostenDM, head.GemKosten, &rate))
      level.StdLohn = rate;
  }
  if (add && level.Zeit == 0 && level.StdLohn == 0) level.StdLohn = head.AngebLohn;
}
