#pragma once
// The long texts of master records and document elements, stored twice: the formatted text
// (its rich-text stream) as a chain of chunks of at most 3900 bytes in a file of variable-length
// records (T_Len, then the bytes from offset 144), and a plain copy as a chain of records of
// eleven 80-character lines (Line1 ... Line11, GueltigeAnz). A text is every record that
// carries the key fields' values, numbered by Naechst from 1; each file is keyed by those
// fields and Naechst (key 0), in that order.
//
// Guarantees:
// - Save writes both forms in one engine transaction; a failing status aborts it, so the old
//   text stays whole, and the status comes back with a German message naming it.
// - Every chain walk compares all key fields (kind letter included), so a text of another
//   owner kind with the same number is never read or deleted.
// - A stream of any length takes as many chunks as it needs; a chunk never yields more bytes
//   than 3900 nor more than its record holds.
// - Paragraphs longer than 80 characters are split at word boundaries over several lines;
//   nothing is cut off.
// Caveats: the store does not open files; the controls it is given must be open on their
// tables. It is used on one thread at a time.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class QTextDocument;
class TVAccess;

// The values every record of one text carries: field name -> value.
struct TLongTextKey {
  QList<QPair<QString, QString>> Fields;

  // A master text: kennung = kind letter ("M" material, "S" service, "D" DATANORM),
  // Pos_konto = the owner's number.
  static TLongTextKey Owner(QChar kind, const QString& number);
  // A document element's text: kennung = kind letter, KommNr left-justified to 10, Losnr
  // left-justified to 2, TitelNr and PosNr key-justified to 10, as the element records store
  // them. A file that calls the title field Titel takes TitelNr there.
  static TLongTextKey Element(QChar kind, const QString& kommNr, const QString& losNr, const QString& titelNr,
                              const QString& posNr);
  // True when no value but the kind letter is set (nothing to store under).
  bool IsEmpty() const;
};

class TLongTextStore {
 public:
  static constexpr int kChunkSize = 3900;
  static constexpr int kTextOffset = 144;
  static constexpr int kLinesPerRecord = 11;
  static constexpr int kLineWidth = 80;
  static constexpr int kFirstLineField = 18;  // Line1 is field number 18, Line11 number 28

  // Lines: the lines form; Rich: the chunk form; Datanorm: the DATANORM texts (lines form under
  // kind "D"). Each may be null; an operation on a missing file does nothing. A write that
  // needs a file given but not open writes nothing and gives B_FILE_NOT_OPEN; a load finds
  // nothing there.
  TLongTextStore(TVAccess* lines, TVAccess* rich, TVAccess* datanorm = nullptr);

  TVAccess* LinesAccess() const { return FLines; }
  TVAccess* RichAccess() const { return FRich; }

  // The rich-text stream of the text; false (and empty) when it has no chunk.
  bool LoadRich(const TLongTextKey& key, QByteArray& stream);
  // The plain lines of the text in chain order (Line1 up to GueltigeAnz of each record, at
  // most 11; all 11 without a count), every character 31 and 6 removed, trailing
  // empty or single-blank lines dropped (never the first); false when no line is left.
  bool LoadLines(const TLongTextKey& key, QStringList& lines);

  // Writes the text: the stream as chunks (an empty stream deletes the chunks) and the
  // paragraphs as lines (no paragraph: no line record). 0 when done, else the failing engine
  // status; nothing of the old text is lost then. Records keep their place: only those whose
  // bytes change are written, so an unchanged form (or text) writes nothing.
  int Save(const TLongTextKey& key, const QByteArray& stream, const QStringList& paragraphs);
  // One form alone, in a transaction of its own (joining the caller's when one is open): the
  // stream as chunks, or the lines as given (a line longer than 80 characters goes on over
  // further lines, split at word boundaries). 0 or the failing status; the old form is kept then.
  int SaveRich(const TLongTextKey& key, const QByteArray& stream);
  int SaveLines(const TLongTextKey& key, const QStringList& lines);
  // Gives the text of From the key To in both files, in one transaction: every record of the
  // text is found first, then all are moved. 0 (also for a text that has no record), or the
  // failing status, 5 when To already has a text; nothing has changed then.
  int MoveText(const TLongTextKey& from, const TLongTextKey& to);
  // Deletes every record of the text from the file of Access; Deleted counts them. 0 or the
  // failing status.
  int Delete(TVAccess* access, const TLongTextKey& key, int* deleted = nullptr);
  // Copies the text of From to To in both files (the target's old text is replaced); 0 or the
  // failing status. Runs inside the caller's transaction when one is open.
  int CopyText(const TLongTextKey& from, const TLongTextKey& to);

  // The German message of the last failure ("" when the last operation succeeded).
  QString ErrorText() const { return FError; }

  // Paragraphs split into line-field lines of at most 80 characters at word boundaries.
  static QStringList SplitIntoLines(const QStringList& paragraphs);
  // Lines shown as an old-form text: every line a paragraph in Arial 8.
  static void LinesToDocument(const QStringList& lines, QTextDocument* doc);

  // DATANORM mixed texts: a line "#reference" becomes the non-empty lines stored under that
  // reference (kind "D"; one level: lines brought in are not resolved again; a reference not
  // found leaves the line); then every run of "$" takes the text between "&" and "$" of the
  // first line holding such a pair, which loses that part (and goes when it becomes empty).
  QStringList ResolveDatanorm(const QStringList& lines);
  // The placeholder step alone.
  static QStringList ResolvePlaceholders(const QStringList& lines);

  // Transactions of the engine (19, 20, 21) for every file of this process' client. They nest:
  // an inner Begin joins the open transaction, an inner End returns 0 and leaves the commit to
  // the outermost End, an inner Abort makes the outermost End abort (and give 36).
  static int BeginTransaction();
  static int EndTransaction();
  static int AbortTransaction();
  // 0 outside a transaction, else the number of Begins not yet ended.
  static int TransactionDepth();

 private:
  struct TKeyField {
    int Number;
    QString Value;       // trimmed
    QByteArray Matched;  // the field's bytes in the last record that matched
  };
  using TKeyFields = std::vector<TKeyField>;

  void SetKey(TVAccess* access, const TLongTextKey& key, int number) const;
  bool SameText(TVAccess* access, const TLongTextKey& key) const;
  TKeyFields KeyFields(TVAccess* access, const TLongTextKey& key) const;
  bool SameText(TVAccess* access, const TLongTextKey& key, TKeyFields& fields) const;
  void LineText(int field, QString& line) const;
  void LineTable(int codePage) const;
  // Build gives the length the record's bytes reach (0 when it sets none beyond the fields).
  int Rewrite(TVAccess* access, const TLongTextKey& key, int firstNumber, int count,
              const std::function<int(int)>& build);
  int SaveChunks(const TLongTextKey& key, const QByteArray& stream);
  void PutLine(int field, const QString& line, const int16_t* lowToByte, bool asciiKept) const;
  int WriteLines(const TLongTextKey& key, const QStringList& lines);
  int SaveForms(const TLongTextKey& key, const QByteArray* stream, const QStringList* lines);
  int InTransaction(const std::function<int()>& work);
  int MoveRecords(TVAccess* access, const TLongTextKey& from, const TLongTextKey& to);
  int Fail(int status, const QString& what);
  int NotOpen(std::initializer_list<TVAccess*> files, const QString& what);

  TVAccess* FLines;
  TVAccess* FRich;
  TVAccess* FDatanorm;
  QString FError;
  // The characters of the lines file's code page by byte (see LineTable).
  mutable const char16_t* FTable = nullptr;  // the line code page's characters by byte
  mutable bool FAsciiKept = false;           // the table gives every byte below 128 as itself
};
