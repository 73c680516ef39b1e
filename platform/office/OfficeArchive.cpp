/*
 * Loads a zip archive whole into memory, writes it back, and turns XML parts into a tree that can
 * be edited and written out again. Read fills FEntries, Find gives access to one entry, and Write
 * packs them all into a new file. Between the two, TXmlDocument::Parse builds nodes from an
 * entry's bytes and Serialize gives the bytes to put back. Each node owns its children and points
 * back to its parent, a link that Insert and Take keep right. Read, Write and Parse report failure
 * by returning false, with a text in why if the caller passed one.
 */
#include "OfficeArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <zip.h>

namespace office {

namespace {

QString ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text belongs to the error object, so it is copied before zip_error_fini releases it.
  const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
  zip_error_fini(&error);
  return text;
}

}  // namespace

bool TOfficeArchive::Read(const QString& path, QString* why) {
  FEntries.clear();
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  if (!zip) {
    if (why) *why = ZipErrorText(code);
    return false;
  }
  // Every failure after opening goes through here: the archive is let go and the entries are
  // emptied, so a caller never sees a half-read list.
  auto fail = [&](const QString& text) {
    zip_discard(zip);
    FEntries.clear();
    if (why) *why = text;
    return false;
  };
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  // The negative count of an error is caught here as well, before it is used as a size below.
  if (count < 0 || count > kMaxEntries) return fail(QStringLiteral("zu viele Einträge"));
  // The sizes first: nothing is unpacked from an archive that would not fit.
  qint64 total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return fail(QStringLiteral("Eintrag nicht lesbar"));
    total += qint64(st.size);
    // The single size is compared unsigned, as a huge one could turn negative when converted to
    // qint64. The running total catches entries that fit one by one but not together.
    if (st.size > zip_uint64_t(kMaxBytes) || total > kMaxBytes) return fail(QStringLiteral("zu groß"));
  }
  FEntries.reserve(size_t(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_index(zip, zip_uint64_t(i), 0, &st);
    TArchiveEntry entry;
    entry.Name = QString::fromUtf8(st.name ? st.name : "");
    // Remembers whether the entry was uncompressed, so that Write can keep it that way.
    // OpenDocument, for one, wants its mimetype entry stored.
    entry.Stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
    zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
    if (!file) return fail(QStringLiteral("Eintrag nicht lesbar"));
    // The size has passed the limits in the first loop, so this allocation is bounded.
    entry.Data.resize(qsizetype(st.size));
    qint64 got = 0;
    // zip_fread may deliver less than asked for, so it is called until the entry is full. Both the
    // end (0) and an error (-1) leave the loop, and the comparison below reports either as
    // incomplete.
    while (got < entry.Data.size()) {
      const zip_int64_t n = zip_fread(file, entry.Data.data() + got, zip_uint64_t(entry.Data.size() - got));
      if (n <= 0) break;
      got += n;
    }
    zip_fclose(file);
    if (got != entry.Data.size()) return fail(QStringLiteral("Eintrag unvollständig"));
    FEntries.push_back(std::move(entry));
  }
  zip_discard(zip);
  return true;
}

bool TOfficeArchive::Write(const QString& path, QString* why) const {
  // The new archive is built beside the target and takes its place only when complete, so a
  // failure while packing leaves the existing file alone.
  const QString temporary = path + QStringLiteral(".part");
  QFile::remove(temporary);
  int code = 0;
  zip_t* zip = zip_open(QFile::encodeName(temporary).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) {
    if (why) *why = ZipErrorText(code);
    return false;
  }
  for (const TArchiveEntry& e : FEntries) {
    // The final 0 tells libzip not to free the buffer: the memory stays with the entry.
    zip_source_t* source = zip_source_buffer(zip, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
    const QByteArray name = e.Name.toUtf8();
    const zip_int64_t index = source ? zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      // A source is taken over by the archive only when zip_file_add succeeds; otherwise it still
      // has to be freed here.
      if (source) zip_source_free(source);
      // The text belongs to the archive, so it is fetched before zip_discard.
      if (why) *why = QString::fromLocal8Bit(zip_strerror(zip));
      zip_discard(zip);
      QFile::remove(temporary);
      return false;
    }
    zip_set_file_compression(zip, zip_uint64_t(index), e.Stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  // The buffers are read while the archive is closed, so the entries must live until then.
  if (zip_close(zip) != 0) {
    if (why) *why = QString::fromLocal8Bit(zip_strerror(zip));
    // A failed zip_close leaves the archive open, so it has to be discarded as well.
    zip_discard(zip);
    QFile::remove(temporary);
    return false;
  }
  // QFile::rename does not overwrite, so the old file has to go first.
  QFile::remove(path);
  if (!QFile::rename(temporary, path)) {
    if (why) *why = QStringLiteral("Umbenennen fehlgeschlagen");
    QFile::remove(temporary);
    return false;
  }
  return true;
}

// The name must match exactly, letter case included. The pointer leads into FEntries and is lost
// with the next Read.
TArchiveEntry* TOfficeArchive::Find(const QString& name) {
  for (TArchiveEntry& e : FEntries)
    if (e.Name == name) return &e;
  return nullptr;
}

// ---- XML ---------------------------------------------------------------------------------

QString TXmlNode::Attribute(const QString& name) const {
  for (const auto& a : Attributes)
    if (a.first == name) return a.second;
  // An absent attribute gives a null string, which is how Parse tells that a declaration is still
  // missing.
  return QString();
}

// An existing attribute keeps its position, so the written order changes only by additions at the
// end.
void TXmlNode::SetAttribute(const QString& name, const QString& value) {
  for (auto& a : Attributes)
    if (a.first == name) {
      a.second = value;
      return;
    }
  Attributes.push_back({name, value});
}

TXmlNode* TXmlNode::Append(std::unique_ptr<TXmlNode> child) { return Insert(int(Children.size()), std::move(child)); }

// The index may run from 0 to the number of children, the latter meaning the end. The child's
// address is taken before the move, which empties the pointer.
TXmlNode* TXmlNode::Insert(int index, std::unique_ptr<TXmlNode> child) {
  child->Parent = this;
  TXmlNode* raw = child.get();
  Children.insert(Children.begin() + index, std::move(child));
  return raw;
}

// Ownership passes to the caller; letting the result go deletes the whole subtree. The index must
// be that of an existing child, as it is not checked.
std::unique_ptr<TXmlNode> TXmlNode::Take(int index) {
  std::unique_ptr<TXmlNode> child = std::move(Children[size_t(index)]);
  Children.erase(Children.begin() + index);
  child->Parent = nullptr;
  return child;
}

int TXmlNode::IndexOf(const TXmlNode* child) const {
  for (size_t i = 0; i < Children.size(); ++i)
    if (Children[i].get() == child) return int(i);
  return -1;
}

std::unique_ptr<TXmlNode> TXmlNode::Clone() const {
  auto copy = std::make_unique<TXmlNode>();
  copy->Kind = Kind;
  copy->Name = Name;
  copy->Attributes = Attributes;
  copy->Text = Text;
  copy->Children.reserve(Children.size());
  // Append sets the Parent of each copied child, so the links run within the copy. The top node is
  // not attached to the original's parent.
  for (const auto& c : Children) copy->Append(c->Clone());
  return copy;
}

TXmlNode* TXmlNode::Child(const QString& name) const {
  for (const auto& c : Children)
    if (c->Kind == kElement && c->Name == name) return c.get();
  return nullptr;
}

std::unique_ptr<TXmlNode> TXmlNode::MakeElement(const QString& name) {
  auto node = std::make_unique<TXmlNode>();
  node->Name = name;
  return node;
}

std::unique_ptr<TXmlNode> TXmlNode::MakeText(const QString& text) {
  auto node = std::make_unique<TXmlNode>();
  node->Kind = kText;
  node->Text = text;
  return node;
}

bool TXmlDocument::Parse(const QByteArray& bytes, QString* why) {
  Root.reset();
  Prolog.clear();
  HasDeclaration = false;
  QXmlStreamReader reader(bytes);
  // Prefixes stay as written: the tree keeps qualified names and the declarations as attributes.
  reader.setNamespaceProcessing(false);
  // The element currently open; null before the root starts and after it ends.
  TXmlNode* current = nullptr;
  auto fail = [&](const QString& text) {
    Root.reset();
    if (why) *why = text;
    return false;
  };
  auto addCharacter = [&](TXmlNode::TKind kind, const QString& name, const QString& text) {
    auto node = std::make_unique<TXmlNode>();
    node->Kind = kind;
    node->Name = name;
    node->Text = text;
    // Outside the root, comments and instructions are kept in Prolog, while text, which can only
    // be white space there, is dropped.
    if (current) current->Append(std::move(node));
    else if (kind != TXmlNode::kText) Prolog.push_back(std::move(node));
  };
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartDocument:
        // The reader reports an empty version when there is no declaration. Serialize then writes
        // none either.
        HasDeclaration = !reader.documentVersion().isEmpty();
        Version = reader.documentVersion().toString();
        Encoding = reader.documentEncoding().toString();
        Standalone = reader.isStandaloneDocument();
        break;
      // Refusing a DTD also means that no entities can be defined in the document; only the
      // predefined ones are resolved.
      case QXmlStreamReader::DTD: return fail(QStringLiteral("DTD im Dokument"));
      case QXmlStreamReader::EntityReference: return fail(QStringLiteral("Entität im Dokument"));
      case QXmlStreamReader::StartElement: {
        auto node = TXmlNode::MakeElement(reader.qualifiedName().toString());
        for (const QXmlStreamAttribute& a : reader.attributes())
          node->Attributes.push_back({a.qualifiedName().toString(), a.value().toString()});
        for (const QXmlStreamNamespaceDeclaration& d : reader.namespaceDeclarations()) {
          const QString name = d.prefix().isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + d.prefix().toString();
          // A declaration already listed among the attributes is not added twice, which would make
          // the written element invalid.
          if (node->Attribute(name).isNull()) node->Attributes.push_back({name, d.namespaceUri().toString()});
        }
        if (current) {
          // The new element becomes the open one, so what follows is attached to it until its end
          // tag.
          current = current->Append(std::move(node));
        } else {
          if (Root) return fail(QStringLiteral("mehrere Wurzelelemente"));
          Root = std::move(node);
          current = Root.get();
        }
        break;
      }
      // Climbs one level. At the end of the root the parent is null, which puts the parser back
      // outside.
      case QXmlStreamReader::EndElement: current = current ? current->Parent : nullptr; break;
      case QXmlStreamReader::Characters:
        // CDATA keeps its own kind, so it is written back as a section and not as escaped text.
        addCharacter(reader.isCDATA() ? TXmlNode::kCData : TXmlNode::kText, QString(), reader.text().toString());
        break;
      case QXmlStreamReader::Comment: addCharacter(TXmlNode::kComment, QString(), reader.text().toString()); break;
      case QXmlStreamReader::ProcessingInstruction:
        addCharacter(TXmlNode::kInstruction, reader.processingInstructionTarget().toString(),
                     reader.processingInstructionData().toString());
        break;
      default: break;
    }
  }
  // An error also ends the loop, possibly with half a tree built, so it is checked before Root and
  // the tree is dropped.
  if (reader.hasError()) return fail(reader.errorString());
  if (!Root) return fail(QStringLiteral("kein Wurzelelement"));
  return true;
}

namespace {

// XML 1.0 allows no control characters but tab, line feed and carriage return: others are
// dropped, so that a value from a record never makes a part unreadable.
bool XmlAllowed(char16_t u) { return u >= 0x20 || u == 0x9 || u == 0xA || u == 0xD; }

// A parser turns a bare carriage return into a line feed, and tabs and line feeds in attributes
// into spaces. They are escaped so that the value survives being read again. Disallowed characters
// count too, because they force the slow path that drops them.
bool NeedsEscape(char16_t u, bool attribute) {
  return u == u'&' || u == u'<' || u == u'>' || u == u'\r' || (attribute && (u == u'"' || u == u'\t' || u == u'\n')) ||
         !XmlAllowed(u);
}

void AppendEscaped(QString& out, const QString& text, bool attribute) {
  // Most texts need nothing: they go in whole.
  const QChar* p = text.constData();
  qsizetype plain = 0;
  while (plain < text.size() && !NeedsEscape(p[plain].unicode(), attribute)) ++plain;
  if (plain == text.size()) {
    out += text;
    return;
  }
  // The clean start is copied in one piece, and only the rest is looked at character by character.
  out += QStringView(p, plain);
  for (QChar c : QStringView(p + plain, text.size() - plain)) {
    switch (c.unicode()) {
      case u'&': out += QLatin1String("&amp;"); break;
      case u'<': out += QLatin1String("&lt;"); break;
      case u'>': out += QLatin1String("&gt;"); break;
      case u'"':
        if (attribute) out += QLatin1String("&quot;");
        else out += c;
        break;
      case u'\t':
        if (attribute) out += QLatin1String("&#9;");
        else out += c;
        break;
      case u'\n':
        if (attribute) out += QLatin1String("&#10;");
        else out += c;
        break;
      case u'\r': out += QLatin1String("&#13;"); break;
      default:
        // A character such as 0x0B matches no case above and fails this test, so it disappears
        // without a replacement.
        if (XmlAllowed(c.unicode())) out += c;
        break;
    }
  }
}

// Calls itself for the children, so the depth of the calls follows the depth of the tree. No
// indentation or line breaks are added, since white space can be content in a document.
void WriteXmlNode(QString& out, const TXmlNode& n) {
  switch (n.Kind) {
    case TXmlNode::kElement:
      out += QLatin1Char('<');
      out += n.Name;
      for (const auto& a : n.Attributes) {
        out += QLatin1Char(' ');
        out += a.first;
        out += QLatin1String("=\"");
        AppendEscaped(out, a.second, true);
        out += QLatin1Char('"');
      }
      // Tests for child nodes, not for text: an element holding one empty text node still gets a
      // start and an end tag.
      if (n.Children.empty()) {
        out += QLatin1String("/>");
        break;
      }
      out += QLatin1Char('>');
      for (const auto& c : n.Children) WriteXmlNode(out, *c);
      out += QLatin1String("</");
      out += n.Name;
      out += QLatin1Char('>');
      break;
    case TXmlNode::kText: AppendEscaped(out, n.Text, false); break;
    case TXmlNode::kCData: {
      // A "]]>" inside splits the section, as writers do.
      QString text = n.Text;
      // The two brackets end the first section and the closing angle bracket begins the second, so
      // neither holds the full end mark. Read back, the content is the same but comes as two
      // sections.
      text.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
      out += QLatin1String("<![CDATA[") + text + QLatin1String("]]>");
      break;
    }
    case TXmlNode::kComment: out += QLatin1String("<!--") + n.Text + QLatin1String("-->"); break;
    case TXmlNode::kInstruction:
      out += QLatin1String("<?") + n.Name;
      if (!n.Text.isEmpty()) out += QLatin1Char(' ') + n.Text;
      out += QLatin1String("?>");
      break;
  }
}

}  // namespace

QByteArray TXmlDocument::Serialize() const {
  QString text;
  text.reserve(64 * 1024);
  for (const auto& p : Prolog) WriteXmlNode(text, *p);
  // Without a Root only the prolog, if there is one, is written.
  if (Root) WriteXmlNode(text, *Root);
  QByteArray out;
  // The declaration names UTF-8 whatever Encoding says, because toUtf8 below makes the bytes.
  if (HasDeclaration) {
    // The declaration as the word processors write it, standalone included when it was there.
    out = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"");
    if (Standalone) out += QByteArrayLiteral(" standalone=\"yes\"");
    out += QByteArrayLiteral("?>\n");
  }
  out += text.toUtf8();
  return out;
}

}  // namespace office
