// The demo offer 1001 gains the elements besides positions: a pre-text before its lot, a second
// title with a 5 % surcharge, an alternative title, a picture (a JPEG in the company's picture
// folder) and a closing text at its end, chained the way the page editor chains them.
#include "DemoSamples.h"

#include <QColor>
#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <memory>

#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "TVAccess.h"

namespace demo {

// A text of the text band: the formatted form under the record position, the lines under the
// band's text key (the record's position as number, lot and title empty).
bool WriteSampleText(TDocumentTexts& texts, const QString& project, int32_t position, const QStringList& lines,
                     QString* error) {
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) rtf += "\\par ";
    for (const QChar c : lines[i]) {
      if (c.unicode() < 128)
        rtf += char(c.unicode());
      else
        rtf += "\\'" + QByteArray::number(c.unicode() < 256 ? c.unicode() : '?', 16);
    }
  }
  rtf += "\\par}";
  const int status = texts.Save(QLatin1Char('T'), project, QString::number(position), QString(), QString(), rtf, lines);
  if (status != 0) {
    if (error) *error = texts.ErrorText();
    return false;
  }
  return true;
}

namespace {

QString DbsToday() { return QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")); }

bool DbsFail(QString* why, const QString& what, int status) {
  if (why) *why = QStringLiteral("Beispielangebot, %1: Status %2.").arg(what).arg(status);
  return false;
}

// Inserts the element in the buffer between Before (0: at the chain's start) and After
// (0: at its end), with its own position as SELBST, and links both neighbours (or the head).
bool DbsLink(TVAccess& chain, TVAccess& head, int32_t before, int32_t after, const QString& what, QString* why,
             int32_t* self) {
  chain.SetFieldValue(QStringLiteral("VOR"), QString::number(before));
  chain.SetFieldValue(QStringLiteral("SELBST"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(after));
  int status = chain.Insert();
  if (status != 0) return DbsFail(why, what, status);
  *self = chain.Position();
  chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(*self));
  // Elements without a number of their own carry their position as number.
  if (chain.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("T"))
    chain.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(*self), 10));
  if ((status = chain.Update()) != 0) return DbsFail(why, what, status);
  if (before == 0) {
    head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(*self));
    if ((status = head.Update()) != 0) return DbsFail(why, what, status);
  } else {
    chain.SetPosition(before);
    if ((status = chain.GetDirect()) != 0) return DbsFail(why, what, status);
    chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(*self));
    if ((status = chain.Update()) != 0) return DbsFail(why, what, status);
  }
  if (after != 0) {
    chain.SetPosition(after);
    if ((status = chain.GetDirect()) != 0) return DbsFail(why, what, status);
    chain.SetFieldValue(QStringLiteral("VOR"), QString::number(*self));
    if ((status = chain.Update()) != 0) return DbsFail(why, what, status);
  }
  return true;
}

void DbsNew(TVAccess& chain, char kind, const QString& lot, const QString& title, const QString& kennung) {
  chain.ClearBuffer();
  chain.SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
  SetChainKey(chain, QStringLiteral("1001"), lot, title, QString());
  chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  chain.SetFieldValue(QStringLiteral("KENNUNG"), kennung);
  chain.SetFieldValue(QStringLiteral("TDATUM"), DbsToday());
}

bool DbsText(TDocumentTexts& texts, int32_t position, const QStringList& lines, const QString& what, QString* why) {
  QString error;
  if (WriteSampleText(texts, QStringLiteral("1001"), position, lines, &error)) return true;
  if (why) *why = QStringLiteral("Beispielangebot, %1: %2").arg(what, error);
  return false;
}

}  // namespace

bool WriteDocumentBandSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  const QString chainFile = QStringLiteral("KZ_LTP_%1.DAT").arg(n);
  auto head = OpenSampleFile(dataDir, "FKT_Table", QStringLiteral("KZ_FKT_%1.DAT").arg(n), why, 437, 2560);
  auto text = OpenSampleFile(dataDir, "POS_TXT_Table", chainFile, why);
  auto title = OpenSampleFile(dataDir, "Titel_Table", chainFile, why);
  auto lines = OpenSampleFile(dataDir, "PTX_Table", QStringLiteral("KZ_PTX_%1.DAT").arg(n), why, 437, 1024);
  auto rich = OpenSampleFile(dataDir, "PTX_Neu_Table", QStringLiteral("KZ_PXN_%1.DAT").arg(n), why, 437, 4096);
  if (!head || !text || !title || !lines || !rich) return false;
  head->SetIndexNumber(6);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  if (head->GetEqual() != 0) return true;  // no demo offer
  const int32_t first = head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
  if (first == 0) return true;
  text->SetPosition(first);
  if (const int status = text->GetDirect(); status != 0) return DbsFail(why, QStringLiteral("erstes Element"), status);
  // A second run finds the pre-text and leaves the offer alone.
  if (text->FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("V")) return true;

  int32_t last = 0;
  TChainWalker walk(*text, first);
  while (walk.Next()) last = walk.Position();
  if (last == 0) return true;
  TDocumentTexts texts(lines.get(), rich.get());
  int32_t self = 0;

  DbsNew(*text, 'V', QString(), QString(), QStringLiteral("T"));
  if (!DbsLink(*text, *head, 0, first, QStringLiteral("Vortext"), why, &self)) return false;
  if (!DbsText(texts, self,
               {QStringLiteral("Sehr geehrter Herr Mustermann,"),
                QStringLiteral("wir danken für Ihre Anfrage und bieten Ihnen wie folgt an:")},
               QStringLiteral("Vortext"), why))
    return false;

  // Title 2 with 5 % surcharge on its sum.
  DbsNew(*title, 'T', QStringLiteral("01"), QStringLiteral("2"), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Abgasanlage"));
  for (int l = 1; l <= 3; ++l) {
    title->SetFieldValue(QStringLiteral("T_AUFAB%1").arg(l), QStringLiteral("5"));
    title->SetFieldValue(QStringLiteral("T_AufAbProz%1").arg(l), QStringLiteral("True"));
  }
  if (!DbsLink(*title, *head, last, 0, QStringLiteral("Titel 2"), why, &last)) return false;

  DbsNew(*title, 'T', QStringLiteral("01"), QStringLiteral("3"), QString());
  title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Alternative: Gas-Wandkessel"));
  title->SetFieldValue(QStringLiteral("T_STATUS"), QStringLiteral("1"));
  if (!DbsLink(*title, *head, last, 0, QStringLiteral("Alternativtitel 3"), why, &last)) return false;

  // The picture lies in company path 8, which a new company file leaves empty: the root.
  const QString picture = root + QStringLiteral("Heizraum.jpg");
  if (!QFileInfo::exists(picture)) {
    QImage image(240, 160, QImage::Format_RGB32);
    image.fill(QColor(0xE8, 0xEE, 0xF4));
    QPainter p(&image);
    p.setBrush(QColor(0xB0, 0x30, 0x20));
    p.drawRect(80, 30, 80, 110);
    p.end();
    if (!image.save(picture, "JPG")) {
      if (why) *why = QStringLiteral("Beispielbild %1 kann nicht geschrieben werden.").arg(picture);
      return false;
    }
  }
  // LINE01 holds "#" and the path in 80 characters; a longer root gets no picture element.
  if (picture.size() <= 79) {
    DbsNew(*text, 'B', QString(), QString(), QString());
    text->SetFieldValue(QStringLiteral("LINE01"), QLatin1Char('#') + picture);
    const std::pair<const char*, const char*> geometry[] = {
        {"Pic_Top", "1"}, {"Pic_Left", "200"}, {"Pic_Width", "120"}, {"Pic_Hight", "80"}};
    for (const auto& [field, value] : geometry) text->SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(value));
    if (!DbsLink(*text, *head, last, 0, QStringLiteral("Bild"), why, &last)) return false;
  }

  DbsNew(*text, 'A', QString(), QString(), QStringLiteral("T"));
  if (!DbsLink(*text, *head, last, 0, QStringLiteral("Schlusstext"), why, &self)) return false;
  return DbsText(texts, self,
                 {QStringLiteral("Wir würden uns über Ihren Auftrag freuen."), QStringLiteral("Mit freundlichen Grüßen")},
                 QStringLiteral("Schlusstext"), why);
}

}  // namespace demo
