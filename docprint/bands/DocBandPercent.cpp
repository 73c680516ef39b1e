#include "DocBandPercent.h"

#include "DocBandFields.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAccess.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace docband {

namespace {

// A field as stored: the buffer's text without the padding the view adds on the right.
QString PercentStored(const TVAccess& v, const char* field) {
  QString s = v.FieldValue(v.FieldNumber(QLatin1String(field)));
  int end = int(s.size());
  while (end > 0 && s.at(end - 1) == u' ') --end;
  s.truncate(end);
  return s;
}

// The fields a walk takes of every element it passes, by their numbers in the positions view:
// looked up once per layout the view took, not by name for each element. A field's text without
// its padding, trimmed, is the same as the padded text trimmed.
struct TPercentKeyFields {
  const TVAccess* View = nullptr;
  uint64_t Stamp = 0;
  int Pos = -1;
  void Bind(const TVAccess& v) {
    if (View == &v && Stamp == v.LayoutStamp()) return;
    View = &v;
    Stamp = v.LayoutStamp();
    Pos = v.FieldNumber(QStringLiteral("PosNr"));
  }
  static QString Text(const TVAccess& v, int field) { return v.FieldText(field).trimmed(); }
};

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

// PercentFactors of the kind of index k (0 price, 1..5 "LMFGS") at a level of one digit, with the
// fields' numbers kept per layout instead of their names made for each element.
std::pair<double, double> PercentFactorsByNumber(const TVAccess& v, int k, int level) {
  struct TLevelFields {
    std::string Names[11];  // PREIS<l>, then NETTO<t><l> and FAKTOR<t><l> for t = 1..5
    std::unique_ptr<TFieldNumber> Fields[11];
  };
  static TLevelFields levels[10];
  TLevelFields& at = levels[level];
  if (!at.Fields[0]) {
    const std::string l = std::to_string(level);
    at.Names[0] = "PREIS" + l;
    for (int t = 1; t <= 5; ++t) {
      at.Names[2 * t - 1] = "NETTO" + std::to_string(t) + l;
      at.Names[2 * t] = "FAKTOR" + std::to_string(t) + l;
    }
    for (int i = 0; i < 11; ++i) at.Fields[i] = std::make_unique<TFieldNumber>(at.Names[i].c_str());
  }
  auto number = [&v](const TFieldNumber& f) {
    double value = 0;
    if (!GermanFormat::TryStrToFloat(v.FieldValue(f(v)).trimmed(), value)) return 0.0;
    return value;
  };
  if (k == 0) return {number(*at.Fields[0]), 1.0};
  return {number(*at.Fields[2 * k - 1]), number(*at.Fields[2 * k])};
}

// What a walk needs of one chain element. The run's own walk hands over every element it reads,
// also in documents without percentage positions: an element is kept as its record and its
// fields are taken only when a walk reaches it (Keys), those of a contributing position only
// when a range reaches it (Decode), its base factors only for the kinds of base asked.
struct TPercentElement {
  int32_t Position = 0;     // record position and record as the chain read it
  QByteArray Record;        // dropped when the element does not contribute
  bool Keyed = false;       // the numbers and Counts are taken
  QString Los, Titel, Pos;
  bool Counts = false;      // a position of a status that contributes
  bool Decoded = false;     // the fields below are taken
  bool Supplement = false;
  bool Percent = false;     // a nested percentage position
  QString Unit;             // EM, a blank when empty
  double A[6] = {}, B[6] = {};  // the base factors: [0] price, [1..5] net cost and factor
  unsigned FactorsTaken = 0;    // bit k: A[k] and B[k] are taken
  double Quantity = 0;      // of the part number
  double PartsSum = 0;      // parts 1 .. part number
  TPercentRange Range;      // of a percentage position
};

// The kept record into the positions view (no engine call).
void PercentShow(const TPercentEnv& env, const TPercentElement& e) {
  TVAccess::TPageRecord record;
  record.Position = e.Position;
  record.Data = reinterpret_cast<const uint8_t*>(e.Record.constData());
  record.Length = int(e.Record.size());
  env.Position->ShowPageRecord(record);
}

// The numbers of the element and whether it contributes.
void PercentKeys(const TPercentEnv& env, TPercentKeyFields& fields, TPercentElement& e) {
  if (e.Keyed) return;
  e.Keyed = true;
  PercentShow(env, e);
  const TVAccess& v = *env.Position;
  fields.Bind(v);
  // Lot, title and kind are mostly those of the element before: their texts kept by their bytes.
  static const TTextField los("LosNr"), titel("TitelNr"), kz("KZ");
  static const TFieldNumber statDr("StatDr");
  e.Los = los.Trimmed(v);
  e.Titel = titel.Trimmed(v);
  e.Pos = TPercentKeyFields::Text(v, fields.Pos);
  e.Counts = kz.Trimmed(v) == QLatin1String("P") && IsPricedStatus(FieldInt(v, statDr));
  if (!e.Counts) e.Record = QByteArray();
}

// The fields of a contributing position, from its kept record put back into the positions view
// (the part quantities are the view's).
void PercentDecode(const TPercentEnv& env, TPercentElement& e) {
  if (e.Decoded) return;
  e.Decoded = true;
  TVAccess& v = *env.Position;
  PercentShow(env, e);
  const int n = env.PartNumber;
  // Flag and unit are mostly those of the element before: their texts kept by their bytes.
  static const TTextField supplement("Nachtrag"), unit("EM");
  e.Supplement = supplement.Trimmed(v) == QLatin1String("True");
  e.Unit = unit.Value(v);
  if (e.Unit.isEmpty()) e.Unit = QStringLiteral(" ");
  e.Percent = IsPercentUnit(e.Unit);
  if (e.Percent) e.Range = TPercentRange::FromRecord(v);
  if (env.PartQuantity) {
    e.Quantity = env.PartQuantity(n);
    for (int part = 1; part <= n; ++part) e.PartsSum += env.PartQuantity(part);
  }
}

// The base factors of kind k (0 price, 1..5 net cost and factor) of a decoded position, taken
// from its record the first time a range of that kind asks.
std::pair<double, double> PercentFactorsOf(const TPercentEnv& env, TPercentElement& e, int k) {
  if (!(e.FactorsTaken & (1u << k))) {
    static const char* const kKinds[] = {"@", "L", "M", "F", "G", "S"};
    PercentShow(env, e);
    const auto [a, b] = env.Level >= 0 && env.Level <= 9 ? PercentFactorsByNumber(*env.Position, k, env.Level)
                                                        : PercentFactors(*env.Position, QLatin1String(kKinds[k]), env.Level);
    e.A[k] = a;
    e.B[k] = b;
    e.FactorsTaken |= 1u << k;
  }
  return {e.A[k], e.B[k]};
}

// Lot, title and position number of an element as one key.
struct TPercentTriple {
  QString Los, Titel, Pos;
  bool operator==(const TPercentTriple& o) const { return Los == o.Los && Titel == o.Titel && Pos == o.Pos; }
};
struct TPercentTripleHash {
  size_t operator()(const TPercentTriple& k) const { return qHashMulti(0, k.Los, k.Titel, k.Pos); }
};

// The chain of a run, read as far as the walks needed it.
struct TPercentChainData {
  // A deque: a nested walk grows the chain while the outer walk holds its element and range.
  std::deque<TPercentElement> Elements;
  QSet<int32_t> Met;
  TPercentKeyFields KeyFields;
  // The walks take the elements' numbers in chain order from the first element, so the elements
  // with numbers are the first Keyed ones; of these, the first element of each key.
  size_t Keyed = 0;
  std::unordered_map<TPercentTriple, size_t, TPercentTripleHash> FirstOfKey;
  bool Started = false;  // First and Next hold
  int32_t First = 0;     // the first element (head ERSTEPOS)
  int32_t Next = 0;      // the next element to take; 0: the chain ended (or could not be read on)
};

// The element in the view's buffer (read at position at) onto the chain.
void PercentTake(TPercentChainData& chain, const TVAccess& v, int32_t at) {
  TPercentElement e;
  e.Position = at;
  e.Record = QByteArray(reinterpret_cast<const char*>(v.Buffer()), v.DataLength());
  chain.Elements.push_back(std::move(e));
  static const TFieldNumber next("NAECHST");
  chain.Next = int32_t(FieldInt(v, next));
}

// Element i of the chain, reading on from where the chain stands; false past its end.
bool PercentEnsure(const TPercentEnv& env, TPercentChainData& chain, size_t i) {
  if (!chain.Started || chain.First != env.FirstPosition) {
    chain = TPercentChainData();
    chain.Started = true;
    chain.First = chain.Next = env.FirstPosition;
  }
  TVAccess& v = *env.Position;
  while (chain.Elements.size() <= i) {
    const int32_t at = chain.Next;
    chain.Next = 0;
    if (at == 0) return false;
    if (env.ChainGuard) {
      if (!env.ChainGuard(chain.Met, at)) return false;
    } else if (chain.Met.contains(at)) {
      return false;
    } else {
      chain.Met.insert(at);
    }
    if (!PercentReadAt(v, at)) return false;
    PercentTake(chain, v, at);
  }
  return true;
}

int PercentKindIndex(const QString& kind) {
  if (kind.isEmpty() || kind == QLatin1String("@")) return 0;
  static const QString kinds = QStringLiteral("LMFGS");
  if (kind.size() != 1) return -1;
  const int t = int(kinds.indexOf(kind.at(0).toUpper()));
  return t < 0 ? -1 : t + 1;
}

// Where a walk for the range has its first effect: before the first element that is its start
// or its end, an element adds nothing and ends nothing, and the elements with numbers are taken
// already (PercentKeys does nothing for them). The first element of the chain that is neither,
// as far as the chain has numbers, else the first without numbers.
size_t PercentFirstEffect(const TPercentChainData& chain, const TPercentRange& range) {
  size_t at = chain.Keyed;
  for (const TPercentTriple& key : {TPercentTriple{range.VpLosNr, range.VpTitelNr, range.VpPosNr},
                                    TPercentTriple{range.BpLosNr, range.BpTitelNr, range.BpPosNr}})
    if (const auto it = chain.FirstOfKey.find(key); it != chain.FirstOfKey.end()) at = std::min(at, it->second);
  return at;
}

double PercentWalk(const TPercentEnv& env, TPercentageState& state, TPercentChainData& chain,
                   const TPercentRange& range) {
  state.Guard.append(range.Key);
  bool started = false, ended = false;
  double sum = 0;
  const int n = env.PartNumber;
  const bool cumulative = n > 0 && (env.DocType == QLatin1String("SchlussRech") ||
                                    (env.DocType == QLatin1String("TeilRechnung") && env.Cumulative));
  const int kind = PercentKindIndex(range.BaseKind);
  // By index: a nested walk grows the same chain and decodes its elements. The walk begins where
  // the range has its first effect (the chain made anew first when it is another document's).
  const size_t first = PercentEnsure(env, chain, 0) ? PercentFirstEffect(chain, range) : 0;
  for (size_t i = first; PercentEnsure(env, chain, i); ++i) {
    TPercentElement& e = chain.Elements[i];
    PercentKeys(env, chain.KeyFields, e);
    if (i == chain.Keyed) {
      chain.FirstOfKey.try_emplace(TPercentTriple{e.Los, e.Titel, e.Pos}, i);  // the first of a key stays
      ++chain.Keyed;
    }
    if (!started && e.Los == range.VpLosNr && e.Titel == range.VpTitelNr && e.Pos == range.VpPosNr) started = true;
    const bool isEnd = e.Los == range.BpLosNr && e.Titel == range.BpTitelNr && e.Pos == range.BpPosNr;
    if (started && e.Counts) {
      PercentDecode(env, e);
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
        const auto [a, b] = kind < 0 ? std::pair<double, double>(0, 0) : PercentFactorsOf(env, e, kind);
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
    TPercentChainData chain;
    return PercentWalk(env, state, chain, range);
  }
  return PercentWalk(env, state, *static_cast<TPercentChainData*>(env.Chain->Elements.get()), range);
}

TPercentChain::TPercentChain()
    : Elements(new TPercentChainData(), [](void* p) { delete static_cast<TPercentChainData*>(p); }) {}

void TPercentChain::Clear() { *static_cast<TPercentChainData*>(Elements.get()) = TPercentChainData(); }

void TPercentChain::Offer(const TVAccess& position, int32_t firstPosition) {
  auto& chain = *static_cast<TPercentChainData*>(Elements.get());
  if (!chain.Started) {
    if (firstPosition == 0) return;
    chain.Started = true;
    chain.First = chain.Next = firstPosition;
  }
  const int32_t at = position.Position();
  if (at == 0 || at != chain.Next || chain.Met.contains(at)) return;
  chain.Met.insert(at);
  PercentTake(chain, position, at);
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
