/*
 * Works out material costs and position prices directly on the bytes of a record. A TOffsets is
 * filled once from the table dictionary, and MaterialCost and Price then reach the fields through
 * it without looking up a name. Both change the record they are given, and storing it is left to
 * the caller. Net costs and wages have to be in the position before Price runs, which then handles
 * one level per call. EPREIS and GESAMT exist once per position, so the level priced last decides
 * what they hold.
 */
#pragma once
// The price engine's arithmetic on raw records, for the plain SQLite sides of the benchmarks
// (bench_calculation, bench_editortree): the records' fields at their layouts' offsets, the
// six-byte reals decoded and written in place, the same rounding as the engine's.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QString>

#include "BTRVIParams.h"
#include "DecimalRounding.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Kalk.h"
#include "TVAFieldCodec.h"
#include "TableDefinitions.h"

namespace plainprice {

// A missing table or field ends the program, so an offset that is returned can be used unchecked.
inline int Offset(const char* table, const std::string& field) {
  const auto* t = servalo::dictionary::FindTableDefinition(table);
  const auto* f = t ? servalo::dictionary::FindField(*t, field) : nullptr;
  if (!f) {
    std::fprintf(stderr, "no field %s\n", field.c_str());
    std::exit(1);
  }
  return f->Offset;
}

inline double R6(const uint8_t* p) { return TVAFieldCodec::DecodeReal6(p); }
inline void W6(uint8_t* p, double v) { TVAFieldCodec::EncodeReal6(v, p); }
inline double Round2(double v) { return TForm_Controll::Round2(v); }
inline double Fixed(int d, double v) { return DecimalRounding::RoundByText(d, v, false); }
inline std::string LStr(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), std::min<int>(p[0], 255)); }
inline std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// Cost types and levels index the arrays directly from 1, so netto[2][3] is the offset of NETTO23
// and lnPreis[2][3] that of Preis2_3. The slots with index 0 are not set and must not be read.
struct TOffsets {
  int kz, kommnr, posnr, losnr, titelnr, kennung, konto, em, menge, statdr, naechst, epreis, gesamt;
  int netto[7][4], zeit[3][4], faktor[6][4], kalkon[4], feston[4], preis[4], stdlohn[4];
  // head
  int hKey, hGk, hGkdm, hAngeb[4], hMultipl[6][4], hTrechnr, hKupfer;
  // masters
  int mEinkauf, mZus[5], mGk, mKalkFaktor, mPe, mKalkEk, gStdSatz, fPreis, lGesamt, sNetto[6];
  // lines
  int lnArt, lnKonto, lnPreis[6][4], lnMenge[4], lnFakt[4], lnZeit[4], lnKommNr;
  TOffsets() {
    kz = Offset("POS_Table", "KZ");
    kommnr = Offset("POS_Table", "KOMMNR");
    posnr = Offset("POS_Table", "POSNR");
    losnr = Offset("POS_Table", "LOSNR");
    titelnr = Offset("POS_Table", "TITELNR");
    kennung = Offset("POS_Table", "KENNUNG");
    konto = Offset("POS_Table", "POS_KONTO");
    em = Offset("POS_Table", "EM");
    menge = Offset("POS_Table", "MENGE01");
    statdr = Offset("POS_Table", "STATDR");
    naechst = Offset("POS_Table", "NAECHST");
    epreis = Offset("POS_Table", "EPREIS");
    gesamt = Offset("POS_Table", "GESAMT");
    hKey = Offset("FKT_Table", "KEY");
    hGk = Offset("FKT_Table", "GEMKOSTEN");
    hGkdm = Offset("FKT_Table", "GEMKOSTENDM");
    hTrechnr = Offset("FKT_Table", "TRECHNR");
    hKupfer = Offset("FKT_Table", "KUPFERWERT");
    for (int l = 1; l <= 3; ++l) {
      const std::string n = std::to_string(l);
      for (int t = 1; t <= 6; ++t) netto[t][l] = Offset("POS_Table", "NETTO" + std::to_string(t) + n);
      for (int t = 1; t <= 2; ++t) zeit[t][l] = Offset("POS_Table", "ZEIT" + std::to_string(t) + n);
      for (int t = 1; t <= 5; ++t) {
        faktor[t][l] = Offset("POS_Table", "FAKTOR" + std::to_string(t) + n);
        hMultipl[t][l] = Offset("FKT_Table", "MULTIPL" + std::to_string(t) + n);
        lnPreis[t][l] = Offset("PMA_Table", "Preis" + std::to_string(t) + "_" + n);
      }
      kalkon[l] = Offset("POS_Table", "KALKON" + n);
      feston[l] = Offset("POS_Table", "FESTON" + n);
      preis[l] = Offset("POS_Table", "PREIS" + n);
      stdlohn[l] = Offset("POS_Table", "STDLOHN" + n);
      hAngeb[l] = Offset("FKT_Table", "ANGEBLOHN" + n);
      lnMenge[l] = Offset("PMA_Table", "Menge" + n);
      lnFakt[l] = Offset("PMA_Table", "Fakt" + n);
      lnZeit[l] = Offset("PMA_Table", "Zeit" + n);
    }
    mEinkauf = Offset("MAT_Table", "Einkauf");
    for (int z = 1; z <= 4; ++z) mZus[z] = Offset("MAT_Table", "Zus_Faktor" + std::to_string(z));
    mGk = Offset("MAT_Table", "M_GemKosten");
    mKalkFaktor = Offset("MAT_Table", "KalkFaktor");
    mPe = Offset("MAT_Table", "Preiseinheit");
    mKalkEk = Offset("MAT_Table", "KalkEK");
    gStdSatz = Offset("GER_Table", "StdSatz");
    fPreis = Offset("FRM_Table", "Preis");
    lGesamt = Offset("LHA_Table", "Gesamt");
    for (int t = 2; t <= 5; ++t) sNetto[t] = Offset("LEI_Table", "Netto" + std::to_string(t));
    lnArt = Offset("PMA_Table", "Art1");
    lnKonto = Offset("PMA_Table", "Konto");
    lnKommNr = Offset("PMA_Table", "KommNr");
  }
};

// The pricing of one level as CalcPositionPrice does it, and a material's cost as the
// refresh takes it from its master record.
// The calculation purchase price of a material record, per price unit, without its factor.
inline double MaterialCost(const TOffsets& o, std::vector<uint8_t>& m) {
  double z[5];
  for (int i = 1; i <= 4; ++i) {
    double v = R6(&m[o.mZus[i]]);
    // A surcharge factor of 0 counts as 1, no surcharge; otherwise the sum below would subtract
    // the whole purchase price.
    if (v == 0) W6(&m[o.mZus[i]], v = 1);
    z[i] = Fixed(3, v);
  }
  double kf = R6(&m[o.mKalkFaktor]);
  if (kf == 0) W6(&m[o.mKalkFaktor], kf = 1);
  const double e = R6(&m[o.mEinkauf]);
  const double gk = R6(&m[o.mGk]);
  // The surcharges add up on the purchase price instead of multiplying. For 11.37 with factors
  // 1.05, 1, 1, 1 the sum is 11.9385, rounded 11.94; 3 % overhead makes 12.2982, rounded 12.30;
  // divided by the factor 1.2 that is 10.25.
  double p = Round2(e + (z[1] - 1) * e + (z[2] - 1) * e + (z[3] - 1) * e + (z[4] - 1) * e);
  if (gk != 0) p = Round2(p + gk * p * 0.01);
  // Writing the value and reading it back brings it to the precision of a six-byte real before the
  // division.
  W6(&m[o.mKalkEk], p);
  double v = R6(&m[o.mKalkEk]) / kf;
  double pe = R6(&m[o.mPe]);
  if (pe == 0) W6(&m[o.mPe], pe = 1);
  if (BTRVI::MitPreisEinh && pe > 0) v /= pe;
  return v;
}

inline void Price(const TOffsets& o, const std::vector<uint8_t>& head, std::vector<uint8_t>& p, int l) {
  const uint8_t* h = head.data();
  std::string unit = LStr(&p[o.em]);
  const double q = TForm_Controll::RoundQuantity(QString::fromLatin1(unit.c_str()), Fixed(3, R6(&p[o.menge])));
  // The status byte is signed: 0xFF reads as -1, not 255.
  const int statDr = int8_t(p[o.statdr]);
  double levelPrice = 0, costSum = 0, total = 0;
  // For a status that is not priced, the three results stay 0 and the writes at the end clear the
  // stored prices.
  if (TPos_Kalk::IsPricedPrintStatus(statDr)) {
    levelPrice = R6(&p[o.preis[l]]);
    // A percent position keeps its entered price: 200 with quantity 5 totals 0.01 * 200 * 5 = 10.
    // Its cost sum stays 0.
    if (IsPercentUnit(QString::fromLatin1(unit.c_str()))) {
      total = Round2(0.01 * levelPrice * q);
    } else {
      const double w = R6(&p[o.netto[1][l]]);
      const double hw = R6(&p[o.stdlohn[l]]);
      const double t = R6(&p[o.zeit[1][l]]);
      double net1 = 0;
      // Without an hourly wage the net wage becomes 0, even where KALKON is off and a value was
      // stored.
      if (hw != 0) {
        // The wage per minute: 48 with 12 % overhead and 1.5 on top is 55.26 per hour, or 0.921
        // per minute, so 15 minutes cost 13.815 before rounding.
        const double mw = (0.01 * hw * R6(h + o.hGk) + hw + R6(h + o.hGkdm)) * (1.0 / 60.0);
        net1 = p[o.kalkon[l]] ? (t != 0 ? Round2(mw * t) : 0) : w;
      }
      // Has to be written before the loop, which reads cost type 1 back from the record.
      W6(&p[o.netto[1][l]], net1);
      double fc[6];
      for (int c = 1; c <= 5; ++c) {
        double m = Fixed(6, R6(h + o.hMultipl[c][l]));
        // A multiplier of 0 counts as 1, while a factor of 0 stays 0 and removes its cost type
        // from the price.
        if (m == 0) m = 1;
        const double n = R6(&p[o.netto[c][l]]);
        double f = Fixed(6, R6(&p[o.faktor[c][l]]));
        if (f > 99999.99 || f < -9999.99) f = 1;
        fc[c] = Round2(n * f * m);
        costSum += n;
      }
      // With status 6 only cost type 2 makes the price, although costSum still covers types 1 to
      // 5.
      levelPrice = statDr == 6 ? fc[2] : fc[1] + fc[2] + fc[3] + fc[4] + fc[5];
      total = Round2(levelPrice * q);
    }
  }
  W6(&p[o.preis[l]], levelPrice);
  W6(&p[o.epreis], costSum);
  W6(&p[o.gesamt], total);
}


}  // namespace plainprice
