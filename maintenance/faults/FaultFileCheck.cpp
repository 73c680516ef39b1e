#include "FaultFileCheck.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>
#include <vector>

#include "BTRVKeepPosition.h"
#include "DataFileCatalogue.h"
#include "FormControll.h"
#include "MainForm.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

// A namespace of its own: the unity build compiles this file together with others of the folder.
namespace faultfilecheck {

constexpr int kFaultFile = 81;
constexpr int kWorkFile = 82;
constexpr uint16_t kMaxRecord = 8192;

// The conversion's own engine client: its copies and its one transaction over the converted
// records never join a transaction of the program's default client.
uint8_t* ClientId() {
  static uint8_t id[BTR_CLIENT_ID_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'F', 'K', 1, 0};
  return id;
}

int Transaction(uint16_t op) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t data[1] = {};
  uint8_t key[256] = {};
  uint16_t len = 0;
  return BTRCALLID(op, pos, data, &len, key, 255, 0, ClientId());
}

// Whole data files through the engine (on the local store with their log, index and lock
// files; on the server its tables).
int FileCall(uint16_t op, const QString& path, const QString& other = QString()) {
  const QByteArray a = QFile::encodeName(path), b = QFile::encodeName(other);
  return BTRFILE(op, a.constData(), other.isEmpty() ? nullptr : b.constData(), nullptr, nullptr);
}
bool Exists(const QString& path) { return FileCall(BTR_FILE_EXISTS, path) == 0; }

uint32_t Get32(const QByteArray& bytes, int at) {
  uint32_t v = 0;
  if (bytes.size() >= at + 4) std::memcpy(&v, bytes.constData() + at, 4);
  return v;
}

// A data file through raw engine calls: the copies take the file's bytes and its file
// specification as they are, whatever layout the dictionary names.
class TRawFile {
 public:
  explicit TRawFile(const QString& path) : FPath(QFile::encodeName(path)) {}
  ~TRawFile() { Close(); }
  TRawFile(const TRawFile&) = delete;
  TRawFile& operator=(const TRawFile&) = delete;

  int Open(int mode) {
    QByteArray data(1, '\0');
    const int status = Call(B_OPEN, data, 1, mode);
    FOpen = status == 0;
    return status;
  }
  void Close() {
    if (!FOpen) return;
    QByteArray data(1, '\0');
    Call(B_CLOSE, data, 0, 0);
    FOpen = false;
  }
  // No file of the name may exist.
  int Create(QByteArray spec) { return Call(B_CREATE, spec, uint16_t(spec.size()), -1); }
  int Stat(QByteArray& spec) { return Call(B_STAT, spec, kMaxRecord, 0); }
  int Step(uint16_t op, QByteArray& record) { return Call(op, record, kMaxRecord, 0); }
  int Insert(QByteArray record) { return Call(B_INSERT, record, uint16_t(record.size()), 0); }
  int DeleteCurrent() {
    QByteArray data(1, '\0');
    return Call(B_DELETE, data, 0, 0);
  }
  uint32_t Position() const {
    uint32_t p = 0;
    std::memcpy(&p, FPos + BTR_POS_OFFSET, 4);
    return p;
  }

 private:
  int Call(uint16_t op, QByteArray& data, uint16_t capacity, int keyNum) {
    if (data.size() < capacity) data.resize(capacity);
    uint16_t length = capacity;
    char key[256] = {};
    if (op == B_OPEN || op == B_CREATE) std::memcpy(key, FPath.constData(), size_t(std::min<qsizetype>(FPath.size(), 254)));
    const int status = BTRCALLID(op, FPos, data.data(), &length, key, 255, int8_t(keyNum), ClientId());
    data.resize(length);
    return status;
  }

  QByteArray FPath;
  uint8_t FPos[BTR_POS_BLOCK_SIZE] = {};
  bool FOpen = false;
};

QString ExceptionClass(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString text = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  std::free(name);
  return text;
}

QString Now() {
  return QLocale(QLocale::German, QLocale::Germany).toString(QDateTime::currentDateTime(), QStringLiteral("dd.MM.yy  hh:mm:ss"));
}

}  // namespace faultfilecheck

using namespace faultfilecheck;

// ---- the check without a display ----

QString TFaultFileConversion::QuestionText() {
  return QStringLiteral("Achtung: Die Störplandaten müssen konvertiert werden.\r\nSoll die Konvertierung jetzt durchgeführt werden?");
}

QString TFaultFileConversion::EndText() { return QStringLiteral("Anwendung wird beendet."); }

void TFaultFileConversion::Log(const QString& line) const {
  if (OnLog) OnLog(line);
}

void TFaultFileConversion::Label(const QString& text) const {
  if (OnLabel) OnLabel(text);
}

void TFaultFileConversion::Step() const {
  if (OnStep) OnStep();
}

namespace faultfilecheck {

// Copies the open file into a new one at To: the same file specification, the records in
// physical order keeping their positions, in one transaction; then the record counts of the
// source, of the walk and of the copy compared. 0, else the failing status (2 for counts that
// differ).
int CopyFile(TRawFile& from, const QString& to, const std::function<void()>& step) {
  QByteArray spec;
  int status = from.Stat(spec);
  if (status != 0) return status;
  if (spec.size() < 10) return B_IO_ERROR;
  const uint32_t count = Get32(spec, 6);
  // Stat's counts mean nothing to Create; the copy starts at the first record's position.
  std::memset(spec.data() + 6, 0, 4);
  QByteArray record;
  status = from.Step(B_STEP_FIRST, record);
  if (status == 0) {
    const uint32_t first = from.Position();
    std::memcpy(spec.data() + 6, &first, 4);
  } else if (status != B_END_OF_FILE) {
    return status;
  }
  TRawFile copy(to);
  status = copy.Create(spec);
  if (status == 0) status = copy.Open(B_KEY_EXCLUSIVE);
  if (status != 0) return status;
  status = Transaction(B_BEGIN_TRAN);
  if (status != 0) return status;
  uint32_t copied = 0;
  status = from.Step(B_STEP_FIRST, record);
  while (status == 0) {
    const btrv::TKeepPosition kept = btrv::InsertKeepingPosition(
        from.Position(), [&] { return copy.Insert(record); }, [&] { return copy.Position(); },
        [&] { return copy.DeleteCurrent(); }, status);
    if (kept == btrv::TKeepPosition::Failed) break;
    ++copied;
    if (step) step();
    status = from.Step(B_STEP_NEXT, record);
  }
  if (status == B_END_OF_FILE) status = 0;
  if (status == 0) {
    status = Transaction(B_END_TRAN);
  } else {
    Transaction(B_ABORT_TRAN);
  }
  if (status != 0) return status;
  QByteArray copySpec;
  status = copy.Stat(copySpec);
  if (status != 0) return status;
  return copied == count && Get32(copySpec, 6) == count ? 0 : B_IO_ERROR;
}

}  // namespace faultfilecheck

bool TFaultFileConversion::RestoreFromSafetyCopy(const QString& faultFile, const QString& safetyCopy,
                                                 const QString& shownSafety) const {
  // The empty (or half-made) fault-order file goes first; the safety copy then takes its name
  // in one step, so that a kill in between leaves the copy for the next start.
  const int removed = FileCall(BTR_FILE_REMOVE, faultFile);
  Step();
  const int status = removed == 0 || removed == B_FILE_NOT_FOUND ? FileCall(BTR_FILE_RENAME, safetyCopy, faultFile) : removed;
  if (status == 0) return true;
  Log(QStringLiteral("Wiederherstellung fehlgeschlagen (Status %1), %2 bleibt erhalten.").arg(status).arg(shownSafety));
  return false;
}

bool TFaultFileConversion::CheckFaultOrders() {
  FDeclined = false;
  Label(QStringLiteral("Störplanung - Prüfung der Daten..."));
  Log(QStringLiteral("Start Prüfung Störplanung"));

  bool needed = false;
  QString directory;
  {
    TVAccess check;
    if (FormControll) FormControll->OpenTable(kFaultFile, &check);
    directory = QFileInfo(check.Location()).path() + QLatin1Char('/');
    if (check.IsOpen() && check.RecordCount() == 0) {
      // A conversion that did not finish left the data in its safety copy only.
      const QString name = DataFileCatalogue::FileName(QStringLiteral("WST")).toLower();
      const QString safety = directory + name + QStringLiteral("_si");
      bool withRecords = false;
      if (Exists(safety)) {
        TRawFile copy(safety);
        QByteArray spec;
        withRecords = copy.Open(B_KEY_READONLY) == 0 && copy.Stat(spec) == 0 && Get32(spec, 6) > 0;
      }
      if (withRecords) {
        Log(name + QStringLiteral("_si gefunden, Wiederherstellung..."));
        const QString location = check.Location();
        check.Close();
        RestoreFromSafetyCopy(location, safety, name + QStringLiteral("_si"));
        if (FormControll) FormControll->OpenTable(kFaultFile, &check);
      }
    }
    Log(QStringLiteral("- Anzahl Datensätze: ") + QString::number(check.RecordCount()));
    const int status = check.GetFirst();
    Log(QStringLiteral("- Stat GF: ") + QString::number(status));
    if (status == 0) {
      try {
        bool ok = false;
        int counter = check.FieldValue(QStringLiteral("SatzZaehler")).trimmed().toInt(&ok);
        if (!ok) counter = -1;
        Log(QStringLiteral("- Satzzähler: ") + QString::number(counter));
        // A record of the previous layout reads zero past its end: its counter looks valid.
        const servalo::dictionary::TTableDef* current = servalo::dictionary::FindTableDefinition("WN_WST");
        needed = counter == -1 || (current && check.RecordLength() < int(current->RecordLength));
      } catch (const std::exception& e) {
        const QString text = ExceptionClass(e) + QStringLiteral(" / ") + QString::fromUtf8(e.what());
        Log(QStringLiteral("- Exception: ") + text);
        Messages::MessageDlg(QStringLiteral("Fehler: ") + text, TMsgDlgType::mtError, mbOK);
        needed = false;
      }
    }
    check.Close();
  }

  bool result = false;
  if (needed) {
    Label(QStringLiteral("Störplanung - Konvertierung erforderlich..."));
    Log(QStringLiteral("- Konvertierung erforderlich"));
    if (Messages::MessageDlg(QuestionText(), TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes) {
      if (OnConversionStarts) OnConversionStarts();
      result = ConvertFaultOrders(directory);
    } else {
      Label(QStringLiteral("Störplanung - Abbruch"));
      Messages::MessageDlg(EndText(), TMsgDlgType::mtInformation, mbOK);
      FDeclined = true;
      result = false;
    }
  } else {
    result = true;
    Label(QStringLiteral("Störplanung - Keine Konvertierung..."));
    Log(QStringLiteral("- Keine Konvertierung erforderlich"));
  }
  Log(QStringLiteral("Ende Prüfung Störplanung"));
  Log(QString());
  return result;
}

bool TFaultFileConversion::ConvertFaultOrders(const QString& directory) {
  FConverted = 0;
  const QString nameB = DataFileCatalogue::FileName(QStringLiteral("WST")).toLower();
  const QString nameA = DataFileCatalogue::FileName(QStringLiteral("WSA")).toLower();
  const QString nameC = nameB + QStringLiteral("_si");
  const QString a = directory + DataFileCatalogue::FileName(QStringLiteral("WSA"));
  const QString b = directory + DataFileCatalogue::FileName(QStringLiteral("WST"));
  const QString c = directory + nameC;
  Log(QStringLiteral("Konvertierung..."));

  {
    // Nobody else may read or write the orders while they are copied; on Linux a deletion
    // would not stop another process from writing on into the removed file.
    TRawFile old(b);
    const int opened = old.Open(B_KEY_EXCLUSIVE);
    if (opened == B_INCOMPATIBLE_MODE || opened == B_FILE_IN_USE) {
      Log(nameB + QStringLiteral(" wird an einem anderen Arbeitsplatz verwendet, Abbruch!"));
      return false;
    }
    if (opened != 0) {
      Log(nameB + QStringLiteral(" kann nicht geöffnet werden (Status %1), Abbruch!").arg(opened));
      return false;
    }
    if (Exists(a)) {
      Log(nameA + QStringLiteral(" löschen..."));
      if (FileCall(BTR_FILE_REMOVE, a) != 0) {
        Log(QStringLiteral("Löschen (1) fehlgeschlagen, Abbruch!"));
        return false;
      }
      Step();
    }
    if (Exists(c)) {
      Log(nameC + QStringLiteral(" löschen..."));
      if (FileCall(BTR_FILE_REMOVE, c) != 0) {
        Log(QStringLiteral("Löschen (2) fehlgeschlagen, Abbruch!"));
        return false;
      }
      Step();
    }
    Log(nameB + QStringLiteral(" -> ") + nameA);
    if (CopyFile(old, a, OnStep) != 0) {
      Log(QStringLiteral("Kopieren (1) fehlgeschlagen, Abbruch!"));
      return false;
    }
    Step();
    Log(nameB + QStringLiteral(" -> ") + nameC);
    if (CopyFile(old, c, OnStep) != 0) {
      Log(QStringLiteral("Kopieren (2) fehlgeschlagen, Abbruch!"));
      return false;
    }
    Step();
  }
  // From here the safety copy holds the orders: a deletion that fails leaves the old file.
  if (Exists(b)) {
    Log(nameB + QStringLiteral(" löschen..."));
    if (FileCall(BTR_FILE_REMOVE, b) != 0) {
      Log(QStringLiteral("Löschen (3) fehlgeschlagen, Abbruch!"));
      return false;
    }
    Step();
  }

  bool success = false;
  bool inTransaction = false;
  {
    TVAccess target, source;
    // The new file is made by the open, empty and in the current layout; held exclusively, so
    // that no other workstation writes into it before the conversion is done.
    target.SetOpenMode(omExclusive);
    target.SetClientId(QByteArray(reinterpret_cast<const char*>(ClientId()), BTR_CLIENT_ID_SIZE));
    try {
      if (FormControll) FormControll->OpenTable(kFaultFile, &target);
      if (FormControll) FormControll->OpenTableInDirectory(kWorkFile, directory, &source);
      if (!target.IsOpen() || !source.IsOpen()) {
        Log(QStringLiteral("- Dateien nicht geöffnet (Status %1 / %2)").arg(target.Status()).arg(source.Status()));
      } else {
        const int fields = source.FieldCount();
        Log(QStringLiteral("Felder: ") + QString::number(fields));
        std::vector<int> into(size_t(fields), -1);
        for (int i = 0; i < fields; ++i) into[size_t(i)] = target.FieldNumber(source.FieldAt(i)->Name);
        const int counterField = target.FieldNumber(QStringLiteral("SatzZaehler"));
        const int32_t expected = source.RecordCount();
        int status = Transaction(B_BEGIN_TRAN);
        inTransaction = status == 0;
        int count = 0;
        if (inTransaction) status = source.GetFirst();
        while (status == 0) {
          ++count;
          Log(QStringLiteral("*** Datensatz: ") + QString::number(count));
          target.ClearBuffer();
          for (int i = 0; i < fields; ++i) {
            const QString value = source.FieldText(i);
            if (into[size_t(i)] >= 0) target.SetFieldValue(into[size_t(i)], value);
            Log(QStringLiteral("Feld: ") + QString::number(i) + QStringLiteral(": ") + source.FieldAt(i)->Name +
                QStringLiteral(" = ") + value);
          }
          target.SetFieldValue(counterField, QString::number(count));
          status = InsertRecord ? InsertRecord(target, count) : target.Insert();
          if (status != 0) {
            Log(QStringLiteral("- Datensatz %1 nicht eingefügt (Status %2)").arg(count).arg(status));
            break;
          }
          Step();
          status = source.GetNext();
        }
        // Only a walk that reached the end of the work file and took every record counts.
        if (status == B_END_OF_FILE && count == expected) {
          inTransaction = false;
          status = Transaction(B_END_TRAN);
          if (status == 0) {
            success = true;
            FConverted = count;
          } else {
            Log(QStringLiteral("- Transaktion nicht abgeschlossen (Status %1)").arg(status));
          }
        } else if (status == B_END_OF_FILE) {
          Log(QStringLiteral("- %1 von %2 Datensätzen gelesen").arg(count).arg(expected));
        } else if (!inTransaction) {
          Log(QStringLiteral("- Transaktion nicht begonnen (Status %1)").arg(status));
        } else if (status != 0) {
          Log(QStringLiteral("- Lesefehler nach Datensatz %1 (Status %2)").arg(count).arg(status));
        }
      }
    } catch (const std::exception& e) {
      Log(QStringLiteral("- Exception: ") + ExceptionClass(e) + QStringLiteral(" / ") + QString::fromUtf8(e.what()));
    }
    if (inTransaction) Transaction(B_ABORT_TRAN);
    target.Close();
    source.Close();
  }

  if (success) {
    if (Exists(a)) {
      Log(nameA + QStringLiteral(" löschen..."));
      if (FileCall(BTR_FILE_REMOVE, a) != 0) Log(QStringLiteral("Löschen (1) fehlgeschlagen, Abbruch!"));
      Step();
    }
    if (Exists(c)) {
      Log(nameC + QStringLiteral(" löschen..."));
      if (FileCall(BTR_FILE_REMOVE, c) != 0) Log(QStringLiteral("Löschen (2) fehlgeschlagen, Abbruch!"));
    }
    return true;
  }
  // The orders come back from the safety copy as they were before the conversion.
  if (RestoreFromSafetyCopy(b, c, nameC)) {
    Log(QStringLiteral("Konvertierung fehlgeschlagen, die Störplandaten wurden wiederhergestellt."));
  } else {
    Log(QStringLiteral("Konvertierung fehlgeschlagen, die Störplandaten werden beim nächsten Start wiederhergestellt."));
  }
  return false;
}

// ---- the window ----

TCheckKonvertierung::TCheckKonvertierung(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("CheckKonvertierung"));
  setWindowTitle(QStringLiteral("Datenprüfung"));
  // A single border without the border icons; the window blocks the program while it works.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(QStringLiteral("Vorgang wird vorbereitet..."), this);
  layout->addWidget(Label);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  layout->addWidget(ProgressBar);
  Memo = new QPlainTextEdit(this);
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->installEventFilter(this);
  layout->addWidget(Memo, 1);
  CloseButton = new QPushButton(QStringLiteral("&Schließen"), this);
  CloseButton->setAutoDefault(false);
  CloseButton->hide();
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(CloseButton, 0, Qt::AlignRight);
  setFixedSize(560, 420);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());

  AddLine(QStringLiteral("Datenprüfung Orvilan® Wartung 9.3 (") + QCoreApplication::applicationVersion() + QLatin1Char(')'));
  FConversion.OnLog = [this](const QString& line) { AddLine(line); };
  FConversion.OnLabel = [this](const QString& text) {
    Label->setText(text);
    if (isVisible()) Label->repaint();
  };
  FConversion.OnConversionStarts = [this] {
    show();
    Flush();
    QCoreApplication::processEvents();
    FPump.start();
  };
  FConversion.OnStep = [this] {
    // The log grows on screen in batches a few times a second, and the key "0" reaches the
    // window; appending and repainting line by line would cost more than the conversion.
    if (!isVisible() || (FPump.isValid() && FPump.elapsed() < 100)) return;
    FPump.start();
    Flush();
    QCoreApplication::processEvents();
  };
}

void TCheckKonvertierung::AddLine(const QString& line) {
  FPending << line;
}

void TCheckKonvertierung::Flush() {
  if (FPending.isEmpty()) return;
  Memo->appendPlainText(FPending.join(QLatin1Char('\n')));
  FPending.clear();
}

bool TCheckKonvertierung::Execute() {
  Result = RunCheck();
  return Result;
}

bool TCheckKonvertierung::RunCheck() {
  AddLine(QStringLiteral("Start der Prüfung: ") + Now());
  AddLine(QString());
  bool ok = false;
  try {
    ok = FConversion.CheckFaultOrders();
  } catch (const std::exception& e) {
    AddLine(QStringLiteral("- Exception: ") + ExceptionClass(e) + QStringLiteral(" / ") + QString::fromUtf8(e.what()));
  }
  Label->setText(QStringLiteral("Prüfung beendet."));
  AddLine(QStringLiteral("Ende der Prüfung: ") + Now());
  Flush();
  QCoreApplication::processEvents();
  // A conversion that failed keeps its log on screen, so that the user reads why.
  const bool failedConversion = !ok && isVisible();
  if ((ok && KeepLogOpen) || failedConversion) {
    ShowLogUntilClosed();
  } else if (isVisible()) {
    close();
  }
  return ok;
}

void TCheckKonvertierung::ShowLogUntilClosed() {
  CloseButton->show();
  hide();
  if (ExecLog)
    ExecLog(this);
  else
    exec();
}

void TCheckKonvertierung::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_0) {
    KeepLogOpen = true;
    return;
  }
  // The window closes by "&Schließen" only.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

bool TCheckKonvertierung::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_0)
    KeepLogOpen = true;
  return QDialog::eventFilter(watched, event);
}

void RegisterFaultDataCheck(THauptform* form) {
  if (!form) return;
  form->RegisterFaultDataCheck([form] {
    TCheckKonvertierung check(form);
    check.Execute();
    return !check.Conversion().Declined();
  });
}
