#pragma once
// The files and folders linked to one device (KZ_DZU_1.DAT, file 83): links 1, 2, 3 ...
// without gaps. A new link takes the highest number of the device and its own number in one
// engine transaction, so that two workstations linking to one device never share a number;
// deleting a link renumbers the later ones within the same transaction. The device's links
// are read by key range, never through a filter text.
//
// Runs without a display; TDocAnlZuOrd (DocAnlZuOrd.h) is its window. The rules shared with
// the documents of accounts and projects are in DocumentLinkRules.h.

#include <QDate>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

struct TDeviceLink {
  int lfdNr = 0;
  QDate Anlage, letzteAenderung;
  QString Dokument, Bemerkung, Dateitype;
  int istVerzeichnis = 0;
  uint32_t Position = 0;
};

class TDeviceLinkLogic {
 public:
  explicit TDeviceLinkLogic(btrv::TDM_Btrieve& module);
  ~TDeviceLinkLogic();
  TDeviceLinkLogic(const TDeviceLinkLogic&) = delete;
  TDeviceLinkLogic& operator=(const TDeviceLinkLogic&) = delete;

  bool IsOpen() const { return FOpen; }
  QString Error() const { return FError; }
  void SetDevice(int project, const QString& site, const QString& device);

  QVector<TDeviceLink> Links();
  // A new link (an empty path: the link waits for its document) with the next number, today's
  // date and the path's type; false with the message in Error().
  bool AddLink(const QString& path, TDeviceLink* added = nullptr);
  // The link gets the path and its type; replaced: today as its change date too.
  bool SetDocument(uint32_t position, const QString& path, bool replaced);
  bool SetRemark(uint32_t position, const QString& text);
  // Deletes the link and gives every later link of the device the number one lower.
  bool DeleteLink(uint32_t position);

  btrv::TBTRVTable& Table() const { return *FLinks; }

 private:
  bool InDevice() const;
  TDeviceLink Read() const;
  bool Transaction(const std::function<void()>& work);
  bool Edit(uint32_t position, const std::function<void()>& change);

  std::unique_ptr<btrv::TBTRVTable> FLinks;
  int FProject = 0;
  QString FSite, FDevice;
  QString FError;
  bool FOpen = false;
};
