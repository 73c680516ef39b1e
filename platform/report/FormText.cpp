#include "FormText.h"

#include <QStringList>

#include <cmath>
#include <cstring>

#include "FormStream.h"
#include "TCodePages.h"

namespace report {

namespace {

QString Indent(int level) { return QString(level * 2, QLatin1Char(' ')); }

QString QuoteString(const QString& s) {
  if (s.isEmpty()) return QStringLiteral("''");
  QString out;
  bool inQuote = false;
  int lineLength = 0;
  for (QChar ch : s) {
    const ushort u = ch.unicode();
    if (u < 32 || u == 127) {
      if (inQuote) {
        out += QLatin1Char('\'');
        inQuote = false;
      }
      out += QStringLiteral("#%1").arg(u);
    } else {
      if (!inQuote) {
        out += QLatin1Char('\'');
        inQuote = true;
      }
      if (ch == QLatin1Char('\'')) out += QLatin1String("''");
      else out += ch;
    }
    if (++lineLength > 200) {  // very long strings are joined with +
      if (inQuote) out += QLatin1Char('\'');
      inQuote = false;
      out += QLatin1String(" +\n");
      lineLength = 0;
    }
  }
  if (inQuote) out += QLatin1Char('\'');
  return out;
}

QString FloatText(double v) {
  QString t = QString::number(v, 'g', 17);
  if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')) && !t.contains(QLatin1String("inf")) &&
      !t.contains(QLatin1String("nan")))
    t += QLatin1String(".0");
  return t;
}

void WriteValue(const TValue& v, int level, QString& out);

void WriteProps(const TPropertyBag& bag, int level, QString& out) {
  for (const TProperty& p : bag.Items()) {
    out += Indent(level) + QString::fromLatin1(p.Name) + QLatin1String(" = ");
    WriteValue(p.Value, level, out);
    out += QLatin1Char('\n');
  }
}

void WriteValue(const TValue& v, int level, QString& out) {
  switch (v.Type) {
    case vaInt8: case vaInt16: case vaInt32: case vaInt64: out += QString::number(v.Int); break;
    case vaExtended: out += FloatText(v.ToDouble()); break;
    case vaSingle: out += FloatText(v.ToDouble()) + QLatin1Char('s'); break;
    case vaCurrency: out += FloatText(v.ToDouble()) + QLatin1Char('c'); break;
    case vaDate: out += FloatText(v.ToDouble()) + QLatin1Char('d'); break;
    case vaDouble: out += FloatText(v.ToDouble()) + QLatin1Char('r'); break;
    case vaString: case vaLString: case vaWString: case vaUTF8String: {
      QString q = QuoteString(v.ToString());
      q.replace(QLatin1String("\n"), QLatin1String("\n") + Indent(level + 1));
      out += q;
      break;
    }
    case vaIdent: out += QString::fromLatin1(v.Raw); break;
    case vaFalse: out += QLatin1String("False"); break;
    case vaTrue: out += QLatin1String("True"); break;
    case vaNil: out += QLatin1String("nil"); break;
    case vaNull: out += QLatin1String("nil"); break;
    case vaSet: {
      QStringList names;
      for (const QByteArray& s : v.Set) names << QString::fromLatin1(s);
      out += QLatin1Char('[') + names.join(QLatin1String(", ")) + QLatin1Char(']');
      break;
    }
    case vaList:
      out += QLatin1Char('(');
      for (const TValue& item : v.List) {
        out += QLatin1Char('\n') + Indent(level + 1);
        WriteValue(item, level + 1, out);
      }
      out += QLatin1Char(')');
      break;
    case vaBinary: {
      out += QLatin1Char('{');
      const QByteArray hex = v.Raw.toHex().toUpper();
      for (qsizetype i = 0; i < hex.size(); i += 64)
        out += QLatin1Char('\n') + Indent(level + 1) + QString::fromLatin1(hex.mid(i, 64));
      out += QLatin1Char('}');
      break;
    }
    case vaCollection:
      out += QLatin1Char('<');
      for (const TCollectionItem& item : v.Items) {
        out += QLatin1Char('\n') + Indent(level + 1) + QLatin1String("item");
        if (item.HasOrder) out += QStringLiteral(" [%1]").arg(item.Order.Int);
        out += QLatin1Char('\n');
        WriteProps(item.Props, level + 2, out);
        out += Indent(level + 1) + QLatin1String("end");
      }
      out += QLatin1Char('>');
      break;
  }
}

void WriteComponent(const TStreamComponent* c, int level, QString& out) {
  const char* keyword = "object";
  if (c->HasFilerFlags && (c->FilerFlags & 1)) keyword = "inherited";
  else if (c->HasFilerFlags && (c->FilerFlags & 4)) keyword = "inline";
  out += Indent(level) + QLatin1String(keyword) + QLatin1Char(' ');
  if (!c->Name().isEmpty()) out += c->Name() + QLatin1String(": ");
  out += QString::fromLatin1(c->ClassName());
  if (c->HasFilerFlags && (c->FilerFlags & 2)) out += QStringLiteral(" [%1]").arg(c->ChildPos.Int);
  out += QLatin1Char('\n');
  WriteProps(c->Props(), level + 1, out);
  for (const TStreamComponent* child : c->Children()) WriteComponent(child, level + 1, out);
  out += Indent(level) + QLatin1String("end\n");
}

// ---------------------------------------------------------------------------------------------

struct TTextError {
  QString Detail;
};

class TParser {
 public:
  explicit TParser(const QString& text) : FText(text) {}

  [[noreturn]] void Fail(const QString& what) {
    throw TTextError{QStringLiteral("%1 in Zeile %2").arg(what).arg(FLine)};
  }

  void SkipBlanks() {
    while (FPos < FText.size()) {
      const QChar ch = FText[FPos];
      if (ch == QLatin1Char('\n')) ++FLine;
      if (!ch.isSpace()) break;
      ++FPos;
    }
  }
  bool AtEnd() {
    SkipBlanks();
    return FPos >= FText.size();
  }
  QChar Peek() {
    SkipBlanks();
    return FPos < FText.size() ? FText[FPos] : QChar();
  }
  void Expect(QChar ch) {
    if (Peek() != ch) Fail(QStringLiteral("\"%1\" erwartet").arg(ch));
    ++FPos;
  }
  static bool IsIdentChar(QChar ch) { return ch.isLetterOrNumber() || ch == QLatin1Char('_') || ch == QLatin1Char('.'); }
  QString Ident() {
    SkipBlanks();
    const qsizetype start = FPos;
    while (FPos < FText.size() && IsIdentChar(FText[FPos])) ++FPos;
    if (FPos == start) Fail(QStringLiteral("Name erwartet"));
    if (FPos - start > 255) Fail(QStringLiteral("Name zu lang"));
    return FText.mid(start, FPos - start);
  }
  bool PeekWord(const char* word) {
    SkipBlanks();
    const QLatin1String w(word);
    if (!FText.mid(FPos, w.size()).startsWith(w, Qt::CaseInsensitive)) return false;
    const qsizetype after = FPos + w.size();
    return after >= FText.size() || !IsIdentChar(FText[after]);
  }

  QString StringLiteral() {
    QString out;
    for (;;) {
      SkipBlanks();
      if (FPos >= FText.size()) Fail(QStringLiteral("Text erwartet"));
      const QChar ch = FText[FPos];
      if (ch == QLatin1Char('\'')) {
        ++FPos;
        for (;;) {
          if (FPos >= FText.size() || FText[FPos] == QLatin1Char('\n')) Fail(QStringLiteral("Text nicht abgeschlossen"));
          if (FText[FPos] == QLatin1Char('\'')) {
            if (FPos + 1 < FText.size() && FText[FPos + 1] == QLatin1Char('\'')) {
              out += QLatin1Char('\'');
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          out += FText[FPos++];
        }
      } else if (ch == QLatin1Char('#')) {
        ++FPos;
        const qsizetype start = FPos;
        while (FPos < FText.size() && FText[FPos].isDigit() && FPos - start < 6) ++FPos;
        bool ok = false;
        const uint code = FText.mid(start, FPos - start).toUInt(&ok);
        if (!ok || code > 0xFFFF) Fail(QStringLiteral("ungültiges Zeichen"));
        out += QChar(char16_t(code));
      } else {
        break;
      }
      if (out.size() > TFormStream::kMaxFileSize) Fail(QStringLiteral("Text zu lang"));
      // "+" joins the next piece.
      if (Peek() == QLatin1Char('+')) {
        ++FPos;
        continue;
      }
      if (Peek() != QLatin1Char('\'') && Peek() != QLatin1Char('#')) break;
    }
    return out;
  }

  TValue Value(int depth, bool wide) {
    if (depth > TFormStream::kMaxDepth) Fail(QStringLiteral("zu tief verschachtelt"));
    const QChar ch = Peek();
    if (ch.isNull()) Fail(QStringLiteral("Wert erwartet"));
    if (ch == QLatin1Char('\'') || ch == QLatin1Char('#')) {
      const QString s = StringLiteral();
      return wide ? TValue::FromWideString(s) : TValue::FromString(s);
    }
    if (ch == QLatin1Char('[')) {
      ++FPos;
      QList<QByteArray> names;
      while (Peek() != QLatin1Char(']')) {
        names.append(Ident().toLatin1());
        if (Peek() == QLatin1Char(',')) ++FPos;
        else if (Peek() != QLatin1Char(']')) Fail(QStringLiteral("\"]\" erwartet"));
      }
      ++FPos;
      return TValue::FromSet(names);
    }
    if (ch == QLatin1Char('(')) {
      ++FPos;
      TValue list;
      list.Type = vaList;
      while (Peek() != QLatin1Char(')')) list.List.push_back(Value(depth + 1, wide));
      ++FPos;
      return list;
    }
    if (ch == QLatin1Char('{')) {
      ++FPos;
      QByteArray hex;
      while (FPos < FText.size() && FText[FPos] != QLatin1Char('}')) {
        const QChar c = FText[FPos++];
        if (c == QLatin1Char('\n')) ++FLine;
        if (c.isSpace()) continue;
        if (!isxdigit(c.toLatin1())) Fail(QStringLiteral("ungültige Binärdaten"));
        hex.append(c.toLatin1());
      }
      if (FPos >= FText.size() || hex.size() % 2) Fail(QStringLiteral("ungültige Binärdaten"));
      ++FPos;
      return TValue::FromBinary(QByteArray::fromHex(hex));
    }
    if (ch == QLatin1Char('<')) {
      ++FPos;
      TValue coll;
      coll.Type = vaCollection;
      while (Peek() != QLatin1Char('>')) {
        if (!PeekWord("item")) Fail(QStringLiteral("\"item\" erwartet"));
        Ident();
        TCollectionItem item;
        if (Peek() == QLatin1Char('[')) {
          ++FPos;
          item.HasOrder = true;
          item.Order = Value(depth + 1, false);
          if (!item.Order.IsInteger()) Fail(QStringLiteral("Zahl erwartet"));
          Expect(QLatin1Char(']'));
        }
        while (!PeekWord("end")) Property(item.Props, nullptr, depth + 1);
        Ident();
        coll.Items.push_back(std::move(item));
      }
      ++FPos;
      return coll;
    }
    if (ch.isDigit() || ch == QLatin1Char('-') || ch == QLatin1Char('+')) {
      const qsizetype start = FPos;
      ++FPos;
      while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('.') ||
                                     ((FText[FPos] == QLatin1Char('-') || FText[FPos] == QLatin1Char('+')) &&
                                      FText[FPos - 1].toLower() == QLatin1Char('e'))))
        ++FPos;
      QString num = FText.mid(start, FPos - start);
      QChar suffix;
      if (!num.isEmpty() && QStringLiteral("scdr").contains(num.back()) && num.size() > 1) {
        suffix = num.back();
        num.chop(1);
      }
      bool ok = false;
      if (suffix.isNull() && !num.contains(QLatin1Char('.')) && !num.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        const qlonglong i = num.toLongLong(&ok);
        if (!ok) Fail(QStringLiteral("ungültige Zahl"));
        return TValue::FromInt(i);
      }
      const double d = num.toDouble(&ok);
      if (!ok) Fail(QStringLiteral("ungültige Zahl"));
      TValue v;
      if (suffix.isNull()) return TValue::FromExtended(d);
      if (suffix == QLatin1Char('s')) {
        const float f = float(d);
        v.Type = vaSingle;
        v.Raw = QByteArray(reinterpret_cast<const char*>(&f), 4);
      } else if (suffix == QLatin1Char('c')) {
        const int64_t c = int64_t(std::llround(d * 10000.0));
        v.Type = vaCurrency;
        v.Raw = QByteArray(reinterpret_cast<const char*>(&c), 8);
      } else {
        v.Type = suffix == QLatin1Char('d') ? vaDate : vaDouble;
        v.Raw = QByteArray(reinterpret_cast<const char*>(&d), 8);
      }
      return v;
    }
    const QString ident = Ident();
    if (ident.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return TValue::FromBool(true);
    if (ident.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return TValue::FromBool(false);
    if (ident.compare(QLatin1String("nil"), Qt::CaseInsensitive) == 0) {
      TValue v;
      v.Type = vaNil;
      return v;
    }
    return TValue::FromIdent(ident.toLatin1());
  }

  void Property(TPropertyBag& bag, const TClassInfo* info, int depth) {
    const QByteArray name = Ident().toLatin1();
    Expect(QLatin1Char('='));
    bool wide = false;
    if (info)
      for (const QByteArray& w : info->WideStrings)
        if (w == name) wide = true;
    bag.Items().push_back(TProperty{name, Value(depth, wide)});
  }

  void Component(TStreamComponent* host, TStreamComponent* parent, int depth) {
    if (depth > TFormStream::kMaxDepth) Fail(QStringLiteral("zu tief verschachtelt"));
    uint8_t flags = 0;
    if (PeekWord("inherited")) flags = 1;
    else if (PeekWord("inline")) flags = 4;
    else if (!PeekWord("object")) Fail(QStringLiteral("\"object\" erwartet"));
    Ident();
    QString name;
    QString className = Ident();
    if (Peek() == QLatin1Char(':')) {
      ++FPos;
      name = className;
      className = Ident();
    }
    TValue childPos;
    if (Peek() == QLatin1Char('[')) {
      ++FPos;
      childPos = Value(depth, false);
      if (!childPos.IsInteger()) Fail(QStringLiteral("Zahl erwartet"));
      Expect(QLatin1Char(']'));
      flags |= 2;
    }
    TStreamComponent* c = nullptr;
    if (!parent) {
      c = host;
      c->SetClassName(className.toLatin1());
    } else {
      c = TFormClassRegistry::Create(className.toLatin1());
      if (!c) Fail(QStringLiteral("Klasse %1 nicht gefunden").arg(className));
      c->setParent(host);
      parent->InsertChild(c);
    }
    c->SetName(name);
    c->HasFilerFlags = flags != 0;
    c->FilerFlags = flags;
    c->ChildPos = childPos;
    const TClassInfo* info = TFormClassRegistry::Info(className.toLatin1());
    for (;;) {
      if (AtEnd()) Fail(QStringLiteral("\"end\" fehlt"));
      if (PeekWord("end")) {
        Ident();
        break;
      }
      if (PeekWord("object") || PeekWord("inherited") || PeekWord("inline")) Component(host, c, depth + 1);
      else Property(c->Props(), info, depth);
    }
  }

 private:
  const QString& FText;
  qsizetype FPos = 0;
  int FLine = 1;
};

}  // namespace

bool TFormText::ToText(const QByteArray& fileBytes, QString* text, QString* error) {
  TStreamComponent host;
  if (!TFormStream::Read(fileBytes, &host, error)) return false;
  QString out;
  WriteComponent(&host, 0, out);
  if (text) *text = out;
  return true;
}

bool TFormText::FromText(const QString& text, QByteArray* fileBytes, QString* error) {
  TStreamComponent host;
  try {
    if (text.size() > TFormStream::kMaxFileSize) throw TTextError{QStringLiteral("Text zu lang")};
    TParser p(text);
    p.Component(&host, nullptr, 0);
    if (!p.AtEnd()) p.Fail(QStringLiteral("Text nach \"end\""));
  } catch (const TTextError& e) {
    if (error) *error = TFormStream::ErrorText(e.Detail);
    return false;
  }
  if (fileBytes) *fileBytes = TFormStream::Write(&host);
  return true;
}

}  // namespace report
