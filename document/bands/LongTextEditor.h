#pragma once
// The long-text editor of a position (F2 in the band's text edit in short-text mode): a
// borderless modal window placed next to the band's text edit, inside the screen's available
// area, with one rich edit of at most 262144 characters.
//
// Guarantees: Esc closes the window and accepts the text only when it was changed; no other way
// accepts it, so an unchanged text is never stored.

#include <QByteArray>
#include <QDialog>
#include <QString>

class QFrame;
class TVAccess;
class TZRRichEdit;

class TLongTextEditor : public QDialog {
  Q_OBJECT
 public:
  // (x, y): the place the band computed, in the band's co-ordinates; textEdit: the band's edit.
  TLongTextEditor(QWidget* band, int y, int x, TZRRichEdit* textEdit);

  void LoadFromStream(const QByteArray& rtf);
  QByteArray SaveToStream() const;
  // RTF table first, then the line table; with KTinLT the band's text stands in for a missing or
  // empty text. True when the editor holds a text from the tables.
  bool LoadFromTables(TVAccess* rtfTable, TVAccess* lineTable, QChar kind, const QString& lotNr,
                      const QString& titleNr, const QString& posNr, const QString& projectKey);
  void EditorKeyDown(int key);

  bool Accepted() const { return FAccepted; }
  TZRRichEdit* Editor() const { return FEditor; }
  QString BandText() const { return FBandText; }

  // Where a window of the size goes at (x, y) on the screen: moved up to end at the bottom of
  // the available area and kept inside it.
  static QPoint PlaceInside(const QRect& available, const QPoint& at, const QSize& size);
  static QString HintText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString FBandText;
  TZRRichEdit* FEditor = nullptr;
  QFrame* FPanel = nullptr;
  bool FAccepted = false;
};
