#pragma once
// The roofing-services XML file: its positions with their parts lists, read into two tables
// (MD_POS, MD_STK) that the position import window lists and hands to the page editor.
//
// Guarantees:
// - A load either fills both tables with the whole file or leaves them empty, with the reason
//   in ErrorText (German, naming the file, line and column where the reader stopped).
// - The file is outside input: no DTD is fetched, an entity declaration refuses the file, an
//   undeclared entity is an error, elements nested deeper than kMaxDepth, a file over
//   kMaxMegabytes and more than kMaxPositions positions are refused. Memory stays near the
//   file's size.
// - Texts are held in the program's character set: characters outside it become "¿".
// - Numbers take the decimal comma; "2.5" is an error naming the element.

#include <QByteArray>
#include <QString>

#include <vector>

struct TVorlekPos {
  int AI = 0;  // running number of the position, from 1
  QString Bez1, Bez2;
  QString Langtext;  // the Line_… values joined by CR LF
  QString LeistungenDachArtikel, LeistungenDachBild, LeistungenDachRTF, Stueckliste, Mengeneinheit;
  double Menge = 0, BaustellenZeit = 0, Werkstattzeit = 0, VKPreis = 0;
};

struct TVorlekItem {
  int AI = 0;  // the position's
  QString Bez1, Bez2, Artikelnummer, Mengeneinheit;
  double Menge = 0, Verschnit = 0, Preis = 0, Preisbasis = 0;
};

class TDMVorlek {
 public:
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxMegabytes = 32;
  static constexpr int kMaxPositions = 5000;

  std::vector<TVorlekPos> MD_POS;
  std::vector<TVorlekItem> MD_STK;

  // True when the file was read whole; else the tables are empty and ErrorText says why.
  bool LoadFile(const QString& file);
  // The same on bytes in memory; Name stands in the messages.
  bool LoadBytes(const QByteArray& bytes, const QString& name);
  const QString& ErrorText() const { return FError; }
  const QString& LastFile() const { return FLastFile; }

  // The designation split of a position's name (a line break within the first 40
  // characters ends the first line, the second stays empty).
  static void SplitPositionName(const QString& name, QString* bez1, QString* bez2);

 private:
  // The steps of LoadBytes.
  struct TVorlekParse;
  static QString DeclarationRefusal(TVorlekParse& p);
  QString StartElement(TVorlekParse& p);
  void EndElement(TVorlekParse& p);
  static void EndValue(TVorlekParse& p, const QString& el, const QString& value);
  QString FError;
  QString FLastFile;
};
