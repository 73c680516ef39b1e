#include "ProjectTreeWorker.h"

#include "DocumentTexts.h"
#include "GermanFormat.h"
#include "RichTextTools.h"
#include "TVAccess.h"

#include <QElapsedTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <unordered_set>

namespace {

// Field reads by index, looked up once per view. The walk reads a handful of fields of every
// element; the letters, flags and numbers among them are taken from the record bytes where
// that gives what their text gives, so that no text is made (and parsed again) for them.
class TTreeFields {
 public:
  TTreeFields(const TVAccess& view, std::initializer_list<const char*> names) : FView(view) {
    for (const char* n : names) FIndex.push_back(view.FieldNumber(QString::fromLatin1(n)));
  }
  QString Text(int i) const { return FIndex[size_t(i)] < 0 ? QString() : FView.FieldText(FIndex[size_t(i)]); }
  // The first character of the field's text (null when the text is empty).
  QChar First(int i) const {
    if (const uint8_t* p = Bytes(i, TVAFieldType::String); p && Field(i)->Size == 1) {
      if (*p == ' ') return {};
      if (*p > ' ' && *p < 0x7f) return QLatin1Char(char(*p));  // the same in every code page
    }
    const QString t = Text(i);
    return t.isEmpty() ? QChar() : t.at(0);
  }
  // Whether the field's text is "True".
  bool Flag(int i) const {
    if (const uint8_t* p = Bytes(i, TVAFieldType::Logical)) return *p != 0;
    return Text(i) == QLatin1String("True");
  }
  // The field's text as a whole number; false (and 0) when it is none.
  bool Whole(int i, int32_t& value) const {
    if (const TVAField* f = Field(i); f && f->Type == TVAFieldType::Integer && f->Size <= 4 && Inside(*f)) {
      value = int32_t(TVAFieldCodec::ToDouble(*f, FView.Buffer(), FView.BufferCapacity()));
      return true;
    }
    bool ok = false;
    value = Text(i).trimmed().toInt(&ok);
    if (!ok) value = 0;
    return ok;
  }
  // The field's text as a number (0 when it is none). A real's text holds the value rounded to
  // a fixed count of significant digits, which read back give the number: the same rounding is
  // done here on the value without making the text, except where the text's own rules would
  // need looking at (an exact tie of the rounding, very large or very small values).
  double Number(int i) const {
    const TVAField* f = Field(i);
    if (f && Inside(*f) && (f->Type == TVAFieldType::Real6 || (f->Type == TVAFieldType::Float && f->Size == 8))) {
      const double v = TVAFieldCodec::ToDouble(*f, FView.Buffer(), FView.BufferCapacity());
      if (v == 0) return 0;
      double rounded = 0;
      if (RoundedToDigits(v, f->Type == TVAFieldType::Real6 ? 11 : 15, rounded)) return rounded;
    }
    double v = 0;
    return GermanFormat::TryStrToFloat(Text(i), v) ? v : 0;
  }

 private:
  const TVAField* Field(int i) const { return FView.FieldAt(FIndex[size_t(i)]); }
  bool Inside(const TVAField& f) const { return f.Offset >= 0 && f.Size > 0 && f.Offset + f.Size <= FView.BufferCapacity(); }
  const uint8_t* Bytes(int i, TVAFieldType type) const {
    const TVAField* f = Field(i);
    return f && f->Type == type && Inside(*f) ? FView.Buffer() + f->Offset : nullptr;
  }
  // V rounded to Digits significant digits and read back; false where that might differ from
  // the field's text read back.
  static bool RoundedToDigits(double v, int digits, double& rounded) {
    const double a = std::fabs(v);
    if (!(a >= 1e-4 && a < 1e10)) return false;
    char buffer[40];
    // One digit more: a 5 there may be an exact tie, which the text rounds away from zero.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, digits);
    if (r.ec != std::errc()) return false;
    const char* exponent = std::find(static_cast<const char*>(buffer), static_cast<const char*>(r.ptr), 'e');
    if (exponent == buffer || exponent[-1] == '5') return false;
    r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, digits - 1);
    if (r.ec != std::errc()) return false;
    return std::from_chars(buffer, r.ptr, rounded).ec == std::errc();
  }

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
  bool inBuffer = true;  // the first element was read above
  while (next != 0) {
    if (sender->GetTerminated()) break;
    if (!met.insert(next).second) break;  // a chain that runs into itself ends here
    if (!inBuffer && !read(next)) break;
    inBuffer = false;
    ProjectSearch::TTreeElement e;
    e.Kind = f.First(tfKz);
    e.Position = next;
    e.Supplement = f.Flag(tfNachtrag);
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
    f.Whole(tfNaechst, next);
    if (builder.Nodes().size() - handed >= size_t(kBatchNodes) || clock.elapsed() >= kBatchMs) handOver();
  }
  handOver();
}
