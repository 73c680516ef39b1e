// bench_pageeditor [positions] [rounds]: a maintenance invoice of 2,000 short positions (default)
// opened in the page editor, median over 5 rounds (default) of
//   (a) OpenProject until page 1 has been painted, and
//   (b) after the layout pass, "let&zte Seite" until the last page has been painted,
// against the plain side doing the same work without the editor: the head read with the same
// lock (index 6, bias 200), the records of the page's layout entries read by Get Direct, each
// position's text measured by a QTextDocument at the band width, and as many plain widgets of
// the same Qt classes as the editor's work page holds, painted (grabbed once). The page entries
// are those of the editor's own layout pass (one pass over the document before the rounds,
// untimed, stands in when the editor did not run). Prints the medians of
// both sides and their ratios (goals: (a) 2, (b) 1.5).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QCheckBox>
#include <QComboBox>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "../common/BenchFiles.h"
#include "../document/DocumentBench.h"
#include "BTRVIParams.h"
#include "DefaultCompanyFile.h"
#include "DefaultForms.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEditorOurs.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRLabel.h"
#include "ZRPositionController.h"
#include "ZRStream.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;

const QString kProject = QStringLiteral("9000");

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The widgets of a page when the editor's census is not known: per band a frame holding six
// labels (number, quantity, unit, prices) and the text edit of its short text.
bench::TWidgetCensus AssumedCensus(int bands) {
  return {{QStringLiteral("QFrame"), bands}, {QStringLiteral("QLabel"), 6 * bands},
          {QStringLiteral("QTextEdit"), bands}};
}

// The plain page: the same records read, their texts measured, the widgets made and painted.
struct TPlainPage {
  TVAccess& Head;
  TVAccess& Pos;
  int BandWidth;

  double Build(const std::vector<int32_t>& records, const bench::TWidgetCensus& census, bool readHead,
               std::unique_ptr<QWidget>& page) {
    const auto start = Clock::now();
    if (readHead) {
      Head.SetIndexNumber(6);
      Head.ClearBuffer();
      Head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(kProject));
      if (int s = Head.GetEqual(200); s != 0) Fail("head read", s);
    }
    QStringList texts;
    std::vector<int> tops;  // each band below the one before, as high as its text
    int top = 0;
    for (int32_t at : records) {
      Pos.SetPosition(at);
      if (int s = Pos.GetDirect(); s != 0) Fail("get direct", s);
      const QString text = Pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed();
      QTextDocument doc;
      doc.setTextWidth(BandWidth);
      doc.setPlainText(text);
      tops.push_back(top);
      top += int(doc.size().height());
      texts << text;
    }
    page.reset();  // the page shown before goes, as the editor frees it
    page = std::make_unique<QWidget>();
    page->resize(568, 830);
    int n = 0;
    for (const auto& [cls, count] : census)
      for (int i = 0; i < count; ++i, ++n) {
        QWidget* w = nullptr;
        const QString text = texts.isEmpty() ? QString() : texts[n % texts.size()];
        if (cls == QLatin1String("QLabel"))
          w = new QLabel(text, page.get());
        else if (cls == QLatin1String("QLineEdit"))
          w = new QLineEdit(text, page.get());
        else if (cls == QLatin1String("QTextEdit") || cls == QLatin1String("QTextBrowser"))
          w = new QTextEdit(text, page.get());
        else if (cls == QLatin1String("QPlainTextEdit"))
          w = new QPlainTextEdit(text, page.get());
        else if (cls == QLatin1String("QFrame"))
          w = new QFrame(page.get());
        else if (cls == QLatin1String("QToolButton"))
          w = new QToolButton(page.get());
        else if (cls == QLatin1String("QPushButton"))
          w = new QPushButton(text, page.get());
        else if (cls == QLatin1String("QCheckBox"))
          w = new QCheckBox(page.get());
        else if (cls == QLatin1String("QComboBox"))
          w = new QComboBox(page.get());
        else if (cls == QLatin1String("QSpinBox"))
          w = new QSpinBox(page.get());
        else if (cls == QLatin1String("QScrollBar"))
          w = new QScrollBar(page.get());
        else
          w = new QWidget(page.get());
        const int y = tops.empty() ? 0 : tops[size_t(n) % tops.size()];
        w->setGeometry((n * 37) % 500, y % 800, 60, 18);
      }
    page->show();
    (void)page->grab();
    QCoreApplication::processEvents();
    const double seconds = Seconds(start);
    if (readHead) Head.Unlock();
    return seconds;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  // A data root with every table, the company file and the shipped forms.
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  const QString data = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(data);
  std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                            servalo::dictionary::AllTableDefinitions().end());
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(data.toStdString(), tables, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  QString why;
  if (!servalo::dictionary::WriteDefaultCompanyFile(data, data + QStringLiteral("KZ_FIR_1.DAT"), QDate::currentDate(),
                                                    &why) ||
      !InstallDefaultForms(root + QStringLiteral("SYSTEM/FORM"), nullptr, &why)) {
    std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
    return 1;
  }
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root;
  BTRVI::DataDir = data;
  BTRVI::UserDataDir = root;
  TForm_Controll fc;
  FormControll = &fc;
  // No one answers in a benchmark: every question is No, every message shown on stderr.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "message: %s\n", m.Text.toLocal8Bit().constData());
    return int(m.Buttons & mbYes ? mrNo : mrOk);
  });
  TVAccess head, pos, title, lot, text;
  for (auto [n, c] : {std::pair{17, &head}, {20, &pos}, {19, &title}, {18, &lot}, {21, &text}})
    if (!fc.OpenTable(n, c)) Fail("open table", n);

  // The maintenance invoice: a head with its number, one chain of short positions.
  head.ClearBuffer();
  const std::pair<const char*, QString> headFields[] = {
      {"KEY", ProjectKey(kProject)}, {"KENNZ", QStringLiteral("w")}, {"RECHNNR", QStringLiteral("R-9000")},
      {"KONTO", QStringLiteral("10001")}, {"BEZEICHN", QStringLiteral("Max Mustermann")},
      {"AUFEBENE", QStringLiteral("1")}, {"PosAbstand", QStringLiteral("1")}, {"MWST", QStringLiteral("19")},
      {"ERSTEPOS", QStringLiteral("0")}};
  for (const auto& [f, v] : headFields) head.SetFieldValue(QString::fromLatin1(f), v);
  if (int s = head.Insert(); s != 0) Fail("head insert", s);
  int32_t last = 0;
  for (int i = 0; i < positions; ++i) {
    pos.ClearBuffer();
    SetChainKey(pos, kProject, QStringLiteral("01"), QString::number(1 + i / 100), QString::number(i + 1));
    const std::pair<const char*, QString> fields[] = {
        {"KZ", QStringLiteral("P")}, {"ART", QStringLiteral("0")}, {"VOR", QString::number(last)},
        {"SELBST", QStringLiteral("0")}, {"NAECHST", QStringLiteral("0")}, {"KENNUNG", QStringLiteral("S")},
        {"EM", QStringLiteral("Stk")}, {"MENGE01", QString::number(1 + i % 7)}, {"NACHTRAG", QStringLiteral("False")},
        {"STATDR", QStringLiteral("0")}, {"POSBEZ1", QStringLiteral("Wartung Position %1").arg(i + 1)},
        {"EPREIS", QStringLiteral("30")}, {"PREIS1", QStringLiteral("30")},
        {"GESAMT", QString::number(30 * (1 + i % 7))}, {"MWST", QStringLiteral("1")}};
    for (const auto& [f, v] : fields) pos.SetFieldValue(QString::fromLatin1(f), v);
    if (int s = pos.Insert(); s != 0) Fail("insert", s);
    const int32_t self = pos.Position();
    pos.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
    if (int s = pos.Update(); s != 0) Fail("update", s);
    if (last == 0) {
      head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
      if (int s = head.Update(); s != 0) Fail("head update", s);
    } else {
      pos.SetPosition(last);
      if (int s = pos.GetDirect(); s != 0) Fail("read before", s);
      pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
      if (int s = pos.Update(); s != 0) Fail("link", s);
    }
    last = self;
  }

  // One pass with the invoice form: the records of page 1 and of the last page.
  TZRFormController form;
  if (!form.LoadFormFile(root + QStringLiteral("SYSTEM/FORM/Rechnung.FDC"), QStringLiteral("Rechnung.FDC")))
    Fail("invoice form", -1);
  TOpenDocument::SetCurrentAufEbene(1);
  TZRStreamController stream;
  TFormHeightMeasurer measurer;
  std::vector<int32_t> firstRecords, lastRecords;
  int pages = 0, bandWidth = 0, firstEntries = 0, lastEntries = 0;
  {
    TZRPositionController layout;
    layout.SetMeasurer(&measurer);
    layout.Prepare(&stream, &form, &text, nullptr, nullptr, &pos, &title, &lot, &head);
    layout.PartIndex = 0;
    layout.Restart(true, true);
    while (!(layout.Finished() && layout.Sleeping())) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QThread::yieldCurrentThread();
    }
    pages = layout.PageCounter();
    bandWidth = layout.Geometry().TextWidth;
    for (int i = 1; i <= stream.Count(); ++i) {
      TLayoutEntry e;
      stream.ReadEntry(i, e);
      if (e.Page == 1) ++firstEntries;
      if (e.Page == pages) ++lastEntries;
      if (e.RecordPos == 0) continue;
      if (e.Page == 1) firstRecords.push_back(e.RecordPos);
      if (e.Page == pages) lastRecords.push_back(e.RecordPos);
    }
  }

  TPlainPage plain{head, pos, bandWidth > 0 ? bandWidth : 718};
  std::vector<double> plainOpen, plainLast, oursOpen, oursLast;
  bool built = true;
  bench::TWidgetCensus firstCensus = AssumedCensus(firstEntries), lastCensus = AssumedCensus(lastEntries);
  for (int r = 0; r < rounds; ++r) {
    const bench::TPageEditorRun ours = bench::RunPageEditor(kProject);
    built = built && ours.Built;
    if (ours.Built) {
      oursOpen.push_back(ours.OpenSeconds);
      oursLast.push_back(ours.LastPageSeconds);
      firstCensus = ours.FirstPage;
      lastCensus = ours.LastPage;
      // The editor measures its bands itself, so its pages can break elsewhere than the pass
      // above: the plain side reads the records the editor's pages hold.
      if (!ours.FirstRecords.empty()) firstRecords = ours.FirstRecords;
      if (!ours.LastRecords.empty()) lastRecords = ours.LastRecords;
    }
    std::unique_ptr<QWidget> page;
    plainOpen.push_back(plain.Build(firstRecords, firstCensus, true, page));
    plainLast.push_back(plain.Build(lastRecords, lastCensus, false, page));
  }
  Messages::SetHook(nullptr);
  FormControll = nullptr;

  auto widgets = [](const bench::TWidgetCensus& c) {
    int n = 0;
    for (const auto& [cls, count] : c) n += count;
    return n;
  };
  std::printf("positions %d, pages %d, rounds %d (median)\n", positions, pages, rounds);
  std::printf("page 1: %d entries, %d widgets; last page: %d entries, %d widgets%s\n", firstEntries,
              widgets(firstCensus), lastEntries, widgets(lastCensus), built ? "" : " (assumed)");
  auto census = [](const char* what, const bench::TWidgetCensus& c) {
    std::printf("%s:", what);
    for (const auto& [cls, count] : c) std::printf(" %s %d", cls.toLatin1().constData(), count);
    std::printf("\n");
  };
  std::printf("records read by the plain side: page 1 %d, last page %d\n", int(firstRecords.size()),
              int(lastRecords.size()));
  census("page 1 widgets", firstCensus);
  census("last page widgets", lastCensus);
  const double pa = Median(plainOpen) * 1e3, pb = Median(plainLast) * 1e3;
  if (!built) {
    std::printf("(a) open to page 1 painted:   plain %.2f ms, page editor did not run\n", pa);
    std::printf("(b) last page after the pass: plain %.2f ms, page editor did not run\n", pb);
    return 0;
  }
  const double oa = Median(oursOpen) * 1e3, ob = Median(oursLast) * 1e3;
  std::printf("(a) open to page 1 painted:   page editor %.2f ms, plain %.2f ms, ratio %.2f (goal <= 2)\n", oa, pa,
              oa / pa);
  std::printf("(b) last page after the pass: page editor %.2f ms, plain %.2f ms, ratio %.2f (goal <= 1.5)\n", ob, pb,
              ob / pb);
  return 0;
}
