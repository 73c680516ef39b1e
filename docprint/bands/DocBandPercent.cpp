#include "DocBandPercent.h"

#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAccess.h"

#include <vector>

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

// What a walk needs of one chain element, read once.
struct TPercentElement {
  QString Los, Titel, Pos;
  bool Counts = false;      // a position of a status that contributes
  bool Supplement = false;
  bool Percent = false;     // a nested percentage position
  QString Unit;             // EM, a blank when empty
  double A[6] = {}, B[6] = {};  // the base factors: [0] price, [1..5] net cost and factor
  double Quantity = 0;      // of the part number
  double PartsSum = 0;      // parts 1 .. part number
  TPercentRange Range;      // of a percentage position
};

// The chain from the first element, as far as it can be read.
std::vector<TPercentElement> PercentReadChain(const TPercentEnv& env) {
  std::vector<TPercentElement> out;
  TVAccess& v = *env.Position;
  QSet<int32_t> met;
  const int n = env.PartNumber;
  for (int32_t at = env.FirstPosition; at != 0;) {
    if (env.ChainGuard) {
      if (!env.ChainGuard(met, at)) break;
    } else if (met.contains(at)) {
      break;
    } else {
      met.insert(at);
    }
    if (!PercentReadAt(v, at)) break;
    TPercentElement e;
    e.Los = PercentTrimmed(v, "LosNr");
    e.Titel = PercentTrimmed(v, "TitelNr");
    e.Pos = PercentTrimmed(v, "PosNr");
    e.Counts = PercentTrimmed(v, "KZ") == QLatin1String("P") && IsPricedStatus(PercentTrimmed(v, "StatDr").toInt());
    if (e.Counts) {
      e.Supplement = PercentTrimmed(v, "Nachtrag") == QLatin1String("True");
      e.Unit = v.FieldValue(QStringLiteral("EM")).isEmpty() ? QStringLiteral(" ") : v.FieldValue(QStringLiteral("EM"));
      e.Percent = IsPercentUnit(e.Unit);
      if (e.Percent) e.Range = TPercentRange::FromRecord(v);
      static const char* const kKinds[] = {"@", "L", "M", "F", "G", "S"};
      for (int k = 0; k < 6; ++k) {
        const auto [a, b] = PercentFactors(v, QLatin1String(kKinds[k]), env.Level);
        e.A[k] = a;
        e.B[k] = b;
      }
      if (env.PartQuantity) {
        e.Quantity = env.PartQuantity(n);
        for (int part = 1; part <= n; ++part) e.PartsSum += env.PartQuantity(part);
      }
    }
    out.push_back(std::move(e));
    at = int32_t(v.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt());
  }
  return out;
}

int PercentKindIndex(const QString& kind) {
  if (kind.isEmpty() || kind == QLatin1String("@")) return 0;
  static const QString kinds = QStringLiteral("LMFGS");
  if (kind.size() != 1) return -1;
  const int t = int(kinds.indexOf(kind.at(0).toUpper()));
  return t < 0 ? -1 : t + 1;
}

double PercentWalk(const TPercentEnv& env, TPercentageState& state, const std::vector<TPercentElement>& chain,
                   const TPercentRange& range) {
  state.Guard.append(range.Key);
  bool started = false, ended = false;
  double sum = 0;
  const int n = env.PartNumber;
  const bool cumulative = n > 0 && (env.DocType == QLatin1String("SchlussRech") ||
                                    (env.DocType == QLatin1String("TeilRechnung") && env.Cumulative));
  const int kind = PercentKindIndex(range.BaseKind);
  for (const TPercentElement& e : chain) {
    if (!started && e.Los == range.VpLosNr && e.Titel == range.VpTitelNr && e.Pos == range.VpPosNr) started = true;
    const bool isEnd = e.Los == range.BpLosNr && e.Titel == range.BpTitelNr && e.Pos == range.BpPosNr;
    if (started && e.Counts) {
      double contribution = 0;
      if (e.Supplement && !env.SupplementsOnly) {
        contribution = 0;
      } else if (e.Percent) {
        double base = 0;
        const QString& key = e.Range.Key;
        if (auto it = state.Bases.constFind(key); it != state.Bases.constEnd()) {
          base = it.value();
        } else if (key == range.Key) {
          base = 0;
        } else if (state.Guard.contains(key)) {
          if (!state.CrossReferenceReported && env.Message)
            env.Message(PercentCrossReferenceMessage() + range.PosNr.trimmed());
          state.CrossReferenceReported = true;
        } else {
          base = PercentWalk(env, state, chain, e.Range);
        }
        contribution = TForm_Controll::Round2(0.01 * base * e.Quantity);
      } else {
        const double a = kind < 0 ? 0 : e.A[kind], b = kind < 0 ? 0 : e.B[kind];
        double unit = TForm_Controll::Round2(a * b);
        if (env.Euro && env.EuroRate > 0) unit = TForm_Controll::Round2(unit / env.EuroRate);
        const double q = TForm_Controll::RoundQuantity(e.Unit.trimmed(), cumulative ? e.PartsSum : e.Quantity);
        contribution = TForm_Controll::Round2(unit * q);
      }
      sum += contribution;
    }
    if (isEnd) {
      ended = true;
      break;
    }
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
  if (!env.Chain) {
    const std::vector<TPercentElement> chain = PercentReadChain(env);
    return PercentWalk(env, state, chain, range);
  }
  // The chain of the run, read by its first percentage position; it stays as it was read.
  auto& cached = *static_cast<std::vector<TPercentElement>*>(env.Chain->Elements.get());
  if (!env.Chain->Read) {
    cached = PercentReadChain(env);
    env.Chain->Read = true;
  }
  return PercentWalk(env, state, cached, range);
}

TPercentChain::TPercentChain()
    : Elements(new std::vector<TPercentElement>(), [](void* p) { delete static_cast<std::vector<TPercentElement>*>(p); }) {}

void TPercentChain::Clear() {
  static_cast<std::vector<TPercentElement>*>(Elements.get())->clear();
  Read = false;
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
