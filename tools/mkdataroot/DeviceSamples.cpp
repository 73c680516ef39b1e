// The device forms of the demo: the device mask "KESSEL.MSK" (a frame, the boiler type, the
// year of construction and the output) and the measurement mask "ABGAS.MES" in the company's
// forms directory; the gas boiler 1.001.001 uses both, the oil boiler 2.001.001 the device
// mask, and each has its sheets, so that the device-data window and the device list for
// serial letters have something to show.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>

#include <array>
#include <cstdint>
#include <cstring>

#include "BTRVValues.h"
#include "TCodePages.h"
#include "TVAccess.h"

namespace demo {

namespace {

constexpr int kSlot = 21;
constexpr int kBlock = 1470;

// One value per slot, in the order of the form's data fields (each data field has its own
// slot: the first slot 1, the second slot 2, ...).
struct TValue {
  char Type;
  const char* Text;  // "S"
  double Number;     // "I", "R"
};

QByteArray StoredBlock(std::initializer_list<TValue> values) {
  std::array<uint8_t, kBlock> block{};
  int slot = 0;
  for (const TValue& v : values) {
    uint8_t* p = block.data() + kSlot * slot++;
    if (v.Type == 'I') {
      const auto i = uint16_t(int16_t(v.Number));
      p[0] = uint8_t(i & 0xFF);
      p[1] = uint8_t(i >> 8);
    } else if (v.Type == 'R') {
      btrv::EncodeReal48(v.Number, p);
    } else {
      const QByteArray oem = TCodePages::FromUnicode(QString::fromUtf8(v.Text), TCodePages::cpOem).left(20);
      p[0] = uint8_t(oem.size());
      std::memcpy(p + 1, oem.constData(), size_t(oem.size()));
    }
  }
  // The file keeps every byte 0 of the block as 255.
  QByteArray stored(kBlock, '\0');
  for (int i = 0; i < kBlock; ++i) stored[i] = char(block[size_t(i)] == 0 ? 0xFF : block[size_t(i)]);
  return stored;
}

bool WriteForm(const QString& folder, const QString& name, const QStringList& lines, QString* why) {
  QFile f(folder + name);
  if (f.exists()) return true;
  if (!f.open(QIODevice::WriteOnly) ||
      f.write(TCodePages::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), TCodePages::cpAnsi)) < 0) {
    if (why) *why = QStringLiteral("Die Gerätemaske %1 kann nicht geschrieben werden.").arg(folder + name);
    return false;
  }
  return true;
}

bool SetForms(TVAccess& devices, const char* konto, const QString& gForm, const QString& mForm, QString* why) {
  devices.ClearBuffer();
  devices.SetIndexNumber(0);
  devices.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
  devices.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  devices.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  if (devices.GetEqual() != 0) {
    if (why) *why = QStringLiteral("Beispieldaten: Anlage %1.001.001 fehlt.").arg(QString::fromLatin1(konto));
    return false;
  }
  devices.SetFieldValue(QStringLiteral("GFormular"), gForm);
  devices.SetFieldValue(QStringLiteral("MFormular"), mForm);
  const int status = devices.Update();
  if (status != 0 && why) *why = QStringLiteral("Beispieldaten: Anlage %1.001.001, Status %2.").arg(QString::fromLatin1(konto)).arg(status);
  return status == 0;
}

bool WriteSheet(TVAccess& data, const char* kind, const char* konto, const QByteArray& stored, QString* why) {
  data.ClearBuffer();
  data.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
  data.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
  data.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  data.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  data.SetFieldValue(QStringLiteral("TLen"), QString::number(kBlock));
  data.CopyToBuffer(stored.constData(), kBlock, 24);
  return InsertSample(data, QStringLiteral("Gerätedaten %1 %2.001.001").arg(QString::fromLatin1(kind), QString::fromLatin1(konto)), why);
}

}  // namespace

bool WriteDeviceSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString forms = QDir(root).filePath(QStringLiteral("SYSTEM/FORM/"));
  QDir().mkpath(forms);
  if (!WriteForm(forms, QStringLiteral("KESSEL.MSK"),
                 {QStringLiteral("01|01|b||46|06|"), QStringLiteral("03|02|A|Daten des Heizkessels|00|00"),
                  QStringLiteral("03|03|S|Kesseltyp:   |20|00"), QStringLiteral("03|04|I|Baujahr:     |04|00"),
                  QStringLiteral("03|05|R|Leistung kW: |08|00")},
                 why))
    return false;
  if (!WriteForm(forms, QStringLiteral("ABGAS.MES"),
                 {QStringLiteral("01|01|b||46|07|"), QStringLiteral("03|02|A|Abgasmessung|00|00"),
                  QStringLiteral("03|03|R|Abgastemperatur °C:|08|00"), QStringLiteral("03|04|R|CO2-Gehalt %:      |06|00"),
                  QStringLiteral("03|05|I|CO ppm:            |05|00"), QStringLiteral("03|06|S|Messgerät:         |20|00")},
                 why))
    return false;

  const QString n = QString::number(company);
  auto devices = OpenSampleFile(dataDir, "WN_ANL", QStringLiteral("KZ_WAN_%1.DAT").arg(n), why, 437, 2048);
  auto data = OpenSampleFile(dataDir, "WN_GER", QStringLiteral("KZ_WGE_%1.DAT").arg(n), why, 437, 4096);
  if (!devices || !data) return false;
  if (!SetForms(*devices, "1", QStringLiteral("KESSEL"), QStringLiteral("ABGAS"), why) ||
      !SetForms(*devices, "2", QStringLiteral("KESSEL"), QString(), why))
    return false;
  return WriteSheet(*data, "G", "1", StoredBlock({{'S', "Gas-Brennwert", 0}, {'I', nullptr, 2021}, {'R', nullptr, 24}}), why) &&
         WriteSheet(*data, "M", "1",
                    StoredBlock({{'R', nullptr, 58.5}, {'R', nullptr, 9.2}, {'I', nullptr, 12}, {'S', "Testo 330", 0}}), why) &&
         WriteSheet(*data, "G", "2", StoredBlock({{'S', "Öl-Brennwert", 0}, {'I', nullptr, 2019}, {'R', nullptr, 35}}), why);
}

}  // namespace demo
