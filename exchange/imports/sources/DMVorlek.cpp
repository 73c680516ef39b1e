#include "DMVorlek.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamReader>

#include "FormControll.h"
#include "TCodePages.h"
#include "WholesalerLines.h"

namespace {

// Through the program's character set, as every text of the file is stored.
QString ToCharset(const QString& text) {
  return TCodePages::ToUnicode(TForm_Controll::Utf8ToCharset(text.toUtf8(), '\xBF'), TCodePages::cpAnsi);
}

QString TrimRightControls(QString t) {
  while (!t.isEmpty() && t.back().unicode() <= 32) t.chop(1);
  return t;
}

// The split of an item's name: the first line of 40 and the rest.
void SplitName(const QString& name, QString* bez1, QString* bez2) {
  QString first, rest;
  TForm_Controll::SplitText(name, rest, 40, first);
  *bez1 = first.trimmed().left(40);
  *bez2 = rest.trimmed().left(40);
}

// Why the reader stopped, in the user's words.
QString VorlekXmlErrorReason(QXmlStreamReader::Error error) {
  switch (error) {
    case QXmlStreamReader::PrematureEndOfDocumentError: return QStringLiteral("die Datei endet vorzeitig");
    case QXmlStreamReader::NotWellFormedError:
      return QStringLiteral("kein wohlgeformtes XML oder eine nicht deklarierte Entität");
    default: return QStringLiteral("kein gültiges XML");
  }
}

}  // namespace

void TDMVorlek::SplitPositionName(const QString& name, QString* bez1, QString* bez2) {
  const int br = name.indexOf(QLatin1String("\r\n"));
  if (br >= 0 && br < 40) {
    *bez1 = name.left(br).trimmed();
    bez2->clear();
    return;
  }
  SplitName(br >= 0 ? name.left(br) : name, bez1, bez2);
}

bool TDMVorlek::LoadFile(const QString& file) {
  FLastFile = file;
  MD_POS.clear();
  MD_STK.clear();
  const QString name = QFileInfo(file).fileName();
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) {
    FError = QStringLiteral("Die XML-Datei %1 kann nicht geöffnet werden.").arg(name);
    return false;
  }
  if (f.size() > qint64(kMaxMegabytes) * 1024 * 1024) {
    FError = QStringLiteral("Die XML-Datei %1 ist größer als %2 MB und wird nicht gelesen.").arg(name).arg(kMaxMegabytes);
    return false;
  }
  return LoadBytes(f.readAll(), name);
}

// What the steps of one read share: the reader, the open elements' texts, the position and
// item being read, and why the read failed.
struct TDMVorlek::TVorlekParse {
  explicit TVorlekParse(const QByteArray& bytes) : Xml(bytes) {}
  QXmlStreamReader Xml;
  QString Reason;
  QStringList Lines;
  std::vector<QString> Texts;  // the text of each open element
  bool InPos = false, InList = false, InItem = false;
  TVorlekPos Pos;
  TVorlekItem Item;

  // The text as a number of the element; false (with the reason) when it is none or too large.
  bool Number(const QString& element, const QString& text, double* value) {
    if (!WholesalerLines::ParseDecimal(text, value)) {
      Reason = QStringLiteral("„%1“ in %2 ist keine Zahl").arg(text.trimmed(), element);
      return false;
    }
    if (WholesalerLines::AmountFits(*value)) return true;
    Reason = WholesalerLines::AmountTooLargeReason(QStringLiteral("„%1“ in %2").arg(text.trimmed(), element));
    return false;
  }
};

bool TDMVorlek::LoadBytes(const QByteArray& bytes, const QString& name) {
  MD_POS.clear();
  MD_STK.clear();
  FError.clear();
  if (bytes.size() > qsizetype(kMaxMegabytes) * 1024 * 1024) {
    FError = QStringLiteral("Die XML-Datei %1 ist größer als %2 MB und wird nicht gelesen.").arg(name).arg(kMaxMegabytes);
    return false;
  }
  TVorlekParse p(bytes);
  QXmlStreamReader& xml = p.Xml;
  // Nothing is expanded beyond what a file without declarations needs.
  xml.setEntityExpansionLimit(0);
  while (!xml.atEnd() && p.Reason.isEmpty()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::StartElement) {
      if (const QString refusal = t == QXmlStreamReader::DTD ? DeclarationRefusal(p) : StartElement(p);
          !refusal.isEmpty()) {
        FError = refusal;
        MD_POS.clear();
        MD_STK.clear();
        return false;
      }
    } else if (t == QXmlStreamReader::Characters) {
      if (!p.Texts.empty()) p.Texts.back() += xml.text();
    } else if (t == QXmlStreamReader::EndElement) {
      EndElement(p);
    }
  }
  if (p.Reason.isEmpty() && xml.hasError()) p.Reason = VorlekXmlErrorReason(xml.error());
  if (p.Reason.isEmpty()) return true;
  MD_POS.clear();
  MD_STK.clear();
  FError = QStringLiteral("Die XML-Datei %1 kann nicht gelesen werden: Zeile %2, Spalte %3: %4.")
               .arg(name)
               .arg(xml.lineNumber())
               .arg(xml.columnNumber())
               .arg(p.Reason);
  return false;
}

// A file that declares entities is not read.
QString TDMVorlek::DeclarationRefusal(TVorlekParse& p) {
  if (!p.Xml.entityDeclarations().isEmpty() || p.Xml.text().contains(QLatin1String("<!ENTITY")))
    return QStringLiteral("Die XML-Datei deklariert Entitäten und wird nicht gelesen.");
  return QString();
}

// An element opens: a position, its long text, its bill of material or one of its items. The
// refusal of a file nested too deep, else empty.
QString TDMVorlek::StartElement(TVorlekParse& p) {
  QXmlStreamReader& xml = p.Xml;
  if (int(p.Texts.size()) >= kMaxDepth) return QStringLiteral("Die XML-Datei ist zu tief verschachtelt.");
  p.Texts.emplace_back();
  const QString el = xml.name().toString();
  if (el == QLatin1String("Position")) {
    if (int(MD_POS.size()) >= kMaxPositions) {
      p.Reason = QStringLiteral("mehr als %1 Positionen").arg(kMaxPositions);
      return QString();
    }
    p.InPos = true;
    p.Pos = TVorlekPos();
    p.Pos.AI = int(MD_POS.size()) + 1;
    SplitPositionName(ToCharset(xml.attributes().value(QLatin1String("Name")).toString()), &p.Pos.Bez1, &p.Pos.Bez2);
    // A position without long text of its own must not inherit the one before.
    p.Lines.clear();
  } else if (el == QLatin1String("Langtext") && p.InPos) {
    p.Lines.clear();
  } else if (el == QLatin1String("Stueckliste")) {
    p.InList = true;
  } else if (el == QLatin1String("Item") && p.InList) {
    p.InItem = true;
    p.Item = TVorlekItem();
    p.Item.AI = p.Pos.AI;
    SplitName(ToCharset(xml.attributes().value(QLatin1String("Name")).toString()), &p.Item.Bez1, &p.Item.Bez2);
  }
  return QString();
}

// An element closes: a position or item is kept when its total fits, a value goes into its
// field.
void TDMVorlek::EndElement(TVorlekParse& p) {
  const QString el = p.Xml.name().toString();
  const QString value = ToCharset(p.Texts.empty() ? QString() : p.Texts.back());
  if (!p.Texts.empty()) p.Texts.pop_back();
  if (el == QLatin1String("Stueckliste")) {
    p.InList = false;
  } else if (el == QLatin1String("Position") && p.InPos) {
    // The position's total is its quantity times its price: it must fit as well.
    if (!WholesalerLines::AmountFits(p.Pos.Menge * p.Pos.VKPreis)) {
      p.Reason = WholesalerLines::AmountTooLargeReason(
          QStringLiteral("Der Gesamtpreis der Position %1 (Menge × VKPreis)").arg(p.Pos.AI));
      return;
    }
    if (!p.Lines.isEmpty()) p.Pos.Langtext = p.Lines.join(QLatin1String("\r\n"));
    MD_POS.push_back(p.Pos);
    p.InPos = false;
  } else if (el == QLatin1String("Item") && p.InList) {
    if (p.InItem && !WholesalerLines::AmountFits(p.Item.Menge * p.Item.Preis)) {
      p.Reason = WholesalerLines::AmountTooLargeReason(QStringLiteral("Der Gesamtpreis eines Artikels (Menge × Preis)"));
      return;
    }
    if (p.InItem) MD_STK.push_back(p.Item);
    p.InItem = false;
  } else if (el.startsWith(QLatin1String("Line_"))) {
    p.Lines << value;
  } else {
    EndValue(p, el, value);
  }
}

// A value element of the position or of the item being read.
void TDMVorlek::EndValue(TVorlekParse& p, const QString& el, const QString& value) {
  TVorlekPos& pos = p.Pos;
  TVorlekItem& item = p.Item;
  double v = 0;
  if (el == QLatin1String("LeistungenDachArtikel")) {
    pos.LeistungenDachArtikel = value.left(15);
  } else if (el == QLatin1String("LeistungenDachBild")) {
    pos.LeistungenDachBild = value.left(256);
  } else if (el == QLatin1String("LeistungenDachRTF")) {
    pos.LeistungenDachRTF = TrimRightControls(value);
  } else if (el == QLatin1String("Menge")) {
    if (!p.Number(el, value, &v)) return;
    if (p.InList) {
      if (p.InItem) item.Menge = v;
    } else {
      pos.Menge = v;
    }
  } else if (el == QLatin1String("Mengeneinheit")) {
    if (p.InList) {
      if (p.InItem) item.Mengeneinheit = value.left(10);
    } else {
      pos.Mengeneinheit = value.left(10);
    }
  } else if (el == QLatin1String("Baustellenzeit")) {
    p.Number(el, value, &pos.BaustellenZeit);
  } else if (el == QLatin1String("Werkstattzeit")) {
    p.Number(el, value, &pos.Werkstattzeit);
  } else if (el == QLatin1String("VKPreis")) {
    p.Number(el, value, &pos.VKPreis);
  } else if (p.InList && p.InItem) {
    if (el == QLatin1String("Artikelnummer")) {
      item.Artikelnummer = value.left(15);
    } else if (el == QLatin1String("Verschnit")) {
      p.Number(el, value, &item.Verschnit);
    } else if (el == QLatin1String("Preis")) {
      p.Number(el, value, &item.Preis);
    } else if (el == QLatin1String("Preisbasis")) {
      if (!p.Number(el, value, &item.Preisbasis)) return;
      // A price per single unit.
      if (item.Preisbasis > 1 && item.Preis != 0) item.Preis /= item.Preisbasis;
    }
  }
}

