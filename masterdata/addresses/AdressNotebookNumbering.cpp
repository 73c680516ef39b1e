// Account-number allocation of the address window: the range scans of the three kinds and the
// customer counter file that every workstation shares. The counter file is held by an open
// file description write lock only between reading and writing back the number, so two
// processes never hand out the same one; a holder that does not let go within the timeout
// ends the allocation, the user then types the account.

#include "AdressNotebookLogic.h"

#include "BTRVIParams.h"
#include "FormControll.h"
#include "IniFile.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "AlternateCollation.h"
#include "KeyCodec.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <array>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kNumberKZ = QStringLiteral("KZ");
const QString kNumberKonto = QStringLiteral("Konto");
const QString kNotPossible1 = QStringLiteral("1 Automatische Nummernvergabe nicht möglich!");
const QString kNotPossible2 = QStringLiteral("2 Automatische Nummernvergabe nicht möglich!");
const QString kLocked = QStringLiteral("Nummernvergabe gelockt!");
constexpr int kRetryMs = 100;
constexpr qint64 kCaptionIntervalMs = 50;

bool LockWhole(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The counter file opened and locked for exclusive read-write; -1 when another workstation
// holds it (or it cannot be opened).
int OpenCounterExclusive(const QString& path, bool create) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
  if (fd < 0) return -1;
  if (!LockWhole(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The counter text at the start of the locked file; closing the descriptor releases the lock.
bool WriteCounter(int fd, qlonglong number) {
  QFile f;
  if (!f.open(fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) return false;
  const QByteArray text = QByteArray::number(number);
  if (!f.seek(0) || !TForm_Controll::WriteStreamString(&f, text)) return false;
  if (!f.flush()) return false;
  // A shorter text leaves no stale digits behind.
  return f.resize(4 + text.size());
}

QString ScanCaptionPrefix(int kind) {
  switch (kind) {
    case 1: return QStringLiteral(" (suche freie Lieferantennummer... ");
    case 2: return QStringLiteral(" (suche freie Personalnummer... ");
    default: return QStringLiteral(" (suche freie Kundennummer... ");
  }
}


// The scan's answer to "does an address of the kind hold this number?" read off a key-0 walk
// over the stored addresses (whose steps the engine serves from its read-ahead) instead of one
// keyed read per number: the numbers come in ascending order, and so do their keys within one
// digit count. The record bytes are compared in place, no field is decoded.
// The keys are compared as the engine orders them: the kind byte, the account as a counted
// text (through the files' alternate collating sequence, which leaves digits alone), the
// extension as a signed number. Any other key layout, or a failed read, makes the walk step
// aside (Holds -1) and the caller asks the file directly.
class TAccountWalk {
 public:
  TAccountWalk(TVAccess& v, QChar kind) : FView(v), FKind(uint8_t(kind.toLatin1())) {
    const auto& keys = v.Keys();
    if (keys.empty() || keys[0].size() != 3) return;
    const TVAKeySegment &kz = keys[0][0], &konto = keys[0][1], &ext = keys[0][2];
    auto plain = [](const TVAKeySegment& s, uint16_t allowed) {
      return (s.Flags & ~(btrv::kfDuplicates | btrv::kfModifiable | btrv::kfSegmented | btrv::kfExtended | allowed)) == 0;
    };
    const bool layout = kz.Length == 1 && (!(kz.Flags & btrv::kfExtended) || kz.Type == btrv::etString) &&
                        plain(kz, 0) && (konto.Flags & btrv::kfExtended) && konto.Type == btrv::etLString &&
                        konto.Length >= 2 && plain(konto, btrv::kfAlternate) && (ext.Flags & btrv::kfExtended) &&
                        ext.Type == btrv::etInteger && ext.Length == 1 && plain(ext, 0);
    const int size = v.RecordLength();
    if (!layout || v.VariableLength() || kz.Position < 1 || konto.Position < 1 || ext.Position < 1 ||
        kz.Position > size || konto.Position - 1 + konto.Length > size || ext.Position > size)
      return;
    FKz = kz.Position - 1;
    FKonto = konto.Position - 1;
    FKontoLength = konto.Length;
    FExt = ext.Position - 1;
    if (konto.Flags & btrv::kfAlternate) FMap = servalo::collation::UpperCaseOem437Map();
    else
      for (size_t i = 0; i < FMap.size(); ++i) FMap[i] = uint8_t(i);
    FUsable = true;
  }

  // The view may have been moved meanwhile (pending events were processed): seek again.
  void Invalidate() { FPositioned = false; }
  // 1 stored, 0 free, -1 the walk cannot tell.
  int Holds(qlonglong number) {
    if (!FUsable) return -1;
    const QByteArray digits = QByteArray::number(number);
    if (!FPositioned || digits.size() != FWidth || number < FLastNumber) {
      if (!Seek(digits)) return Broken();
      FWidth = int(digits.size());
    }
    FLastNumber = number;
    for (;;) {
      const uint8_t* record = Current();
      if (!record) return 0;
      const int order = Compare(record, digits);
      if (order > 0) return 0;
      if (order == 0) return 1;
      if (!Advance()) return Broken();
    }
  }

 private:
  int Broken() {
    FUsable = false;
    return -1;
  }
  bool Seek(const QByteArray& digits) {
    FView.SetIndexNumber(0);
    FView.ClearBuffer();
    FView.SetFieldValue(QStringLiteral("KZ"), QString(QChar(FKind)));
    FView.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(digits));
    FView.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    return Took(FView.GetGreaterOrEqual(0));
  }
  bool Advance() { return FEnd || Took(FView.GetNext(0)); }
  // The record a read left in the view's buffer; false when the read failed.
  bool Took(int status) {
    FPositioned = status == 0 || status == B_END_OF_FILE || status == B_KEY_VALUE_NOT_FOUND;
    FEnd = status != 0;
    return FPositioned && (FEnd || FView.DataLength() >= FView.RecordLength());
  }
  const uint8_t* Current() const { return FEnd ? nullptr : FView.Buffer(); }
  // The record's key against (kind, digits, 0) in the engine's order: <0, 0, >0.
  int Compare(const uint8_t* record, const QByteArray& digits) const {
    const uint8_t kz = record[FKz];
    if (kz != FKind) return kz < FKind ? -1 : 1;
    // Counted text: the shorter of two texts that agree sorts first; a zero byte sorts above
    // the text's end.
    const int length = std::min<int>(record[FKonto], FKontoLength - 1);
    const uint8_t* text = record + FKonto + 1;
    const int common = std::min<int>(length, int(digits.size()));
    for (int i = 0; i < common; ++i) {
      const uint8_t a = FMap[text[i]], b = uint8_t(digits[i]);
      if (a != b) return a < b ? -1 : 1;
    }
    if (length != digits.size()) return length < digits.size() ? -1 : 1;
    const int8_t ext = int8_t(record[FExt]);
    return ext < 0 ? -1 : ext > 0 ? 1 : 0;
  }

  TVAccess& FView;
  uint8_t FKind;
  bool FUsable = false;
  int FKz = 0, FKonto = 0, FKontoLength = 0, FExt = 0;
  std::array<uint8_t, 256> FMap{};
  bool FPositioned = false, FEnd = true;
  int FWidth = 0;
  qlonglong FLastNumber = 0;
};

}  // namespace

namespace {
QString AddressDirFile(const QString& name) {
  const QString dir = BTRVI::Pfad[1].trimmed().isEmpty() ? BTRVI::DataDir : TForm_Controll::GetPfad(1);
  return TPathHelper::FileInFolder(TPathHelper::NativePath(dir), name);
}
}  // namespace

QString TAdressNotebookLogic::CounterFileName() { return AddressDirFile(QStringLiteral("_FenuroNET.ini")); }

QString TAdressNotebookLogic::CounterIniName() { return AddressDirFile(QStringLiteral("_Fenuro.ini")); }

bool TAdressNotebookLogic::InitCounterFile() {
  const QString path = CounterFileName();
  if (QFileInfo::exists(path)) return true;
  bool ok = false;
  const qlonglong start =
      TIniFile(CounterIniName()).ReadString(QStringLiteral("ADR"), QStringLiteral("NextNr"), QStringLiteral("100000"))
          .trimmed()
          .toLongLong(&ok);
  const QByteArray native = QFile::encodeName(path);
  // Only one workstation makes the counter; the others find it made.
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return QFileInfo::exists(path);
  const bool written = LockWhole(fd) && WriteCounter(fd, (ok ? start : 100000) + 1);
  ::close(fd);
  if (!written) QFile::remove(path);
  return written;
}

bool TAdressNotebookLogic::ScanCaptionDue() const {
  return FLastCaption < 0 || QDateTime::currentMSecsSinceEpoch() - FLastCaption >= kCaptionIntervalMs;
}

void TAdressNotebookLogic::ShowScanCaption(const QString& text, bool force) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  if (!force && FLastCaption >= 0 && now - FLastCaption < kCaptionIntervalMs) return;
  FLastCaption = now;
  if (SetCaption) SetCaption(text);
  if (ProcessPending) ProcessPending();
}

bool TAdressNotebookLogic::AccountExists(TVAccess& v, QChar kind, qlonglong number) {
  v.SetIndexNumber(0);
  v.ClearBuffer();
  v.SetFieldValue(kNumberKZ, QString(kind));
  v.SetFieldValue(kNumberKonto, QString::number(number));
  v.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  return v.GetEqual(0) == 0;
}

TAdressNotebookLogic::TCounterNumber TAdressNotebookLogic::ReserveCounterNumber() {
  TCounterNumber r;
  const QString path = CounterFileName();
  if (!QFileInfo::exists(path)) return r;
  const QString caption = GetCaption ? GetCaption() : QString();
  auto restore = [&] {
    if (SetCaption) SetCaption(caption);
  };
  QElapsedTimer waited;
  waited.start();
  int fd = -1;
  while ((fd = OpenCounterExclusive(path, false)) < 0) {
    if (waited.elapsed() >= CounterLockTimeoutMs) {
      restore();
      r.Number = QStringLiteral("-1");
      r.Failed = true;
      return r;
    }
    ShowScanCaption(kLocked, true);
    QThread::msleep(kRetryMs);
  }
  bool ok = false;
  QFile f;
  QByteArray text;
  if (f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) text = TForm_Controll::ReadStreamString(&f, &ok);
  f.close();
  const qlonglong n = text.trimmed().toLongLong() + 1;
  const bool written = WriteCounter(fd, n);
  ::close(fd);
  restore();
  if (!written) {
    r.Number = QStringLiteral("-1");
    r.Failed = true;
    return r;
  }
  if (n > BTRVI::DebitorenBis.toLongLong()) {
    Messages::ShowInformation(QStringLiteral("Größte mögliche Kundennummer = ") + BTRVI::DebitorenBis +
                              QStringLiteral("\rBitte die INI-Datei ändern"));
    r.Number = QStringLiteral("-1");
    return r;
  }
  if (n < BTRVI::DebitorenVon.toLongLong()) {
    Messages::ShowInformation(QStringLiteral("Kleinste mögliche Kundennummer = ") + BTRVI::DebitorenVon +
                              QStringLiteral("\rBitte die INI-Datei ändern"));
    r.Number = QStringLiteral("-1");
    return r;
  }
  r.Number = QString::number(n);
  r.Free = Views[0] ? !AccountExists(*Views[0], QLatin1Char('D'), n) : false;
  return r;
}

QString TAdressNotebookLogic::GetNextKonto(int kind) {
  TVAccess* v = Views[size_t(kind >= 0 && kind < 3 ? kind : 0)];
  if (!v) return QString();
  const QChar letter = KindLetter(kind);
  const QString caption = GetCaption ? GetCaption() : QString();
  const QString prefix = caption + ScanCaptionPrefix(kind);
  FLastCaption = -1;
  qlonglong von = 1000, bis = 9999;
  if (kind == 0) {
    von = BTRVI::DebitorenVon.toLongLong();
    bis = BTRVI::DebitorenBis.toLongLong();
  } else if (kind == 1) {
    von = BTRVI::KreditorenVon.toLongLong();
    bis = BTRVI::KreditorenBis.toLongLong();
  }
  const bool customerMode = kind == 0 && BTRVI::FenuroMode;
  TCounterNumber counter;
  if (customerMode) {
    counter = ReserveCounterNumber();
    if (counter.Failed) {
      Messages::ShowInformation(kNotPossible2);
      return QString();
    }
    if (counter.Number == QLatin1String("-1")) return counter.Number;
    if (counter.Free) return counter.Number;
  }

  // The highest stored account of the kind up to the range's top.
  v->SetIndexNumber(0);
  v->ClearBuffer();
  v->SetFieldValue(kNumberKZ, QString(letter));
  v->SetFieldValue(kNumberKonto, QString::number(bis));
  v->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  const int s = v->GetLessOrEqual(0);
  const bool found = s == 0 && v->FieldValue(kNumberKZ) == QString(letter);
  const QString top = found ? v->FieldValue(kNumberKonto).trimmed() : QString();
  v->ClearBuffer();
  if (!found) return QString::number(von);
  bool numeric = false;
  const qlonglong highest = top.toLongLong(&numeric);
  if (!numeric) {
    Messages::ShowInformation(kNotPossible1);
    return QString();
  }

  // The scan: the first candidate below the top that no address holds.
  TAccountWalk walk(*v, letter);
  auto scan = [&](qlonglong from) -> qlonglong {
    for (qlonglong c = from; c < bis; ++c) {
      if (ScanCaptionDue()) {
        ShowScanCaption(prefix + QString::number(c) + QStringLiteral(")"), false);
        walk.Invalidate();
      }
      int held = walk.Holds(c);
      if (held < 0) held = AccountExists(*v, letter, c) ? 1 : 0;
      if (!held) return c;
    }
    return -1;
  };

  qlonglong result = -1;
  if (customerMode) {
    // Up from the counter's taken number (or the highest stored one without a counter).
    qlonglong start = counter.Number.isEmpty() ? highest + 1 : counter.Number.toLongLong();
    if (start > bis || start < von) start = von;
    result = scan(start);
    if (SetCaption) SetCaption(caption);
    if (result >= 0) {
      const bool exists = QFileInfo::exists(CounterFileName());
      const int fd = OpenCounterExclusive(CounterFileName(), !exists);
      if (fd < 0) {
        if (SetCaption) SetCaption(kLocked);
      } else {
        WriteCounter(fd, result);
        ::close(fd);
      }
    } else {
      Messages::ShowInformation(QStringLiteral("Nummernvorgabe in der INI ändern?!"));
    }
  } else {
    const qlonglong n = highest + 1;
    result = n <= bis ? n : scan(von);
    if (SetCaption) SetCaption(caption);
    // Staff numbers have no lower bound check.
    if (result >= 0 && ((kind != 2 && result < von) || result > bis)) result = -1;
  }
  v->ClearBuffer();
  if (result < 0) {
    Messages::ShowInformation(kNotPossible2);
    return QString();
  }
  return QString::number(result);
}

QString TAdressNotebookLogic::StartNewNumbered() {
  QString number = GetNextKonto(TabIndex);
  if (number == QLatin1String("-1")) {
    // Refused by the counter: nothing started, browsing keeps working.
    Mode = emBrowse;
    return number;
  }
  for (int attempt = 0;; ++attempt) {
    LastStatus = 0;
    StartNew(number);
    if (!BTRVI::MultiUser || number.isEmpty() || LastStatus == 0) return number;
    if (LastStatus != B_DUPLICATE_KEY_VALUE || attempt >= 9) {
      Messages::MessageDlg(QStringLiteral("Adresse konnte nicht gespeichert werden (%1).").arg(LastStatus),
                           TMsgDlgType::mtError, mbOK);
      return number;
    }
    // Another workstation took the number meanwhile.
    number = GetNextKonto(TabIndex);
    if (number == QLatin1String("-1")) {
      Mode = emBrowse;
      return number;
    }
  }
}
