// Times the band engine printing a 2,000-position document (4 lots × 10 titles × 50 positions,
// 10 of them percentage positions over their title, two text lines each) on a form with
// following-page head and feet carrying the carry-over: the engine walks the stored chain,
// reads every element, prices every position and lays the bands out through TQuickRep::Prepare
// into the page store. Against it: the same report laying out the same bands in the same order
// from an in-memory list (captions from vectors, no reads, no pricing). Five runs each; medians,
// their ratio (target at most 1.5) and the time of the bare chain walk (reads only) beside.
// With a file name, one more (untimed) run of ours writes what it printed into that file: every
// page item (band, place, size, text), the positions' record after each step and the run's sums,
// so that two builds can be compared for identical output.
//
//   bench_docbands [positions per title] [dump file]

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocBandEngine.h"
#include "DocPrintTypes.h"
#include "FormControll.h"
#include "Messages.h"
#include "PositionServices.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "PageStore.h"
#include "ZRLabel.h"
#include "BenchBandContext.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
// Sorts a copy; of the five runs it gives the third fastest, so a single slow run does not shift
// the result.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One form: band store and designed report of a host, the document bands with their elements.
struct TBenchForm {
  std::unique_ptr<TZRHostForm> Host = std::make_unique<TZRHostForm>();
  TZRQuickRep* Designed = nullptr;
  TZRQuickRep* Store = nullptr;
  // The index is the Band value of TBenchElement (0, 1, 2), so the constructor has to append the
  // bands in exactly this order.
  std::vector<report::TQRCustomBand*> Details;  // Los, Titel, Position

  // The new band goes into Store and not into Designed. It enters the report only while printing,
  // put there by the engine or by the plain side's callback.
  report::TQRCustomBand* Band(const QString& hint, report::TQRBandType type, double height) {
    auto* band = new report::TQRBand(Host.get());
    band->SetBandType(type);
    band->SetStringProp("Hint", hint);
    Store->AddBand(band);
    band->SetGeometryUnits(0, 0, 1900, height);
    return band;
  }
  // Gives every element the same place from the top and the same size, 250 by 40; an element that
  // needs another one sets its geometry again afterwards, as the rich text does.
  template <class T>
  T* Element(report::TQRCustomBand* band, const char* varName, double left) {
    auto* e = new T(band);
    e->SetStringProp("VarName", QLatin1String(varName));
    band->InsertChild(e);
    e->SetGeometryUnits(left, 5, 250, 40);
    return e;
  }
  TBenchForm() {
    RegisterPrintFormClasses();
    Designed = new TZRQuickRep(Host.get());
    Host->InsertChild(Designed);
    Designed->SetFloatListProp("Page.Values", {100, 2970, 100, 2100, 100, 100, 0});
    Designed->SetOptions(report::onlyLastPageFooter);
    Store = new TZRQuickRep(Host.get());
    // Two of these bands have the same type, so only the Hint tells them apart; the plain side
    // picks its bands by it too.
    for (const auto& [hint, type] : {std::pair{"2.PageHeader", report::rbPageHeader},
                                     std::pair{"PageFooter", report::rbPageFooter},
                                     std::pair{"PageUebFooter", report::rbPageFooter}}) {
      report::TQRCustomBand* b = Band(QLatin1String(hint), type, 80);
      Element<TZRLabel>(b, "UebText", 10)->SetCaption(QStringLiteral("Übertrag"));
      Element<TZRDBLabel>(b, "UebSumme", 1500);
    }
    for (const char* hint : {"Los", "Titel"}) {
      report::TQRCustomBand* b = Band(QLatin1String(hint), report::rbDetail, 50);
      Element<TZRLabel>(b, "Nr", 10);
      Element<TZRLabel>(b, "Text", 300);
      Details.push_back(b);
    }
    report::TQRCustomBand* p = Band(QStringLiteral("Position"), report::rbDetail, 50);
    double left = 10;
    // The four labels start at 10, 310, 610 and 910.
    for (const char* name : {"PosNr", "PosMenge", "PosEinzelpreis", "PosGesamtpreis"}) {
      Element<TZRDBLabel>(p, name, left);
      left += 300;
    }
    Element<TZRLabel>(p, "PosStatus", 1300);
    auto* rich = Element<TZRRichText>(p, "Positions-Text", 300);
    // Starts at 50, below the row of labels that ends at 45, and reaches down to 90, beyond the
    // band's own height of 50. The engine is told a PositionHeight of 100, which has room for
    // both.
    rich->SetGeometryUnits(300, 50, 1000, 40);
    auto doc = std::make_unique<QTextDocument>();
    doc->setPlainText(QStringLiteral("Kupferrohr 15 x 1 mm liefern und montieren\nmit Fittings und Pressverbindern"));
    rich->SetDocument(std::move(doc));
    Details.push_back(p);
  }
};

// What one run of ours printed and computed, as text lines.
void WriteDump(const QString& path, const report::TPageStore& pages, const QStringList& steps,
               const TDocBandEngine& e) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  auto line = [&](const QString& s) { file.write(s.toUtf8() + '\n'); };
  // Seventeen significant digits are enough to tell any two doubles apart, so even a difference in
  // the last bit shows when two dumps are compared.
  auto num = [](double v) { return QString::number(v, 'g', 17); };
  for (int i = 0; i < pages.PageCount(); ++i) {
    line(QStringLiteral("page %1").arg(i + 1));
    for (const report::TPageItem& item : pages.Page(i).Items) {
      QString text = item.Text;
      if (item.Document) text += QStringLiteral(" | ") + item.Document->toPlainText();
      // Line breaks in the text are written as a backslash and an n, so each item stays on one
      // line. The texts go into one arg call together, so a percent sign followed by a digit
      // inside a printed text is not taken for a placeholder.
      line(QStringLiteral("  %1 %2 %3,%4 %5x%6 %7")
               .arg(int(item.Kind))
               .arg(item.Band, num(item.Rect.x()), num(item.Rect.y()), num(item.Rect.width()), num(item.Rect.height()),
                    text.replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    }
  }
  for (const QString& s : steps) line(s);
  line(QStringLiteral("subtotal %1 carry %2 copper %3 %4").arg(num(e.SubtotalSum), num(e.CarryOverSum), num(e.CopperSum),
                                                            num(e.CopperWeightSum)));
  QStringList lots, titles;
  for (double v : e.LotSums) lots << num(v);
  for (double v : e.TitleSums) titles << num(v);
  line(QStringLiteral("lots ") + lots.join(u' '));
  line(QStringLiteral("titles ") + titles.join(u' '));
  QStringList bases;
  for (auto it = e.PercentageBases.constBegin(); it != e.PercentageBases.constEnd(); ++it)
    bases << QStringLiteral("base %1 %2").arg(it.key(), num(it.value()));
  // Sorted so that the dump does not depend on the order in which the container hands out its
  // keys.
  bases.sort();
  for (const QString& s : bases) line(s);
}

// All the plain side knows of an element: finished texts, made while the chain is built. Lots and
// titles leave quantity, price and total empty, positions leave Text empty.
struct TBenchElement {
  int Band;  // 0 lot, 1 title, 2 position
  QString Nr, Text, Quantity, Price, Total;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // At least two, because a percentage position refers to the positions from 0010 up to the one
  // before it; with a single position per title there would be none.
  const int perTitle = argc > 1 ? std::max(2, atoi(argv[1])) : 50;
  const QString dumpPath = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  QTemporaryDir dir;
  if (!WriteBenchRoot(dir)) return 1;
  TForm_Controll fc;
  FormControll = &fc;
  // Messages go to stderr and are answered with OK, so the run does not wait for a user.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "Meldung: %s\n", qPrintable(m.Text));
    return int(mrOk);
  });
  TBenchTables tables;
  if (!tables.Open(fc)) return 1;
  TVAccess &head = tables.head, &lot = tables.lot, &title = tables.title, &pos = tables.pos;
  // Padded to ten characters, and used both as the head's KEY and as the KOMMNR of every element,
  // so the two match.
  const QString project = TForm_Controll::LeftJustify(QStringLiteral("1002"), 10);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), project);
  head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("P"));
  if (head.Insert() != 0) return 1;
  const int32_t headPosition = head.Position();

  // The chain: lots, titles, positions; every fifth title ends with a percentage position.
  TBenchChain bench{project, {}};
  // A reference and not a copy: it grows with each bench.Add, and the walk and the final count
  // below read it.
  std::vector<int32_t>& chain = bench.Elements;
  // Filled right after each insert, so it has the same elements in the same order as the chain.
  std::vector<TBenchElement> list;
  int percent = 0;
  auto add = [&](TVAccess& v, const char* kz, const QString& l, const QString& t, const QString& p) {
    bench.Add(v, kz, l, t, p);
  };
  for (int l = 1; l <= 4; ++l) {
    const QString ln = QStringLiteral("%1").arg(l, 2, 10, QLatin1Char('0'));
    lot.ClearBuffer();
    lot.SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Los %1").arg(l));
    add(lot, "L", ln, QString(), QString());
    list.push_back({0, ln, QStringLiteral("Los %1").arg(l), {}, {}, {}});
    for (int t = 1; t <= 10; ++t) {
      const QString tn = QString::number(t);
      title.ClearBuffer();
      title.SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Titel %1").arg(t));
      add(title, "T", ln, tn, QString());
      list.push_back({1, tn, QStringLiteral("Titel %1").arg(t), {}, {}, {}});
      for (int p = 1; p <= perTitle; ++p) {
        const QString pn = QStringLiteral("%1").arg(p * 10, 4, 10, QLatin1Char('0'));
        // The buffer still holds the position before. Without the clearing, an ordinary position
        // after a percentage one would keep its VP_ and BP_ fields.
        pos.ClearBuffer();
        // Only the last position of titles 4, 8 and 10 qualifies, three per lot. Lots 1 to 3 give
        // nine, and title 4 of the last lot gives the tenth, where the limit stops it.
        const bool isPercent = p == perTitle && (t % 4 == 0 || t == 10) && percent < 10;
        pos.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
        pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
        pos.SetFieldValue(QStringLiteral("MENGE01"), QString::number(1 + p % 7));
        if (isPercent) {
          ++percent;
          pos.SetFieldValue(QStringLiteral("EM"), QStringLiteral("%"));
          // Replaces the quantity set above. With 50 positions per title this one is 0500, its
          // VP_POSNR is 0010 and its BP_POSNR 0490, so it does not cover itself.
          pos.SetFieldValue(QStringLiteral("MENGE01"), QStringLiteral("3"));
          for (const char* f : {"VP_LOSNR", "BP_LOSNR"}) pos.SetFieldValue(QLatin1String(f), ln);
          for (const char* f : {"VP_TITELNR", "BP_TITELNR"}) pos.SetFieldValue(QLatin1String(f), tn);
          pos.SetFieldValue(QStringLiteral("VP_POSNR"), QStringLiteral("0010"));
          pos.SetFieldValue(QStringLiteral("BP_POSNR"), QStringLiteral("%1").arg((p - 1) * 10, 4, 10, QLatin1Char('0')));
        } else {
          pos.SetFieldValue(QStringLiteral("EM"), QStringLiteral("m"));
          pos.SetFieldValue(QStringLiteral("PREIS1"), QString::number(3 + p % 50));
          pos.SetFieldValue(QStringLiteral("NETTO11"), QString::number(2 + p % 9));
        }
        add(pos, "P", ln, tn, pn);
        // For p = 10 the quantity is 1 + 3 = 4, the price 3 + 10 = 13 and the total 52. Percentage
        // positions get such ordinary texts here as well, since the plain side only lays out
        // captions and computes nothing.
        list.push_back({2, pn, QString(), QString::number(1 + p % 7), QString::number(3 + p % 50),
                        QString::number((1 + p % 7) * (3 + p % 50))});
      }
    }
  }
  // Possible only now: each element stores the record position of the one after it, which is not
  // known until that one has been inserted.
  if (!bench.Link(pos, head, headPosition)) return 1;

  // The context of ours on a form: an invoice of the head, the binding's heights.
  auto SetUpContext = [&](TBenchContext& ctx, const TBenchForm& form) {
    ctx.Designed = form.Designed;
    ctx.Store = form.Store;
    ctx.T = tables.Tables();
    ctx.Run.DocType = QStringLiteral("Rechnung");
    ctx.Run.HeadPosition = headPosition;
    ctx.Bind.PositionHeight = 100;
    // The same 80 that TBenchForm gives these bands; the two have to be changed together.
    ctx.Bind.PageFooterHeight = ctx.Bind.PageUebFooterHeight = 80;
  };
  std::vector<double> ours, plain, walk;
  int oursPages = 0, plainPages = 0;
  for (int run = 0; run < 5; ++run) {
    {  // ours
      // Form, context and engine are built anew for each run and outside the clock, so no run
      // starts with the bands or sums another one left behind.
      TBenchForm form;
      TBenchContext ctx;
      SetUpContext(ctx, form);
      TDocBandEngine engine(ctx);
      TZRQuickRep& r = *form.Designed;
      // The report drives the engine: Prepare calls these handlers, and HandleBandPrint decides
      // through more whether printing goes on. They hold the engine by reference, so Prepare has
      // to run while it is alive.
      r.BeforePrint = [&](report::TQuickRep* q, bool& go) { engine.ReportBeforePrint(q, go); };
      r.OnNeedData = [&](report::TQuickRep* q, bool& more) { engine.HandleBandPrint(q, more); };
      r.OnStartPage = [&](report::TQuickRep* q) { engine.ReportStartPage(q); };
      r.OnEndPage = [&](report::TQuickRep* q) { engine.ReportEndPage(q); };
      const Clock::time_point start = Clock::now();
      r.Prepare();
      ours.push_back(Seconds(start));
      oursPages = r.PageStore().PageCount();
    }
    {  // plain: the same bands in the same order from the list
      TBenchForm form;
      TZRQuickRep& r = *form.Designed;
      size_t next = 0;
      report::TQRCustomBand* last = nullptr;
      // No engine fills the report here, so the following-page head and the carry-over foot are
      // put in by hand. The band PageFooter stays in the store.
      for (report::TQRCustomBand* b : form.Store->Bands())
        if (b->Hint() == QLatin1String("PageUebFooter") || b->Hint() == QLatin1String("2.PageHeader")) r.AddBand(b);
      r.OnNeedData = [&](report::TQuickRep*, bool& more) {
        // The detail band of the last call goes back to the store before the next one is added, so
        // the report has one at a time. This happens before the end test, so the very last band is
        // returned too.
        if (last) form.Store->AddBand(last);
        more = next < list.size();
        if (!more) return;
        const TBenchElement& e = list[next++];
        report::TQRCustomBand* b = form.Details[size_t(e.Band)];
        const QStringList captions = e.Band == 2 ? QStringList{e.Nr, e.Quantity, e.Price, e.Total}
                                                 : QStringList{e.Nr, e.Text};
        int i = 0;
        // Captions are dealt out in the order of the children, to those that cast to TZRLabel;
        // other children are passed over, and labels beyond the last caption keep what they had.
        for (report::TStreamComponent* c : b->Children())
          if (auto* label = qobject_cast<TZRLabel*>(c); label && i < captions.size()) label->SetCaption(captions[i++]);
        r.AddBand(b);
        last = b;
      };
      const Clock::time_point start = Clock::now();
      r.Prepare();
      plain.push_back(Seconds(start));
      plainPages = r.PageStore().PageCount();
    }
    {  // the walk alone: every element read along the chain
      const Clock::time_point start = Clock::now();
      // Follows the stored links and not the list in memory. Link writes 0 into the last element,
      // which ends the loop. Lots and titles are read through pos as well, just as Link reads
      // them.
      for (int32_t at = chain.front(); at != 0;) {
        pos.ClearBuffer();
        pos.SetPosition(at);
        if (pos.GetDirect() != 0) break;
        at = pos.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
      }
      walk.push_back(Seconds(start));
    }
  }
  // Kept apart from the timed runs because hashing a record at every step would count into their
  // time.
  if (!dumpPath.isEmpty()) {  // ours once more, untimed, with what each step left in the records
    TBenchForm form;
    TBenchContext ctx;
    SetUpContext(ctx, form);
    TDocBandEngine engine(ctx);
    TZRQuickRep& r = *form.Designed;
    QStringList steps;
    r.BeforePrint = [&](report::TQuickRep* q, bool& go) { engine.ReportBeforePrint(q, go); };
    r.OnNeedData = [&](report::TQuickRep* q, bool& more) {
      engine.HandleBandPrint(q, more);
      // The context was given this same pos object, so its buffer shows what the engine left there
      // after the step.
      const QByteArray record(reinterpret_cast<const char*>(pos.Buffer()), pos.DataLength());
      // The hash covers the whole record, so a change in any byte shows; the few fields beside it
      // are in plain text to help find where two dumps part.
      steps << QStringLiteral("step %1 %2 %3 %4")
                   .arg(pos.Position())
                   .arg(QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Sha1).toHex()),
                        head.FieldValue(QStringLiteral("Summe14")).trimmed(),
                        pos.FieldValue(QStringLiteral("GESAMT")).trimmed() + u'/' +
                            pos.FieldValue(QStringLiteral("PREIS1")).trimmed() + u'/' +
                            pos.FieldValue(QStringLiteral("MENGE41")).trimmed());
    };
    r.OnStartPage = [&](report::TQuickRep* q) { engine.ReportStartPage(q); };
    r.OnEndPage = [&](report::TQuickRep* q) { engine.ReportEndPage(q); };
    r.Prepare();
    // Has to come before the block ends, as it reads the pages from the form and the sums from the
    // engine.
    WriteDump(dumpPath, r.PageStore(), steps, engine);
  }
  const double o = Median(ours), p = Median(plain), w = Median(walk);
  // With 50 per title the chain has 4 + 40 + 2000 = 2044 elements; the percentage positions are
  // included in the 2000. The page counts are those of the last run, side by side so that a
  // differing layout is noticed.
  std::printf("elements %zu (positions %d, percentage %d), pages %d (plain %d)\n", chain.size(), 40 * perTitle, percent,
              oursPages, plainPages);
  std::printf("band engine (walk, reads, pricing, Prepare): %.1f ms\n", o * 1000);
  std::printf("plain list (same bands, same order, Prepare): %.1f ms\n", p * 1000);
  std::printf("chain walk alone (reads only): %.1f ms\n", w * 1000);
  std::printf("ratio: %.2f (target <= 1.5)\n", o / p);
  FormControll = nullptr;
  Messages::SetHook({});
  // Success means that pages were printed; a ratio above the target does not change the exit code.
  return oursPages > 0 ? 0 : 1;
}
