// The form-file stream: exact round trips, the text form, and bad files from outside.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "FormStream.h"
#include "FormText.h"
#include "QuickRep.h"

using namespace report;

namespace {

// Sets the payload directly, without the From helpers, so the caller must supply exactly the bytes
// its type calls for, such as 4 for vaSingle and 8 for vaCurrency.
TValue Raw(TValueType type, const QByteArray& raw) {
  TValue v;
  v.Type = type;
  v.Raw = raw;
  return v;
}

// A host form with a report, a band and a label, carrying a property of every value type.
std::unique_ptr<TStreamComponent> EveryTypeForm() {
  // The registry must know the engine classes before Create is asked for them below.
  RegisterEngineClasses();
  auto host = std::make_unique<TStreamComponent>();
  host->SetClassName("TZRHostForm");
  host->SetName(QStringLiteral("HostForm"));
  auto* rep = TFormClassRegistry::Create("TQuickRep");
  rep->setParent(host.get());
  host->InsertChild(rep);
  rep->SetName(QStringLiteral("QuickRep1"));
  auto* band = TFormClassRegistry::Create("TQRBand");
  // The QObject parent is the host for all three components, while InsertChild nests them as
  // report, band, label. The file follows the nesting; the parent only settles who deletes them.
  band->setParent(host.get());
  rep->InsertChild(band);
  band->SetName(QStringLiteral("DetailBand1"));
  auto* label = TFormClassRegistry::Create("TQRLabel");
  label->setParent(host.get());
  band->InsertChild(label);
  label->SetName(QStringLiteral("Läbel1"));  // a cp1252 name

  // The values go straight into the item list, so they stand in the file in this order; the byte
  // comparisons in the tests rely on it.
  TPropertyBag& p = label->Props();
  TValue null;
  null.Type = vaNull;
  p.Items().push_back({"NullValue", null});
  TValue list;
  list.Type = vaList;
  list.List = {TValue::FromInt(1), TValue::FromString(QStringLiteral("zwei"))};
  p.Items().push_back({"Lines.Strings", list});
  // The integers need different widths: -5 fits one byte, 1000 takes two, 100000 takes four, and
  // 2^40 further down takes eight.
  p.Items().push_back({"Tag", TValue::FromInt(-5)});
  p.Items().push_back({"Left", TValue::FromInt(1000)});
  p.Items().push_back({"Width", TValue::FromInt(100000)});
  p.Items().push_back({"Angle", TValue::FromExtended(12.5)});
  p.Items().push_back({"Caption", TValue::FromString(QStringLiteral("Größe"))});
  p.Items().push_back({"Alignment", TValue::FromIdent("taCenter")});
  p.Items().push_back({"Transparent", TValue::FromBool(false)});
  p.Items().push_back({"WordWrap", TValue::FromBool(true)});
  // The length 10 is given because the data contains a zero byte, at which a plain literal would
  // end.
  p.Items().push_back({"Picture.Data", TValue::FromBinary(QByteArray("\x07TBitmap\x00\x01", 10))});
  p.Items().push_back({"Font.Style", TValue::FromSet({"fsBold", "fsItalic"})});
  // 300 characters are more than a one-byte length can count, so this value needs the long string
  // type.
  p.Items().push_back({"Hint", Raw(vaLString, QByteArray(300, 'x'))});
  TValue nil;
  nil.Type = vaNil;
  p.Items().push_back({"VAccess", nil});
  TValue coll;
  coll.Type = vaCollection;
  // One item without an order value and one with it, so that both forms of a collection item are
  // written and read.
  TCollectionItem a;
  a.Props.Items().push_back({"Width", TValue::FromInt(3)});
  TCollectionItem b;
  b.HasOrder = true;
  b.Order = TValue::FromInt(7);
  b.Props.Items().push_back({"Title.Caption", TValue::FromString(QStringLiteral("x"))});
  coll.Items = {a, b};
  p.Items().push_back({"Columns", coll});
  const float f = 1.25f;
  p.Items().push_back({"Ratio", Raw(vaSingle, QByteArray(reinterpret_cast<const char*>(&f), 4))});
  // Currency is a 64-bit integer in ten-thousandths: 123456 stands for 12.3456, the value
  // FloatProp returns for Price in the first test.
  const int64_t cents = 123456;
  p.Items().push_back({"Price", Raw(vaCurrency, QByteArray(reinterpret_cast<const char*>(&cents), 8))});
  const double day = 45000.5;
  p.Items().push_back({"Stamp", Raw(vaDate, QByteArray(reinterpret_cast<const char*>(&day), 8))});
  p.Items().push_back({"VAFieldName", TValue::FromWideString(QStringLiteral("Feld€Ω"))});
  p.Items().push_back({"Big", TValue::FromInt(int64_t(1) << 40)});
  p.Items().push_back({"Utf8", Raw(vaUTF8String, QByteArray("äö"))});
  p.Items().push_back({"Faktor", TValue::FromDouble(0.1)});
  // Sub-properties and events the model does not know stay as they are.
  p.Items().push_back({"Frame.Style.Unknown", TValue::FromIdent("psDashDotDot")});
  p.Items().push_back({"OnPrint", TValue::FromIdent("ZRLabel1Print")});
  return host;
}

}  // namespace

TEST(FormStreamTest, EveryValueTypeSurvivesByteForByte) {
  auto form = EveryTypeForm();
  const QByteArray bytes = TFormStream::Write(form.get());
  ASSERT_TRUE(bytes.startsWith("\xFF\x0A\x00TZRHOSTFORM\x00\x30\x10"));
  TStreamComponent host;
  QString error;
  ASSERT_TRUE(TFormStream::Read(bytes, &host, &error)) << error.toStdString();
  EXPECT_EQ(host.ClassName(), QByteArray("TZRHostForm"));
  // Equal bytes after reading and writing again mean that value types, integer widths and property
  // order all survived, including those of properties the classes do not know.
  EXPECT_EQ(TFormStream::Write(&host), bytes);

  TStreamComponent* label = host.FindComponent(QStringLiteral("Läbel1"));
  ASSERT_NE(label, nullptr);
  // Shows that the reader made the registered label class and not a plain component.
  EXPECT_NE(qobject_cast<TQRLabel*>(label), nullptr);
  EXPECT_EQ(label->StringProp("Caption"), QStringLiteral("Größe"));
  EXPECT_EQ(label->IntProp("Width"), 100000);
  EXPECT_DOUBLE_EQ(label->FloatProp("Angle"), 12.5);
  EXPECT_DOUBLE_EQ(label->FloatProp("Ratio"), 1.25);
  EXPECT_DOUBLE_EQ(label->FloatProp("Price"), 12.3456);
  EXPECT_EQ(label->StringProp("VAFieldName"), QStringLiteral("Feld€Ω"));
  EXPECT_EQ(label->IdentProp("OnPrint"), QByteArray("ZRLabel1Print"));
  EXPECT_EQ(label->SetProp("Font.Style"), (QList<QByteArray>{"fsBold", "fsItalic"}));
  EXPECT_EQ(label->Props().Find("Frame.Style.Unknown")->Raw, QByteArray("psDashDotDot"));
  EXPECT_EQ(label->IntProp("Big"), int64_t(1) << 40);

  // A changed caption changes only that value; the rest stays in place.
  label->SetStringProp("Caption", QStringLiteral("Neu"));
  TStreamComponent again;
  ASSERT_TRUE(TFormStream::Read(TFormStream::Write(&host), &again, &error));
  EXPECT_EQ(again.FindComponent(QStringLiteral("Läbel1"))->StringProp("Caption"), QStringLiteral("Neu"));
  EXPECT_EQ(again.FindComponent(QStringLiteral("Läbel1"))->Props().Items().size(), label->Props().Items().size());
}

TEST(FormStreamTest, ExtendedFloatsConvertExactly) {
  // The 64-bit mantissa holds all 53 bits of a double, so exact equality is required. 0.0 has no
  // leading one bit, and 1e-310 is below the smallest normal double, so both leave the usual path
  // of the conversion.
  for (double v : {0.0, 1.0, -1.0, 0.1, 2970.0, 1899.7083333333335, 1e-310, 1e300, -123.456}) {
    const QByteArray x = ExtendedFromDouble(v);
    ASSERT_EQ(x.size(), 10);
    EXPECT_EQ(DoubleFromExtended(x), v) << v;
  }
  // 1.0 as the 80-bit value: mantissa 0x8000000000000000, exponent 0x3FFF.
  EXPECT_EQ(ExtendedFromDouble(1.0).toHex(), QByteArray("0000000000000080ff3f"));
}

TEST(FormStreamTest, TextFormRoundTrips) {
  auto form = EveryTypeForm();
  // Without the types the text form cannot tell apart (vaNull, UTF-8, int widths) the text
  // gives the same file back.
  TStreamComponent* label = form->FindComponent(QStringLiteral("Läbel1"));
  // Removed from the form before it is written, so that the bytes compared at the end never held
  // these two values.
  label->Props().Remove("NullValue");
  label->Props().Remove("Utf8");
  const QByteArray bytes = TFormStream::Write(form.get());
  QString text, error;
  ASSERT_TRUE(TFormText::ToText(bytes, &text, &error)) << error.toStdString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("object HostForm: TZRHostForm\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("Font.Style = [fsBold, fsItalic]")));
  QByteArray back;
  ASSERT_TRUE(TFormText::FromText(text, &back, &error)) << error.toStdString();
  // The wide string comes back wide only where the class declares it; here it has characters
  // outside code page 1252, so it is wide either way.
  EXPECT_EQ(back, bytes);
}

TEST(FormStreamTest, BadFilesGiveTheReadersError) {
  RegisterEngineClasses();
  auto form = EveryTypeForm();
  const QByteArray good = TFormStream::Write(form.get());
  // The form data starts at TPF0; everything before it is the header, whose last four bytes give
  // the size of the data that follows.
  const qsizetype headerSize = good.indexOf("TPF0");

  // Puts a small header with the right size before any stream, so that a refusal is due to the
  // stream and not to the header.
  auto withStream = [&](const QByteArray& stream) {
    QByteArray out("\xFF\x0A\x00X\x00\x30\x10", 7);
    const uint32_t n = uint32_t(stream.size());
    out.append(reinterpret_cast<const char*>(&n), 4);
    return out + stream;
  };
  // Class and name each follow a one-byte length. The caller adds the property list with the zero
  // that ends it, and writes the child components and their closing zero separately.
  auto component = [](const QByteArray& cls, const QByteArray& name, const QByteArray& props) {
    return QByteArray(1, char(cls.size())) + cls + QByteArray(1, char(name.size())) + name + props;
  };
  // Depth 1000: nested bands.
  QByteArray deep = "TPF0" + component("TZRHostForm", "H", QByteArray(1, 0));
  for (int i = 0; i < 1000; ++i) deep += component("TQRBand", "B", QByteArray(1, 0));
  // One zero for the child list of each of the 1000 bands and one for the form: the stream is
  // complete, and only its depth is wrong.
  deep += QByteArray(1001, '\0');
  // A long string of length 2^31.
  QByteArray huge = "TPF0" + component("TZRHostForm", "H", "\x04" "Hint" "\x0C" + QByteArray("\x00\x00\x00\x80", 4));
  // The first \x01 is the length of the name L; each of the 5000 after it opens a list inside the
  // one before, and none is closed.
  QByteArray lists = "TPF0" + component("TZRHostForm", "H", "\x01" "L" + QByteArray(5000, '\x01'));

  const struct {
    const char* Case;
    QByteArray Bytes;
  } cases[] = {
      {"empty", QByteArray()},
      {"no header", good.mid(headerSize)},
      {"no TPF0", withStream("TPF1" + good.mid(headerSize + 4))},
      {"cut string", good.left(headerSize + 30)},
      {"size beyond file", good.left(good.size() - 1)},
      {"length 2^31", withStream(huge)},
      {"class TButton", withStream("TPF0" + component("TZRHostForm", "H", QByteArray(1, 0)) +
                                   component("TButton", "Button1", QByteArray(2, 0)) + QByteArray(1, 0))},
      {"depth 1000", withStream(deep)},
      {"lists 5000 deep", withStream(lists)},
      {"unknown value type", withStream("TPF0" + component("TZRHostForm", "H", "\x03" "Tag" "\x63" + QByteArray(2, 0)))},
  };
  for (const auto& c : cases) {
    TStreamComponent host;
    QString error;
    EXPECT_FALSE(TFormStream::Read(c.Bytes, &host, &error)) << c.Case;
    EXPECT_TRUE(error.startsWith(QStringLiteral("Ungültige Formulardatei: "))) << c.Case << ": " << error.toStdString();
    // A refused file must leave the host without children, even when the fault comes after the
    // components before it were readable.
    EXPECT_TRUE(host.Children().empty()) << c.Case;
  }
  EXPECT_TRUE(TFormStream::ErrorText(QStringLiteral("x")) == QStringLiteral("Ungültige Formulardatei: x"));

  // Every cut of a good file is refused, never a crash.
  for (qsizetype n = 0; n < good.size(); n += 7) {
    QByteArray cut = good.left(n);
    if (n > headerSize) {  // keep the header's size in step so that the stream itself is cut
      const uint32_t size = uint32_t(n - headerSize);
      // data() gives the cut its own copy of the bytes, so good stays whole for the next round.
      std::memcpy(cut.data() + headerSize - 4, &size, 4);
    }
    TStreamComponent host;
    QString error;
    EXPECT_FALSE(TFormStream::Read(cut, &host, &error)) << n;
  }
  // The text form is bounded the same way.
  QString text = QStringLiteral("object H: TZRHostForm\n");
  for (int i = 0; i < 1000; ++i) text += QStringLiteral("object B: TQRBand\n");
  QString error;
  EXPECT_FALSE(TFormText::FromText(text, nullptr, &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Ungültige Formulardatei: ")));
  EXPECT_FALSE(TFormText::FromText(QStringLiteral("object H: TZRHostForm\n object B: TButton\n end\nend\n"), nullptr, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("TButton")));
  // The quote is still open at the end of the line, and a string may not run on into the next one.
  EXPECT_FALSE(TFormText::FromText(QStringLiteral("object H: TZRHostForm\n Caption = 'offen\nend\n"), nullptr, &error));
}

// A save killed between writing its temporary and renaming it over the form leaves
// "<form>.XXXXXX" beside the form; the next save of that form removes it. A fresh one (a save in
// progress elsewhere) and files that only look alike stay.
TEST(FormStreamTest, NextSaveRemovesTemporariesOfAKilledSave) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Gemeinsam.WRL"));
  auto form = EveryTypeForm();
  QString error;
  ASSERT_TRUE(TFormStream::WriteFile(path, form.get(), &error)) << error.toStdString();
  const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
  // The file gets the first 100 bytes of the form, like a save that stopped halfway. ASSERT_TRUE
  // returns without a value, so the lambda must return nothing.
  auto leftover = [&](const QString& name, bool old) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(TFormStream::Write(form.get()).left(100));
    // Flushed before the time is set, because a write at closing would make the file look fresh
    // again.
    ASSERT_TRUE(f.flush());
    if (old) {
      ASSERT_TRUE(f.setFileTime(hourAgo, QFileDevice::FileModificationTime));
    }
  };
  // The killed saves' temporaries, named as the save names them.
  QStringList stale;
  // Two of them, so that the clean-up may not stop after the first.
  for (int i = 0; i < 2; ++i) {
    QTemporaryFile t(path + QStringLiteral(".XXXXXX"));
    // Without this the file would vanish with t at the end of each round; here only its generated
    // name is of use, and leftover fills and ages the file.
    t.setAutoRemove(false);
    ASSERT_TRUE(t.open());
    stale << QFileInfo(t.fileName()).fileName();
    t.close();
    leftover(stale.last(), true);
  }
  // The first name has the right pattern but is fresh. The others are old but do not match: a
  // three-letter ending, another form's name, seven characters instead of six, and a letter before
  // the name.
  const QStringList kept = {QStringLiteral("Gemeinsam.WRL.Ab12Cd"), QStringLiteral("Gemeinsam.WRL.bak"),
                            QStringLiteral("Kunden.FR1.Ab12Cd"), QStringLiteral("Gemeinsam.WRL.Ab12Cde"),
                            QStringLiteral("XGemeinsam.WRL.Ab12Cd")};
  for (const QString& name : kept) leftover(name, name != kept[0]);

  ASSERT_TRUE(TFormStream::WriteFile(path, form.get(), &error)) << error.toStdString();
  QStringList left = QDir(dir.path()).entryList(QDir::Files);
  QStringList expected = kept;
  expected << QStringLiteral("Gemeinsam.WRL");
  left.sort();
  expected.sort();
  EXPECT_EQ(left.join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
  TStreamComponent host;
  EXPECT_TRUE(TFormStream::ReadFile(path, &host, &error)) << error.toStdString();
}

TEST(FormStreamTest, ReaderSeesWholeFilesWhileAnotherProcessRewrites) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("Kunden.FR1"));
  auto form = EveryTypeForm();
  QString error;
  // The first save comes before the fork, so the parent finds a file even if it reads before the
  // child has written.
  ASSERT_TRUE(TFormStream::WriteFile(path, form.get(), &error));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TStreamComponent* label = form->FindComponent(QStringLiteral("Läbel1"));
    for (int i = 0; i < 200; ++i) {
      // The caption changes in length as well as in letter, from 1 to 37 characters (i = 27 gives
      // 28 times b), so a mix of old and new bytes would not fit together.
      label->SetStringProp("Caption", QString(i % 37 + 1, QLatin1Char('a' + i % 26)));
      QString e;
      if (!TFormStream::WriteFile(path, form.get(), &e)) _exit(1);
    }
    // _exit skips destructors and the rest of the test run; a normal return would let the child
    // delete the temporary folder under the parent and go on with further tests.
    _exit(0);
  }
  int reads = 0, failures = 0;
  int status = 0;
  for (;;) {
    TStreamComponent host;
    QString e;
    if (!TFormStream::ReadFile(path, &host, &e)) ++failures;
    ++reads;
    // WNOHANG returns 0 at once while the child is running, so the parent keeps reading during the
    // saves, and at least one read takes place even if the child is already done.
    if (waitpid(child, &status, WNOHANG) == child) break;
  }
  // Status 1 means that a save failed in the child, whose own checks would not show up in the
  // parent.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(failures, 0) << "of " << reads << " reads";
}
