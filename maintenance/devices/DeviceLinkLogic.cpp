/*
 * Keeps the numbered document links of one device: lists, adds, changes and deletes them on a
 * single table. SetDevice has to come first, as listing, adding and deleting work on the device
 * set there. Links gives every link its file position, which the caller hands back to change or
 * delete that link. Adding and deleting depend on the numbers of the other links and run in a
 * transaction, while a change to one link is a plain edit. Failures come back as false or a short
 * list, with the text in FError.
 */
#include "DeviceLinkLogic.h"

#include <stdexcept>

#include "BTRVDatabase.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DocumentLinkRules.h"
#include "TableTransaction.h"
#include "WartTables.h"

namespace {

constexpr unsigned kDeviceLinks = 83;

QString LinkText(const btrv::TBTRVTable& t, const char* field) {
  return t.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}
// Midnight, because the links carry dates without a time; Read drops the time part as well.
QDateTime LinkToday() { return QDateTime(QDate::currentDate(), QTime(0, 0)); }

}  // namespace

// An exception while opening stays in here: FOpen is set last, so after any failure it is false
// and the other methods do no table work.
TDeviceLinkLogic::TDeviceLinkLogic(btrv::TDM_Btrieve& module) {
  try {
    FLinks = std::make_unique<btrv::TBTRVTable>();
    FLinks->SetName(QStringLiteral("DZU"));
    OpenWartTable(module, kDeviceLinks, *FLinks);
    FLinks->SetLockFlags({});
    FLinks->SetIndexName(FLinks->IndexDefs().IndexNameByNumber(0));
    FOpen = true;
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
  }
}

TDeviceLinkLogic::~TDeviceLinkLogic() = default;

void TDeviceLinkLogic::SetDevice(int project, const QString& site, const QString& device) {
  FProject = project;
  // Trimmed because InDevice compares these with trimmed field texts; a trailing blank kept here
  // would match no record.
  FSite = site.trimmed();
  FDevice = device.trimmed();
}

bool TDeviceLinkLogic::InDevice() const {
  return FLinks->FieldByName(QStringLiteral("Konto")).AsInteger() == FProject && LinkText(*FLinks, "StOrtNr") == FSite &&
         LinkText(*FLinks, "AnlNr") == FDevice;
}

TDeviceLink TDeviceLinkLogic::Read() const {
  TDeviceLink l;
  l.lfdNr = FLinks->FieldByName(QStringLiteral("lfdNr")).AsInteger();
  l.Anlage = FLinks->FieldByName(QStringLiteral("Anlage")).AsDateTime().date();
  l.letzteAenderung = FLinks->FieldByName(QStringLiteral("letzteAenderung")).AsDateTime().date();
  l.Dokument = LinkText(*FLinks, "Dokument");
  l.Bemerkung = LinkText(*FLinks, "Bemerkung");
  l.Dateitype = LinkText(*FLinks, "Dateitype");
  l.istVerzeichnis = FLinks->FieldByName(QStringLiteral("istVerzeichnis")).AsInteger();
  l.Position = FLinks->GetPosition();
  return l;
}

// Moves the table's cursor. An error midway returns the links read so far and sets FError, which
// is not cleared here.
QVector<TDeviceLink> TDeviceLinkLogic::Links() {
  QVector<TDeviceLink> links;
  if (!FOpen) return links;
  try {
    if (!FLinks->GetGreaterOrEqual({FProject, FSite, FDevice})) return links;
    // The search may land on the first record of a later device, so InDevice is checked before the
    // first Read too and ends the loop at the device's last link.
    for (; !FLinks->Eof() && InDevice(); FLinks->Next()) links << Read();
  } catch (const std::exception& e) {
    FError = QString::fromUtf8(e.what());
  }
  return links;
}

bool TDeviceLinkLogic::Transaction(const std::function<void()>& work) {
  return btrv::RunTableTransaction(*FLinks, work, FError);
}

bool TDeviceLinkLogic::AddLink(const QString& path, TDeviceLink* added) {
  FError.clear();
  if (!FOpen) return false;
  // An empty path is allowed and creates a link without document or file type.
  if (!path.isEmpty()) {
    FError = DocumentLinkRules::CheckPath(path);
    if (!FError.isEmpty()) return false;
  }
  bool folder = false;
  const QString type = path.isEmpty() ? QString() : DocumentLinkRules::FileType(path, &folder);
  uint32_t position = 0;
  const bool done = Transaction([&] {
    // The highest number read inside the transaction that inserts the next one.
    int highest = 0;
    // Takes the highest number, not the count: links 1, 2 and 5 give 6, and an empty list gives 1.
    for (const TDeviceLink& l : Links()) highest = std::max(highest, l.lfdNr);
    // Links swallows its exceptions, and a list cut short could yield a number already in use;
    // throwing makes the transaction fail instead.
    if (!FError.isEmpty()) throw std::runtime_error(FError.toStdString());
    FLinks->Insert();
    FLinks->FieldByName(QStringLiteral("Konto")).SetAsInteger(FProject);
    FLinks->FieldByName(QStringLiteral("StOrtNr")).SetAsString(FSite);
    FLinks->FieldByName(QStringLiteral("AnlNr")).SetAsString(FDevice);
    FLinks->FieldByName(QStringLiteral("lfdNr")).SetAsInteger(highest + 1);
    FLinks->FieldByName(QStringLiteral("Anlage")).SetAsDateTime(LinkToday());
    FLinks->FieldByName(QStringLiteral("Dokument")).SetAsString(path);
    FLinks->FieldByName(QStringLiteral("Dateitype")).SetAsString(type.left(80));
    FLinks->FieldByName(QStringLiteral("istVerzeichnis")).SetAsInteger(folder ? 1 : 0);
    FLinks->Post();
    position = FLinks->GetPosition();
  });
  if (done && added) {
    // If the new record cannot be found again, the result is still true and *added stays
    // unchanged.
    if (FLinks->GotoPosition(position)) *added = Read();
  }
  return done;
}

// Positions on the record, lets the callback set fields and posts them together. The callback must
// neither post nor move the cursor.
bool TDeviceLinkLogic::Edit(uint32_t position, const std::function<void()>& change) {
  FError.clear();
  if (!FOpen) return false;
  try {
    if (!FLinks->GotoPosition(position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
    FLinks->Edit();
    change();
    FLinks->Post();
    return true;
  } catch (const std::exception& e) {
    try {
      // A failed GotoPosition comes before Edit and leaves nothing to cancel. An error from Cancel
      // is dropped, so that FError reports the original cause.
      if (FLinks->State() != btrv::dsBrowse) FLinks->Cancel();
    } catch (const std::exception&) {
    }
    FError = QString::fromUtf8(e.what());
    return false;
  }
}

bool TDeviceLinkLogic::SetDocument(uint32_t position, const QString& path, bool replaced) {
  FError = DocumentLinkRules::CheckPath(path);
  if (!FError.isEmpty()) return false;
  bool folder = false;
  const QString type = path.isEmpty() ? QString() : DocumentLinkRules::FileType(path, &folder);
  return Edit(position, [&] {
    FLinks->FieldByName(QStringLiteral("Dokument")).SetAsString(path);
    // The change date moves only when the caller says the document was replaced; otherwise the old
    // date stays.
    if (replaced) FLinks->FieldByName(QStringLiteral("letzteAenderung")).SetAsDateTime(LinkToday());
    FLinks->FieldByName(QStringLiteral("Dateitype")).SetAsString(type.left(80));
    FLinks->FieldByName(QStringLiteral("istVerzeichnis")).SetAsInteger(folder ? 1 : 0);
  });
}

bool TDeviceLinkLogic::SetRemark(uint32_t position, const QString& text) {
  return Edit(position, [&] { FLinks->FieldByName(QStringLiteral("Bemerkung")).SetAsString(text.left(255)); });
}

// Deletes the link and closes the gap in the numbers: of 1, 2, 3, 4 without 2, the old 3 becomes 2
// and 4 becomes 3.
bool TDeviceLinkLogic::DeleteLink(uint32_t position) {
  FError.clear();
  if (!FOpen) return false;
  return Transaction([&] {
    // Read before the delete, so that the loop below works on fixed positions and old numbers
    // while the records change.
    const QVector<TDeviceLink> links = Links();
    int deleted = -1;
    for (const TDeviceLink& l : links)
      if (l.Position == position) deleted = l.lfdNr;
    // Also refuses a position that belongs to another device, since the list holds links of the
    // current one.
    if (deleted < 0) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
    if (!FLinks->GotoPosition(position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
    FLinks->Delete();
    for (const TDeviceLink& l : links) {
      if (l.lfdNr <= deleted) continue;
      // A link that has vanished in the meantime throws, so that the renumbering does not go on
      // with a gap.
      if (!FLinks->GotoPosition(l.Position)) throw std::runtime_error("Die Zuordnung ist nicht mehr vorhanden.");
      FLinks->Edit();
      FLinks->FieldByName(QStringLiteral("lfdNr")).SetAsInteger(l.lfdNr - 1);
      FLinks->Post();
    }
  });
}
