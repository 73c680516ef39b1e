/*
 * Builds, loads and searches a pair of files in which line n of the .DAT holds a record's phone
 * numbers and line n of the .DNT its account key. Each of the three jobs has its own thread, which
 * works on a copy of its job data and reports through Post. The loaded pair is shared by pointer
 * and replaced as a whole, so a search keeps its own while a new one is read. A search asked for
 * during a load is put off until the load ends. SuchWort has to be set before the search starts.
 */
#include "PhoneSearchDM.h"

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FragMatch.h"
#include "FragSearchDM.h"
#include "Messages.h"
#include "PhoneLines.h"
#include "TCodePages.h"
#include "TVAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <cstring>

TPhoneSearch* PhoneSearch = nullptr;

namespace {

const QString kRunning = QStringLiteral("Erstellung Fragmentdatei läuft schon!\rBitte warten und erneut anwählen!");

// Keys and search word go through the same code page, the one LoadThreadExecute uses to decode the
// keys.
QByteArray Encode1252(const QString& text) { return TCodePages::FromUnicode(text, TCodePages::cpAnsi, '?'); }

// The lines of a file's bytes, ended by CR LF (a bare LF is taken as well).
std::vector<std::string_view> SplitLines(const QByteArray& bytes) {
  // The views point into the caller's bytes, which must outlive them.
  std::vector<std::string_view> lines;
  const char* p = bytes.constData();
  const char* end = p + bytes.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = nl ? nl : end;
    const char* last = stop;
    // The test against p keeps an empty line from reading before its start.
    if (last > p && last[-1] == '\r') --last;
    lines.emplace_back(p, size_t(last - p));
    // A last line without a line end counts, and a final line end adds no empty line: "a\r\n\r\nb"
    // gives "a", "" and "b". Empty lines are kept because the pair is matched by line number.
    p = nl ? nl + 1 : end;
  }
  return lines;
}

// Progress of Handled lines or records of a count that the module gives as Total.
int Percent(int handled, int total) { return std::min(100, FragMatch::Percent(handled, total)); }

}  // namespace

// What a build needs, gathered by StartBuild so that the thread does not touch Access.
struct TPhoneSearch::TBuildJob {
  TBTRAccessConfig Config;
  int Key = 0;
  QString Dat, Dnt;
};

TPhoneSearch::TPhoneSearch(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("PhoneSearch"));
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
  Timer1->setInterval(10);
  connect(Timer1, &QTimer::timeout, this, &TPhoneSearch::Timer1Timer);
  // An empty pair from the start, so that a search before the first load has lists to read.
  FLists = std::make_shared<TPhoneLists>();
}

TPhoneSearch::~TPhoneSearch() {
  for (TThreadComp* t : {SearchThread, LoadThread, MakeThread}) {
    // Cleared before the stop, because LoadThreadTerminating could start a pending search on an
    // object being destroyed.
    t->OnTerminating = nullptr;
    t->SetThreadState(tsStop);
  }
  if (PhoneSearch == this) PhoneSearch = nullptr;
}

// ---- numbers and lines ----------------------------------------------------------------------

QString TPhoneSearch::NormalizePhoneNumber(const QString& field) { return PhoneLines::NormalizePhoneNumber(field); }

const QStringList& TPhoneSearch::PhoneFields() { return PhoneLines::PhoneFields(); }

QString TPhoneSearch::BuildLine(const std::function<QString(const QString&)>& field) { return PhoneLines::BuildLine(field); }

bool TPhoneSearch::LineMatches(std::string_view line, std::string_view word) { return PhoneLines::LineMatches(line, word); }

// Also sets both file names, which is why StartBuild calls it and ignores the result. Only the
// .DAT is looked for; a missing .DNT shows up when loading.
bool TPhoneSearch::PhoneFileExists() {
  const QString base = TFragSearch::FragFolder() + QStringLiteral("Telefon_") + BTRVI::Firma.left(1);
  DatFileName = (base + QStringLiteral(".DAT")).left(255);
  DntFileName = (base + QStringLiteral(".DNT")).left(255);
  return QFileInfo(DatFileName).isFile();
}

// ---- events ---------------------------------------------------------------------------------

void TPhoneSearch::Post(TThreadComp* thread, std::function<void()> work) {
  // Called from the thread the component lives in, the work runs at once; from the worker it is
  // queued. Work must therefore capture its values by copy, since the worker's locals may be gone
  // when it runs.
  if (QThread::currentThread() == thread->thread())
    work();
  else
    thread->Queue(work);
}

void TPhoneSearch::Status(TThreadComp* thread, const QString& text) {
  Post(thread, [this, text] {
    if (OnStatus) OnStatus(this, text.left(255));
  });
}

void TPhoneSearch::Proz(TThreadComp* thread, int value) {
  Post(thread, [this, value] {
    if (OnRecProz) OnRecProz(this, value);
  });
}

void TPhoneSearch::Anz(TThreadComp* thread, int value) {
  Post(thread, [this, value] {
    if (OnRecAnz) OnRecAnz(this, value);
  });
}

// ---- building -------------------------------------------------------------------------------

void TPhoneSearch::MakeFragmentFile() {
  if (MakeThreadState == tsRun) {
    if (OnStatus) OnStatus(this, kRunning);
    return;
  }
  const bool exists = PhoneFileExists();
  const QString path = QDir::toNativeSeparators(DatFileName);
  const QString question =
      exists ? QStringLiteral("Fragmentdatei: ") + path + QStringLiteral(" besteht schon!\rSoll die Datei neu erstellt werden?")
             : QStringLiteral("Fragmentdatei: ") + path + QStringLiteral(" nicht angelegt!\rSoll die Datei erstellt werden?");
  if (Messages::MessageDlg(question.left(255), TMsgDlgType::mtInformation, mbYesNo) != mrYes) {
    if (OnStatus) OnStatus(this, QStringLiteral("Erstellung abgebrochen!"));
    MakeThread->SetThreadState(tsStop);
    MakeThreadState = MakeThread->ThreadState();
    return;
  }
  StartBuild();
}

void TPhoneSearch::StartBuild() {
  if (MakeThreadState == tsRun) {
    if (OnStatus) OnStatus(this, kRunning);
    return;
  }
  // Called for the file names only.
  PhoneFileExists();
  if (!Access) {
    if (OnStatus) OnStatus(this, QStringLiteral("Fragmentdatei nicht erstellt: keine Adressdatei zugeordnet"));
    return;
  }
  auto job = std::make_shared<TBuildJob>();
  job->Config = TBTRAccessConfig::Of(Access);
  job->Key = Access->IndexNumber();
  job->Dat = DatFileName;
  job->Dnt = DntFileName;
  // A build that has reported its end may not have handed its thread back yet.
  if (MakeThread->ThreadState() != tsStop) MakeThread->SetThreadState(tsStop);
  // Set after the stop above, since MakeThreadTerminating resets FBuild and would take the new job
  // with it.
  FBuild = job;
  MakeThread->SetThreadState(tsRun);
  MakeThreadState = MakeThread->ThreadState();
}

void TPhoneSearch::MakeThreadExecute(TThreadComp* sender) {
  // Its own reference keeps the job alive if FBuild is reset.
  const std::shared_ptr<TBuildJob> job = FBuild;
  auto fail = [&](const QString& why) { Status(sender, QStringLiteral("Fragmentdatei nicht erstellt: ") + why); };
  // A record access of its own: the caller's control belongs to the GUI thread.
  TVAccess access;
  if (!job->Config.OpenInto(access)) {
    fail(QStringLiteral("Adressdatei nicht geöffnet (Status %1)").arg(access.Status()));
    return;
  }
  access.SetIndexNumber(job->Key);
  access.ClearBuffer();
  int status = access.GetFirst();
  const int total = int(access.RecordCount());
  Anz(sender, total);
  QByteArray dat, dnt;
  int handled = 0, lastProz = -1;
  const auto field = [&access](const QString& name) { return access.FieldValue(name); };
  while (status == 0) {
    if (sender->GetTerminated()) return;  // stopped: the old pair stays
    const QString kz = access.FieldValue(QStringLiteral("KZ"));
    ++handled;
    if (total > 0) {
      // Records added during the build can take handled past total; Percent stops at 100. Only a
      // changed value is posted, which keeps a large file from flooding the receiver.
      const int proz = Percent(handled, total);
      if (proz != lastProz) Proz(sender, lastProz = proz);
    }
    const QString line = BuildLine(field);
    // A record without a number is left out of both files, so their line numbers stay in step.
    if (!line.isEmpty()) {
      dat += line.toLatin1();
      dat += "\r\n";
      // KZ and Konto are trimmed one by one, so "D " and "10001  " give "D10001".
      dnt += Encode1252(PhoneLines::TrimRight(kz) + PhoneLines::TrimRight(access.FieldValue(QStringLiteral("Konto"))));
      dnt += "\r\n";
    }
    status = access.GetNext();
  }
  // Status 9 is Btrieve's end of file, the regular end of the loop. If GetFirst already returns
  // it, an empty pair is written; any other status leaves the old files alone.
  if (status != 9) {
    fail(QStringLiteral("Lesefehler (Status %1)").arg(status));
    return;
  }
  // Both files are replaced only when both were written in full; the key file goes first, so
  // that a stop between the two leaves a pair whose line counts differ, which no load takes.
  QSaveFile datFile(job->Dat), dntFile(job->Dnt);
  // A short write counts as a failure. QSaveFile writes to a temporary file, so returning without
  // commit keeps the old one.
  if (!datFile.open(QIODevice::WriteOnly) || datFile.write(dat) != dat.size()) {
    fail(datFile.errorString());
    return;
  }
  if (!dntFile.open(QIODevice::WriteOnly) || dntFile.write(dnt) != dnt.size()) {
    datFile.cancelWriting();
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
  // Posted ahead of OnMakeEnde, so that a handler starting the next build is not turned away as
  // still running.
  Post(sender, [this] { MakeThreadState = tsStop; });
  Proz(sender, 0);
  Status(sender, QStringLiteral("Fragmentdatei erstellt!"));
  Post(sender, [this] {
    if (OnMakeEnde) OnMakeEnde(this);
  });
}

// Resets the state for builds that failed or were stopped too, as those return before posting it.
void TPhoneSearch::MakeThreadTerminating(TThreadComp*) {
  MakeThreadState = tsStop;
  FBuild.reset();
}

// ---- loading --------------------------------------------------------------------------------

TThreadState TPhoneSearch::LoadFragmentFile() {
  if (LoadThreadState == tsRun) {
    if (OnStatus) OnStatus(this, QStringLiteral("Fragmentdatei wird gelesen! bitte warten!"));
    return LoadThreadState;
  }
  FCounter = 0;
  if (OnStatus) OnStatus(this, QStringLiteral("lese Fragmentdatei"));
  if (OnRecProz) OnRecProz(this, 0);
  // Runs until the load ends; the branch without a file has to stop it again itself.
  Timer1->start();
  // A running search keeps the pair it started with.
  FLists = std::make_shared<TPhoneLists>();
  if (PhoneFileExists()) {
    // Filled before the thread starts, which copies it first thing.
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

void TPhoneSearch::LoadThreadExecute(TThreadComp* sender) {
  const TLoadJob job = FLoad;
  QFile dat(job.Dat), dnt(job.Dnt);
  // Filled aside and handed over complete, so FLists is never seen half read.
  auto lists = std::make_shared<TPhoneLists>();
  bool ok = dat.open(QIODevice::ReadOnly) && dnt.open(QIODevice::ReadOnly);
  if (ok) {
    // Both arrays have to stay alive while the views in lines and keys are used.
    const QByteArray datBytes = dat.readAll(), dntBytes = dnt.readAll();
    const std::vector<std::string_view> lines = SplitLines(datBytes), keys = SplitLines(dntBytes);
    // Files of different lengths are no pair (a build that stopped between them, or a file
    // of another build): their lines would name other accounts.
    ok = lines.size() == keys.size() && dat.error() == QFile::NoError && dnt.error() == QFile::NoError;
    if (ok) {
      lists->Lines.reserve(lines.size());
      lists->Keys.reserve(qsizetype(keys.size()));
      for (std::string_view l : lines) lists->Lines.emplace_back(l);
      for (std::string_view k : keys)
        lists->Keys << TCodePages::ToUnicode(QByteArray(k.data(), qsizetype(k.size())), TCodePages::cpAnsi);
    } else {
      lists = std::make_shared<TPhoneLists>();
    }
  }
  Post(sender, [this, lists, ok] {
    FLists = lists;
    Timer1->stop();
    if (OnStatus) OnStatus(this, ok ? QStringLiteral("geladen") : QStringLiteral("nicht gefunden"));
    if (OnRecProz) OnRecProz(this, 0);
    // The highest index is reported, not the count: 3 lines give 2, an empty pair gives -1.
    if (OnRecAnz) OnRecAnz(this, int(lists->Lines.size()) - 1);
    if (FSearchPending) {
      // Cleared before the start, so that LoadThreadTerminating does not start the same search
      // again.
      FSearchPending = false;
      StartSearchThread();
    }
  });
}

void TPhoneSearch::LoadThreadTerminating(TThreadComp*) {
  LoadThreadState = tsStop;
  Timer1->stop();
  if (FSearchPending) {  // the load ended without handing a pair over
    FSearchPending = false;
    StartSearchThread();
  }
}

// Shows activity rather than real progress: the counter runs from 0 to 99 and wraps, about one
// sweep a second at 10 ms a tick. Other handlers can run inside processEvents, so FCounter may
// change between the steps.
void TPhoneSearch::Timer1Timer() {
  FCounter = FCounter + 1 >= 100 ? 0 : FCounter + 1;
  QCoreApplication::processEvents();
  if (OnRecProz) OnRecProz(this, FCounter);
  QCoreApplication::processEvents();
}

// ---- searching ------------------------------------------------------------------------------

TThreadState TPhoneSearch::StartSearch() {
  if (OnRecProz) OnRecProz(this, 0);
  // The terminate request lets a running search leave its loop at the next line; the stop that
  // follows readies the thread for a new start.
  if (SearchThread->ThreadState() == tsRun) SearchThread->SetThreadState(tsTerminate);
  SearchThread->SetThreadState(tsStop);
  if (LoadThreadState == tsRun) {
    // The lists are being read: the search starts on the new pair once it is in.
    FSearchPending = true;
    SearchThreadState = tsWait;
    return SearchThreadState;
  }
  StartSearchThread();
  return SearchThreadState;
}

// FSearch is read by the search thread, so this may run only while that thread is stopped.
// StartSearch stops it first, also for a search that has to wait for a load.
void TPhoneSearch::StartSearchThread() {
  // Shares the pair, so LoadFragmentFile can put a new one into FLists without disturbing the
  // search.
  FSearch.Lists = FLists;
  // Read only now, so a search that waited for a load uses the latest word. It is not normalised
  // here: "089/123" would find nothing in lines made of digits and ";".
  const QByteArray word = Encode1252(SuchWort);
  FSearch.Word.assign(word.constData(), size_t(word.size()));
  SearchThread->SetThreadState(tsRun);
  SearchThreadState = SearchThread->ThreadState();
}

void TPhoneSearch::SearchThreadExecute(TThreadComp* sender) {
  const TSearchJob job = FSearch;
  const TPhoneLists& lists = *job.Lists;
  // One less than the number of lines, so the last line goes past it and Percent caps the value at
  // 100. With a single line total is 0 and no progress is sent.
  const int total = int(lists.Lines.size()) - 1;
  Anz(sender, total);
  bool stopped = false;
  // An empty word skips the loop and goes straight to the closing status.
  if (!job.Word.empty()) {
    Status(sender, QStringLiteral("Suche"));
    int handled = 0, lastProz = -1;
    for (size_t i = 0; i < lists.Lines.size(); ++i) {
      const bool found = LineMatches(lists.Lines[i], job.Word);
      ++handled;
      if (total > 0) {
        const int proz = Percent(handled, total);
        if (proz != lastProz) Proz(sender, lastProz = proz);
      }
      if (found) {
        // The line's index picks the key, which relies on the equal line counts checked when
        // loading.
        const QString key = lists.Keys.value(qsizetype(i)).left(255);
        Post(sender, [this, key] {
          if (OnRecFound) OnRecFound(this, key);
        });
        // The first match ends the search; later accounts with the same number are not reported.
        // The closing status still follows the hit.
        break;
      }
      // Tested after the match, so a hit on the current line is reported even if a stop was
      // requested meanwhile.
      if (sender->GetTerminated()) {
        Status(sender, QStringLiteral("neue Suche!"));
        stopped = true;
        break;
      }
    }
  }
  if (!stopped) Status(sender, QStringLiteral("Suche beendet!"));
}

// Puts the progress display back to 0 after a hit, a full pass or a stop alike.
void TPhoneSearch::SearchThreadTerminating(TThreadComp*) {
  SearchThreadState = tsStop;
  if (OnRecProz) OnRecProz(this, 0);
}
