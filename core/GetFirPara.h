#pragma once
// The company parameters: the three records of the company file turned into the program-wide
// parameters (BTRVIParams.h), single parameter questions of other windows, the gross hourly
// wage, and the allocation of document and contract numbers from the counters of record 1.
//
// One instance at a time (GetFir_Para), created after FormControll at start-up and created
// again after a change of company.
//
// Number allocation: several workstations draw from the same counters, so NextNumber reads
// the counter under a record lock, advances it and writes it back before the lock ends; the
// write's status is checked, a lock held by another workstation is waited for a bounded number
// of times, and only a number whose write landed is handed out. Reading record 1 never writes
// it back: the record is written only when a value in it was changed.

#include "CompanyStore.h"
#include "FieldBuffer.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TGetFir_Para : public QObject {
  Q_OBJECT

 public:
  explicit TGetFir_Para(std::shared_ptr<TCompanyStore> store, QObject* owner = nullptr);
  ~TGetFir_Para() override;

  void FormCreate();
  void FormDestroy();

  bool ReadFirRecord(int record, bool force);
  bool ReadCompanyParameters();
  bool ReadPaths();
  bool ReadWartRechText();
  // RootPath := the current directory with a trailing separator (at most 128 characters).
  static void SetRootPathFromCurrentDir();

  bool GetMwStPauschal();
  bool GetGeraetMin();
  QString GetEkto1();
  QString GetEkto2();
  QString GetMGemKosten();
  void GetLohnKalkulation(double& mittelLohn, double& nkPDirekt, double& nkDmAllgem);
  // Row = cost type 1..5 (index 0..4), column = level 1..3 (index 0..2); a stored 0 is 1.0.
  using TFaktoren = std::array<std::array<double, 3>, 5>;
  TFaktoren GetFaktoren();
  int GetErloesKonto();
  int GetKtoMwStNach();

  double CalcBMLohn();

  // The next number of a counter field of record 1 ("RechnNr", "LiefNr", "AuftrNr",
  // "AngebNr", "GutschrNr", "W_VertragNr"); with Post the advanced counter is written at once.
  // Empty when the counter could not be read or written; "00/0000" (counter unchanged) when it
  // ends in a character that is no digit.
  QString NextNumber(bool post, const QString& counterField);
  // The counter text that the last successful draw of this instance advanced (trimmed).
  const QString& CounterBeforeDraw() const { return FCounterBefore; }
  // Gives a drawn number back: under the same bounded lock retry as NextNumber, the counter
  // is set to Previous when it still holds Drawn (compared trimmed); a counter that moved on
  // meanwhile stays, so a later draw elsewhere keeps its gap. True when the counter was reset.
  bool ReturnNumber(const QString& counterField, const QString& drawn, const QString& previous);

  // The next number of a counter field for a number the user is about to give a document
  // (the document choice uses the default "99/0000", the new-document head "00/0000"): an
  // empty counter counts as DefaultText, a counter ending in a character that is no digit
  // gives DefaultText and stays as it is. The advanced counter is written at once, under the
  // same bounded lock retry as NextNumber; while another workstation still holds the company
  // record the user is told so ("Firmenstammdaten werden bearbeitet! ...") and the result is
  // empty. A number that outgrows its field is refused as by NextNumber.
  QString NextCounterNumber(const QString& counterField, const QString& defaultText);

  // The counter arithmetic: the number after Value. Changed says whether there is one. An
  // empty Value counts as EmptyValue; a Value ending in a character that is no digit gives
  // UnchangedResult.
  static QString AdvanceCounter(const QString& value, bool* changed = nullptr,
                                const QString& emptyValue = QStringLiteral("00000"),
                                const QString& unchangedResult = QStringLiteral("00/0000"));

  // The non-empty payment texts of record 3.
  const QStringList& GetFTexte();

  bool RepairRuntimeLibrary();

  bool Reorganising() const { return FReorganising; }
  int16_t LastStatus() const { return FLastStatus; }
  TMemoryFieldBuffer& FirBuffer() { return FFirGet; }       // record 1
  TMemoryFieldBuffer& FirLwBuffer() { return FFirLwGet; }   // record 2
  TMemoryFieldBuffer& FirTxBuffer() { return FFirTxGet; }   // record 3

  // How often NextNumber tries again while another workstation holds the counter, and how
  // long it waits before each new try (the wait grows with each try).
  void SetLockRetry(int attempts, int delayMs);

  // Whether the main window has finished its creation: read errors of record 1 are shown
  // only from then on.
  static void SetMainWindowCreated(bool created);
  static bool MainWindowCreated();

  // Told when the company parameters cannot be read at start (the main window ends the
  // program) and when the application is to terminate after the repair offer.
  std::function<void()> OnStopProgram;
  std::function<void()> OnTerminateApplication;

 private:
  TMemoryFieldBuffer* BufferOf(int record);
  void ReportFirStatus(int16_t status, const char* where) const;
  void ApplyCompanyParameters();  // record 1 into the parameters; raises on conversion errors
  // Draws a number under the record lock and writes the counter; Busy tells that the lock
  // retry ran out (nothing shown then, the caller tells the user).
  QString DrawNumber(const QString& counterField, const QString& emptyValue, const QString& unchangedResult,
                     bool* busy);

  std::shared_ptr<TCompanyStore> FStore;
  TMemoryFieldBuffer FFirGet, FFirLwGet, FFirTxGet;
  bool FReorganising = false;
  int16_t FLastStatus = 0;
  QStringList FTexte;
  QString FCounterBefore;
  int FLockAttempts = 25;
  int FLockDelayMs = 20;
};

// The one instance.
extern TGetFir_Para* GetFir_Para;
