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

bool TDMVorlek::LoadBytes(const QByteArray& bytes, const QString& name) {
  MD_POS.clear();
  MD_STK.clear();
  FError.clear();
  if (bytes.size() > qsizetype(kMaxMegabytes) * 1024 * 1024) {
    FError = QStringLiteral("Die XML-Datei %1 ist größer als %2 MB und wird nicht gelesen.").arg(name).arg(kMaxMegabytes);
    return false;
  }
  QXmlStreamReader xml(bytes);
  // Nothing is expanded beyond what a file without declarations needs.
  xml.setEntityExpansionLimit(0);
  QString reason;
  QStringList lines;
  std::vector<QString> texts;  // the text of each open element
  bool inPos = false, inList = false, inItem = false;
  TVorlekPos pos;
  TVorlekItem item;

  auto number = [&](const QString& element, const QString& text, double* value) {
    if (!WholesalerLines::ParseDecimal(text, value)) {
      reason = QStringLiteral("„%1“ in %2 ist keine Zahl").arg(text.trimmed(), element);
      return false;
    }
    if (WholesalerLines::AmountFits(*value)) return true;
    reason = WholesalerLines::AmountTooLargeReason(QStringLiteral("„%1“ in %2").arg(text.trimmed(), element));
    return false;
  };

  while (!xml.atEnd() && reason.isEmpty()) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t == QXmlStreamReader::DTD) {
      if (!xml.entityDeclarations().isEmpty() || xml.text().contains(QLatin1String("<!ENTITY"))) {
        FError = QStringLiteral("Die XML-Datei deklariert Entitäten und wird nicht gelesen.");
        MD_POS.clear();
        MD_STK.clear();
        return false;
      }
    } else if (t == QXmlStreamReader::StartElement) {
      if (int(texts.size()) >= kMaxDepth) {
        FError = QStringLiteral("Die XML-Datei ist zu tief verschachtelt.");
        MD_POS.clear();
        MD_STK.clear();
        return false;
      }
      texts.emplace_back();
      const QString el = xml.name().toString();
      if (el == QLatin1String("Position")) {
        if (int(MD_POS.size()) >= kMaxPositions) {
          reason = QStringLiteral("mehr als %1 Positionen").arg(kMaxPositions);
          break;
        }
        inPos = true;
        pos = TVorlekPos();
        pos.AI = int(MD_POS.size()) + 1;
        SplitPositionName(ToCharset(xml.attributes().value(QLatin1String("Name")).toString()), &pos.Bez1, &pos.Bez2);
        // A position without long text of its own must not inherit the one before.
        lines.clear();
      } else if (el == QLatin1String("Langtext") && inPos) {
        lines.clear();
      } else if (el == QLatin1String("Stueckliste")) {
        inList = true;
      } else if (el == QLatin1String("Item") && inList) {
        inItem = true;
        item = TVorlekItem();
        item.AI = pos.AI;
        SplitName(ToCharset(xml.attributes().value(QLatin1String("Name")).toString()), &item.Bez1, &item.Bez2);
      }
    } else if (t == QXmlStreamReader::Characters) {
      if (!texts.empty()) texts.back() += xml.text();
    } else if (t == QXmlStreamReader::EndElement) {
      const QString el = xml.name().toString();
      const QString value = ToCharset(texts.empty() ? QString() : texts.back());
      if (!texts.empty()) texts.pop_back();
      double v = 0;
      if (el == QLatin1String("Stueckliste")) {
        inList = false;
      } else if (el == QLatin1String("Position") && inPos) {
        // The position's total is its quantity times its price: it must fit as well.
        if (!WholesalerLines::AmountFits(pos.Menge * pos.VKPreis)) {
          reason = WholesalerLines::AmountTooLargeReason(
              QStringLiteral("Der Gesamtpreis der Position %1 (Menge × VKPreis)").arg(pos.AI));
          break;
        }
        if (!lines.isEmpty()) pos.Langtext = lines.join(QLatin1String("\r\n"));
        MD_POS.push_back(pos);
        inPos = false;
      } else if (el == QLatin1String("Item") && inList) {
        if (inItem && !WholesalerLines::AmountFits(item.Menge * item.Preis)) {
          reason = WholesalerLines::AmountTooLargeReason(QStringLiteral("Der Gesamtpreis eines Artikels (Menge × Preis)"));
          break;
        }
        if (inItem) MD_STK.push_back(item);
        inItem = false;
      } else if (el.startsWith(QLatin1String("Line_"))) {
        lines << value;
      } else if (el == QLatin1String("LeistungenDachArtikel")) {
        pos.LeistungenDachArtikel = value.left(15);
      } else if (el == QLatin1String("LeistungenDachBild")) {
        pos.LeistungenDachBild = value.left(256);
      } else if (el == QLatin1String("LeistungenDachRTF")) {
        pos.LeistungenDachRTF = TrimRightControls(value);
      } else if (el == QLatin1String("Menge")) {
        if (!number(el, value, &v)) break;
        if (inList) {
          if (inItem) item.Menge = v;
        } else {
          pos.Menge = v;
        }
      } else if (el == QLatin1String("Mengeneinheit")) {
        if (inList) {
          if (inItem) item.Mengeneinheit = value.left(10);
        } else {
          pos.Mengeneinheit = value.left(10);
        }
      } else if (el == QLatin1String("Baustellenzeit")) {
        if (!number(el, value, &pos.BaustellenZeit)) break;
      } else if (el == QLatin1String("Werkstattzeit")) {
        if (!number(el, value, &pos.Werkstattzeit)) break;
      } else if (el == QLatin1String("VKPreis")) {
        if (!number(el, value, &pos.VKPreis)) break;
      } else if (inList && inItem) {
        if (el == QLatin1String("Artikelnummer")) {
          item.Artikelnummer = value.left(15);
        } else if (el == QLatin1String("Verschnit")) {
          if (!number(el, value, &item.Verschnit)) break;
        } else if (el == QLatin1String("Preis")) {
          if (!number(el, value, &item.Preis)) break;
        } else if (el == QLatin1String("Preisbasis")) {
          if (!number(el, value, &item.Preisbasis)) break;
          // A price per single unit.
          if (item.Preisbasis > 1 && item.Preis != 0) item.Preis /= item.Preisbasis;
        }
      }
    }
  }
  if (reason.isEmpty() && xml.hasError()) {
    switch (xml.error()) {
      case QXmlStreamReader::PrematureEndOfDocumentError:
        reason = QStringLiteral("die Datei endet vorzeitig");
        break;
      case QXmlStreamReader::NotWellFormedError:
        reason = QStringLiteral("kein wohlgeformtes XML oder eine nicht deklarierte Entität");
        break;
      default:
        reason = QStringLiteral("kein gültiges XML");
        break;
    }
  }
  if (reason.isEmpty()) return true;
  MD_POS.clear();
  MD_STK.clear();
  FError = QStringLiteral("Die XML-Datei %1 kann nicht gelesen werden: Zeile %2, Spalte %3: %4.")
               .arg(name)
               .arg(xml.lineNumber())
               .arg(xml.columnNumber())
               .arg(reason);
  return false;
}
