#pragma once
// The position import window as the page editor reaches it. The editor fills a TPosImpCall with
// its two callbacks, clears StopImport and calls ShowPosImport; the window calls back per article
// or element and reads the flags the editor sets on the call after each callback. Afterwards the
// editor reads InsertedCount and PartsListChanged.
//
// ShowPosImport shows the window "Positionsimport" (exchange/imports/PosImport.h) modally on the
// call: the exchange folder registers it at the program's start (RegisterPosImportWindow), so
// that the editor, below exchange, owns this header. A hook (tests) answers in place of the
// window.

#include <QChar>
#include <QString>

#include <functional>

class QObject;
class QWidget;

struct TPosImpCall {
  // The article callback: call type 0 insert a position, 1 begin a bill-of-materials run, 2 one
  // line of it, 3 its end; the position number of a line; the kind letter (M S F G L, I or a
  // blank for a free position); number, unit, two text lines, storage place, long text; quantity,
  // purchase price, sales price, time; the catalogue record position (0 from
  // the import), whether the service number becomes the position number (false from the import),
  // whether the given texts replace the catalogue's.
  using TFoundArticle = std::function<void(QObject* sender, int callType, const QString& posNumber, QChar kind,
                                           const QString& number, const QString& unit, const QString& text1,
                                           const QString& text2, const QString& storagePlace,
                                           const QString& longText, double quantity, double purchasePrice,
                                           double salesPrice, double time, int recordPosition, bool takeServiceNumber,
                                           bool keepTexts)>;
  // The element callback of an LTZ line: the value 1, kind letter text, number, text, quantity,
  // time.
  using TLtzLine = std::function<void(QObject* sender, int value, const QString& kindText, const QString& number,
                                      const QString& text, double quantity, double time)>;
  TFoundArticle OnFoundArticle;
  TLtzLine OnLtzLine;

  // Set by the editor during the calls, read by the window.
  bool StopImport = true;      // the user answered "Nein, alle"
  bool ArticleTaken = false;   // the last element or line was taken
  bool PositionFound = true;   // a bill-of-materials line's position exists
  int InsertedCount = 0;       // elements and lines taken
  // Set by the window: the document must be rebuilt completely.
  bool PartsListChanged = false;
};

// Shows the import window modally; the number of entries taken (InsertedCount).
int ShowPosImport(QWidget* owner, TPosImpCall& call);
// Tests: answers in place of the window while set; an empty hook restores the default.
void SetPosImportHook(std::function<void(QWidget* owner, TPosImpCall& call)> hook);
// The window itself, registered by the exchange folder at start-up; without it nothing is
// shown and nothing is taken.
void SetPosImportWindow(std::function<void(QWidget* owner, TPosImpCall& call)> window);
