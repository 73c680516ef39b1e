// The picture band on a page, offscreen: a new picture's stored name and geometry, the corner
// grip against a move, the picture dialog's choices, and a stored picture whose file is gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>

#include "TPathHelper.h"
#include "TextBandsFixture.h"
#include "ZRPictureBand.h"

namespace {

// Drives a picture band on a real page with synthetic focus and mouse events, then compares widget
// state with the fields of the text table. MakeBand puts a band on the page. A test may then drag
// the picture or open its dialog, whose answer comes from Chosen. Leaving the band after focusing
// it is what writes the record, so stored fields are read only after Focus and Leave. Relayouts
// counts the band's change signals and Shown collects the messages.
class PictureBandTest : public TTextBandsFixture {
 public:
  // The replaced dialog reads Chosen when it is called, so a test can set a new answer before each
  // opening. The hook lives outside the fixture object, hence the saved copy.
  void SetUp() override {
    TTextBandsFixture::SetUp();
    SavedChoice = TZRMoveableImage::PictureChoice();
    TZRMoveableImage::PictureChoice() = [this](QWidget*, const QString& dir, const QString& filter) {
      DialogDir = dir;
      DialogFilter = filter;
      return Chosen;
    };
  }
  // The installed lambda captures this fixture, so it has to be replaced before the fixture dies,
  // or a later call would use a dangling pointer.
  void TearDown() override {
    TZRMoveableImage::PictureChoice() = SavedChoice;
    TTextBandsFixture::TearDown();
  }

  // Position 0 makes a band for a new picture with no record yet. Any other position must be read
  // into TextView first, because SetRecord is handed the view along with the number.
  TZRPictureBand* MakeBand(int32_t position) {
    auto* band = new TZRPictureBand(Page, Size);
    if (position != 0) {
      TextView->SetPosition(position);
      EXPECT_EQ(TextView->GetDirect(), 0);
    }
    band->SetRecord(TextView.get(), position, QStringLiteral("1001"));
    // Hooked up after SetRecord, so a signal raised while loading would not be counted; the tests
    // count from a loaded band.
    band->OnBandChanged = [this](QObject*, int) { ++Relayouts; };
    band->show();
    Page->Realign();
    // Lets the pending show and layout events run, so that geometry read by the caller is settled.
    QApplication::processEvents();
    return band;
  }
  // A press, a move by (dx, dy) and a release on the panel, as a mouse drag sends them.
  static void Drag(QWidget* w, QPoint at, int dx, int dy) {
    const QPoint global = w->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    const QPoint to = at + QPoint(dx, dy);
    // A move carries no causing button, only the held one, as Qt does for real drags; with an
    // empty button state it would look like plain hovering.
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    const QPoint now = w->mapFromGlobal(w->mapToGlobal(to));
    QMouseEvent release(QEvent::MouseButtonRelease, now, w->mapToGlobal(now), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
  // The format is passed separately, so the file's content doesn't depend on the spelling of its
  // extension.
  QString WriteImage(const QString& name, const char* format) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = Dir->path() + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, format));
    return path;
  }

  TZRMoveableImage::TPictureChoice SavedChoice;
  QString Chosen, DialogDir, DialogFilter;
  int Relayouts = 0;
};

}  // namespace

// A new picture looks the same on screen at both scales while the stored numbers differ: at scale
// 2 the screen's left 200 and side 50 become 100 and 25. The top is stored as 1 both times,
// although 1 / 2 is 0.5, so it is not simply cut off.
TEST_F(PictureBandTest, NewPictureStoresHashAndInitialGeometryPerScale) {
  // Screen values are the stored ones times the page scale: 1 (250/250) and 2 (125/250).
  struct Case {
    int numerator, denominator, top, left, side;
  };
  InsertHead();
  const int32_t lot = Append('L', QStringLiteral("01"), QString(), QString());
  for (const Case c : {Case{250, 250, 1, 200, 50}, Case{125, 250, 1, 100, 25}}) {
    SCOPED_TRACE(c.numerator);
    SetScale(Size, c.numerator, c.denominator);
    // Set again on each pass, so both new pictures start from the lot record whatever the previous
    // pass left here.
    Page->CurrentPos = lot;
    TZRPictureBand* band = MakeBand(0);
    EXPECT_EQ(band->Kind, QLatin1Char('B'));
    EXPECT_EQ(band->Picture()->geometry(), QRect(200, 1, 50, 50));
    ASSERT_TRUE(Focus(band->FocusEdit()));
    Leave();
    // A new band gets its position only by being stored; the field reads below would be
    // meaningless with 0.
    ASSERT_NE(band->RecordPosition(), 0) << Shown.join(QLatin1Char('|')).toStdString();
    const int32_t at = band->RecordPosition();
    EXPECT_EQ(Field(*TextView, at, "KZ"), "B");
    // The bare # is a picture without a file; a chosen file's path follows the #.
    EXPECT_EQ(Field(*TextView, at, "LINE01"), "#");
    EXPECT_EQ(Field(*TextView, at, "Pic_Top").toInt(), c.top);
    EXPECT_EQ(Field(*TextView, at, "Pic_Left").toInt(), c.left);
    EXPECT_EQ(Field(*TextView, at, "Pic_Width").toInt(), c.side);
    EXPECT_EQ(Field(*TextView, at, "Pic_Hight").toInt(), c.side);
    EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Relayouts, 0);  // nothing resized
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(PictureBandTest, CornerPressResizesOnePixelInsideMovesAndTheRelayoutIsSignalledOnce) {
  InsertHead();
  TZRPictureBand* band = MakeBand(0);
  TZRMoveableImage* picture = band->Picture();
  // Inside the 5-pixel corner square: a resize by 10 × 20.
  Drag(picture, QPoint(46, 46), 10, 20);
  EXPECT_EQ(picture->size(), QSize(60, 70));
  EXPECT_EQ(picture->pos(), QPoint(200, 1));
  // The image stays 6 pixels smaller than the panel in both directions: 60 - 6 and 70 - 6.
  EXPECT_EQ(picture->Image()->size(), QSize(54, 64));
  // The band grows with the picture: top 1 plus height 70.
  EXPECT_EQ(band->height(), 71);
  EXPECT_TRUE(band->PictureChanged());
  // One pixel further inside the corner (width − 5): a move.
  Drag(picture, QPoint(55, 65), 7, 3);
  EXPECT_EQ(picture->size(), QSize(60, 70));
  // The press at (55, 65) lies exactly on width - 5 and height - 5 of the resized panel, so the
  // limit itself still moves: 200 + 7 and 1 + 3.
  EXPECT_EQ(picture->pos(), QPoint(207, 4));
  EXPECT_FALSE(picture->Dragging());

  ASSERT_TRUE(Focus(band->FocusEdit()));
  Leave();
  EXPECT_EQ(Relayouts, 1);
  // Storing clears the changed mark, which is why the second visit below adds no signal.
  EXPECT_FALSE(band->PictureChanged());
  const int32_t at = band->RecordPosition();
  ASSERT_NE(at, 0);
  EXPECT_EQ(Field(*TextView, at, "Pic_Left").toInt(), 207);
  EXPECT_EQ(Field(*TextView, at, "Pic_Hight").toInt(), 70);
  // Entered and left again without a new size: no second relayout.
  ASSERT_TRUE(Focus(band->FocusEdit()));
  Leave();
  EXPECT_EQ(Relayouts, 1);
}

TEST_F(PictureBandTest, DialogTakesBmpAndJpgInAnyCaseAndRefusesTooLongOrUnreadableFiles) {
  InsertHead();
  TZRPictureBand* band = MakeBand(0);
  TZRMoveableImage* picture = band->Picture();
  // Still empty because building the band must not open the dialog; only the replaced dialog fills
  // it.
  EXPECT_TRUE(DialogFilter.isEmpty());

  Chosen = WriteImage(QStringLiteral("FOTO.JPG"), "JPG");
  QTest::mouseDClick(picture, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(picture->FileName, Chosen);
  EXPECT_FALSE(picture->Bitmap.isNull());
  EXPECT_TRUE(DialogFilter.startsWith(QStringLiteral("Bilder (*.BMP; *.JPG)")));
  // Choosing a file in another directory must leave the process in the root directory, or relative
  // paths would resolve elsewhere.
  EXPECT_EQ(QDir::currentPath() + QLatin1Char('/'), TPathHelper::RootDir());

  // Another extension is ignored; the picture stays.
  const QString jpg = Chosen;
  Chosen = WriteImage(QStringLiteral("foto.png"), "PNG");
  picture->ChoosePicture();
  EXPECT_EQ(picture->FileName, jpg);
  Chosen = WriteImage(QStringLiteral("bild.bmp"), "BMP");
  picture->ChoosePicture();
  EXPECT_EQ(picture->FileName, Chosen);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();

  // A path that would not fit LINE01 is refused, never cut.
  const QString bmp = Chosen;
  QDir(Dir->path()).mkpath(QString(70, QLatin1Char('d')));
  Chosen = WriteImage(QString(70, QLatin1Char('d')) + QStringLiteral("/b.bmp"), "BMP");
  // Guards the premise: 70 letters and "/b.bmp" make 76 characters, and the test directory's path
  // has to bring the total above 79.
  ASSERT_GT(Chosen.size(), 79);
  picture->ChoosePicture();
  EXPECT_EQ(picture->FileName, bmp);
  // Shown accumulates over the test, so the sizes 1 and 2 also prove that each refusal gives
  // exactly one message.
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Der Dateiname des Bildes ist zu lang (höchstens 79 Zeichen)."));

  // An unreadable file: a message, and the chosen picture changes nothing.
  Chosen = Dir->path() + QStringLiteral("/kaputt.jpg");
  {
    // The inner block closes the file, so its text is on disk before the picture tries to read it.
    // The .jpg name passes the extension check, leaving the content as the reason for refusal.
    QFile f(Chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("no picture");
  }
  picture->ChoosePicture();
  EXPECT_EQ(picture->FileName, bmp);
  ASSERT_EQ(Shown.size(), 2);
  EXPECT_EQ(Shown[1], QStringLiteral("Das Bild kann nicht gelesen werden."));
}

TEST_F(PictureBandTest, StoredPictureWhoseFileIsGoneKeepsItsNameAndPlace) {
  InsertHead();
  const QString gone = Dir->path() + QStringLiteral("/weg.jpg");
  const int32_t at = Append('B', QString(), QString(), QString());
  TextView->SetPosition(at);
  ASSERT_EQ(TextView->GetDirect(), 0);
  // Fills the record directly, without the band, since the dialog could not choose a file that was
  // never created.
  for (const auto& [name, value] : TFieldValues{{"LINE01", QLatin1Char('#') + gone}, {"Pic_Top", "3"},
                                                {"Pic_Left", "120"}, {"Pic_Width", "80"}, {"Pic_Hight", "40"}})
    ASSERT_TRUE(TextView->SetFieldValue(QString::fromLatin1(name), value)) << name;
  ASSERT_EQ(TextView->Update(), 0);
  TZRPictureBand* band = MakeBand(at);
  // QRect takes left before top, the reverse of the field order above.
  EXPECT_EQ(band->Picture()->geometry(), QRect(120, 3, 80, 40));
  EXPECT_TRUE(band->Picture()->Bitmap.isNull());
  EXPECT_EQ(band->Picture()->FileName, gone);
  EXPECT_FALSE(band->PictureChanged());
  ASSERT_TRUE(Focus(band->FocusEdit()));
  Leave();
  // Leaving the band must not take the missing bitmap for a missing name and write back a bare #.
  EXPECT_EQ(Field(*TextView, at, "LINE01"), QLatin1Char('#') + gone);
  EXPECT_EQ(Field(*TextView, at, "Pic_Width").toInt(), 80);
  EXPECT_EQ(Relayouts, 0);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}
