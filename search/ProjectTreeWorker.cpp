#include "ProjectTreeWorker.h"

#include "DocumentTexts.h"
#include "GermanFormat.h"
#include "RichTextTools.h"
#include "TVAccess.h"

#include <QElapsedTimer>

#include <memory>
#include <unordered_set>

namespace {

// Field reads by index, looked up once per view.
class TTreeFields {
 public:
  TTreeFields(const TVAccess& view, std::initializer_list<const char*> names) : FView(view) {
    for (const char* n : names) FIndex.push_back(view.FieldNumber(QString::fromLatin1(n)));
  }
  QString Text(int i) const { return FIndex[size_t(i)] < 0 ? QString() : FView.FieldText(FIndex[size_t(i)]); }
  double Number(int i) const {
    double v = 0;
    return GermanFormat::TryStrToFloat(Text(i), v) ? v : 0;
  }

 private:
  const TVAccess& FView;
  std::vector<int> FIndex;
};

enum { tfKz, tfNaechst, tfNachtrag, tfPosNr, tfKennung, tfBez1, tfBez2, tfPreis1, tfLosNr, tfTitelNr };
enum { tlLosNr, tlBez1, tlBez2 };
enum { ttTitelNr, ttBez1, ttBez2 };

}  // namespace

TProjectTreeWorker::TProjectTreeWorker(QObject* owner) : QObject(owner), FThread(new TThreadComp(this)) {
  FThread->OnExecute = [this](TThreadComp* sender) { Execute(sender); };
  FThread->OnTerminating = [this](TThreadComp* sender) { Terminating(sender); };
}

TProjectTreeWorker::~TProjectTreeWorker() {
  ++FRun;
  if (FThread->ThreadState() == tsSuspend) FThread->SetThreadState(tsRun);
  FThread->SetThreadState(tsStop);
}

bool TProjectTreeWorker::Open(const TProjectTreeSource& source) {
  Stop();
  FThread->SetThreadState(tsStop);  // waits for a stopped walk's end
  FSource = source;
  auto open = [](const TBTRAccessConfig& config, std::unique_ptr<TVAccess>& view) {
    view = std::make_unique<TVAccess>();
    if (config.Valid && config.OpenInto(*view)) return true;
    view.reset();
    return false;
  };
  FOpen = open(source.Chain, FChain);
  open(source.Lot, FLot);
  open(source.Title, FTitle);
  open(source.Rich, FRich);
  open(source.Lines, FLines);
  return FOpen;
}

void TProjectTreeWorker::Start(const TProjectTreeSource& source, const QString& key, const QString& bezeichn,
                               int32_t erstePos) {
  Stop();
  FThread->SetThreadState(tsStop);  // waits for a stopped walk's end
  if (!FOpen) Open(source);
  ++FRun;
  FKey = key;
  FBezeichn = bezeichn;
  FErstePos = erstePos;
  FBusy = true;
  FThread->SetThreadState(tsRun);
}

void TProjectTreeWorker::Stop() {
  ++FRun;
  if (FThread->ThreadState() == tsSuspend) FThread->SetThreadState(tsRun);
  if (FThread->ThreadState() == tsRun) FThread->SetThreadState(tsTerminate);
  FBusy = false;
}

void TProjectTreeWorker::Suspend() {
  if (FThread->ThreadState() == tsRun) FThread->SetThreadState(tsSuspend);
}

void TProjectTreeWorker::Resume() {
  if (FThread->ThreadState() == tsSuspend) FThread->SetThreadState(tsRun);
}

void TProjectTreeWorker::Terminating(TThreadComp*) {
  if (!FBusy) return;  // a stopped walk: its caller has moved on
  FBusy = false;
  emit Finished();
}

void TProjectTreeWorker::Execute(TThreadComp* sender) {
  // What the walk needs, copied while the GUI thread waits in Start.
  const QString key = FKey;
  const QString bezeichn = FBezeichn;
  const quint64 run = FRun;
  int32_t next = FErstePos;

  if (!FOpen || !FChain) return;
  TVAccess& chain = *FChain;
  TVAccess dummyLot, dummyTitle;
  const bool haveLot = FLot != nullptr, haveTitle = FTitle != nullptr;
  const bool haveRich = FRich != nullptr, haveLines = FLines != nullptr;
  TVAccess& lot = haveLot ? *FLot : dummyLot;
  TVAccess& title = haveTitle ? *FTitle : dummyTitle;
  TDocumentTexts texts(FLines.get(), FRich.get());

  const TTreeFields f(chain, {"KZ", "NAECHST", "NACHTRAG", "POSNR", "KENNUNG", "POSBEZ1", "POSBEZ2", "PREIS1",
                              "LOSNR", "TITELNR"});
  const TTreeFields lf(lot, {"LOSNR", "L_BEZ1", "L_BEZ2"});
  const TTreeFields tf(title, {"TITELNR", "T_BEZ1", "T_BEZ2"});

  ProjectSearch::TTreeBuilder builder;
  std::vector<ProjectSearch::TTreeNode> batch;
  size_t handed = 0;  // nodes of the builder already handed over
  QElapsedTimer clock;
  clock.start();
  auto handOver = [&] {
    const auto& nodes = builder.Nodes();
    if (handed == nodes.size()) return;
    batch.assign(nodes.begin() + std::ptrdiff_t(handed), nodes.end());
    handed = nodes.size();
    clock.restart();
    sender->Queue([this, run, batch] {
      if (run == FRun) emit NodesReady(batch);
    });
  };

  auto read = [&](int32_t position) {
    chain.SetPosition(position);
    return chain.GetDirect() == 0;
  };
  if (next <= 0 || !read(next)) return;
  builder.AddRoot(ProjectSearch::RootText(key, bezeichn));
  std::unordered_set<int32_t> met;
  bool lastRead = true;
  while (next != 0 && lastRead) {
    if (sender->GetTerminated()) break;
    if (!met.insert(next).second) break;  // a chain that runs into itself ends here
    lastRead = read(next);
    if (!lastRead) break;
    ProjectSearch::TTreeElement e;
    const QString kz = f.Text(tfKz);
    e.Kind = kz.isEmpty() ? QChar() : kz.at(0);
    e.Position = next;
    e.Supplement = f.Text(tfNachtrag) == QLatin1String("True");
    if (!e.Kind.isNull()) {
      const char k = char(e.Kind.unicode());
      if (k == 'L' && haveLot) {
        lot.CopyToBuffer(chain.Buffer(), std::min(chain.DataLength(), lot.BufferCapacity()), 0);
        e.LosNr = lf.Text(tlLosNr);
        e.LBez1 = lf.Text(tlBez1);
        e.LBez2 = lf.Text(tlBez2);
      } else if (k == 'T' && haveTitle) {
        title.CopyToBuffer(chain.Buffer(), std::min(chain.DataLength(), title.BufferCapacity()), 0);
        e.TitelNr = tf.Text(ttTitelNr);
        e.TBez1 = tf.Text(ttBez1);
        e.TBez2 = tf.Text(ttBez2);
      } else if (k == 'P') {
        e.PosNr = f.Text(tfPosNr);
        e.Kennung = f.Text(tfKennung);
        e.PosBez1 = f.Text(tfBez1);
        e.PosBez2 = f.Text(tfBez2);
        e.Preis1 = f.Number(tfPreis1);
      } else if (k == 'X') {
        const QString posNr = f.Text(tfPosNr);
        QByteArray stream;
        QStringList textLines;
        if (haveRich && texts.LoadRich(QLatin1Char('T'), key, posNr, QString(), QString(), stream)) {
          e.TextFound = true;
          e.Text = richtext::RtfToPlainText(stream);
        } else if (haveLines && texts.LoadLines(QLatin1Char('T'), key, posNr, f.Text(tfTitelNr), f.Text(tfLosNr),
                                                textLines)) {
          e.TextFound = true;
          e.Text = textLines.join(QLatin1Char('\n'));
        }
      }
      builder.Add(e);
    }
    bool isNumber = false;
    next = f.Text(tfNaechst).trimmed().toInt(&isNumber);
    if (!isNumber) next = 0;
    if (builder.Nodes().size() - handed >= size_t(kBatchNodes) || clock.elapsed() >= kBatchMs) handOver();
  }
  handOver();
}
