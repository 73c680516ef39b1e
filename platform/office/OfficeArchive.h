#pragma once
// The two building blocks of the DOCX and ODT merge: the document's archive read into memory
// and written back, and an XML part read into a small tree and written back.
//
// Archives come from users and mail: entry names are only names here, never paths on disk;
// an archive of more than kMaxEntries entries or more than kMaxBytes unpacked is refused
// before anything is unpacked. XML parts are read without a DTD and without entities other
// than the five predefined ones; a part with either is refused. Namespace prefixes are kept
// as written (the tree holds qualified names), so a part goes out as it came in apart from
// the changes made to it; control characters that XML does not allow are dropped on writing.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace office {

struct TArchiveEntry {
  QString Name;
  QByteArray Data;
  bool Stored = false;  // written without compression (the ODT "mimetype")
};

class TOfficeArchive {
 public:
  static constexpr int kMaxEntries = 10000;
  static constexpr qint64 kMaxBytes = qint64(256) * 1024 * 1024;

  // False with a reason (for the log; the caller shows its own message).
  bool Read(const QString& path, QString* why = nullptr);
  // Writes the entries in their order to Path (replaced only when complete).
  bool Write(const QString& path, QString* why = nullptr) const;

  TArchiveEntry* Find(const QString& name);  // exact name
  std::vector<TArchiveEntry>& Entries() { return FEntries; }
  const std::vector<TArchiveEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TArchiveEntry> FEntries;
};

// A node of an XML part: an element (qualified name, attributes in order, children) or a
// character node (text, CDATA, comment, processing instruction).
struct TXmlNode {
  enum TKind { kElement, kText, kCData, kComment, kInstruction };
  TKind Kind = kElement;
  QString Name;  // element: qualified name; instruction: target
  QVector<QPair<QString, QString>> Attributes;
  QString Text;  // character nodes; instruction: data
  std::vector<std::unique_ptr<TXmlNode>> Children;
  TXmlNode* Parent = nullptr;

  QString Attribute(const QString& name) const;
  void SetAttribute(const QString& name, const QString& value);
  TXmlNode* Append(std::unique_ptr<TXmlNode> child);
  TXmlNode* Insert(int index, std::unique_ptr<TXmlNode> child);
  std::unique_ptr<TXmlNode> Take(int index);
  int IndexOf(const TXmlNode* child) const;
  std::unique_ptr<TXmlNode> Clone() const;
  // The first child element of that name, or null.
  TXmlNode* Child(const QString& name) const;
  static std::unique_ptr<TXmlNode> MakeElement(const QString& name);
  static std::unique_ptr<TXmlNode> MakeText(const QString& text);
};

struct TXmlDocument {
  QString Version, Encoding;
  bool Standalone = false, HasDeclaration = false;
  std::vector<std::unique_ptr<TXmlNode>> Prolog;  // comments and instructions before the root
  std::unique_ptr<TXmlNode> Root;

  bool Parse(const QByteArray& bytes, QString* why = nullptr);
  QByteArray Serialize() const;
};

}  // namespace office
