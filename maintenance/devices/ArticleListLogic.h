#pragma once
// The article list of one device (KZ_WAL_1.DAT): its material and service lines in position
// order, numbered 1, 2, 3 ...; a line put between two lines gets the previous number + 0.5
// until the list is renumbered. Renumbering, and a delete with the renumbering after it, run
// in one engine transaction, so that a failure leaves the numbers as they were. An article is
// taken from its catalogue only when its number is found exactly.
//
// Runs without a display; TWArtList (WArtList.h) is its window.

#include <QChar>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

struct TArticleLine {
  double idx = 0;
  QChar KZ;  // 'M' material, 'S' service
  QString Konto, Bez1, Bez2, Einheit;
  double Menge = 0, EK = 0, Faktor = 1, EP = 0, GES = 0;
  uint32_t Position = 0;  // the record's position in the file
};

// An article of the material or service catalogue, as a line takes it.
struct TCatalogArticle {
  QString Konto, Bez1, Bez2, Einheit;
  double EK = 0, EP = 0;
};

class TArticleListLogic {
 public:
  explicit TArticleListLogic(btrv::TDM_Btrieve& module);
  ~TArticleListLogic();
  TArticleListLogic(const TArticleListLogic&) = delete;
  TArticleListLogic& operator=(const TArticleListLogic&) = delete;

  bool IsOpen() const { return FOpen; }
  QString Error() const { return FError; }
  void SetDevice(int project, const QString& site, const QString& device);

  // The device's lines in position order (positions -1 and lower are not shown).
  QVector<TArticleLine> Lines();

  // The position of a line inserted at the focused row (-1: none, which leaves `current`):
  // half way after the row before it when a row follows, else after the last line.
  static double InsertPosition(const QVector<TArticleLine>& lines, int focused, double current, bool* following);

  // The catalogue article of that number ('M' material, 'S' service); false with the message
  // "Der Artikel "<n>" wurde nicht gefunden." when the number is not there exactly.
  bool FindArticle(QChar area, const QString& number, TCatalogArticle& article);
  // Writes the article into the line at the position (0: a new line) under the number idx:
  // quantity 1, the prices rounded to cents, the factor from them, the line recalculated.
  bool WriteArticle(uint32_t position, double idx, QChar area, const TCatalogArticle& article);
  // Writes an edited line: purchase price to cents and factor to three places, then the line
  // recalculated (a typed unit price gives way to purchase price x factor).
  bool WriteLine(TArticleLine& line);
  // EP := EK x Faktor to cents, GES := EP x Menge to cents.
  static void Recalc(TArticleLine& line);
  static double FactorOf(double ek, double ep) { return ek != 0 && ep != 0 ? ep / ek : 1.0; }

  // From the last line backwards, every line numbered from or above x gets the count of lines
  // left (x = -1: the whole list 1..n); one transaction.
  bool RenumberFrom(double x);
  // Deletes the lines and renumbers the rest 1..n, in one transaction.
  bool DeleteLines(const QVector<uint32_t>& positions);

  btrv::TBTRVTable& Table() const { return *FLines; }

 private:
  bool InDevice() const;
  TArticleLine Read() const;
  bool Transaction(const std::function<void()>& work);
  bool Renumber(double x);

  std::unique_ptr<btrv::TBTRVTable> FLines, FMaterial, FServices;
  int FProject = 0;
  QString FSite, FDevice;
  QString FError;
  bool FOpen = false;
};
