#include "DocBandPercent.h"

#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAccess.h"

namespace docband {

namespace {

// A field as stored: the buffer's text without the padding the view adds on the right.
QString PercentStored(const TVAccess& v, const char* field) {
  QString s = v.FieldValue(QString::fromLatin1(field));
  int end = int(s.size());
  while (end > 0 && s.at(end - 1) == u' ') --end;
  s.truncate(end);
  return s;
}

QString PercentTrimmed(const TVAccess& v, const char* field) {
  return v.FieldValue(QString::fromLatin1(field)).trimmed();
}

double PercentNumber(const TVAccess& v, const QString& field) {
  double value = 0;
  if (!GermanFormat::TryStrToFloat(v.FieldValue(field).trimmed(), value)) return 0;
  return value;
}

bool PercentReadAt(TVAccess& v, int32_t position) {
  if (position == 0) return false;
  v.ClearBuffer();
  v.SetPosition(position);
  return v.GetDirect() == 0;
}

// Base per unit of one position by the kind of base at level L: (a, b).
std::pair<double, double> PercentFactors(const TVAccess& v, const QString& kind, int level) {
  const QString l = QString::number(level);
  if (kind.isEmpty() || kind == QLatin1String("@"))
    return {PercentNumber(v, QStringLiteral("PREIS") + l), 1.0};
  static const QString kinds = QStringLiteral("LMFGS");
  const int t = int(kinds.indexOf(kind.at(0).toUpper())) + 1;
  if (t <= 0 || kind.size() != 1) return {0.0, 0.0};
  const QString tl = QString::number(t) + l;
  return {PercentNumber(v, QStringLiteral("NETTO") + tl), PercentNumber(v, QStringLiteral("FAKTOR") + tl)};
}

double PercentWalk(const TPercentEnv& env, TPercentageState& state, const TPercentRange& range);

double PercentNestedBase(const TPercentEnv& env, TPercentageState& state, const TPercentRange& outer,
                         const TVAccess& v) {
  const QString key = PercentageKey(v);
  if (auto it = state.Bases.constFind(key); it != state.Bases.constEnd()) return it.value();
  if (key == outer.Key) return 0;
  if (state.Guard.contains(key)) {
    if (!state.CrossReferenceReported && env.Message)
      env.Message(PercentCrossReferenceMessage() + outer.PosNr.trimmed());
    state.CrossReferenceReported = true;
    return 0;
  }
  return PercentWalk(env, state, TPercentRange::FromRecord(v));
}

double PercentWalk(const TPercentEnv& env, TPercentageState& state, const TPercentRange& range) {
  TVAccess& v = *env.Position;
  state.Guard.append(range.Key);
  QSet<int32_t> met;
  bool started = false, ended = false;
  double sum = 0;
  const int n = env.PartNumber;
  const bool cumulative = n > 0 && (env.DocType == QLatin1String("SchlussRech") ||
                                    (env.DocType == QLatin1String("TeilRechnung") && env.Cumulative));
  for (int32_t at = env.FirstPosition; at != 0 && !ended;) {
    if (env.ChainGuard) {
      if (!env.ChainGuard(met, at)) break;
    } else if (met.contains(at)) {
      break;
    } else {
      met.insert(at);
    }
    if (!PercentReadAt(v, at)) break;
    const int32_t next = int32_t(v.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt());
    const QString los = PercentTrimmed(v, "LosNr"), titel = PercentTrimmed(v, "TitelNr"),
                  pos = PercentTrimmed(v, "PosNr");
    if (!started && los == range.VpLosNr && titel == range.VpTitelNr && pos == range.VpPosNr) started = true;
    const bool isEnd = los == range.BpLosNr && titel == range.BpTitelNr && pos == range.BpPosNr;
    if (started && PercentTrimmed(v, "KZ") == QLatin1String("P") &&
        IsPricedStatus(PercentTrimmed(v, "StatDr").toInt())) {
      const QString em = v.FieldValue(QStringLiteral("EM")).isEmpty() ? QStringLiteral(" ")
                                                                       : v.FieldValue(QStringLiteral("EM"));
      double contribution = 0;
      if (PercentTrimmed(v, "Nachtrag") == QLatin1String("True") && !env.SupplementsOnly) {
        contribution = 0;
      } else if (IsPercentUnit(em)) {
        const double q = env.PartQuantity ? env.PartQuantity(n) : 0;
        const double base = PercentNestedBase(env, state, range, v);
        // The nested walk moved the view: back to this element before it goes on.
        if (!PercentReadAt(v, at)) break;
        contribution = TForm_Controll::Round2(0.01 * base * q);
      } else {
        const auto [a, b] = PercentFactors(v, range.BaseKind, env.Level);
        double unit = TForm_Controll::Round2(a * b);
        if (env.Euro && env.EuroRate > 0) unit = TForm_Controll::Round2(unit / env.EuroRate);
        double q = 0;
        if (env.PartQuantity) {
          if (cumulative)
            for (int part = 1; part <= n; ++part) q += env.PartQuantity(part);
          else
            q = env.PartQuantity(n);
        }
        q = TForm_Controll::RoundQuantity(em.trimmed(), q);
        contribution = TForm_Controll::Round2(unit * q);
      }
      sum += contribution;
    }
    if (isEnd) ended = true;
    at = next;
  }
  state.Guard.removeOne(range.Key);
  if (env.Message) {
    if (!started) env.Message(PercentStartMissingMessage() + range.PosNr.trimmed());
    if (!ended) env.Message(PercentEndMissingMessage() + range.PosNr.trimmed());
  }
  return TForm_Controll::Round2(sum);
}

}  // namespace

QString PercentageKey(const TVAccess& position) {
  return position.FieldValue(QStringLiteral("LosNr")) + position.FieldValue(QStringLiteral("TitelNr")) +
         position.FieldValue(QStringLiteral("PosNr"));
}

TPercentRange TPercentRange::FromRecord(const TVAccess& v) {
  TPercentRange r;
  r.VpLosNr = PercentStored(v, "VP_LOSNR");
  r.BpLosNr = PercentStored(v, "BP_LOSNR");
  r.VpTitelNr = PercentStored(v, "VP_TITELNR");
  r.BpTitelNr = PercentStored(v, "BP_TITELNR");
  r.VpPosNr = PercentStored(v, "VP_POSNR");
  r.BpPosNr = PercentStored(v, "BP_POSNR");
  r.PosNr = v.FieldValue(QStringLiteral("PosNr"));
  r.Key = PercentageKey(v);
  r.BaseKind = v.FieldValue(QStringLiteral("VON_BIS_ART")).trimmed();
  if (r.BaseKind.isEmpty()) r.BaseKind = QStringLiteral("@");
  return r;
}

double PercentageBase(const TPercentEnv& env, TPercentageState& state, const TPercentRange& range) {
  if (!env.Position) return 0;
  return PercentWalk(env, state, range);
}

QString PercentCrossReferenceMessage() {
  return QStringLiteral(
      "Achtung: Es wurde ein überkreuzter Bezug zweier Prozentpositionen\r\ngefunden. Bitte prüfen Sie die "
      "ermittelten Preisangaben.\r\n\r\nProzentposition: ");
}
QString PercentStartMissingMessage() {
  return QStringLiteral(
      "Achtung: Die Startposition bei Ermittlung der Prozentpositionen\r\nwurde nicht gefunden (evtl. "
      "gelöscht?!).\rBitte prüfen Sie die ermittelten Preisangaben.\r\n\r\nProzentposition: ");
}
QString PercentEndMissingMessage() {
  return QStringLiteral(
      "Achtung: Die Endposition bei Ermittlung der Prozentpositionen\r\nwurde nicht gefunden (evtl. "
      "gelöscht?!).\rBitte prüfen Sie die ermittelten Preisangaben.\r\n\r\nProzentposition: ");
}

}  // namespace docband
