// Builds and frees the frames of a 50-page document (page 1 with the address band, 49 following
// pages) from the shipped invoice form at two zooms, against plain Qt creating the same widgets
// (classes, parents, geometry, fonts, texts) from a list prepared beforehand. Prints both times
// and their ratio. Argument: the number of rounds (default 5).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

#include "DefaultForms.h"
#include "ZRAdressBand.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"
#include "ZRPages.h"

namespace {

constexpr int kPages = 50;

// The pages come back as raw pointers, and main frees them with qDeleteAll before the next build;
// otherwise the frames would pile up over the rounds. Each band gets its own ApplyZoom call after
// SetPageSize.
void BuildDocument(QWidget& work, TZRPageSizeController& size, std::vector<TZRCustomPage*>& pages) {
  for (int p = 1; p <= kPages; ++p) {
    if (p == 1) {
      auto* page = new TZRFirstPage(&work, 0, &size);
      // The height goes first: work is 1000 wide and 1400 high, so this is SetPageSize(1400,
      // 1000).
      page->SetPageSize(work.height(), work.width());
      page->AddressBand->ApplyZoom();
      page->FooterBand->ApplyZoom();
      pages.push_back(page);
    } else {
      auto* page = new TZRNextPage(&work, 0, &size);
      page->SetPageSize(work.height(), work.width());
      page->HeadBand->ApplyZoom();
      page->PosHeadBand->ApplyZoom();
      page->FooterBand->ApplyZoom();
      pages.push_back(page);
    }
  }
}

// One widget of the reference: its class, its parent in the list (-1: the work page), where it
// is and how it looks.
struct TWidgetSpec {
  enum TKind { Frame, Label, Shape, Edit } Kind;
  int Parent;
  QRect Geometry;
  QFont Font;
  QString Text;
  QPixmap Picture;
};

// Walks the widget tree depth first and appends a widget before its children, so a parent's index
// is smaller than its children's. BuildReference relies on this order. A widget that is neither
// label, band shape nor line edit stays a Frame.
void Collect(QWidget* w, int parent, std::vector<TWidgetSpec>& out) {
  TWidgetSpec spec{TWidgetSpec::Frame, parent, w->geometry(), w->font(), QString(), QPixmap()};
  if (auto* l = qobject_cast<QLabel*>(w)) {
    spec.Kind = TWidgetSpec::Label;
    spec.Text = l->text();
    spec.Picture = l->pixmap();
  } else if (qobject_cast<TZRBandShape*>(w)) {
    spec.Kind = TWidgetSpec::Shape;
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    spec.Kind = TWidgetSpec::Edit;
    spec.Text = e->text();
  }
  out.push_back(spec);
  // The index is kept instead of a reference, since the recursive calls append to out and may move
  // its elements.
  const int self = int(out.size()) - 1;
  for (QObject* o : w->children())
    if (auto* child = qobject_cast<QWidget*>(o)) Collect(child, self, out);
}

// made runs parallel to specs: entry i is the widget built from specs[i]. Children find their
// parent through it, and main finds the top widgets to delete.
void BuildReference(QWidget& work, const std::vector<TWidgetSpec>& specs, std::vector<QWidget*>& made) {
  made.assign(specs.size(), nullptr);
  for (size_t i = 0; i < specs.size(); ++i) {
    const TWidgetSpec& s = specs[i];
    QWidget* parent = s.Parent < 0 ? &work : made[size_t(s.Parent)];
    QWidget* w = nullptr;
    switch (s.Kind) {
      case TWidgetSpec::Frame: w = new QFrame(parent); break;
      case TWidgetSpec::Label: {
        auto* l = new QLabel(s.Text, parent);
        if (!s.Picture.isNull()) {
          l->setPixmap(s.Picture);
          l->setScaledContents(true);
        }
        w = l;
        break;
      }
      case TWidgetSpec::Shape: w = new TZRBandShape(parent); break;
      case TWidgetSpec::Edit: w = new QLineEdit(s.Text, parent); break;
    }
    w->setGeometry(s.Geometry);
    w->setFont(s.Font);
    made[i] = w;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede QApplication, which picks the platform plugin in its constructor. It replaces a
  // value set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi gives 0 for text that is no number, so "x" runs one round, as "-3" does.
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/Rechnung.FDC");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  file.write(DefaultFormBytes(QStringLiteral("Rechnung.FDC")));
  file.close();
  TZRFormController form;
  if (!form.LoadFormFile(path, QStringLiteral("Rechnung.FDC"))) return 1;

  QWidget work;
  work.resize(1000, 1400);
  bool within = true;
  for (const auto& [num, den] : {std::pair{250, 250}, std::pair{500, 250}}) {
    TZRPageSizeController size(nullptr, &form);
    size.ScaleNumerator = num;
    size.ScaleDenominator = den;
    // The list the reference builds from: the widgets the pages make.
    std::vector<TWidgetSpec> specs;
    {
      // An untimed document serves as the pattern, built anew for each zoom so that the reference
      // copies the geometry and fonts of that zoom.
      std::vector<TZRCustomPage*> pages;
      BuildDocument(work, size, pages);
      for (TZRCustomPage* page : pages) Collect(page, -1, specs);
      qDeleteAll(pages);
    }
    qint64 bands = 0, plain = 0;
    for (int r = 0; r < rounds; ++r) {
      QElapsedTimer t;
      t.start();
      std::vector<TZRCustomPage*> pages;
      BuildDocument(work, size, pages);
      qDeleteAll(pages);
      bands += t.nsecsElapsed();

      t.restart();
      std::vector<QWidget*> made;
      BuildReference(work, specs, made);
      // Deleting a page-level widget deletes its descendants too, so entries with a parent in the
      // list must not be deleted again.
      for (size_t i = 0; i < made.size(); ++i)
        if (specs[i].Parent < 0) delete made[i];
      plain += t.nsecsElapsed();
    }
    const double ratio = plain > 0 ? double(bands) / double(plain) : 0;
    std::printf("zoom %d/%d: %zu widgets, pages %.2f ms, plain Qt %.2f ms, ratio %.2f\n", num, den, specs.size(),
                bands / 1e6 / rounds, plain / 1e6 / rounds, ratio);
    // One zoom above the limit decides the final verdict, which is only printed: the exit code
    // stays 0.
    if (ratio > 1.5) within = false;
  }
  std::printf(within ? "within 1.5x\n" : "above 1.5x\n");
  return 0;
}
