// bench_projectsearch [heads] [elements] [rounds]: a data root with `heads` projects (default
// 50,000), each with one lot, one title, eight positions and one text (eleven chain records), and
// one project of `elements` chain elements (default 5,000; every tenth a text in RTF).
// (a) "P&os-Fragmentsuche" for "kessel [rohr 15]" (every 500th position matches) in the window,
//     from Return to "beendet: ", against a plain walk of the same records through TVAccess
//     (GetLast/GetPrevious on key 4, KZ, POSBEZ1, POSBEZ2 as text, the same upper-casing and
//     substring test).
// (b) the tree of the large project, OpenProject to the tree ready, against a plain Get Direct
//     walk along NAECHST with LoadRich and RtfToPlainText for each text.
// Prints the best time of each side over the rounds and the ratios.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "Messages.h"
#include "RichTextTools.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ProjectTreeWorker.h"
#include "ZRSearch.h"
#include "btrapi.h"

namespace {

using bench::Clock;
using bench::Seconds;

[[noreturn]] void Fail(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

// Bundles the many writes of the data setup into large transactions. Begin must have been called
// before Step, and End closes the last bundle. Step counts its calls, not records: main calls it
// once per project, so 5,000 calls cover 55,000 chain records and their heads.
struct TTran {
  uint8_t Pos[128] = {};
  uint16_t Len = 0;
  int Count = 0;
  void Begin() { BTRCALL(B_BEGIN_TRAN, Pos, nullptr, &Len, nullptr, 0, 0); }
  void End() { BTRCALL(B_END_TRAN, Pos, nullptr, &Len, nullptr, 0, 0); }
  void Step() {
    if (++Count % 5000 == 0) {
      End();
      Begin();
    }
  }
};

// Writes one project at a time: AddHead, then Append for each element in chain order, then
// FinishHead with the position AddHead returned. Project, First and Last carry the state between
// these calls. Both accesses are held by reference and must outlive the filler.
class TFiller {
 public:
  TFiller(TVAccess& head, TVAccess& pos) : Head(head), Pos(pos) {}
  int32_t AddHead(const QString& key) {
    Head.ClearBuffer();
    Head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    Head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(key));
    Head.SetFieldValue(QStringLiteral("BEZEICHN"), QStringLiteral("Kunde ") + key);
    // A placeholder: the first element does not exist yet, and FinishHead fills in its position.
    Head.SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
    if (const int s = Head.Insert()) Fail("head insert", s);
    Project = key;
    // Starts an empty chain; without it the first element of this project would be linked to the
    // last one of the previous project.
    First = Last = 0;
    return Head.Position();
  }
  // Inserts and links an element; the head's ERSTEPOS is written by FinishHead.
  int32_t Append(char kind, const QString& lot, const QString& title, const QString& number, const QString& bez1,
                 const QString& bez2) {
    Pos.ClearBuffer();
    SetChainKey(Pos, Project, lot, title, number);
    Pos.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
    Pos.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    Pos.SetFieldValue(QStringLiteral("VOR"), QString::number(Last));
    Pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    // The description goes into a field that depends on the kind: L_BEZ1 for a lot, T_BEZ1 for a
    // title, POSBEZ1 for positions and texts.
    Pos.SetFieldValue(kind == 'L' ? QStringLiteral("L_BEZ1") : kind == 'T' ? QStringLiteral("T_BEZ1") : QStringLiteral("POSBEZ1"), bez1);
    if (kind == 'P') Pos.SetFieldValue(QStringLiteral("POSBEZ2"), bez2);
    if (kind == 'P') Pos.SetFieldValue(QStringLiteral("PREIS1"), QStringLiteral("12.5"));
    if (const int s = Pos.Insert()) Fail("element insert", s);
    const int32_t p = Pos.Position();
    Pos.SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    // An element without a number is numbered by its own record position, brought to 10 characters
    // by JustifyKey. Positions differ between records, so these numbers do too. It has to wait for
    // the insert, which assigns the position.
    if (number.isEmpty()) Pos.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(p), 10));
    if (const int s = Pos.Update()) Fail("element update", s);
    // Read back now, since the link step below replaces the buffer.
    AppendedPosnr = Pos.FieldText(Pos.FieldNumber(QStringLiteral("POSNR")));
    // Sets NAECHST in the predecessor, which makes it the current record of Pos; the new element
    // must be updated before this.
    if (Last) {
      Pos.SetPosition(Last);
      if (const int s = Pos.GetDirect()) Fail("element read", s);
      Pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(p));
      if (const int s = Pos.Update()) Fail("element link", s);
    } else {
      First = p;
    }
    Last = p;
    return p;
  }
  void FinishHead(int32_t headPosition) {
    // Makes the given head current again and reads it whole, so that the update changes ERSTEPOS
    // and leaves the other fields as they were.
    Head.SetPosition(headPosition);
    if (const int s = Head.GetDirect()) Fail("head read", s);
    Head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(First));
    if (const int s = Head.Update()) Fail("head update", s);
  }
  // The number of the element appended last (the buffer holds its predecessor after the link).
  const QString& Posnr() const { return AppendedPosnr; }

  TVAccess& Head;
  TVAccess& Pos;
  QString Project, AppendedPosnr;
  int32_t First = 0, Last = 0;
};

// Together these two give one search hit: upper-cased, the first contains KESSEL and the second
// ROHR 15.
const QString kHitBez1 = QStringLiteral("Heizkessel Anschluss");
const QString kHitBez2 = QStringLiteral("Rohr 15 mm");

// Yields the two description lines of the nth position, the second through bez2. Numbers divisible
// by 500 give the hit; the others run through 64 combinations, for instance n = 9 gives
// "Kupferrohr 15 mm" and "verzinkt".
QString PositionText(int n, QString& bez2) {
  if (n % 500 == 0) {
    bez2 = kHitBez2;
    return kHitBez1;
  }
  // These are near misses: some contain "Kessel" or "Rohr 15", but no pairing with the second list
  // contains both. A new text must keep to that, or the number of hits changes.
  static const char* const first[] = {"Kessel Wandmontage", "Kupferrohr 15 mm", "Pressfitting Bogen", "Heizkörper Typ 22",
                                      "Thermostatkopf", "Rohr 15 Bogen", "Absperrventil", "Kessel Rohr 12"};
  static const char* const second[] = {"inkl. Montage", "verzinkt", "nach DIN", "weiß", "", "Rohr 18", "DN 20", "Zubehör"};
  bez2 = QString::fromUtf8(second[(n / 8) % 8]);
  return QString::fromUtf8(first[n % 8]);
}

// The plain side of (a).
int PlainWalk(TVAccess& pos, const QStringList& words) {
  pos.SetIndexNumber(4);
  int hits = 0;
  // Runs backwards over the whole table, across all projects; any status other than 0 ends it,
  // including the one at the beginning of the table.
  for (int s = pos.GetLast(); s == 0; s = pos.GetPrevious()) {
    if (pos.FieldText(pos.FieldNumber(QStringLiteral("KZ"))) != QLatin1String("P")) continue;
    const QString text = (pos.FieldText(pos.FieldNumber(QStringLiteral("POSBEZ1"))) + QLatin1Char(' ') +
                          pos.FieldText(pos.FieldNumber(QStringLiteral("POSBEZ2")))).toUpper();
    // A position counts only if every word occurs in its joined text; the first missing word ends
    // the test.
    bool all = true;
    for (const QString& w : words)
      if (!text.contains(w)) {
        all = false;
        break;
      }
    if (all) ++hits;
  }
  return hits;
}

// The plain side of (b): the texts' first lines, so that the work is not optimised away.
int PlainTree(TVAccess& pos, TDocumentTexts& texts, const QString& key, int32_t first, int& textsFound) {
  int chars = 0;
  textsFound = 0;
  // The field numbers are looked up once, so the loop does not search for names at each element.
  const int iKz = pos.FieldNumber(QStringLiteral("KZ")), iNext = pos.FieldNumber(QStringLiteral("NAECHST")),
            iNr = pos.FieldNumber(QStringLiteral("POSNR")), iB1 = pos.FieldNumber(QStringLiteral("POSBEZ1"));
  for (int32_t next = first; next != 0;) {
    pos.SetPosition(next);
    if (pos.GetDirect() != 0) break;
    if (pos.FieldText(iKz) == QLatin1String("X")) {
      QByteArray stream;
      // Only texts that could be loaded are counted; main compares the count with the number it
      // stored, so a missing text does not go unnoticed.
      if (texts.LoadRich(QLatin1Char('T'), key, pos.FieldText(iNr), QString(), QString(), stream)) {
        chars += int(richtext::RtfToPlainText(stream).size());
        ++textsFound;
      }
    } else {
      chars += int(pos.FieldText(iB1).size());
    }
    next = pos.FieldText(iNext).trimmed().toInt();
  }
  return chars;
}

// Compares the complete caption including the & of the shortcut. The result is never null, since a
// missing button ends the program.
QPushButton* ButtonOf(QWidget& w, const QString& text) {
  for (QPushButton* b : w.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  Fail("button missing", 0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int heads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
  // At least 10 elements, so that the large project contains a lot, positions and, at element 5, a
  // text.
  const int elements = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  BTRVI::RootPath = root;
  BTRVI::DataDir = root + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = root + QStringLiteral("user/");
  QDir().mkpath(root + QStringLiteral("DATA/BASE"));
  QDir().mkpath(BTRVI::UserDataDir);
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles((root + QStringLiteral("DATA/BASE/")).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TForm_Controll fc;
  FormControll = &fc;
  // Messages are printed to stderr and answered with mrOk, so the run does not wait for somebody
  // to click.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "Meldung: %s\n", m.Text.toUtf8().constData());
    return int(mrOk);
  });

  int32_t bigHead = 0, bigFirst = 0;
  int bigTexts = 0;
  {
    TVAccess head, pos, rich, lines;
    if (!fc.OpenTable(17, &head) || !fc.OpenTable(20, &pos) || !fc.OpenTable(24, &rich) || !fc.OpenTable(23, &lines))
      Fail("open", 0);
    TFiller fill(head, pos);
    TTran tran;
    const auto made = Clock::now();
    tran.Begin();
    int n = 0;
    for (int h = 0; h < heads; ++h) {
      const int32_t hp = fill.AddHead(QString::number(100000 + h));
      fill.Append('L', "1", "", "", QStringLiteral("Los"), QString());
      fill.Append('T', "1", "1", "", QStringLiteral("Titel"), QString());
      // n runs on across the projects, so the hits are spread over them: 50,000 projects have
      // 400,000 positions and thus 800 hits.
      for (int p = 0; p < 8; ++p, ++n) {
        QString bez2;
        const QString bez1 = PositionText(n, bez2);
        fill.Append('P', "1", "1", QString::number(p + 1), bez1, bez2);
      }
      fill.Append('X', "1", "1", "", QString(), QString());
      fill.FinishHead(hp);
      // Called after FinishHead, so a transaction never ends in the middle of a project.
      tran.Step();
    }
    tran.End();
    TDocumentTexts texts(&lines, &rich);
    tran.Begin();
    bigHead = fill.AddHead(QStringLiteral("99"));
    for (int e = 0; e < elements; ++e) {
      // Every 500th element starts a lot, numbered 1 to 90 and then from 1 again: element 500 gets
      // 2, element 45,000 gets 1. With 5,000 elements there are 10 lots, 500 texts and 4,490
      // positions.
      if (e % 500 == 0) {
        fill.Append('L', QString::number(e / 500 % 90 + 1), "", "", QStringLiteral("Los"), QString());
      } else if (e % 10 == 5) {
        fill.Append('X', "", "", "", QString(), QString());
        ++bigTexts;
        const QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text " + QByteArray::number(e) +
                               " erste Zeile\\par zweite Zeile\\par dritte Zeile}";
        tran.End();  // the text store runs a transaction of its own
        // Stored under the number Append has just assigned, the same POSNR by which PlainTree
        // looks the text up.
        if (const int s = texts.SaveRich('T', ProjectKey("99"), fill.Posnr(), QString(), QString(), rtf)) Fail("text", s);
        tran.Begin();
      } else {
        QString bez2;
        // bez2 is passed by reference, so Append sees the value PositionText has put there,
        // whatever the order in which the arguments are evaluated. Elements 499, 999 and so on
        // become hits, 10 of them in 5,000.
        fill.Append('P', "", "", QString::number(e), PositionText(e + 1, bez2), bez2);
      }
    }
    fill.FinishHead(bigHead);
    bigFirst = fill.First;
    tran.End();
    std::printf("Daten: %d Köpfe, %d Kettensätze, %d Elemente im großen Projekt (%.1f s)\n", heads, heads * 11, elements,
                Seconds(made));
  }

  const QString text = QStringLiteral("kessel [rohr 15]");
  double bestWindow = 1e9, bestPlain = 1e9, bestTree = 1e9, bestPlainTree = 1e9, bestWorker = 1e9;
  int windowHits = -1, plainHits = -1, treeNodes = -1, plainTexts = -1;
  for (int r = 0; r < rounds; ++r) {
    {
      // A fresh window in each round, so no results of the previous one remain. Creating it,
      // showing it and choosing the search happen before the clock starts.
      TSearchFkt w;
      w.show();
      QApplication::processEvents();
      QTest::mouseClick(ButtonOf(w, QStringLiteral("P&os-Fragmentsuche")), Qt::LeftButton);
      w.SearchEdit->setText(text);
      const auto start = Clock::now();
      QTest::keyClick(w.SearchEdit, Qt::Key_Return);
      const double t = Seconds(start);
      // The clock has already stopped when the end of the search is checked; without this test an
      // unfinished search would count as a very fast one.
      if (!w.StatusText->text().startsWith(QStringLiteral("beendet: "))) Fail("search not ended", 0);
      bestWindow = std::min(bestWindow, t);
      windowHits = w.PosModel->rowCount();
    }
    {
      TVAccess pos;
      if (!fc.OpenTable(20, &pos)) Fail("open", 0);
      // The words come from the same text as in the window, split before the clock starts.
      const QStringList words = ProjectSearch::SplitWords(text, true);
      const auto start = Clock::now();
      plainHits = PlainWalk(pos, words);
      bestPlain = std::min(bestPlain, Seconds(start));
    }
    {
      TSearchFkt w;
      w.PositionsKopie = true;
      w.show();
      QApplication::processEvents();
      const auto start = Clock::now();
      // The time runs from the call until TreeReady, so it includes the handover from the worker
      // to the window.
      w.OpenProject(bigHead);
      // The GUI thread sleeps until the worker hands something over, as the window's own event
      // loop does; a polling loop would take a core from the worker.
      while (!w.TreeReady()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      bestTree = std::min(bestTree, Seconds(start));
      treeNodes = w.Marks().Count();
      w.done(0);
    }
    {
      TVAccess pos, lot, title, rich, lines;
      if (!fc.OpenTable(20, &pos) || !fc.OpenTable(18, &lot) || !fc.OpenTable(19, &title) || !fc.OpenTable(24, &rich) ||
          !fc.OpenTable(23, &lines))
        Fail("open", 0);
      TProjectTreeWorker worker;
      bool finished = false;
      QObject::connect(&worker, &TProjectTreeWorker::Finished, [&] { finished = true; });
      const TProjectTreeSource source{TBTRAccessConfig::Of(&pos), TBTRAccessConfig::Of(&lot),
                                      TBTRAccessConfig::Of(&title), TBTRAccessConfig::Of(&rich),
                                      TBTRAccessConfig::Of(&lines)};
      // Opening happens before the clock starts, so only the reading of the chain is measured.
      worker.Open(source);  // as the window does when it is shown
      const auto start = Clock::now();
      worker.Start(source, QStringLiteral("99"), QString(), bigFirst);
      while (!finished) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      bestWorker = std::min(bestWorker, Seconds(start));
    }
    {
      TVAccess head, pos, rich, lines;
      if (!fc.OpenTable(17, &head) || !fc.OpenTable(20, &pos) || !fc.OpenTable(24, &rich) || !fc.OpenTable(23, &lines))
        Fail("open", 0);
      TDocumentTexts texts(&lines, &rich);
      const auto start = Clock::now();
      // The head is read within the measured time, because OpenProject too is given only the
      // head's position.
      head.SetPosition(bigHead);
      if (head.GetDirect() != 0) Fail("head", 0);
      PlainTree(pos, texts, head.FieldText(head.FieldNumber(QStringLiteral("KEY"))),
                head.FieldText(head.FieldNumber(QStringLiteral("ERSTEPOS"))).toInt(), plainTexts);
      bestPlainTree = std::min(bestPlainTree, Seconds(start));
    }
  }
  // Times are printed only if both sides found the same; otherwise the comparison would be
  // worthless and the exit code is 1. The defaults give 800 + 10 = 810 hits.
  if (windowHits != plainHits) {
    std::fprintf(stderr, "Treffer: Fenster %d, von Hand %d\n", windowHits, plainHits);
    return 1;
  }
  // Every element of the large project has a node (the root besides), every text its stored text.
  if (treeNodes != elements + 1 || plainTexts != bigTexts) {
    std::fprintf(stderr, "Baum: %d Knoten bei %d Elementen; Texte: %d von %d gefunden\n", treeNodes, elements,
                 plainTexts, bigTexts);
    return 1;
  }
  std::printf("(a) Pos-Fragmentsuche, %d Treffer: Fenster %.1f ms, von Hand (TVAccess) %.1f ms, Verhältnis %.2f\n",
              windowHits, bestWindow * 1000, bestPlain * 1000, bestWindow / bestPlain);
  std::printf("(b) Baum aus %d Elementen: Fenster %.1f ms, von Hand (GetDirect + LoadRich) %.1f ms, Verhältnis %.2f\n",
              elements, bestTree * 1000, bestPlainTree * 1000, bestTree / bestPlainTree);
  // Set against the same plain time as the window, so the gap between the two ratios shows what
  // the window adds.
  std::printf("    davon der Leser allein (ohne Fenster): %.1f ms, Verhältnis %.2f\n", bestWorker * 1000,
              bestWorker / bestPlainTree);
  // The hook and the global are cleared while fc still exists.
  Messages::SetHook({});
  FormControll = nullptr;
  return 0;
}
