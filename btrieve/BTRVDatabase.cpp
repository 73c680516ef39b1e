#include "BTRVDatabase.h"

#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "WinPath.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace btrv {

namespace {

struct TDatabaseList {
  std::mutex Lock;
  std::vector<TBTRVDatabase*> Items;
};

TDatabaseList& Databases() {
  static TDatabaseList list;
  return list;
}

}  // namespace

QString NativeFileName(const QString& name) {
  std::string native;
  if (servalo::ResolveWinPath(name.toStdString(), native) != servalo::TWinPathStatus::Ok) return {};
  return QString::fromStdString(native);
}

TBTRVDatabase& DefaultDatabase() {
  static TBTRVDatabase* db = new TBTRVDatabase(QStringLiteral("DefaultDatabase"));
  return *db;
}

TBTRVDatabase::TBTRVDatabase(const QString& name) : FName(name) {
  if (name != QStringLiteral("DefaultDatabase")) DefaultDatabase();  // the unit's own comes first
  TDatabaseList& list = Databases();
  std::lock_guard<std::mutex> g(list.Lock);
  int highest = -1;
  for (TBTRVDatabase* d : list.Items) highest = std::max<int>(highest, d->FClientID);
  FClientID = uint16_t(highest + 1);
  list.Items.push_back(this);
  UpdateIdentity();
}

TBTRVDatabase::~TBTRVDatabase() {
  try {
    Close();
  } catch (...) {
  }
  for (TBTRVTable* t : std::vector<TBTRVTable*>(FTables)) t->DatabaseDestroyed(this);
  TDatabaseList& list = Databases();
  std::lock_guard<std::mutex> g(list.Lock);
  std::erase(list.Items, this);
}

void TBTRVDatabase::UpdateIdentity() {
  FIdentity.fill(0);
  QByteArray app = FClientApp.toLatin1();
  FIdentity[12] = uint8_t(app.size() > 0 ? app[0] : 'A');
  FIdentity[13] = uint8_t(app.size() > 1 ? app[1] : 'A');
  std::memcpy(&FIdentity[14], &FClientID, 2);
}

void TBTRVDatabase::SetDatabaseName(const QString& name) {
  QString n = name;
  if (!n.isEmpty() && !n.endsWith(QLatin1Char('\\'))) n += QLatin1Char('\\');
  if (n == FDatabaseName) return;
  SetConnected(false);
  FDatabaseName = n;
}

void TBTRVDatabase::SetConnected(bool on) {
  if (on == FConnected) return;
  if (!on) CloseTables();
  FConnected = on;
}

void TBTRVDatabase::SetClientID(uint16_t id) {
  CloseTables();
  FClientID = id;
  UpdateIdentity();
}

void TBTRVDatabase::SetClientApp(const QString& app) {
  CloseTables();
  QString a = (app + QStringLiteral("AA")).left(2);
  for (int i = 0; i < 2; ++i)
    if (a[i].unicode() < 'A') a[i] = QLatin1Char('A');
  FClientApp = a;
  UpdateIdentity();
}

void TBTRVDatabase::RegisterTable(TBTRVTable* table) {
  if (std::find(FTables.begin(), FTables.end(), table) == FTables.end()) FTables.push_back(table);
}

void TBTRVDatabase::UnregisterTable(TBTRVTable* table) { std::erase(FTables, table); }

void TBTRVDatabase::CloseTables() {
  for (TBTRVTable* t : std::vector<TBTRVTable*>(FTables)) t->SetActive(false);
}

QString TBTRVDatabase::NativePath(const QString& fileName) const {
  return NativeFileName(FDatabaseName + fileName);
}

bool TBTRVDatabase::DictionaryExists() const {
  if (FDatabaseName.isEmpty() || FDatabaseName == QStringLiteral("\\")) return false;
  for (const char* f : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}) {
    QString p = NativePath(QString::fromLatin1(f));
    if (p.isEmpty() || !QFileInfo(p).isFile()) return false;
  }
  return true;
}

void FinalizeBTRVTables() {
  std::vector<TBTRVDatabase*> all;
  {
    TDatabaseList& list = Databases();
    std::lock_guard<std::mutex> g(list.Lock);
    all = list.Items;
  }
  for (TBTRVDatabase* d : all) {
    try {
      d->CloseTables();
    } catch (...) {
    }
  }
  if (BtrieveLoaded()) {
    uint8_t pos[128] = {}, data[1] = {}, key[255] = {};
    uint16_t len = 0;
    CallBtrieve(25, pos, data, 0, key, len);
  }
}

}  // namespace btrv
