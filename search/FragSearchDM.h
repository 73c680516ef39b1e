#pragma once
// The fragment search module: for one area at a time it builds a pair of fragment files from a
// data file (one line of searchable text per record in Frag<stem><Firma>.DAT, the record's
// physical position on the same line of the .DNT file, CR LF, code page 1252), loads a pair
// into memory and searches the loaded lines, each in a worker of its own (TThreadComp).
//
// Threads: the workers touch no GUI object and no control of the caller. The build opens its
// own record access on the files of Access and LTAccess; the load builds a new index and hands
// it to the GUI thread, where it replaces the old one; a search works on the index it was
// started with. Every event and every hit reaches the GUI thread queued, in order; hits of a
// search that a newer one replaced are dropped.
//
// Files: the pair is replaced as a whole or not at all (written to temporary files first); a
// lock file beside the pair keeps a second build (another workstation's too) from running at
// the same time.

#include <QAbstractListModel>
#include <QListView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

#include "FragIndex.h"
#include "ThreadComp.h"

class TVAccess;
class TTabDelegate;

// The hits: text and record position per item.
class TFragResultModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FTexts.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  void Clear();
  void Append(const QStringList& texts, const QVector<int>& positions);
  QString Text(int row) const { return FTexts.value(row); }
  int Position(int row) const { return FPositions.value(row); }

 private:
  QStringList FTexts;
  QVector<int> FPositions;
};

// The caller's list that receives the hits.
class TFragResultList : public QListView {
  Q_OBJECT
 public:
  explicit TFragResultList(QWidget* parent = nullptr);
  int Count() const { return FModel->rowCount(); }
  QString ItemText(int row) const { return FModel->Text(row); }
  int ItemPosition(int row) const { return FModel->Position(row); }
  int ItemIndex() const { return currentIndex().isValid() ? currentIndex().row() : -1; }
  void SetItemIndex(int row);
  // Tab stops in dialog units for lines with tabs (P and W lines).
  void SetTabStops(const QVector<int>& stops);
  void Clear() { FModel->Clear(); }
  void Append(const QStringList& texts, const QVector<int>& positions) { FModel->Append(texts, positions); }
  TFragResultModel* Model() const { return FModel; }

 private:
  TFragResultModel* FModel;
  TTabDelegate* FDelegate;
};

class TFragSearch : public QObject {
  Q_OBJECT

 public:
  using TRecAnzahlEvent = std::function<void(QObject* sender, int recAnz)>;
  using TRecFoundEvent = std::function<void(QObject* sender, int recAnz)>;
  using TRecProzentEvent = std::function<void(QObject* sender, int recProz)>;
  using TStatusEvent = std::function<void(QObject* sender, const QString& anz)>;
  using TNotifyEvent = std::function<void(QObject* sender)>;

  explicit TFragSearch(QObject* owner = nullptr);
  ~TFragSearch() override;

  // ---- published properties ----
  TVAccess* Access = nullptr;
  TVAccess* LTAccess = nullptr;
  bool mitLT = false;
  QChar KZ;
  QChar ADRKZ = QChar(0);
  QString SuchWort;
  bool GrossKlein = false;
  bool Unscharf = false;
  int genau = 100;
  TThreadState SearchThreadState = tsStop;
  TThreadState LoadThreadState = tsStop;
  TThreadState MakeThreadState = tsStop;
  TRecAnzahlEvent OnRecAnz;
  TRecFoundEvent OnRecFound;
  TRecProzentEvent OnRecProz;
  TStatusEvent OnStatus;
  TNotifyEvent OnMakeEnd;

  // The caller's list; owned by the caller.
  QPointer<TFragResultList> ResultList;

  // ---- calls ----
  bool FragFileExists();
  void MakeFragFile();
  TThreadState LoadFragFile();
  TThreadState StartSearch();

  static std::string NormalizeText(std::string_view text) { return FragMatch::NormalizeText(text); }
  static int CountGrams(std::string_view line, std::string_view word, int n, int& weight) {
    return FragMatch::CountGrams(line, word, n, weight);
  }
  static bool FuzzyMatch(std::string_view line, std::string_view word, int threshold) {
    return FragMatch::FuzzyMatch(line, word, threshold);
  }
  static bool WildcardMatch(std::string_view line, std::string_view pattern) {
    return FragMatch::WildcardMatch(line, pattern);
  }
  // The line of a document head (P and W), from a getter of the head's fields by name.
  static QString BuildProjektLine(const std::function<QString(const QString& field)>& field, int anschrift12);
  // The line of a record of the area (before trimming and blank reduction) and the cleaned
  // line as it is written; empty when the record gives none (W: a head that is no
  // maintenance document).
  static QString CleanLine(QChar kz, QString line);

  // ---- state ----
  QString DatFileName, DntFileName;
  int RecAnz = 0;
  int Counter = 0;
  int Pulse = 0;
  bool Loaded = false;
  // The loaded lines (empty until a load has swapped in).
  std::shared_ptr<const TFragIndex> Index() const { return FIndex; }

  // The stem of an area's files ("FragMAT"); empty for an unknown letter.
  static QString Stem(QChar kz);
  // The number field of an area's records.
  static QString NumberField(QChar kz);
  // The folder of the pair: DataDir with MultiMandant, else RootPath.
  static QString FragFolder();

  TThreadComp* MakeThread;
  TThreadComp* LoadThread;
  TThreadComp* SearchThread;
  QTimer* Timer1;

  // The build worker's texts, for tests and tools that build without asking.
  void StartBuild();

 private:
  void MakeThreadExecute(TThreadComp* sender);
  void MakeThreadTerminating(TThreadComp* sender);
  void LoadThreadExecute(TThreadComp* sender);
  void LoadThreadTerminating(TThreadComp* sender);
  void SearchThreadExecute(TThreadComp* sender);
  void SearchThreadTerminating(TThreadComp* sender);
  void Timer1Timer();
  // Runs Work on the GUI thread after everything queued before it.
  void Post(TThreadComp* thread, std::function<void()> work);
  void Status(TThreadComp* thread, const QString& text);
  void Proz(TThreadComp* thread, int value);

  std::shared_ptr<const TFragIndex> FIndex;
  quint64 FSearchRun = 0;
  // What a worker takes along when it starts (set on the GUI thread before starting).
  struct TBuildJob;
  std::shared_ptr<TBuildJob> FBuild;
  struct TLoadJob {
    QString Dat, Dnt;
  } FLoad;
  struct TSearchJob {
    std::shared_ptr<const TFragIndex> Index;
    TFragOptions Options;
    quint64 Run = 0;
  } FSearch;
};
