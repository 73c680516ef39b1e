/*
 * Runs the three background jobs of the fragment search: writing the file pair from database
 * records, loading it into an index, and searching that index into a list view. The inputs of a
 * job are copied into FBuild, FLoad or FSearch before its thread starts, and results come back
 * through Post. FIndex links the jobs: a build replaces it with an empty one, a load with a filled
 * one, and a search holds its own shared pointer to it. After a build, LoadFragFile has to run
 * before a search can find anything, because the build leaves its lines on disk alone.
 */
#include "FragSearchDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "Messages.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "TabDelegate.h"

namespace {

const QString kRunning = QStringLiteral("Erstellung Fragmentdatei läuft schon!\rBitte warten und erneut anwählen!");

// Code page 1252 bytes as text, by a table (the workers decode every hit).
QString Decode1252(std::string_view bytes) {
  // A function-local static is initialised once even if several threads arrive together, so the
  // workers can share the table without a lock.
  static const std::array<char16_t, 256> table = [] {
    std::array<char16_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[size_t(b)] = char16_t(TCodePages::CodePointOf(uchar(b), TCodePages::cpAnsi));
    return t;
  }();
  // The buffer starts uninitialised, so the loop has to fill it completely. That works because a
  // byte maps to exactly one UTF-16 unit and both lengths agree.
  QString out(qsizetype(bytes.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (size_t i = 0; i < bytes.size(); ++i) d[i] = QChar(table[uint8_t(bytes[i])]);
  return out;
}

QByteArray Encode1252(const QString& text) { return TCodePages::FromUnicode(text, TCodePages::cpAnsi, '?'); }

}  // namespace

// ---- result list ----------------------------------------------------------------------------

QVariant TFragResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FTexts.size()) return {};
  if (role == Qt::DisplayRole) return FTexts[index.row()];
  if (role == Qt::UserRole) return FPositions[index.row()];
  return {};
}

void TFragResultModel::Clear() {
  beginResetModel();
  FTexts.clear();
  FPositions.clear();
  endResetModel();
}

// Texts and positions are parallel lists and must come in equal numbers, since data() checks the
// row against the texts alone. The last row passed to Qt is inclusive: 3 texts added to 5 rows
// announce 5..7. An empty batch would announce an end before its start, hence the early return.
void TFragResultModel::Append(const QStringList& texts, const QVector<int>& positions) {
  if (texts.isEmpty()) return;
  beginInsertRows({}, int(FTexts.size()), int(FTexts.size() + texts.size() - 1));
  FTexts += texts;
  FPositions += positions;
  endInsertRows();
}

TFragResultList::TFragResultList(QWidget* parent) : QListView(parent) {
  FModel = new TFragResultModel(this);
  FDelegate = new TTabDelegate(this);
  setModel(FModel);
  setItemDelegate(FDelegate);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// A row outside the list clears the current item instead of being clamped, so -1 can be used to
// deselect.
void TFragResultList::SetItemIndex(int row) {
  if (row < 0 || row >= Count())
    setCurrentIndex({});
  else
    setCurrentIndex(FModel->index(row));
}

// Stops is a plain field of the delegate, so the view does not notice the change and has to be
// told to repaint.
void TFragResultList::SetTabStops(const QVector<int>& stops) {
  FDelegate->Stops = stops;
  viewport()->update();
}

// ---- the module -----------------------------------------------------------------------------

struct TFragSearch::TBuildJob {
  // What the build thread works from, captured in StartBuild. Later changes to KZ, the file names
  // or the options of the module therefore do not reach a build that is under way.
  QChar KZ;
  bool WithLT = false;
  // Settings for opening rather than the open accesses themselves: the worker opens its own, so
  // its record position is separate from the caller's.
  TBTRAccessConfig Main, LT;
  int MainKey = 0, LTKey = 0;
  int Anschrift12 = 0;
  QString Dat, Dnt;
  std::unique_ptr<QLockFile> Lock;
};

TFragSearch::TFragSearch(QObject* owner) : QObject(owner) {
  MakeThread = new TThreadComp(this);
  LoadThread = new TThreadComp(this);
  SearchThread = new TThreadComp(this);
  MakeThread->OnExecute = [this](TThreadComp* s) { MakeThreadExecute(s); };
  MakeThread->OnTerminating = [this](TThreadComp* s) { MakeThreadTerminating(s); };
  LoadThread->OnExecute = [this](TThreadComp* s) { LoadThreadExecute(s); };
  LoadThread->OnTerminating = [this](TThreadComp* s) { LoadThreadTerminating(s); };
  SearchThread->OnExecute = [this](TThreadComp* s) { SearchThreadExecute(s); };
  SearchThread->OnTerminating = [this](TThreadComp* s) { SearchThreadTerminating(s); };
  Timer1 = new QTimer(this);
  // Timer1Timer counts through 100 steps, so at 10 ms the pulsing progress shown during a load
  // takes about a second per sweep.
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &TFragSearch::Timer1Timer);
  FIndex = std::make_shared<TFragIndex>();
}

TFragSearch::~TFragSearch() {
  for (TThreadComp* t : {SearchThread, LoadThread, MakeThread}) {
    // The handler is detached before the stop, so a thread that ends during destruction no longer
    // calls a Terminating method and, through it, the events of the owner.
    t->OnTerminating = nullptr;
    t->SetThreadState(tsStop);
  }
}

QString TFragSearch::Stem(QChar kz) {
  switch (kz.unicode()) {
    case 'A': return QStringLiteral("FragADR");
    case 'M': return QStringLiteral("FragMAT");
    case 'S': return QStringLiteral("FragLEI");
    case 'G': return QStringLiteral("FragGER");
    case 'F': return QStringLiteral("FragFRM");
    case 'L': return QStringLiteral("FragLHA");
    case 'P': return QStringLiteral("FragFKT");
    case 'W': return QStringLiteral("FragWRT");
    default: return {};
  }
}

// 'A' has no entry because its line takes Konto directly from the record. The long texts are
// looked up by this field, and they are limited to 'M' and 'S', which both have one.
QString TFragSearch::NumberField(QChar kz) {
  switch (kz.unicode()) {
    case 'M': return QStringLiteral("M_Konto");
    case 'S': return QStringLiteral("L_Konto");
    case 'G': return QStringLiteral("G_Konto");
    case 'F': return QStringLiteral("F_Konto");
    case 'L': return QStringLiteral("Konto");
    case 'P':
    case 'W': return QStringLiteral("Key");
    default: return {};
  }
}

QString TFragSearch::FragFolder() {
  QString dir = BTRVI::MultiMandant ? BTRVI::DataDir : BTRVI::RootPath;
  if (dir.isEmpty()) dir = QDir::currentPath();
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

// Besides testing for the file this sets DatFileName and DntFileName, also when the file does not
// exist yet; MakeFragFile, StartBuild and LoadFragFile rely on that. Empty names mean that KZ has
// no stem. The .DNT is not tested.
bool TFragSearch::FragFileExists() {
  const QString stem = Stem(KZ);
  if (stem.isEmpty()) {
    DatFileName.clear();
    DntFileName.clear();
    return false;
  }
  const QString base = FragFolder() + stem + BTRVI::Firma;
  DatFileName = base + QStringLiteral(".DAT");
  DntFileName = base + QStringLiteral(".DNT");
  return QFileInfo(DatFileName).isFile();
}

// Work runs at once when the caller is already on the thread the component belongs to, otherwise
// it is handed to Queue. The Execute methods send their changes to members and their events
// through here, so that these are not touched from the worker.
void TFragSearch::Post(TThreadComp* thread, std::function<void()> work) {
  if (QThread::currentThread() == thread->thread())
    work();
  else
    thread->Queue(work);
}

void TFragSearch::Status(TThreadComp* thread, const QString& text) {
  Post(thread, [this, text] {
    if (OnStatus) OnStatus(this, text);
  });
}

void TFragSearch::Proz(TThreadComp* thread, int value) {
  Post(thread, [this, value] {
    if (OnRecProz) OnRecProz(this, value);
  });
}

// ---- building -------------------------------------------------------------------------------

QString TFragSearch::BuildProjektLine(const std::function<QString(const QString&)>& field, int anschrift12) {
  auto f = [&](const char* name) { return field(QString::fromLatin1(name)).trimmed(); };
  QString line = f("Key") + QStringLiteral(" \t");
  line += (anschrift12 == 1 ? f("Anrede") : f("Bezeichn")) + QStringLiteral(" \t");
  line += f("Strasse") + QStringLiteral(" \t");
  const QString kennZ = f("KennZ");
  QString label;
  // The first filled number decides the label, so a record with both RechnNr and AuftragsNr counts
  // as an invoice. The fixed labels from "Rep.-Rechn." to "Tagelohn   " are padded to 11
  // characters; CleanLine keeps that padding for 'P'.
  if (kennZ == QLatin1String("w")) {
    label = !f("RechnNr").isEmpty() ? QStringLiteral("W.-Rechnung: ") + f("RechnNr")
                                    : QStringLiteral("W.-") + field(QStringLiteral("Datum")) + QLatin1Char(' ');
  } else if (!f("RechnNr").isEmpty()) {
    label = kennZ == QLatin1String("r") ? QStringLiteral("Rep.-Rechn.") : QStringLiteral("Rechnung   ");
  } else if (!f("AuftragsNr").isEmpty()) {
    label = QStringLiteral("Auftrag    ");
  } else if (!f("AngebotsNr").isEmpty()) {
    label = QStringLiteral("Angebot    ");
  } else if (!f("GutSchrNr").isEmpty()) {
    label = QStringLiteral("Gutschrift ");
  } else if (kennZ == QLatin1String("T")) {
    label = QStringLiteral("Tagelohn   ");
  } else {
    label = field(QStringLiteral("Datum"));
  }
  line += label + QLatin1Char('\t');
  static const char* const kRest[] = {"Konto",      "Bezeichn",   "Anrede",   "Branche",   "Postfach",  "Ort",
                                      "U_Zchn",     "I_Zchn",     "Betr1",    "Betr2",     "Betr3",     "Betr4",
                                      "Betr5",      "AngebotsNr", "AuftragsNr", "RechnNr", "GutSchrNr", "Baustelle",
                                      "Bauherr",    "Architekt",  "BOrt",     "BStrasse",  "BTel",      "ATel",
                                      "UTel"};
  QStringList rest;
  for (const char* name : kRest) rest << f(name);
  return line + rest.join(QLatin1Char(' '));
}

QString TFragSearch::CleanLine(QChar kz, QString line) {
  line = line.trimmed();
  // A line break inside a field would split the record into two lines, and the lines after it
  // would be paired with the wrong positions.
  line.replace(QLatin1Char('\r'), QLatin1Char(' '));
  line.replace(QLatin1Char('\n'), QLatin1Char(' '));
  // One pass is not enough: four blanks become two, and the next pass makes them one. Tabs are not
  // touched.
  if (kz != QLatin1Char('P'))
    while (line.contains(QLatin1String("  "))) line.replace(QLatin1String("  "), QLatin1String(" "));
  return line;
}

void TFragSearch::MakeFragFile() {
  if (MakeThreadState == tsRun) {
    if (OnStatus) OnStatus(this, kRunning);
    return;
  }
  const bool exists = FragFileExists();
  const QString path = QDir::toNativeSeparators(DatFileName);
  const QString question =
      exists ? QStringLiteral("Fragmentdatei: ") + path + QStringLiteral(" besteht schon!\rSoll die Datei neu erstellt werden?")
             : QStringLiteral("Fragmentdatei: ") + path + QStringLiteral(" nicht angelegt!\rSoll die Datei erstellt werden?");
  if (Messages::MessageDlg(question, TMsgDlgType::mtInformation, mbYesNo) != mrYes) {
    if (OnStatus) OnStatus(this, QStringLiteral("Erstellung abgebrochen!"));
    // The local copy of the state is read back from the component after the change, because the
    // checks at the start of a build look at MakeThreadState.
    MakeThread->SetThreadState(tsStop);
    MakeThreadState = MakeThread->ThreadState();
    return;
  }
  StartBuild();
}

void TFragSearch::StartBuild() {
  if (MakeThreadState == tsRun) {
    if (OnStatus) OnStatus(this, kRunning);
    return;
  }
  // A missing file is no obstacle here; the call matters for the file names it sets. What ends the
  // build is an empty name, from a KZ without a stem.
  if (!FragFileExists() || DatFileName.isEmpty()) {
    if (DatFileName.isEmpty()) {
      if (OnStatus) OnStatus(this, QStringLiteral("Fragmentdatei nicht erstellt: unbekannter Bereich"));
      return;
    }
  }
  if (!Access) {
    if (OnStatus) OnStatus(this, QStringLiteral("Fragmentdatei nicht erstellt: keine Datei zugeordnet"));
    return;
  }
  auto job = std::make_shared<TBuildJob>();
  job->KZ = KZ;
  job->WithLT = mitLT && LTAccess && (KZ == QLatin1Char('M') || KZ == QLatin1Char('S'));
  job->Main = TBTRAccessConfig::Of(Access);
  job->MainKey = Access->IndexNumber();
  if (job->WithLT) {
    job->LT = TBTRAccessConfig::Of(LTAccess);
    job->LTKey = LTAccess->IndexNumber();
  }
  job->Anschrift12 = BTRVI::Anschrift12;
  job->Dat = DatFileName;
  job->Dnt = DntFileName;
  // One build per pair, on every workstation that shares the folder.
  job->Lock = std::make_unique<QLockFile>(DatFileName.left(DatFileName.size() - 4) + QStringLiteral(".LCK"));
  // By default Qt takes a lock older than 30 seconds for stale. Zero switches that age test off,
  // so a long build keeps its lock against other workstations.
  job->Lock->setStaleLockTime(0);
  // tryLock(0) does not wait. LockFailedError means that somebody else holds the lock, which is
  // reported as a running build; other errors are reported as a folder that cannot be written.
  if (!job->Lock->tryLock(0)) {
    if (job->Lock->error() == QLockFile::LockFailedError) {
      if (OnStatus) OnStatus(this, kRunning);
    } else if (OnStatus) {
      OnStatus(this, QStringLiteral("Fragmentdatei nicht erstellt: Ordner %1 nicht beschreibbar")
                         .arg(QDir::toNativeSeparators(FragFolder())));
    }
    return;
  }
  // The lines searched so far belong to the old pair.
  FIndex = std::make_shared<TFragIndex>();
  Loaded = false;
  // FBuild has to be set before the thread starts, because MakeThreadExecute picks it up as its
  // first step. Holding the job also holds the lock file.
  FBuild = job;
  MakeThread->SetThreadState(tsRun);
  MakeThreadState = MakeThread->ThreadState();
}

void TFragSearch::MakeThreadExecute(TThreadComp* sender) {
  const std::shared_ptr<TBuildJob> job = FBuild;
  auto fail = [&](const QString& why) { Status(sender, QStringLiteral("Fragmentdatei nicht erstellt: ") + why); };
  TVAccess access, lt;
  if (!job->Main.OpenInto(access)) {
    fail(QStringLiteral("Datei nicht geöffnet (Status %1)").arg(access.Status()));
    return;
  }
  // Without the main file there is no build, but if the long texts cannot be opened the build goes
  // on and writes the lines without them.
  const bool withLT = job->WithLT && job->LT.OpenInto(lt);
  access.SetIndexNumber(job->MainKey);
  lt.SetIndexNumber(job->LTKey);
  const QChar kz = job->KZ;
  const QString numberField = NumberField(kz);
  const QString area(kz);

  access.ClearBuffer();
  int status = access.GetFirst();
  int counter = 0;
  const int recAnz = int(access.RecordCount());
  Post(sender, [this, recAnz] {
    Counter = 0;
    RecAnz = recAnz;
    if (OnRecAnz) OnRecAnz(this, recAnz);
  });
  // Both files grow in memory and are written after the last record, so a stop or a read error on
  // the way leaves the pair on disk as it was.
  QByteArray dat, dnt;
  int lastProz = -1;
  auto field = [&access](const QString& name) { return access.FieldValue(name); };
  while (status == 0) {
    if (sender->GetTerminated()) return;  // stopped: the old pair stays
    ++counter;
    if (recAnz > 0) {
      const int proz = FragMatch::Percent(counter, recAnz);
      // Posted when the whole percentage changes, not per record: with 50000 records that is about
      // one call in 500.
      if (proz != lastProz) Proz(sender, lastProz = proz);
    }
    const QString number = numberField.isEmpty() ? QString() : access.FieldValue(numberField);
    QString longText;
    if (withLT) {
      // GetEqual looks for the entry with Naechst 1 of this number, and GetNext walks on until
      // Kennung or Pos_Konto changes. This needs the index in LTKey to keep the entries of one
      // number together.
      lt.ClearBuffer();
      lt.SetFieldValue(QStringLiteral("Kennung"), area);
      lt.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
      lt.SetFieldValue(QStringLiteral("Pos_Konto"), number);
      int s = lt.GetEqual();
      while (s == 0) {
        for (int n = 1; n <= 11; ++n) {
          const QString t = lt.FieldValue(QStringLiteral("Line%1").arg(n)).trimmed();
          if (!t.isEmpty()) longText += t + QLatin1Char(' ');
        }
        s = lt.GetNext();
        if (s != 0 || lt.FieldValue(QStringLiteral("Kennung")).trimmed() != area ||
            lt.FieldValue(QStringLiteral("Pos_Konto")).trimmed() != number.trimmed())
          break;
      }
    }
    bool skip = false;
    QString line;
    // 'W' and 'P' share the line layout, but 'W' takes just the records whose KennZ is "w", while
    // 'P' takes them together with the others.
    if (kz == QLatin1Char('W') && field(QStringLiteral("KennZ")).trimmed() != QLatin1String("w")) {
      skip = true;
    } else if (kz == QLatin1Char('P') || kz == QLatin1Char('W')) {
      line = BuildProjektLine(field, job->Anschrift12);
    } else if (kz == QLatin1Char('A')) {
      QStringList parts{field(QStringLiteral("KZ")).trimmed(), field(QStringLiteral("Konto")).trimmed()};
      for (const char* name : {"Key", "Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort", "Telefon"})
        parts << field(QString::fromLatin1(name)).trimmed();
      line = parts.join(QLatin1Char(' '));
    } else {
      // Key is added untrimmed; its padding disappears in CleanLine, which reduces runs of blanks
      // for these areas.
      line = number + QLatin1Char(' ') + field(QStringLiteral("Key")) + QLatin1Char(' ') +
             field(QStringLiteral("Bezeichn")).trimmed() + QLatin1Char(' ') + field(QStringLiteral("Bez2")).trimmed();
    }
    if (!skip) {
      if (!longText.isEmpty()) line += QLatin1Char(' ') + longText;
      line = CleanLine(kz, line);
      // An empty line is left out of both files. Line i of the .DAT must belong to line i of the
      // .DNT, so the two are appended together or not at all.
      if (!line.isEmpty()) {
        dat += Encode1252(line);
        dat += "\r\n";
        dnt += QByteArray::number(access.Position());
        dnt += "\r\n";
      }
    }
    status = access.GetNext();
  }
  // The loop ends on any status but 0, and 9 alone is accepted as the regular end. Otherwise the
  // lines gathered so far are discarded rather than written as a shortened pair.
  if (status != 9) {
    fail(QStringLiteral("Lesefehler (Status %1)").arg(status));
    return;
  }
  // Both files are replaced only when both could be written in full.
  QSaveFile datFile(job->Dat), dntFile(job->Dnt);
  // QSaveFile writes to a temporary file and replaces the target at commit, so returning before
  // that discards what was written. A short write counts as a failure too.
  if (!datFile.open(QIODevice::WriteOnly) || datFile.write(dat) != dat.size()) {
    fail(datFile.errorString());
    return;
  }
  if (!dntFile.open(QIODevice::WriteOnly) || dntFile.write(dnt) != dnt.size()) {
    fail(dntFile.errorString());
    return;
  }
  if (!dntFile.commit()) {
    datFile.cancelWriting();
    fail(dntFile.errorString());
    return;
  }
  if (!datFile.commit()) {
    fail(datFile.errorString());
    return;
  }
  Post(sender, [this] { MakeThreadState = tsStop; });
  Proz(sender, 0);
  Status(sender, QStringLiteral("Fragmentdatei erstellt!"));
}

// Common end of a build, whether it succeeded, failed or was stopped; OnMakeEnd does not tell
// which. The lock is released before the event, so its handler can start another build.
void TFragSearch::MakeThreadTerminating(TThreadComp*) {
  MakeThreadState = tsStop;
  FBuild.reset();  // releases the lock
  if (OnMakeEnd) OnMakeEnd(this);
}

// ---- loading --------------------------------------------------------------------------------

TThreadState TFragSearch::LoadFragFile() {
  if (LoadThreadState == tsRun) {
    if (OnStatus) OnStatus(this, QStringLiteral("Fragmentdatei wird gelesen! bitte warten!"));
    return LoadThreadState;
  }
  Pulse = 0;
  if (OnStatus) OnStatus(this, QStringLiteral("lese Fragmentdatei"));
  if (OnRecProz) OnRecProz(this, 0);
  Timer1->start();
  // The old lines go before the file is looked for, so a missing file leaves an empty index and
  // not the lines of a previous area.
  FIndex = std::make_shared<TFragIndex>();
  Loaded = false;
  if (FragFileExists()) {
    FLoad = {DatFileName, DntFileName};
    LoadThread->SetThreadState(tsRun);
    LoadThreadState = LoadThread->ThreadState();
  } else {
    if (OnStatus) OnStatus(this, QStringLiteral("nicht gefunden"));
    Timer1->stop();
    if (OnRecProz) OnRecProz(this, 0);
  }
  return LoadThreadState;
}

void TFragSearch::LoadThreadExecute(TThreadComp* sender) {
  const TLoadJob job = FLoad;
  QFile dat(job.Dat), dnt(job.Dnt);
  QByteArray datBytes, dntBytes;
  QString error;
  if (!dat.open(QIODevice::ReadOnly))
    error = dat.errorString();
  else
    datBytes = dat.readAll();
  // A missing .DNT is not reported as an error. Its bytes stay empty, the lines are then dropped
  // for want of a position, and Loaded ends up false.
  if (error.isEmpty() && dnt.exists()) {
    if (!dnt.open(QIODevice::ReadOnly))
      error = dnt.errorString();
    else
      dntBytes = dnt.readAll();
  }
  auto index = std::make_shared<TFragIndex>();
  if (error.isEmpty()) index->Load(std::string_view(datBytes.constData(), size_t(datBytes.size())),
                                   std::string_view(dntBytes.constData(), size_t(dntBytes.size())));
  // The worker fills an index of its own and hands it over finished, so FIndex is not seen half
  // built. After a read error the empty index is handed over in the same way.
  Post(sender, [this, index, error] {
    FIndex = index;
    Timer1->stop();
    if (!error.isEmpty()) {
      if (OnStatus) OnStatus(this, QStringLiteral("Fragmentdatei nicht lesbar: ") + error);
    } else {
      if (OnStatus) OnStatus(this, QStringLiteral("geladen"));
      if (index->Dropped() > 0 && OnStatus)
        OnStatus(this, QStringLiteral("Fragmentdatei fehlerhaft: %1 Zeilen ohne Position übergangen").arg(index->Dropped()));
    }
    RecAnz = int(index->Count());
    Loaded = RecAnz > 0;
    if (OnRecProz) OnRecProz(this, 0);
    if (OnRecAnz) OnRecAnz(this, RecAnz);
  });
}

void TFragSearch::LoadThreadTerminating(TThreadComp*) { LoadThreadState = tsStop; }

void TFragSearch::Timer1Timer() {
  Pulse = Pulse + 1 >= 100 ? 0 : Pulse + 1;
  if (OnRecProz) OnRecProz(this, Pulse);
}

// ---- searching ------------------------------------------------------------------------------

TThreadState TFragSearch::StartSearch() {
  if (OnRecProz) OnRecProz(this, 0);
  // The running search is told to end and stopped before FSearch is rewritten, because
  // SearchThreadExecute copies its job from that struct.
  if (SearchThread->ThreadState() == tsRun) SearchThread->SetThreadState(tsTerminate);
  SearchThread->SetThreadState(tsStop);
  FSearch.Index = FIndex;
  FSearch.Options = {};
  const QByteArray word = Encode1252(SuchWort);
  FSearch.Options.SuchWort = std::string(word.constData(), size_t(word.size()));
  FSearch.Options.GrossKlein = GrossKlein;
  FSearch.Options.Unscharf = Unscharf;
  FSearch.Options.Genau = genau;
  FSearch.Options.ADRKZ = ADRKZ.isNull() ? 0 : char(Encode1252(QString(ADRKZ)).at(0));
  // The new number makes batches of an earlier search, still waiting in the queue, fail the
  // comparison with FSearchRun and drop out.
  FSearch.Run = ++FSearchRun;
  SearchThread->SetThreadState(tsRun);
  SearchThreadState = SearchThread->ThreadState();
  return SearchThreadState;
}

void TFragSearch::SearchThreadExecute(TThreadComp* sender) {
  // The copied job keeps a shared pointer to the index, so the reference below stays valid even if
  // a load or a build replaces FIndex meanwhile.
  const TSearchJob job = FSearch;
  const quint64 run = job.Run;
  const TFragIndex& index = *job.Index;
  const size_t n = index.Count();
  Post(sender, [this, n] {
    Counter = 0;
    RecAnz = int(n);
    if (OnRecAnz) OnRecAnz(this, RecAnz);
    if (ResultList) ResultList->Clear();
  });
  size_t hitCount = 0;
  const TFragQuery query(index, job.Options);
  if (!query.Empty()) {
    Status(sender, QStringLiteral("Suche"));
    // About one percent of the lines per round, but at least 256: 100000 lines give 100 rounds of
    // 1000, while 1000 lines give 4 rounds. The size also limits how long a stop request waits.
    const size_t chunk = std::max<size_t>(256, n / 100);
    size_t counter = 0;
    int lastProz = -1;
    std::vector<uint32_t> hits;
    for (size_t from = 0; from < n; from += chunk) {
      hits.clear();
      // The end can lie beyond the index, such as 768..1024 for 1000 lines, so Run has to clip it.
      // The counter grows by the lines examined; with an address filter the progress may stay
      // below 100.
      counter += query.Run(from, from + chunk, hits);
      if (!hits.empty()) {
        QStringList texts;
        QVector<int> positions;
        texts.reserve(qsizetype(hits.size()));
        positions.reserve(qsizetype(hits.size()));
        for (uint32_t h : hits) {
          texts << Decode1252(index.Line(h));
          positions << index.Position(h);
        }
        // True once, when the total passes 30: 20 hits followed by 15 more force a repaint, later
        // batches do not. The first screenful thus appears without waiting for the event loop.
        const bool repaint = hitCount < 30 && hitCount + hits.size() >= 30;
        hitCount += hits.size();
        Post(sender, [this, run, texts, positions, repaint] {
          if (run != FSearchRun || !ResultList) return;  // a newer search owns the list
          ResultList->Append(texts, positions);
          if (repaint) ResultList->viewport()->repaint();
        });
      }
      if (n > 0) {
        const int proz = FragMatch::Percent(qint64(counter), qint64(n));
        if (proz != lastProz) {
          lastProz = proz;
          Post(sender, [this, proz, counter] {
            Counter = int(counter);
            if (OnRecProz) OnRecProz(this, proz);
          });
        }
      }
      // Checked after the batch is posted, so the hits found up to here are still sent. OnRecFound
      // is not called for a search that ends this way.
      if (sender->GetTerminated()) {
        Status(sender, QStringLiteral("neue Suche!"));
        return;
      }
    }
  }
  Status(sender, QStringLiteral("Suche beendet!"));
  // Also reached for an empty query, which reports 0 hits after the list was cleared.
  Post(sender, [this, hitCount] {
    if (OnRecFound) OnRecFound(this, int(hitCount));
  });
}

void TFragSearch::SearchThreadTerminating(TThreadComp*) {
  SearchThreadState = tsStop;
  if (OnRecProz) OnRecProz(this, 0);
}
