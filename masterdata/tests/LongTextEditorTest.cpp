// The long-text editor in the material and services windows as a user meets it: the record
// opened for editing, the text clicked where it is drawn. While editing, the eight tool
// buttons on the left must be on screen with a glyph a user can see, and the text pane must
// offer room for more than a few lines.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

#include "LeistungLogic.h"
#include "LeistungNotebook.h"
#include "MasterDataFiles.h"
#include "MaterialLogic.h"
#include "MaterialVerwaltung.h"
#include "ZRLangtextEdit.h"

namespace {

void PressCommand(QWidget* window, const QString& text) {
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible() && b->isEnabled()) {
      QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
      QApplication::processEvents();
      return;
    }
  ADD_FAILURE() << "no command " << text.toStdString();
}

// True when the icon, as the button draws it, has pixels that are not transparent.
bool HasGlyph(const QToolButton* b) {
  const QImage image = b->icon().pixmap(b->iconSize(), QIcon::Normal).toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

// What a user editing the text sees of the editor.
void ExpectToolsAndRoom(TLTX_Edit* editor, int minLines) {
  ASSERT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->Editing());
  struct Tool {
    QToolButton* Button;
    const char* Hint;
  } tools[] = {{editor->UnDoButton, "Rückgängig"},     {editor->CutButton, "Ausschneiden"},
               {editor->CopyButton, "Kopieren"},       {editor->PasteButton, "Einfügen"},
               {editor->BoldButton, "Fett"},           {editor->ItalicButton, "Italic"},
               {editor->UnderlineButton, "Unterstreichen"},
               {editor->AufloesenButton, "Text auflösen! (Datanormmischtext)"}};
  int lastTop = -1;
  for (const Tool& t : tools) {
    SCOPED_TRACE(t.Hint);
    EXPECT_EQ(t.Button->toolTip(), QString::fromUtf8(t.Hint));
    EXPECT_TRUE(t.Button->isVisible());
    // Wholly on screen, one below the other, and drawn with a glyph.
    EXPECT_EQ(t.Button->visibleRegion().boundingRect(), t.Button->rect());
    EXPECT_GT(t.Button->geometry().top(), lastTop);
    lastTop = t.Button->geometry().top();
    EXPECT_TRUE(HasGlyph(t.Button));
  }
  const int lines = editor->Langtext->viewport()->height() / editor->Langtext->fontMetrics().lineSpacing();
  EXPECT_GE(lines, minLines);
}

class LongTextEditor : public TMasterDataFiles {
 protected:
  void SetUp() override {
    TMasterDataFiles::SetUp();
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');
  }
};

TEST_F(LongTextEditor, MaterialWindowShowsTheToolsAndRoomForTheText) {
  AddRow(6, {{"M_Konto", "1000"}, {"Key", "KUPFERROHR"}, {"Bezeichn", "Kupferrohr"}, {"KalkFaktor", "1"}});
  for (const QSize size : {QSize(870, 810), QSize(578, 490)}) {
    SCOPED_TRACE(size.height());
    TMaterialVerwaltung w;
    w.resize(size);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Logic()->Mat()->SetIndexNumber(0);
    w.Logic()->SetField(QStringLiteral("M_Konto"), QStringLiteral("1000"));
    ASSERT_EQ(w.Logic()->Mat()->GetEqual(), 0);
    QApplication::processEvents();
    PressCommand(&w, QStringLiteral("&Bearbeiten"));
    PressCommand(&w, QStringLiteral("Langtext"));
    TLTX_Edit* editor = w.LtxEdit();
    QTest::mouseClick(editor->Langtext->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    QApplication::processEvents();
    ExpectToolsAndRoom(editor, size.height() > 600 ? 12 : 5);
  }
}

TEST_F(LongTextEditor, ServicesWindowShowsTheToolsAndRoomForTheText) {
  AddRow(9, {{"L_Konto", "100"}, {"Key", "HEIZUNG"}, {"Bezeichn", "Heizung warten"}, {"Netto1", "46"}});
  TLei_Notebook w;
  w.resize(870, 810);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.Logic()->DoBtrOp(12);
  QApplication::processEvents();
  PressCommand(&w, QStringLiteral("&Bearbeiten"));
  TLTX_Edit* editor = w.findChild<TLTX_Edit*>();
  ASSERT_NE(editor, nullptr);
  QTest::mouseClick(editor->Langtext->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  QApplication::processEvents();
  ExpectToolsAndRoom(editor, 12);
}

}  // namespace
