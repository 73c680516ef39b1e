/*
 * Fills the merge fields of an RTF, DOCX or ODT document from a table of records and writes one
 * document that repeats the content for each record, with page breaks between. The source's suffix
 * picks the path: RTF goes through QTextDocument, the other two are unpacked, changed as XML trees
 * and packed again. All paths look values up through a TRecordValue, where null means "leave the
 * field as it is" and an empty string means "replace it with nothing". The tree functions first
 * collect raw node pointers and then change the tree, so a node must not be used after it has been
 * detached.
 */
#include "OfficeMerge.h"

#include "OfficeArchive.h"
#include "RichTextTools.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TCodePages.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <functional>
#include <memory>

namespace office {

// Case is ignored, so a field «NAME» finds the column "Name". If two columns share a name the
// first one wins; -1 means there is no such column.
int TMergeData::IndexOf(const QString& name) const {
  for (int i = 0; i < Names.size(); ++i)
    if (Names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// A one-pass reader for quoted, delimited text. The first line becomes the names and the rest the
// records, whose lengths are not checked against the names; ValuesOf copes with short ones.
TMergeData ParseMergeData(const QByteArray& bytes) {
  const QString text = TCodePages::ToUnicode(bytes, TCodePages::cpAnsi);
  TMergeData data;
  QVector<QStringList> lines;
  QStringList values;
  QString value;
  // "any" tells an empty line from one that holds something: a line consisting of just "" still
  // counts as a record with one empty value.
  bool quoted = false, any = false;
  QChar delimiter;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // Inside quotes, delimiters and line breaks belong to the value, so one record may span
    // several lines.
    if (quoted) {
      if (c == QLatin1Char('"')) {
        // A doubled quote stands for one quote character: "a""b" gives a"b. The extra step skips
        // the second of the pair.
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
          value += c;
          ++i;
        } else {
          quoted = false;
        }
      } else {
        value += c;
      }
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted = true;
      any = true;
    } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // CR LF counts as one line end; a lone CR or LF ends a line as well.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      // Blank lines are dropped here. The line a, gives two values, "a" and an empty one, since
      // the text after the last delimiter is added too.
      if (any || !values.isEmpty()) {
        values << value;
        lines << values;
      }
      values.clear();
      value.clear();
      any = false;
    } else if ((c == QLatin1Char(',') || c == QLatin1Char('\t')) && (delimiter.isNull() || c == delimiter)) {
      // The first delimiter outside quotes decides for the whole file.
      delimiter = c;
      values << value;
      value.clear();
      any = true;
    } else {
      value += c;
      any = true;
    }
  }
  // The last line may lack a line break, so what has been gathered by then is stored here.
  if (any || !values.isEmpty()) {
    values << value;
    lines << values;
  }
  if (lines.isEmpty()) return data;
  // Taking the names out shifts the rest: record 0 is the second non-blank line of the file.
  data.Names = lines.takeFirst();
  data.Records = lines;
  return data;
}

// If the file can't be opened, data keeps its former content. The message names the file without
// its folder.
bool ReadMergeDataFile(const QString& path, TMergeData& data, QString* why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (why) *why = QStringLiteral("Die Datendatei \"%1\" kann nicht gelesen werden.").arg(QFileInfo(path).fileName());
    return false;
  }
  data = ParseMergeData(file.readAll());
  return true;
}

// The suffix alone decides; the content is not looked at. Templates share the kind of their
// documents, so "Brief.DOTX" gives Docx.
TDocumentKind DocumentKindOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == QLatin1String("rtf")) return TDocumentKind::Rtf;
  if (suffix == QLatin1String("docx") || suffix == QLatin1String("docm") || suffix == QLatin1String("dotx") ||
      suffix == QLatin1String("dotm"))
    return TDocumentKind::Docx;
  if (suffix == QLatin1String("odt") || suffix == QLatin1String("ott")) return TDocumentKind::Odt;
  return TDocumentKind::Unknown;
}

namespace {

using TRecordValue = std::function<const QString*(const QString& name)>;

// The returned function holds a reference to data and hands out pointers into it, so data must
// outlive it and stay unchanged while it is in use.
TRecordValue ValuesOf(const TMergeData& data, int record) {
  return [&data, record](const QString& name) -> const QString* {
    const int index = data.IndexOf(name);
    if (index < 0 || record < 0 || record >= data.Records.size()) return nullptr;
    // A record shorter than the list of names yields this empty string rather than null, so the
    // field is cleared and not left standing. It is static because its address leaves the
    // function.
    static const QString empty;
    const QStringList& values = data.Records[record];
    return index < values.size() ? &values[index] : &empty;
  };
}

// Appends matches in document order, an outer one before those inside it. The start node itself is
// not tested, only what lies below it. Without intoMatches the search stops at a match, so
// elements nested in it are not found.
void CollectElements(TXmlNode* node, const QString& name, std::vector<TXmlNode*>& out, bool intoMatches = false) {
  for (auto& c : node->Children) {
    if (c->Kind != TXmlNode::kElement) continue;
    if (c->Name == name) {
      out.push_back(c.get());
      if (!intoMatches) continue;
    }
    CollectElements(c.get(), name, out, intoMatches);
  }
}

// Joins the direct text and CDATA children; text inside child elements is not included.
QString OwnText(const TXmlNode* node) {
  QString text;
  for (const auto& c : node->Children)
    if (c->Kind == TXmlNode::kText || c->Kind == TXmlNode::kCData) text += c->Text;
  return text;
}

void SetOwnText(TXmlNode* node, const QString& text) {
  // Runs backwards because Take shifts the indices of the children after i. Child elements and
  // comments stay, and the new text goes behind them.
  for (int i = int(node->Children.size()) - 1; i >= 0; --i)
    if (node->Children[size_t(i)]->Kind == TXmlNode::kText || node->Children[size_t(i)]->Kind == TXmlNode::kCData)
      node->Take(i);
  if (!text.isEmpty()) node->Append(TXmlNode::MakeText(text));
}

// The name of a "MERGEFIELD Name \* MERGEFORMAT" instruction; empty for other fields.
QString MergeFieldName(const QString& instruction) {
  static const QRegularExpression re(QStringLiteral("^\\s*MERGEFIELD\\s+(?:\"([^\"]*)\"|([^\\s\\\\]+))"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(instruction);
  if (!m.hasMatch()) return QString();
  // Group 1 is the quoted form, which may contain blanks ("First Name"); group 2 is the bare form,
  // which ends at a blank or backslash.
  return m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
}

// ---- «Name» over the text pieces of one paragraph ------------------------------------------

// A piece of a paragraph's text: its current text and how to put a changed one back.
struct TTextPiece {
  QString Text;
  std::function<void(const QString&)> Put;
};

// A field may be split over several pieces, so the scan runs over the joined text and the result
// is mapped back. With the pieces "Hallo «Na" and "me»!" the field covers 6 to 12 and the pieces
// start at 0 and 9. For the value "Eva" the first piece becomes "Hallo Eva" and the second "!".
void ReplaceGuillemetFields(std::vector<TTextPiece>& pieces, const TRecordValue& values) {
  QString whole;
  std::vector<qsizetype> starts;
  for (const TTextPiece& p : pieces) {
    starts.push_back(whole.size());
    whole += p.Text;
  }
  const QList<richtext::TMergeField> fields = richtext::ScanMergeFields(whole);
  if (fields.isEmpty()) return;
  std::vector<bool> changed(pieces.size(), false);
  // From the last field to the first: the offsets of the earlier ones stay valid.
  for (qsizetype f = fields.size() - 1; f >= 0; --f) {
    const richtext::TMergeField& field = fields[f];
    const QString* value = values(field.Name);
    if (!value) continue;
    const qsizetype begin = field.Position, end = field.Position + field.Length;
    // The whole value goes into the first piece the field touches, so it takes on that piece's
    // formatting; the other pieces just lose their share of the field.
    bool first = true;
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The starts are those of the original text, while the size is the current one. That fits
      // because a later field's replacement changes nothing in front of its own beginning.
      const qsizetype s = starts[i], e = s + pieces[i].Text.size();
      if (e <= begin || s >= end) continue;
      QString& text = pieces[i].Text;
      const qsizetype from = std::max(begin, s) - s, to = std::min(end, e) - s;
      text.replace(from, to - from, first ? *value : QString());
      first = false;
      changed[i] = true;
    }
  }
  // Put is called once per changed piece, after all fields are done; untouched nodes are not
  // rewritten.
  for (size_t i = 0; i < pieces.size(); ++i)
    if (changed[i]) pieces[i].Put(pieces[i].Text);
}

// ---- DOCX -------------------------------------------------------------------------------

const QString kRun = QStringLiteral("w:r");

// A run showing Value: the model's formatting (w:rPr) and one w:t.
std::unique_ptr<TXmlNode> ValueRun(const TXmlNode* model, const QString& value) {
  auto run = TXmlNode::MakeElement(kRun);
  if (model)
    if (TXmlNode* rpr = model->Child(QStringLiteral("w:rPr"))) run->Append(rpr->Clone());
  TXmlNode* t = run->Append(TXmlNode::MakeElement(QStringLiteral("w:t")));
  // Without this attribute, blanks at the start or end of the value would be lost when Word reads
  // the text.
  t->SetAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
  if (!value.isEmpty()) t->Append(TXmlNode::MakeText(value));
  return run;
}

// Gives "begin", "separate" or "end" for a run that carries a field mark and an empty string for
// other runs.
QString FieldCharType(const TXmlNode* run) {
  const TXmlNode* c = run->Child(QStringLiteral("w:fldChar"));
  return c ? c->Attribute(QStringLiteral("w:fldCharType")) : QString();
}

bool HasText(const TXmlNode* run) { return run->Child(QStringLiteral("w:t")) != nullptr; }

void DetachNode(TXmlNode* node) {
  // Take hands back ownership and the result is dropped, so the node and its subtree are destroyed
  // here. A node without a parent is left alone.
  if (TXmlNode* parent = node->Parent) parent->Take(parent->IndexOf(node));
}

// A complex field is spread over sibling runs: begin, instruction, separate, shown result, end.
// Take runs 0 begin, 1 " MERGEFIELD Na", 2 "me ", 3 separate, 4 the result, 5 end: the instruction
// joins to " MERGEFIELD Name ", a new run formatted like run 4 goes in front of run 0, and runs 0
// to 5 are removed. A field with no end mark is not touched.
void MergeComplexFields(TXmlNode* root, const TRecordValue& values) {
  std::vector<TXmlNode*> runs;
  CollectElements(root, kRun, runs);
  struct TFrame {
    size_t Begin;
    // -1 means no separate mark has been seen, and so far runs still count as instruction text. A
    // field without a shown result keeps -1 to its end.
    long Separate = -1;
    QString Instruction;
  };
  struct TField {
    size_t Begin, End;
    long Separate;
    QString Name;
  };
  std::vector<TFrame> stack;
  std::vector<TField> fields;
  for (size_t i = 0; i < runs.size(); ++i) {
    const QString type = FieldCharType(runs[i]);
    if (type == QLatin1String("begin")) {
      stack.push_back({i, -1, QString()});
    } else if (type == QLatin1String("separate")) {
      if (!stack.empty()) stack.back().Separate = long(i);
    } else if (type == QLatin1String("end")) {
      if (stack.empty()) continue;
      const TFrame frame = stack.back();
      stack.pop_back();
      // The frame is already popped here, so an inner field is dropped while the outer one goes on
      // collecting.
      if (!stack.empty()) continue;  // only the outermost field is merged
      const QString name = MergeFieldName(frame.Instruction);
      // Fields of other types and names without a column are not recorded and stay in the
      // document.
      if (!name.isEmpty() && values(name)) fields.push_back({frame.Begin, i, frame.Separate, name});
    } else if (!stack.empty() && stack.back().Separate < 0) {
      if (TXmlNode* instr = runs[i]->Child(QStringLiteral("w:instrText"))) stack.back().Instruction += OwnText(instr);
    }
  }
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    // The shown result supplies the formatting if it has a run with text; otherwise the begin run
    // does.
    const TXmlNode* model = runs[it->Begin];
    if (it->Separate >= 0)
      for (size_t i = size_t(it->Separate) + 1; i < it->End; ++i)
        if (HasText(runs[i])) {
          model = runs[i];
          break;
        }
    TXmlNode* begin = runs[it->Begin];
    // The new run must be inserted before the loop below destroys the begin run, which marks the
    // place, and the model, whose formatting is cloned.
    begin->Parent->Insert(begin->Parent->IndexOf(begin), ValueRun(model, *values(it->Name)));
    // Each run is taken from its own parent, so a field reaching over several paragraphs loses its
    // runs but the paragraphs remain.
    for (size_t i = it->Begin; i <= it->End; ++i) DetachNode(runs[i]);
  }
}

void MergeSimpleFields(TXmlNode* root, const TRecordValue& values) {
  std::vector<TXmlNode*> simple;
  CollectElements(root, QStringLiteral("w:fldSimple"), simple, true);
  // Goes from the last to the first because nested fields are in the list too: an inner one is
  // handled before detaching the outer one destroys it. The other way round its pointer would
  // dangle.
  for (auto it = simple.rbegin(); it != simple.rend(); ++it) {
    TXmlNode* field = *it;
    const QString name = MergeFieldName(field->Attribute(QStringLiteral("w:instr")));
    if (name.isEmpty() || !values(name)) continue;
    std::vector<TXmlNode*> runs;
    CollectElements(field, kRun, runs);
    TXmlNode* parent = field->Parent;
    parent->Insert(parent->IndexOf(field), ValueRun(runs.empty() ? nullptr : runs.front(), *values(name)));
    DetachNode(field);
  }
}

// The w:t elements of a paragraph, not those of paragraphs inside it (text boxes).
void CollectDocxTexts(TXmlNode* node, std::vector<TXmlNode*>& out) {
  for (auto& c : node->Children) {
    if (c->Kind != TXmlNode::kElement || c->Name == QLatin1String("w:p")) continue;
    if (c->Name == QLatin1String("w:t")) out.push_back(c.get());
    else CollectDocxTexts(c.get(), out);
  }
}

void MergeDocxGuillemets(TXmlNode* root, const TRecordValue& values) {
  std::vector<TXmlNode*> paragraphs;
  // Paragraphs in text boxes lie inside other paragraphs and need intoMatches to be found.
  // CollectDocxTexts stops at inner paragraphs, so each text is handled with its nearest
  // paragraph.
  CollectElements(root, QStringLiteral("w:p"), paragraphs, true);
  for (TXmlNode* p : paragraphs) {
    std::vector<TXmlNode*> texts;
    CollectDocxTexts(p, texts);
    // Paragraphs without an opening guillemet (U+00AB) are skipped before any pieces are built.
    if (std::none_of(texts.begin(), texts.end(), [](const TXmlNode* t) { return OwnText(t).contains(QChar(0xAB)); }))
      continue;
    std::vector<TTextPiece> pieces;
    for (TXmlNode* t : texts)
      pieces.push_back({OwnText(t), [t](const QString& text) {
                          SetOwnText(t, text);
                          t->SetAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
                        }});
    ReplaceGuillemetFields(pieces, values);
  }
}

void MergeDocxPart(TXmlNode* root, const TRecordValue& values) {
  // Real fields go first. Word usually shows «Name» as a field's result, and the last step would
  // otherwise fill that text and leave the field around it.
  MergeComplexFields(root, values);
  MergeSimpleFields(root, values);
  MergeDocxGuillemets(root, values);
}

std::unique_ptr<TXmlNode> DocxPageBreak() {
  auto p = TXmlNode::MakeElement(QStringLiteral("w:p"));
  TXmlNode* r = p->Append(TXmlNode::MakeElement(kRun));
  TXmlNode* br = r->Append(TXmlNode::MakeElement(QStringLiteral("w:br")));
  br->SetAttribute(QStringLiteral("w:type"), QStringLiteral("page"));
  return p;
}

// ---- ODT --------------------------------------------------------------------------------

const QString kOdtBreakStyle = QStringLiteral("Serienbrief_Seitenumbruch");

void MergeOdtDatabaseFields(TXmlNode* root, const TRecordValue& values) {
  std::vector<TXmlNode*> fields;
  CollectElements(root, QStringLiteral("text:database-display"), fields, true);
  // Backwards for the same reason as in MergeSimpleFields: a match may lie inside another one.
  for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
    TXmlNode* field = *it;
    const QString* value = values(field->Attribute(QStringLiteral("text:column-name")));
    if (!value) continue;
    TXmlNode* parent = field->Parent;
    parent->Insert(parent->IndexOf(field), TXmlNode::MakeText(*value));
    DetachNode(field);
  }
}

bool IsOdtParagraph(const TXmlNode* n) {
  return n->Kind == TXmlNode::kElement && (n->Name == QLatin1String("text:p") || n->Name == QLatin1String("text:h"));
}

void CollectOdtTexts(TXmlNode* node, std::vector<TXmlNode*>& out) {
  for (auto& c : node->Children) {
    // Frames and notes are left out because their text is not part of the paragraph's running
    // text; the walk in MergeOdtGuillemets reaches the paragraphs inside them separately.
    if (c->Kind == TXmlNode::kText) out.push_back(c.get());
    else if (c->Kind == TXmlNode::kElement && !IsOdtParagraph(c.get()) && c->Name != QLatin1String("draw:frame") &&
             c->Name != QLatin1String("text:note"))
      CollectOdtTexts(c.get(), out);
  }
}

void MergeOdtGuillemets(TXmlNode* root, const TRecordValue& values) {
  std::vector<TXmlNode*> paragraphs;
  std::function<void(TXmlNode*)> walk = [&](TXmlNode* n) {
    for (auto& c : n->Children) {
      if (IsOdtParagraph(c.get())) paragraphs.push_back(c.get());
      // Descends into paragraphs as well, which is how those in frames and notes are found.
      if (c->Kind == TXmlNode::kElement) walk(c.get());
    }
  };
  walk(root);
  for (TXmlNode* p : paragraphs) {
    std::vector<TXmlNode*> texts;
    CollectOdtTexts(p, texts);
    std::vector<TTextPiece> pieces;
    for (TXmlNode* t : texts) pieces.push_back({t->Text, [t](const QString& text) { t->Text = text; }});
    ReplaceGuillemetFields(pieces, values);
  }
}

void MergeOdtPart(TXmlNode* root, const TRecordValue& values) {
  MergeOdtDatabaseFields(root, values);
  MergeOdtGuillemets(root, values);
}

// Elements such as text:sequence-decls that stand once at the start of the text. RepeatBody keeps
// them out of the repeated content, where they would be declared again for each record.
bool IsOdtDeclaration(const TXmlNode* n) {
  return n->Kind == TXmlNode::kElement &&
         (n->Name.endsWith(QLatin1String("-decls")) || n->Name == QLatin1String("office:forms") ||
          n->Name.startsWith(QLatin1String("table:calculation-settings")) ||
          n->Name == QLatin1String("table:content-validations") || n->Name == QLatin1String("table:label-ranges"));
}

void AddOdtBreakStyle(TXmlNode* root) {
  TXmlNode* styles = root->Child(QStringLiteral("office:automatic-styles"));
  if (!styles) {
    // A missing style section is placed right before office:body, as the format wants the styles
    // ahead of the body; without a body it goes to the end.
    int at = root->IndexOf(root->Child(QStringLiteral("office:body")));
    styles = root->Insert(at < 0 ? int(root->Children.size()) : at,
                          TXmlNode::MakeElement(QStringLiteral("office:automatic-styles")));
  }
  TXmlNode* style = styles->Append(TXmlNode::MakeElement(QStringLiteral("style:style")));
  style->SetAttribute(QStringLiteral("style:name"), kOdtBreakStyle);
  style->SetAttribute(QStringLiteral("style:family"), QStringLiteral("paragraph"));
  TXmlNode* props = style->Append(TXmlNode::MakeElement(QStringLiteral("style:paragraph-properties")));
  props->SetAttribute(QStringLiteral("fo:break-before"), QStringLiteral("page"));
}

std::unique_ptr<TXmlNode> OdtPageBreak() {
  auto p = TXmlNode::MakeElement(QStringLiteral("text:p"));
  // The style comes from AddOdtBreakStyle, which must have run on the same document, or the
  // paragraph would not break the page.
  p->SetAttribute(QStringLiteral("text:style-name"), kOdtBreakStyle);
  return p;
}

// ---- both archives ----------------------------------------------------------------------

// Repeats the content of Body once per record; Keep tells the children that stay once (at the
// start: declarations; at the end: the section properties).
void RepeatBody(TXmlNode* body, int records, const std::function<bool(const TXmlNode*, bool atEnd)>& keep,
                const std::function<void(TXmlNode*, int)>& merge,
                const std::function<std::unique_ptr<TXmlNode>()>& pageBreak) {
  // The children are split into head, repeated content and tail. With three records the body
  // becomes head, content, break, content, break, content, tail.
  std::vector<std::unique_ptr<TXmlNode>> head, content, tail;
  while (!body->Children.empty()) {
    std::unique_ptr<TXmlNode> c = body->Take(0);
    // Once the first child has gone into the content, later ones are no longer tested for the
    // head.
    if (content.empty() && keep(c.get(), false)) head.push_back(std::move(c));
    else content.push_back(std::move(c));
  }
  while (!content.empty() && keep(content.back().get(), true)) {
    // Inserted at the front because the children are taken from the back; this keeps their order.
    tail.insert(tail.begin(), std::move(content.back()));
    content.pop_back();
  }
  for (auto& c : head) body->Append(std::move(c));
  for (int r = 0; r < records; ++r) {
    // The merge functions search below the node they are given, so the copies need a common parent
    // for top-level paragraphs to be found. The holder itself never enters the document.
    auto holder = TXmlNode::MakeElement(QStringLiteral("holder"));
    // Merging replaces the fields, so each record works on a fresh copy and the content stays as
    // the pattern.
    for (const auto& c : content) holder->Append(c->Clone());
    merge(holder.get(), r);
    if (r > 0) body->Append(pageBreak());
    while (!holder->Children.empty()) body->Append(holder->Take(0));
  }
  for (auto& c : tail) body->Append(std::move(c));
}

bool ReplaceBytes(TArchiveEntry* entry, const QByteArray& from, const QByteArray& to) {
  if (!entry || !entry->Data.contains(from)) return false;
  entry->Data.replace(from, to);
  return true;
}

// Parts are changed in memory and the target is written at the very end, so a part that can't be
// parsed leaves the target untouched.
TMergeStatus MergeArchive(const TMergeRequest& request, const TMergeData& data, TDocumentKind kind, QString* why) {
  TOfficeArchive archive;
  if (!archive.Read(request.Source, why)) return TMergeStatus::Unreadable;
  // With no records this is 0 even for FirstRecordOnly; the document is then written with its
  // fields unmerged.
  const int records = request.FirstRecordOnly ? std::min<int>(1, int(data.Records.size())) : int(data.Records.size());
  const TRecordValue first = ValuesOf(data, 0);
  auto parse = [&](TArchiveEntry& e, TXmlDocument& doc) { return doc.Parse(e.Data, why); };
  if (kind == TDocumentKind::Docx) {
    TArchiveEntry* main = archive.Find(QStringLiteral("word/document.xml"));
    if (!main) {
      if (why) *why = QStringLiteral("word/document.xml fehlt");
      return TMergeStatus::Unreadable;
    }
    static const QRegularExpression headerFooter(QStringLiteral("^word/(header|footer)\\d*\\.xml$"));
    for (TArchiveEntry& e : archive.Entries()) {
      const bool isMain = &e == main;
      // Headers and footers are separate parts shared by all pages, so they can't be repeated and
      // are filled from the first record.
      if (!isMain && !headerFooter.match(e.Name).hasMatch()) continue;
      TXmlDocument doc;
      if (!parse(e, doc)) return TMergeStatus::Unreadable;
      TXmlNode* body = isMain ? doc.Root->Child(QStringLiteral("w:body")) : nullptr;
      if (body && records > 1) {
        RepeatBody(
            body, records, [](const TXmlNode* n, bool atEnd) { return atEnd && n->Name == QLatin1String("w:sectPr"); },
            [&](TXmlNode* holder, int r) { MergeDocxPart(holder, ValuesOf(data, r)); }, DocxPageBreak);
      } else if (records > 0) {
        MergeDocxPart(doc.Root.get(), first);
      }
      e.Data = doc.Serialize();
    }
    // The type of the main part has to change along with the use as a document, since it is what
    // marks the package as a template.
    if (request.TemplateToDocument)
      ReplaceBytes(archive.Find(QStringLiteral("[Content_Types].xml")),
                   "wordprocessingml.template.main+xml", "wordprocessingml.document.main+xml");
  } else {
    TArchiveEntry* content = archive.Find(QStringLiteral("content.xml"));
    if (!content) {
      if (why) *why = QStringLiteral("content.xml fehlt");
      return TMergeStatus::Unreadable;
    }
    for (TArchiveEntry& e : archive.Entries()) {
      const bool isContent = &e == content;
      // In ODT the headers and footers are in styles.xml, which is likewise filled from the first
      // record.
      if (!isContent && e.Name != QLatin1String("styles.xml")) continue;
      TXmlDocument doc;
      if (!parse(e, doc)) return TMergeStatus::Unreadable;
      TXmlNode* officeBody = isContent ? doc.Root->Child(QStringLiteral("office:body")) : nullptr;
      TXmlNode* text = officeBody ? officeBody->Child(QStringLiteral("office:text")) : nullptr;
      if (text && records > 1) {
        AddOdtBreakStyle(doc.Root.get());
        RepeatBody(
            text, records, [](const TXmlNode* n, bool atEnd) { return !atEnd && IsOdtDeclaration(n); },
            [&](TXmlNode* holder, int r) { MergeOdtPart(holder, ValuesOf(data, r)); }, OdtPageBreak);
      } else if (records > 0) {
        MergeOdtPart(doc.Root.get(), first);
      }
      e.Data = doc.Serialize();
    }
    // The type is written both in "mimetype" and in the manifest, and the two have to agree. A
    // file that is no template doesn't contain the longer type and stays as it is.
    if (request.TemplateToDocument) {
      const QByteArray from = "application/vnd.oasis.opendocument.text-template";
      const QByteArray to = "application/vnd.oasis.opendocument.text";
      ReplaceBytes(archive.Find(QStringLiteral("mimetype")), from, to);
      ReplaceBytes(archive.Find(QStringLiteral("META-INF/manifest.xml")), from, to);
    }
  }
  if (!archive.Write(request.Target, why)) return TMergeStatus::WriteFailed;
  return TMergeStatus::Ok;
}

// ---- RTF --------------------------------------------------------------------------------

void MergeRtfRecord(QTextDocument* doc, const TRecordValue& values) {
  const QList<richtext::TMergeField> fields = richtext::ScanMergeFields(doc);
  // From the last field to the first, so that inserting a value doesn't shift the positions still
  // to be used.
  for (qsizetype f = fields.size() - 1; f >= 0; --f) {
    const QString* value = values(fields[f].Name);
    if (!value) continue;
    QTextCursor cursor(doc);
    // charFormat gives the format of the character before the cursor, so one position further on
    // it is that of the field's first character.
    cursor.setPosition(fields[f].Position + 1);
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(fields[f].Position);
    cursor.setPosition(fields[f].Position + fields[f].Length, QTextCursor::KeepAnchor);
    cursor.insertText(*value, format);
  }
}

TMergeStatus MergeRtf(const TMergeRequest& request, const TMergeData& data, QString* why) {
  QFile file(request.Source);
  if (!file.open(QIODevice::ReadOnly)) {
    if (why) *why = file.errorString();
    return TMergeStatus::Unreadable;
  }
  const QByteArray rtf = file.readAll();
  if (!richtext::TRtfReader::LooksLikeRtf(rtf)) {
    if (why) *why = QStringLiteral("kein RTF");
    return TMergeStatus::Unreadable;
  }
  const int records = request.FirstRecordOnly ? std::min<int>(1, int(data.Records.size())) : int(data.Records.size());
  QTextDocument result;
  richtext::TRtfReader::Read(rtf, &result);
  if (records > 0) MergeRtfRecord(&result, ValuesOf(data, 0));
  for (int r = 1; r < records; ++r) {
    QTextDocument one;
    // The source is read anew for each record because merging has overwritten the field names in
    // the earlier copy.
    richtext::TRtfReader::Read(rtf, &one);
    MergeRtfRecord(&one, ValuesOf(data, r));
    QTextCursor cursor(&result);
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    // Remembers where the record begins, as inserting the fragment moves the cursor to its end.
    const int start = cursor.position();
    cursor.insertFragment(QTextDocumentFragment(&one));
    QTextCursor head(result.findBlock(start));
    QTextBlockFormat format = head.blockFormat();
    // Set after the insertion, on the record's first block, because the fragment may bring its own
    // block format. The rest of that format is kept.
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    head.setBlockFormat(format);
  }
  // QSaveFile replaces the target on commit, so a failed write leaves an existing file as it was.
  QSaveFile out(request.Target);
  if (!out.open(QIODevice::WriteOnly) || out.write(richtext::TRtfWriter::Write(&result)) < 0 || !out.commit()) {
    if (why) *why = out.errorString();
    return TMergeStatus::WriteFailed;
  }
  return TMergeStatus::Ok;
}

}  // namespace

// The kind follows from the source's name; the target's suffix has no say, so the output has the
// source's format.
TMergeStatus MergeDocument(const TMergeRequest& request, const TMergeData& data, QString* why) {
  const TDocumentKind kind = DocumentKindOf(request.Source);
  switch (kind) {
    case TDocumentKind::Rtf: return MergeRtf(request, data, why);
    case TDocumentKind::Docx:
    case TDocumentKind::Odt: return MergeArchive(request, data, kind, why);
    case TDocumentKind::Unknown: break;
  }
  if (why) *why = QStringLiteral("unbekanntes Dokumentformat");
  return TMergeStatus::Unreadable;
}

}  // namespace office
