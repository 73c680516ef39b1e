// Time to the first visible page and to the full list: the browse list's word search over
// 100 000 address-like records (filled by its reader thread from the data files) against a
// plain QListView over a QStringListModel of the same lines prepared in memory.
//
//   bench_browselist [records]     (offscreen by default)

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QStringListModel>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "BTR_ListBox.h"
#include "DictionarySetup.h"

using namespace servalo::dictionary;

namespace {

// Each field gives its offset and size, and the fields lie without gaps: the last one starts at
// 125 and takes 13 bytes, which makes the record length of 138 in kMat. A changed size moves the
// offsets after it and the record length.
constexpr TFieldDef kMatFields[] = {
    {"M_Konto", dtString, 0, 15},   {"Key", dtString, 15, 20},         {"Bezeichn", dtString, 35, 40},
    {"Bez2", dtString, 75, 40},     {"Lagerplatz", dtString, 115, 10}, {"EAN", dtString, 125, 13},
};
constexpr TSegmentDef kMatKey0[] = {{"M_Konto", 0}};
constexpr TIndexDef kMatIndexes[] = {{0, "", kMatKey0}};
constexpr TTableDef kMat{"MAT_Table", "MAT.DAT", 138, kMatFields, kMatIndexes};
constexpr TFieldDef kSbkFields[] = {
    {"S_M", dtString, 0, 1}, {"Status", dtInteger, 1, 1}, {"SuchBaumKey", dtString, 2, 20}};
constexpr TSegmentDef kSbkKey0[] = {{"S_M", kfModifiable}, {"Status", kfModifiable}, {"SuchBaumKey", kfModifiable}};
constexpr TIndexDef kSbkIndexes[] = {{0, "", kSbkKey0}};
constexpr TTableDef kSbk{"SBK_Table", "SBK.DAT", 22, kSbkFields, kSbkIndexes};
// A link record: main puts the position of a search word's SBK record into K_Satz_Nr and the
// position of an address record into H_Satz_Nr.
constexpr TFieldDef kSbnFields[] = {{"S_M", dtString, 0, 1}, {"Status", dtInteger, 1, 1},
                                    {"K_Satz_Nr", dtInteger, 2, 4}, {"H_Satz_Nr", dtInteger, 6, 4}};
// With the word's position ahead of the address position in the key, the links of one word lie
// next to each other in key order.
constexpr TSegmentDef kSbnKey0[] = {
    {"S_M", kfModifiable}, {"Status", kfModifiable}, {"K_Satz_Nr", kfModifiable}, {"H_Satz_Nr", kfModifiable}};
constexpr TIndexDef kSbnIndexes[] = {{0, "", kSbnKey0}};
constexpr TTableDef kSbn{"SBN_Table", "SBN.DAT", 10, kSbnFields, kSbnIndexes};
constexpr const TTableDef* kTables[] = {&kMat, &kSbk, &kSbn};

// dir must end with a slash, because the file name is simply appended. A failure ends the program
// here, so the callers get an open table and need no check of their own.
std::unique_ptr<TVAccess> OpenTable(const QString& dir, const QString& table, const QString& file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dir);
  a->SetTableName(table);
  a->SetLocation(dir + file);
  a->SetPageSize(4096);
  if (a->Create(0) != 0 || a->Open() != 0) {
    std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(file), qPrintable(a->ErrorText()));
    std::exit(1);
  }
  return a;
}

// Notes the first paint of a viewport that shows at least Rows lines.
class TPaintProbe : public QObject {
 public:
  // The filter sits on the viewport because an item view receives its paint events there. The
  // clock is held by reference and has to outlive the probe.
  TPaintProbe(QAbstractItemView* view, int rows, QElapsedTimer& clock) : FView(view), FRows(rows), FClock(clock) {
    view->viewport()->installEventFilter(this);
  }
  // -1 means that no matching paint has been seen yet; once set, the time is not overwritten by
  // later paints.
  qint64 At = -1;
  // Runs before the viewport handles the event, so At is the moment the paint arrives, not the end
  // of drawing. Paints of a list that is still too short are passed over. Returning false lets the
  // view paint as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && At < 0 && FView->model()->rowCount() >= FRows) At = FClock.nsecsElapsed();
    return false;
  }

 private:
  QAbstractItemView* FView;
  int FRows;
  QElapsedTimer& FClock;
};

double Ms(qint64 ns) { return ns / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  // Only a default: a platform named in the environment wins. It must be set before QApplication
  // is constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
  QTemporaryDir tmp;
  const QString dir = tmp.path() + QLatin1Char('/');
  std::string error;
  if (!WriteDictionaryFiles(tmp.path().toStdString(), kTables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto mat = OpenTable(dir, QStringLiteral("MAT_Table"), QStringLiteral("MAT.DAT"));
  auto sbk = OpenTable(dir, QStringLiteral("SBK_Table"), QStringLiteral("SBK.DAT"));
  auto sbn = OpenTable(dir, QStringLiteral("SBN_Table"), QStringLiteral("SBN.DAT"));

  QElapsedTimer setup;
  setup.start();
  static const char* streets[] = {"Hauptstraße", "Bahnhofstraße", "Gartenweg", "Am Markt", "Lindenallee"};
  static const char* towns[] = {"Köln", "Bonn", "Düsseldorf", "Aachen", "Essen", "Dortmund"};
  QVector<int32_t> positions;
  positions.reserve(count);
  QStringList lines;
  lines.reserve(count);
  for (int i = 1; i <= count; ++i) {
    // The account numbers are unique, which lets GetEqual find the very record just inserted. For
    // i = 1 the record is 10001, "Firma Müller & Söhne 1", "Bahnhofstraße 1, Bonn".
    const QString konto = QStringLiteral("%1").arg(10000 + i);
    const QString name = QStringLiteral("Firma Müller & Söhne %1").arg(i);
    const QString address = QStringLiteral("%1 %2, %3").arg(QString::fromUtf8(streets[i % 5])).arg(i % 200)
                                .arg(QString::fromUtf8(towns[i % 6]));
    mat->ClearBuffer();
    mat->SetFieldValue(QStringLiteral("M_Konto"), konto);
    // The fixed part of the name is exactly 20 characters long, so the running number is cut off
    // and each record gets the same Key, "FIRMA MÜLLER & SÖHNE".
    mat->SetFieldValue(QStringLiteral("Key"), name.left(20).toUpper());
    mat->SetFieldValue(QStringLiteral("Bezeichn"), name);
    mat->SetFieldValue(QStringLiteral("Bez2"), address);
    // The record is read back by its key before its position is taken, as the link records below
    // are built from these positions.
    if (mat->Insert() != 0 || mat->GetEqual() != 0) {
      std::fprintf(stderr, "insert failed at %d (status %d)\n", i, mat->Status());
      return 1;
    }
    positions.append(mat->Position());
    lines.append(konto + QLatin1Char('\t') + name + QLatin1Char(' ') + address);
  }
  // A single word record, FIRMA, is stored. The loop below links each address to it, so the search
  // is expected to list all count records.
  sbk->ClearBuffer();
  sbk->SetFieldValue(QStringLiteral("S_M"), QStringLiteral("M"));
  sbk->SetFieldValue(QStringLiteral("Status"), QStringLiteral("1"));
  sbk->SetFieldValue(QStringLiteral("SuchBaumKey"), QStringLiteral("FIRMA"));
  if (sbk->Insert() != 0 || sbk->GetEqual() != 0) return 1;
  for (int32_t p : positions) {
    sbn->ClearBuffer();
    sbn->SetFieldValue(QStringLiteral("S_M"), QStringLiteral("M"));
    sbn->SetFieldValue(QStringLiteral("Status"), QStringLiteral("2"));
    sbn->SetFieldValue(QStringLiteral("K_Satz_Nr"), QString::number(sbk->Position()));
    sbn->SetFieldValue(QStringLiteral("H_Satz_Nr"), QString::number(p));
    if (sbn->Insert() != 0) return 1;
  }
  std::printf("records: %d (set-up %.0f ms)\n", count, setup.elapsed() * 1.0);

  // The plain view: all lines in memory, one model, first paint.
  qint64 plainFirst = 0;
  {
    QElapsedTimer clock;
    // Both views are on screen before their clocks start, so that window creation counts for neither.
    QListView view;
    view.resize(400, 300);
    // Lets the view measure one item for all rows, so that the plain time does not grow with
    // sizing every line.
    view.setUniformItemSizes(true);
    view.show();
    app.processEvents();
    // The measured span covers filling the model, attaching it and the first paint.
    clock.start();
    QStringListModel model(lines);
    view.setModel(&model);
    TPaintProbe probe(&view, 1, clock);
    while (probe.At < 0) app.processEvents();
    plainFirst = probe.At;
  }

  // The browse list: word search through the reader thread.
  qint64 listFirst = 0, listFull = 0;
  int shown = 0;
  {
    TBTR_ListBox list;
    list.ListKind = QLatin1Char('M');
    list.SetBTR_Access(mat.get());
    list.SetBTR_SUB_Key(sbk.get());
    list.SetBTR_SUB_Nr(sbn.get());
    list.resize(400, 300);
    list.show();
    app.processEvents();
    QElapsedTimer clock;
    // The search is set before the clock starts; the measured work begins with the timer tick
    // below.
    list.SetSearch(QChar(0), QStringLiteral("FIRMA|MÜLLER"), 99);
    clock.start();
    // The page is capped at count, since a bench with 5 records would otherwise wait for a page
    // that can never fill. A page size of 0 counts as one line.
    TPaintProbe probe(list.InnerList(), std::min(count, std::max(1, list.PageSize())), clock);
    list.Timer1Timer();  // the search starts on the timer's tick; the bench ticks at once
    // Both conditions are needed: the reader must be idle and the tree finished. The calls to
    // processEvents keep the window painting meanwhile, which is what the probe waits for.
    while (list.Busy() || !list.TreeDone()) {
      app.processEvents(QEventLoop::AllEvents, 5);
    }
    listFull = clock.nsecsElapsed();
    app.processEvents();
    // If no paint with a full page has come even after the last event pass, the time of the full
    // fill stands in.
    listFirst = probe.At >= 0 ? probe.At : listFull;
    shown = int(list.LinesShown().size());
  }
  std::printf("plain QListView first paint (= full, lines in memory): %8.2f ms\n", Ms(plainFirst));
  std::printf("TBTR_ListBox first visible page:                        %8.2f ms\n", Ms(listFirst));
  std::printf("TBTR_ListBox full fill (%d lines):                  %8.2f ms\n", shown, Ms(listFull));
  std::printf("ratio first page / plain first paint:                   %8.2f (target < 2)\n",
              double(listFirst) / std::max<qint64>(1, plainFirst));
  std::printf("ratio full fill / plain first paint:                    %8.2f\n",
              double(listFull) / std::max<qint64>(1, plainFirst));
  // Exit code 2 reports a list with the wrong number of lines; the ratios have no influence on it.
  return shown == count ? 0 : 2;
}
