// Times the end of a printed part invoice: the totals of a 2,000-position document (4 lots × 10
// titles × 50 positions), then the whole summary sequence and the VOB settlement stages 1-10
// over 12 part-payment entries, each step recorded as the band it put into print with its
// labels' captions (the band store and the designed report of a form, no page layout). Against
// it: the same engine reads of the chain and the entries and the same arithmetic done plainly,
// with the same number of amount texts formatted. Five runs each; medians and their ratio
// (target at most 1.5).
//
//   bench_docendbands [positions per title]

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "BenchBandContext.h"
#include "DictionarySetup.h"
#include "DocBandEngine.h"
#include "DocTotals.h"
#include "FormControll.h"
#include "Messages.h"
#include "PositionServices.h"
#include "SummaryBands.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRLabel.h"

namespace {

using Clock = std::chrono::steady_clock;
double EbSeconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
// Sorts its own copy and takes the upper middle element, which for five runs is the third
// smallest. It needs at least one value.
double EbMedian(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The totals' view of the benchmark's run: a cumulative part invoice 13 of the project.
class TEbTotalsContext : public TTotalsContext {
 public:
  // Both pointers are borrowed and have to be set before the totals run: the table accessors go
  // through Band, and Totals goes through Engine. The engine in turn is built on the same band
  // context, so all of them see one set of tables and run values.
  TBenchContext* Band = nullptr;
  TDocBandEngine* Engine = nullptr;
  TVAccess& DBFKT() override { return *Band->T.DBFKT; }
  TVAccess& DBPOS() override { return *Band->T.DBPOS; }
  TVAccess& DBTEXT() override { return *Band->T.DBTEXT; }
  TVAccess& DBZAHL() override { return *Band->T.DBZAHL; }
  TVAccess* DBMAT() override { return nullptr; }
  TVAccess* DBSTK() override { return nullptr; }
  // Copies the run values anew on each call, so a change in the band context shows at once. Fields
  // not named here keep their defaults.
  TTotalsRunValues RunValues() const override {
    TTotalsRunValues v;
    v.DocType = Band->Run.DocType;
    v.PartNumber = Band->Run.PartNumber;
    v.Cumulative = Band->Run.Cumulative;
    return v;
  }
  void SetHeadVatRate(double) override {}
  // Switches on the two deductions the header is set up for, 2 percent discount and 3 percent
  // retention. The plain side subtracts the same two.
  TTotalsOptions Options() const override {
    TTotalsOptions o;
    o.Discount = o.Retention = true;
    return o;
  }
  TTotalsBandState BandState() const override { return {}; }
  bool IsPositionSelected(QChar, int32_t) override { return true; }
  // The leading colons reach the free function; without them the member of the same name would
  // call itself without end.
  double PartQuantity(int n) override { return ::PartQuantity(*Band->T.DBPOS, n); }
  TPositionCosts CalcPositionPrice(int level) override { return Band->CalcPositionPrice(level); }
  void ReleaseStatCollection() override {}
  // Hands out the sums kept with the engine rather than a copy, so what the totals compute is what
  // the summary bands read afterwards.
  TDocTotals& Totals() override { return DocTotalsOf(*Engine); }
  void Message(const QString&) override {}
  TDocBandEngine* BandEngine() override { return Engine; }
};

// The form: every summary and settlement band with the labels the end bands fill.
struct TEbForm {
  // Host is the only owning pointer here; Designed and Store are plain pointers to reports created
  // with Host as their constructor argument. They must not be used once the form is gone.
  std::unique_ptr<TZRHostForm> Host = std::make_unique<TZRHostForm>();
  TZRQuickRep* Designed = nullptr;
  TZRQuickRep* Store = nullptr;
  TEbForm() {
    RegisterPrintFormClasses();
    Designed = new TZRQuickRep(Host.get());
    Host->InsertChild(Designed);
    Store = new TZRQuickRep(Host.get());
    // Each entry pairs a band's hint with the VarNames of its labels. A band with an empty list
    // can still be put into print and then leaves just its hint in the record.
    const std::vector<std::pair<const char*, std::vector<const char*>>> bands = {
        {"LMFGSSumme", {"KalkartBez", "KalkartBetrag"}},
        {"NettoSummary", {}},
        {"DiscountSummary", {}},
        {"DZSummary", {"Zwischensumme"}},
        {"NettoSubstract", {"NettoAbzugBez", "NettoAbzug", "NettoAbzugProz"}},
        {"NettoSubstractSummary", {"NettoAbzugSummeBez", "NettoAbzugSumme"}},
        {"SaveSummary", {}},
        {"SZSummary", {}},
        {"NettoSummaryTax", {}},
        {"TaxSummary", {}},
        {"BruttoSummaryTax", {}},
        {"BruttoSummary", {}},
        {"PartSummary", {}},
        {"BillSummary", {}},
        {"PartTaxSummary", {}},
        {"EndTaxSummary", {}},
        {"Skonto", {"SumSkontoText"}},
        {"AbrHead", {}},
        {"AbrBill", {"AbrTeilrechBez", "Zaehler", "AbrReBrutto", "AbrReNetto", "AbrMwStSatz"}},
        {"AbrBillSummary",
         {"AbrReNettoSumme", "AbrReMwStSumme", "AbrReBruttoSumme", "AbrReDifNetto", "AbrReDifMwSt", "AbrReDifBrutto"}},
        {"AbrPayment", {"Zaehler"}},
        {"AbrPaySummary",
         {"AbrZahlNettoSumme", "AbrZahlMwStSumme", "AbrZahlBruttoSumme", "AbrSkonto", "AbrZahlbetrag",
          "AbrZahlbetragNetto", "AbrZahlbetragMwSt"}},
        {"AbrSubstract", {"AbrAbzug", "AbrAbzugMwSt", "AbrAbzugBezeichnung"}},
        {"AbrEndSummary", {"AbrEndSummeNetto", "AbrEndSumme", "AbrEndSummeMwSt"}},
    };
    // All bands start out in Store, leaving Designed empty until the engine moves one there.
    // Labels stand side by side in steps of 260 from 10 on, so the longest list, seven labels,
    // ends at 1570 + 250 = 1820 and fits the band width of 1900.
    for (const auto& [hint, labels] : bands) {
      auto* band = new report::TQRBand(Host.get());
      band->SetBandType(report::rbDetail);
      band->SetStringProp("Hint", QLatin1String(hint));
      Store->AddBand(band);
      band->SetGeometryUnits(0, 0, 1900, 50);
      double left = 10;
      for (const char* name : labels) {
        auto* l = new TZRLabel(band);
        l->SetVarName(QLatin1String(name));
        band->InsertChild(l);
        l->SetGeometryUnits(left, 5, 250, 40);
        left += 260;
      }
    }
  }
};

// The recorder: after every step the bands in print with their captions.
void EbRecord(TZRQuickRep& report, QStringList& log) {
  for (report::TQRCustomBand* band : report.Bands()) {
    QString line = band->Hint();
    for (report::TQRPrintable* e : band->Printables())
      if (auto* l = qobject_cast<report::TQRLabel*>(e)) line += QLatin1Char(' ') + l->Caption();
    log << line;
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // With the default of 50 the chain has 4 x 10 x 50 = 2,000 positions. Smaller arguments are
  // raised to 2.
  const int perTitle = argc > 1 ? std::max(2, atoi(argv[1])) : 50;
  QTemporaryDir dir;
  if (!WriteBenchRoot(dir)) return 1;
  TForm_Controll fc;
  FormControll = &fc;
  // Answers each message with mrNo, so none can stop the run with a dialog.
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  TBenchTables tables;
  if (!tables.Open(fc)) return 1;
  TVAccess &head = tables.head, &pos = tables.pos, &zahl = tables.zahl;
  // The invoice being printed is part 13, so parts 1 to 12 are the earlier ones that get payment
  // entries below. The same number sets how many quantities each position receives.
  const int part = 13;
  const QString project = TForm_Controll::LeftJustify(QStringLiteral("1002"), 10);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), project);
  head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("P"));
  // These rates drive the engine's side and must agree with the constants on the plain side: 19
  // percent VAT with 0.19, the discount of 2 with 0.02, and the retention of 3 percent with 0.03.
  // BWV1_VomBrutto is False, matching a retention taken from the net there.
  head.SetFieldValue(QStringLiteral("MWST"), QStringLiteral("19"));
  head.SetFieldValue(QStringLiteral("GRRABATT1"), QStringLiteral("2"));
  head.SetFieldValue(QStringLiteral("BWV1_VomBrutto"), QStringLiteral("False"));
  head.SetFieldValue(QStringLiteral("BWV1_ProzJN"), QStringLiteral("True"));
  head.SetFieldValue(QStringLiteral("BWV1_Wert"), QStringLiteral("3"));
  head.SetFieldValue(QStringLiteral("BWV1_Bez"), QStringLiteral("Bauwasser"));
  if (head.Insert() != 0) return 1;
  const int32_t headPosition = head.Position();

  // The chain: positions with a quantity in every part, prices and a wage share.
  TBenchChain bench{project, {}};
  // A reference to the list inside bench: what add appends there is the chain whose first element
  // the plain side starts from.
  std::vector<int32_t>& chain = bench.Elements;
  auto add = [&](TVAccess& v, const char* kz, const QString& l, const QString& t, const QString& p) {
    bench.Add(v, kz, l, t, p);
  };
  for (int l = 1; l <= 4; ++l) {
    const QString ln = QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'));
    for (int t = 1; t <= 10; ++t)
      for (int p = 1; p <= perTitle; ++p) {
        pos.ClearBuffer();
        pos.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
        pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
        pos.SetFieldValue(QStringLiteral("EM"), QStringLiteral("m"));
        // Quantities run from 1 to 5. For p = 1 the parts get 3, 4, 5, 1, 2 and so on, which makes
        // 42 over 13 parts; at a price of 4 that line comes to 168.
        for (int q = 1; q <= part; ++q)
          pos.SetFieldValue(QStringLiteral("MENGE%1").arg(q, 2, 10, QLatin1Char('0')), QString::number(1 + (p + q) % 5));
        pos.SetFieldValue(QStringLiteral("PREIS1"), QString::number(3 + p % 50));
        pos.SetFieldValue(QStringLiteral("NETTO11"), QString::number(2 + p % 9));
        add(pos, "P", ln, QString::number(t), QStringLiteral("%1").arg(p * 10, 4, 10, QLatin1Char('0')));
      }
  }
  // Linking has to wait until all positions are inserted, as both sides then follow the stored
  // links from record to record.
  if (!bench.Link(pos, head, headPosition)) return 1;
  // Parts 1 to 12, booked and paid.
  for (int p = 1; p < part; ++p) {
    // Each entry is 1,190 gross with 190 VAT and is paid in full. Twelve of them make 14,280 both
    // invoiced and paid, which is why the amounts left on the two sides can be set against each
    // other at the end.
    zahl.ClearBuffer();
    zahl.SetFieldValue(QStringLiteral("KOMMNR"), project);
    zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    zahl.SetFieldValue(QStringLiteral("LOSNR"), QString::number(p));
    zahl.SetFieldValue(QStringLiteral("R_ART"), QStringLiteral("T"));
    zahl.SetFieldValue(QStringLiteral("TEILBETRAG"), QStringLiteral("1190"));
    zahl.SetFieldValue(QStringLiteral("MWSTBETRAG"), QStringLiteral("190"));
    zahl.SetFieldValue(QStringLiteral("MWSTPRO"), QStringLiteral("19"));
    zahl.SetFieldValue(QStringLiteral("ZAHLBETRAG"), QStringLiteral("1190"));
    zahl.SetFieldValue(QStringLiteral("ZAHLNETTO"), QStringLiteral("1000"));
    zahl.SetFieldValue(QStringLiteral("ZAHLMWST"), QStringLiteral("190"));
    if (zahl.Insert() != 0) return 1;
  }

  std::vector<double> ours, plain;
  int oursLines = 0, plainLines = 0;
  double oursEnd = 0, plainEnd = 0;
  for (int run = 0; run < 5; ++run) {
    {  // ours: totals, summary sequence and settlement through the end bands
      // Form, context and engine are built anew for each run, before the clock starts, because the
      // steps move bands between the two reports and change the sums.
      TEbForm form;
      TBenchContext ctx;
      ctx.Designed = form.Designed;
      ctx.Store = form.Store;
      ctx.T = tables.Tables();
      ctx.Run.DocType = QStringLiteral("TeilRechnung");
      ctx.Run.HeadPosition = headPosition;
      ctx.Run.PartNumber = part;
      ctx.Run.Cumulative = true;
      ctx.Options[QStringLiteral("abrechn")] = true;
      // The factory is a static setting. It is in place only while the engine is constructed and
      // is emptied straight afterwards, so it does not carry over to other engines.
      TDocBandEngine::SetEndStagesFactory([] { return std::make_unique<TDocEndBands>(); });
      TDocBandEngine engine(ctx);
      TDocBandEngine::SetEndStagesFactory({});
      TEbTotalsContext totals;
      totals.Band = &ctx;
      totals.Engine = &engine;
      // The cast to a reference throws if the engine holds another kind of end stages, so a wrong
      // setup cannot be timed unnoticed.
      auto& stages = dynamic_cast<TDocEndBands&>(engine.EndStages());
      stages.TotalsContext = &totals;
      QStringList log;
      const Clock::time_point start = Clock::now();
      bool go = false;
      engine.ReportBeforePrint(form.Designed, go);
      bool finished = false, hold = false;
      // One call makes one step of the summary sequence, and the bands in print are recorded
      // before the next step can replace them. The engine's side decides through finished when the
      // sequence is over.
      while (!finished) {
        stages.PrintSummaryBands(engine, finished, hold);
        EbRecord(*form.Designed, log);
      }
      stages.ApplyNormalRateVat(engine);
      // The stage is read again after each step, so the stage methods themselves decide whether a
      // step repeats, as for one line per entry, or the next stage follows. The loop ends once the
      // stage has reached 10.
      while (engine.SettlementStage < 10) {
        switch (engine.SettlementStage) {
          case 1: stages.PrintSettlementHead(engine); break;
          case 2: stages.PrintSettlementRateSplit(engine); break;
          case 3: stages.PrintSettlementInvoiceLine(engine); break;
          case 4: stages.PrintSettlementInvoiceSummary(engine); break;
          case 5: stages.PrintSettlementPaymentLine(engine); break;
          case 6: stages.PrintSettlementPaymentSummary(engine); break;
          case 7: stages.PrintSettlementEndSummary(engine); break;
          case 8: stages.PrintSettlementRetention(engine); break;
          // Takes stage 9 and any other value below 10 that has no case of its own.
          default: stages.PrintSettlementDeductionLine(engine); break;
        }
        EbRecord(*form.Designed, log);
      }
      engine.ReturnDetailBand();
      ours.push_back(EbSeconds(start));
      oursLines = int(log.size());
      // Read after the clock has stopped: the invoice total from the header less the gross sum of
      // the earlier invoices.
      oursEnd = endbands::Number(head, QStringLiteral("Summe07")) - stages.Settlement.SumGross;
    }
    {  // plain: the same reads and sums, the same count of amount texts
      QStringList log;
      const Clock::time_point start = Clock::now();
      head.SetPosition(headPosition);
      if (head.GetDirect() != 0) return 1;
      // Per position what the totals take: the record, its five cost amounts (as the bench's
      // price engine reads them), the price, the quantity of every part and its line.
      double net = 0, wage = 0;
      // Indexed directly by part number, so slot 0 stays unused and part 13 is found at index 13.
      std::array<double, 41> partNet{};
      // Follows the stored links from the first position until a link of 0. A failed read also
      // ends the walk, leaving the sums made so far.
      for (int32_t at = chain.front(); at != 0;) {
        pos.SetPosition(at);
        if (pos.GetDirect() != 0) break;
        std::array<double, 5> costs{};
        // All five amounts are read for the sake of equal work, although only the first, the wage
        // share, enters a sum.
        for (int t = 1; t <= 5; ++t)
          costs[size_t(t - 1)] = pos.FieldValue(QStringLiteral("NETTO%1%2").arg(t).arg(1)).toDouble();
        const double price = endbands::Number(pos, QStringLiteral("PREIS1"));
        double q = 0;
        // Each part's amount is rounded by itself, while the line is rounded once from the summed
        // quantity. The two can therefore differ by cents, and the line total is not derived from
        // the parts.
        for (int i = 1; i <= part; ++i) {
          const double pq = ::PartQuantity(pos, i);
          partNet[size_t(i)] += TForm_Controll::Round2(price * pq);
          q += pq;
        }
        net += TForm_Controll::Round2(price * q);
        wage += TForm_Controll::Round2(costs[0] * q);
        at = int32_t(endbands::Number(pos, QStringLiteral("NAECHST")));
      }
      // The order matters: discount from the net, retention from what is left, VAT on the rest. A
      // net of 1,000.00 gives 20.00, then 29.40, leaving 950.60; VAT is 180.61 and the gross
      // 1,131.21.
      const double discount = TForm_Controll::Round2(net * 0.02);
      const double deduction = TForm_Controll::Round2((net - discount) * 0.03);
      const double n = net - discount - deduction;
      const double vat = TForm_Controll::Round2(n * 0.19);
      const double gross = n + vat;
      for (double v : {wage, net, discount, deduction, n, vat, gross, partNet[size_t(part)]}) log << endbands::Amount(v);
      double sumGross = 0, sumNet = 0, sumVat = 0, paid = 0;
      // The entries are read three times because the settlement goes through them once per
      // purpose. The first pass adds nothing up and stands for the reads alone.
      for (int pass = 0; pass < 3; ++pass) {  // rate split, invoices, payments
        // Each pass sets the search key again, as the previous one left another record in the
        // buffer. The search then lands on the first entry of the project.
        zahl.ClearBuffer();
        zahl.SetIndexNumber(0);
        zahl.SetFieldValue(QStringLiteral("KOMMNR"), project);
        zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
        for (int s = zahl.GetGreaterOrEqual(); s == 0; s = zahl.GetNext()) {
          // Reading on in key order ends at the first record of another project. The stored number
          // may carry blanks, hence the trimming.
          if (zahl.FieldValue(QStringLiteral("KOMMNR")).trimmed() != QLatin1String("1002")) break;
          const double teil = endbands::Number(zahl, QStringLiteral("TEILBETRAG"));
          const double v = endbands::Number(zahl, QStringLiteral("MWSTBETRAG"));
          if (pass == 1) {
            sumGross += teil;
            sumVat += v;
            sumNet += TForm_Controll::Round2(teil - v);
            log << endbands::Amount(teil) + endbands::Amount(teil - v) + endbands::Rate(19);
          } else if (pass == 2) {
            paid += endbands::Number(zahl, QStringLiteral("ZAHLBETRAG"));
            log << QString::number(s);
          }
        }
      }
      // Seven closing amounts; the last turns the gross remainder into a net one by dividing by
      // 1.19.
      for (double v : {sumNet, sumVat, sumGross, gross - sumGross, paid, gross - paid, (gross - paid) / 1.19})
        log << endbands::Amount(v);
      plain.push_back(EbSeconds(start));
      plainLines = int(log.size());
      plainEnd = gross - paid;
    }
  }
  const double o = EbMedian(ours), p = EbMedian(plain);
  std::printf("positions %zu, part %d, entries %d; recorded steps %d (plain texts %d)\n", chain.size(), part, part - 1,
              oursLines, plainLines);
  std::printf("amount left: %.2f (plain %.2f)\n", oursEnd, plainEnd);
  std::printf("totals, summary and settlement through the end bands: %.1f ms\n", o * 1000);
  std::printf("plain reads and arithmetic: %.1f ms\n", p * 1000);
  std::printf("ratio: %.2f (target <= 1.5)\n", o / p);
  // The global pointer is cleared while fc still exists, so nothing follows it to a destroyed
  // object.
  FormControll = nullptr;
  Messages::SetHook({});
  // The exit code only tells whether any band was recorded. The amounts and the ratio are printed
  // for the reader to compare.
  return oursLines > 0 ? 0 : 1;
}
