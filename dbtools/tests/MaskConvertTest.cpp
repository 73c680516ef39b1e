// The conversion of old device and measurement masks (frames and separators drawn with
// box-drawing bytes become elements, text moves to the Windows character set) and the drive
// space the conversion checks.
#include "MaskConvert.h"

#include "DiskSpace64.h"
#include "FormControll.h"
#include "Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace {

// An old mask line: column, row, kind "A", the text and the six-character tail.
QByteArray Old(int column, int row, const QByteArray& text, char kind = 'A') {
  // Column and row are padded to two digits, so Old(5, 2, "x") gives "05|02|A|x|00|00"; a
  // three-digit number would not be cut and would shift the fields.
  return QByteArray::number(column).rightJustified(2, '0') + "|" + QByteArray::number(row).rightJustified(2, '0') + "|" + kind +
         "|" + text + "|00|00";
}
QByteArray Repeat(char c, int n) { return QByteArray(n, c); }
// Bytes of the OEM character set. In the Windows set 0xC4 is a letter, so these lines must be
// built before any conversion.
const char H = char(0xC4), V = char(0xB3);
// w counts both corners: Top(20) is a corner, 18 line bytes and a corner. It must be at least 2,
// and it is the width expected back in the frame element.
QByteArray Top(int w) { return char(0xDA) + Repeat(H, w - 2) + char(0xBF); }
QByteArray Bottom(int w) { return char(0xC0) + Repeat(H, w - 2) + char(0xD9); }
// leftJustified pads but does not cut, so an inner text longer than w - 2 makes the line wider
// than its frame.
QByteArray Side(int w, const QByteArray& inner = {}) { return V + inner.leftJustified(w - 2, ' ') + V; }
QByteArray Tee(int w) { return char(0xC3) + Repeat(H, w - 2) + char(0xB4); }

// Splits converter output into lines and checks that each ends in CR LF. The final LF leaves an
// empty last part, which is dropped; empty output gives an empty list. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value.
QList<QByteArray> Lines(const QByteArray& out) {
  QList<QByteArray> l = out.split('\n');
  EXPECT_TRUE(l.last().isEmpty());
  l.removeLast();
  for (QByteArray& s : l) {
    EXPECT_TRUE(s.endsWith('\r')) << s.constData();
    s.chop(1);
  }
  return l;
}

TEST(MaskConvertTest, FramesBecomeFrameElementsOfTheirOwnHeight) {
  struct Case {
    const char* Name;
    QList<QByteArray> In;
    QList<QByteArray> Out;
  };
  // A frame becomes column, row, "b", width and height: rows 2 to 6 at width 20 give
  // "05|02|b||20|05|". The height counts the frame's lines, not the distance between rows: with a
  // text side at row 2, rows 1 to 4 give 03. Order matters too: the kept text side comes before
  // its frame, while a tee's separator follows it.
  const QList<Case> cases = {
      {"five rows, blank sides",
       {Old(5, 2, Top(20)), Old(5, 3, Side(20)), Old(5, 4, Side(20)), Old(5, 5, Side(20)), Old(5, 6, Bottom(20))},
       {"05|02|b||20|05|"}},
      {"two frames",
       {Old(1, 1, Top(10)), Old(1, 2, Side(10)), Old(1, 3, Bottom(10)), Old(12, 4, Top(30)), Old(12, 5, Side(30)),
        Old(12, 6, Side(30)), Old(12, 7, Side(30)), Old(12, 8, Bottom(30))},
       {"01|01|b||10|03|", "12|04|b||30|05|"}},
      {"a side with text stays and is not a row",
       {Old(3, 1, Top(12)), Old(3, 2, Side(12, " Kessel")), Old(3, 3, Side(12)), Old(3, 4, Bottom(12))},
       {Old(3, 2, Side(12, " Kessel")), "03|01|b||12|03|"}},
      {"a tee inside a frame is a row and a separator",
       {Old(2, 1, Top(16)), Old(2, 2, Side(16)), Old(2, 3, Tee(16)), Old(2, 4, Side(16)), Old(2, 5, Bottom(16))},
       {"02|01|b||16|05|", "02|03|s||16|00"}},
      {"a line wider than 80 gives 80", {Old(1, 9, Repeat(H, 95))}, {"01|09|s||80|00"}},
      {"labels and fields pass", {Old(4, 2, "Brenner:"), Old(20, 2, "Brenner", 'I')}, {Old(4, 2, "Brenner:"), Old(20, 2, "Brenner", 'I')}},
      {"a line without numbers is kept, never a frame", {"xx|01|A|" + Top(10) + "|00|00", "  ", Old(1, 2, "Ende")},
       {"xx|01|A|" + Top(10) + "|00|00", Old(1, 2, "Ende")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QList<QByteArray> in;
    for (const QByteArray& l : c.In) in << "  " + l + " ";  // lines are trimmed
    const QList<QByteArray> out = Lines(TMaskConvert::Convert(in));
    // Guards the indexing below; a wrong count ends the whole test, so later cases do not run.
    ASSERT_EQ(out.size(), c.Out.size());
    // Kept lines are converted to the Windows character set, box-drawing bytes included.
    for (int i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], TForm_Controll::OemToAnsi(c.Out[i])) << i;
  }
}

TEST(MaskConvertTest, TextMovesToTheWindowsCharacterSet) {
  const QList<QByteArray> out = Lines(TMaskConvert::Convert({Old(1, 1, "\x8E" "nderung")}));
  ASSERT_EQ(out.size(), 1);
  // Latin-1 decoding works here because Ä has the same byte, 0xC4, there and in the Windows set;
  // the input held the OEM byte 0x8E.
  EXPECT_EQ(QString::fromLatin1(out[0]), QStringLiteral("01|01|A|Änderung|00|00"));
  // No lines in, or only blank ones, must give no bytes at all, not even a line end.
  EXPECT_TRUE(TMaskConvert::Convert({}).isEmpty());
  EXPECT_TRUE(TMaskConvert::Convert({"", "   "}).isEmpty());
}

TEST(MaskConvertTest, RunConvertsDeviceThenMeasurementMasks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString oldDir = dir.filePath("FORM50"), forms = dir.filePath("FORM");
  QDir().mkpath(oldDir);
  QDir().mkpath(forms);
  QStringList messages;
  // Answers each message with OK, so Run needs no user, and records the text.
  Messages::SetHook([&](const TMessageRecord& m) {
    messages << m.Text;
    return int(mrOk);
  });
  EXPECT_EQ(TMaskConvert::Run(oldDir, forms), 0);
  EXPECT_EQ(messages, QStringList{"Keine Geräte oder Messmasken gefunden!"});

  // The file closes when the lambda returns, so its content is on disk before Run reads it.
  auto put = [&](const QString& name, const QByteArray& content) {
    QFile f(oldDir + "/" + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
  };
  // Mixed input on purpose: lower and upper case extensions, CR LF and bare LF. Both results must
  // end in CR LF and keep their file names.
  put("kessel.msk", Old(1, 1, Top(10)) + "\r\n" + Old(1, 2, Bottom(10)) + "\r\n");
  put("ABGAS.MES", Old(2, 3, "CO2 %") + "\n");
  // An empty mask yields no target file and is not counted, hence 2 from three files.
  put("LEER.MSK", "");
  messages.clear();
  EXPECT_EQ(TMaskConvert::Run(oldDir, forms), 2);
  EXPECT_EQ(messages, QStringList{"Formularkonvertierung beendet!"});
  QFile kessel(forms + "/kessel.msk"), abgas(forms + "/ABGAS.MES");
  ASSERT_TRUE(kessel.open(QIODevice::ReadOnly));
  EXPECT_EQ(kessel.readAll(), "01|01|b||10|02|\r\n");
  ASSERT_TRUE(abgas.open(QIODevice::ReadOnly));
  EXPECT_EQ(abgas.readAll(), Old(2, 3, "CO2 %") + "\r\n");
  EXPECT_FALSE(QFile::exists(forms + "/LEER.MSK"));
  // The hook refers to the local list, so it must be removed before that list goes out of scope.
  Messages::SetHook({});
}

}  // namespace

// ---- the drive space the conversion checks ------------------------------------------------------

namespace {

TEST(DiskSpaceTest, DriveRootsAndSpace) {
  struct Case {
    const char* Path;
    const char* Root;
  };
  // Roots come from the text alone: a bare "d:" gains its backslash and keeps its case, a network
  // path keeps server and share, and a relative or empty path has no root.
  for (const Case& c : {Case{"C:\\QOLT\\DATEN", "C:\\"}, Case{"d:", "d:\\"}, Case{"\\\\server\\share\\QOLT", "\\\\server\\share\\"},
                        Case{"QOLT/DATEN", ""}, Case{"", ""}})
    EXPECT_EQ(DiskSpace64::GetDriveRoot(QString::fromLatin1(c.Path)), QString::fromLatin1(c.Root)) << c.Path;
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = DiskSpace64::GetDriveRoot(dir.path());
  // Expects a system whose paths start with a slash; the root must end in one as well.
  EXPECT_TRUE(root.startsWith('/') && root.endsWith('/')) << root.toStdString();
  int64_t freeBytes = 0, totalBytes = 0;
  DiskSpace64::GetDriveSpace(dir.path(), freeBytes, totalBytes);
  EXPECT_GT(totalBytes, 0);
  EXPECT_GE(freeBytes, 0);
  EXPECT_LE(freeBytes, totalBytes);
  // Only the total is compared between two calls, since free space can change in between.
  EXPECT_EQ(DiskSpace64::GetDriveTotalBytes(dir.path()), totalBytes);
  // A drive that cannot be read raises the system's error text.
  try {
    DiskSpace64::GetDriveFreeBytes(dir.filePath("fehlt/gibt es nicht"));
    ADD_FAILURE() << "no error";
  } catch (const EDriveSpaceError& e) {
    EXPECT_EQ(e.Message(), QString::fromLocal8Bit(std::strerror(ENOENT)));
  }
}

}  // namespace
