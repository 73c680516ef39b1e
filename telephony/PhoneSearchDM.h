#pragma once
// The caller lookup by phone number: a pair of phone files (one line of normalised numbers per
// address record in Telefon_<Firma>.DAT, its kind and account on the same line of the .DNT
// file, CR LF, code page 1252), built on request from the address file, loaded into memory at
// start-up and searched in memory when a call comes in; build, load and search each run in a
// worker of their own (TThreadComp).
//
// Threads: the workers touch no GUI object and no control of the caller. The build opens its
// own record access on Access's file; the load reads a new pair of lists that replaces the
// old one on the GUI thread; a search works on the pair it was started with, and a search
// asked for while a load runs starts once the new pair is in. Every event reaches its handler
// on the GUI thread, in the order the worker raised it.
//
// Files: the pair is replaced as a whole (both written to temporary files first, the key file
// renamed before the line file); a load that finds files of different line counts takes
// neither.

#include "ThreadComp.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;
class TVAccess;

// One loaded pair: line i of the numbers belongs to key i.
struct TPhoneLists {
  std::vector<std::string> Lines;  // "0301234;0301235;"
  QStringList Keys;                // "D10001"
};

class TPhoneSearch : public QObject {
  Q_OBJECT

 public:
  using TRecAnzEvent = std::function<void(QObject* sender, int recAnz)>;
  using TRecFoundEvent = std::function<void(QObject* sender, const QString& recKonto)>;
  using TRecProzEvent = std::function<void(QObject* sender, int recProz)>;
  using TStatusEvent = std::function<void(QObject* sender, const QString& anz)>;
  using TNotifyEvent = std::function<void(QObject* sender)>;

  explicit TPhoneSearch(QObject* owner = nullptr);
  ~TPhoneSearch() override;

  // ---- published properties ----
  TVAccess* Access = nullptr;  // the address file; open until OnMakeEnde
  QString SuchWort;
  bool GrossKlein = false;  // without effect: numbers have no case
  TThreadState SearchThreadState = tsStop;
  TThreadState LoadThreadState = tsStop;
  TThreadState MakeThreadState = tsStop;
  TRecAnzEvent OnRecAnz;
  TRecFoundEvent OnRecFound;
  TRecProzEvent OnRecProz;
  TStatusEvent OnStatus;
  TNotifyEvent OnMakeEnde;

  // ---- calls ----
  bool PhoneFileExists();
  // Asks whether to (re)create the pair and builds it on the make worker.
  void MakeFragmentFile();
  TThreadState LoadFragmentFile();
  TThreadState StartSearch();
  // The build without the question (tools, tests).
  void StartBuild();

  // One phone field as it goes into a line; empty when it holds no digit.
  static QString NormalizePhoneNumber(const QString& field);
  // The seven phone fields of an address record, in line order.
  static const QStringList& PhoneFields();
  // The line of a record's phone fields: each usable number followed by ";".
  static QString BuildLine(const std::function<QString(const QString& field)>& field);
  // Whether the line holds the number followed by ";" (a number's last digits match too).
  static bool LineMatches(std::string_view line, std::string_view word);

  // ---- state ----
  QString DatFileName, DntFileName;  // at most 255 characters each
  // The loaded pair (empty until a load has swapped one in).
  std::shared_ptr<const TPhoneLists> Lists() const { return FLists; }

  TThreadComp* MakeThread;
  TThreadComp* LoadThread;
  TThreadComp* SearchThread;
  QTimer* Timer1;
  int Counter() const { return FCounter; }

 private:
  void MakeThreadExecute(TThreadComp* sender);
  void MakeThreadTerminating(TThreadComp* sender);
  void LoadThreadExecute(TThreadComp* sender);
  void LoadThreadTerminating(TThreadComp* sender);
  void SearchThreadExecute(TThreadComp* sender);
  void SearchThreadTerminating(TThreadComp* sender);
  void Timer1Timer();
  void StartSearchThread();
  void Post(TThreadComp* thread, std::function<void()> work);
  void Status(TThreadComp* thread, const QString& text);
  void Proz(TThreadComp* thread, int value);
  void Anz(TThreadComp* thread, int value);

  std::shared_ptr<const TPhoneLists> FLists;
  int FCounter = 0;
  bool FSearchPending = false;
  struct TBuildJob;
  std::shared_ptr<TBuildJob> FBuild;
  struct TLoadJob {
    QString Dat, Dnt;
  } FLoad;
  struct TSearchJob {
    std::shared_ptr<const TPhoneLists> Lists;
    std::string Word;
  } FSearch;
};

// The program's one phone search (none before the start-up made it).
extern TPhoneSearch* PhoneSearch;
