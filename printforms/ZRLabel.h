#pragma once
// The print-form model: the classes a form file holds (report, bands, elements) on top of the
// report engine, the band-identifier vocabulary, the file masks by category, and the
// document-form controller with its page-size controller.
//
// The element classes keep every stored property in their property bag (FormStream.h); their
// typed accessors read and write it with the stored order and defaults of each class, so a
// form written back unchanged is the same file. Record-access controls named in a form
// (`VAccess`, `TXTAccess`, ...) stay names: binding is done at run time by the owner
// (`SetVAccess`), never from the file.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QBrush>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;
class QTextDocument;

#include <array>
#include <memory>
#include <vector>

#include "QuickRep.h"
#include "TVAccess.h"

// The Datatype of labels and fields.
enum TPictureDataType {
  pftString, pftChar, pftBoolean, pftYesNo, pftLongInt, pftWord, pftInteger, pftByte, pftShortInt,
  pftReal, pftExtended, pftDouble, pftSingle, pftComp, pftDate, pftTime,
};

// The hidden host form a form file is read into (the stream's root; its class is kept as
// stored).
class TZRHostForm : public report::TStreamComponent {
  Q_OBJECT
 public:
  explicit TZRHostForm(QObject* owner = nullptr);
  // Components of class TZRQuickRep among the form's components, in order.
  std::vector<class TZRQuickRep*> Reports() const;
};

class TZRQuickRep : public report::TQuickRep {
  Q_OBJECT
 public:
  using report::TQuickRep::TQuickRep;
  QString DBName() const { return StringProp("DBName"); }
  void SetDBName(const QString& v) { SetStringProp("DBName", v); }
  QString Comment() const { return StringProp("Comment"); }
  void SetComment(const QString& v) { SetStringProp("Comment", v); }
  QString VAccessName() const { return QString::fromLatin1(IdentProp("VAccess")); }
  bool ShowProgress() const { return BoolProp("ShowProgress", true); }
  // Finds a band by its identifier (exact, case-sensitive Hint); the first match wins.
  report::TQRCustomBand* FindBandById(const QString& identifier) const { return FindBand(identifier); }
};

// Binding to a record-access control at run time (never stored).
class TZRBinding {
 public:
  TVAccess* VAccess() const { return FVAccess; }
  void SetVAccess(TVAccess* control) { FVAccess = control; }

 private:
  QPointer<TVAccess> FVAccess;
};

class TZRLabel : public report::TQRLabel {
  Q_OBJECT
 public:
  using report::TQRLabel::TQRLabel;
  QString VarName() const { return StringProp("VarName"); }
  void SetVarName(const QString& v) { SetStringProp("VarName", v); }
  QString Format() const { return StringProp("Format"); }
  void SetFormat(const QString& v) { SetStringProp("Format", v); }
  TPictureDataType Datatype() const;
  bool Visible() const { return BoolProp("Visible", true); }
  double EuroFaktor() const { return FloatProp("EuroFaktor"); }

 protected:
  // The print step of a fixed text: the trimmed caption, reformatted by a "$E..." mask.
  QString PrintedText() const override;
};

class TZRDBCustomLabel : public TZRLabel, public TZRBinding {
  Q_OBJECT
 public:
  using TZRLabel::TZRLabel;
  QString VAFieldName() const { return StringProp("VAFieldName"); }
  void SetVAFieldName(const QString& v) { SetWideStringProp("VAFieldName", v); }
  QString BaseName() const { return StringProp("BaseName"); }
  void SetBaseName(const QString& v) { SetStringProp("BaseName", v); }
  QString VAccessName() const { return QString::fromLatin1(IdentProp("VAccess")); }

 protected:
  // The caption from the bound field by `Datatype` (the caption as designed while unbound),
  // then the fixed-text steps.
  QString PrintedText() const override;
  QString FieldCaption() const;
};

class TZRDBLabel : public TZRDBCustomLabel {
  Q_OBJECT
 public:
  using TZRDBCustomLabel::TZRDBCustomLabel;
};

class TZRExpr : public report::TQRExpr, public TZRBinding {
  Q_OBJECT
 public:
  using report::TQRExpr::TQRExpr;
  QString VarName() const { return StringProp("VarName"); }
  QString Formel() const { return StringProp("Formel"); }
  QString BaseName() const { return StringProp("BaseName"); }
  QString Format() const { return StringProp("Format"); }
  TPictureDataType Datatype() const;
  double EuroFaktor() const { return FloatProp("EuroFaktor"); }
  bool HasParentFontDefault() const override { return true; }
};

class TZRRichText : public report::TQRCustomRichText, public TZRBinding {
  Q_OBJECT
 public:
  using report::TQRCustomRichText::TQRCustomRichText;
  QString VarName() const { return StringProp("VarName"); }
  QString BaseName() const { return StringProp("BaseName"); }
  QString DocBaseName() const { return StringProp("DocBaseName"); }
  QString VAFieldName() const { return StringProp("VAFieldName"); }
  bool KurzText() const { return BoolProp("KurzText"); }
  bool LangText() const { return BoolProp("LangText"); }
  bool Aufloesen() const { return BoolProp("Aufloesen", false); }
  bool ZahlungstextParameterErsetzen() const { return BoolProp("ZahlungstextParameterErsetzen", false); }
  bool Platzhaltersetzen() const { return BoolProp("Platzhaltersetzen", false); }
  bool Visible() const { return BoolProp("Visible", true); }
  // Run-time bindings of the text tables.
  QPointer<TVAccess> TXTAccess;
  QPointer<TVAccess> RTFAccess;
  QPointer<TVAccess> DTXAccess;
  std::function<void(TZRRichText* sender, QString& text)> OnPlatzhalter;
  std::function<void(TZRRichText* sender, QString& text)> OnErsetzeZahlungstextParameter;
  std::function<void(TZRRichText* sender, QTextDocument* richEdit)> ONFillStkLangtext;

  // Bound to a record-access control, the text is assembled from the text tables at every
  // print; unbound, the stored text prints.
  void Print(report::TQuickRep& report, double bandLeft, double bandTop) override;
  // The text the element prints now (nullptr: nothing); bound elements assemble it.
  std::unique_ptr<QTextDocument> AssembleText();

 private:
  bool FAssembled = false;  // the document in the engine is an assembled one
};

class TZRImage : public report::TQRImage {
  Q_OBJECT
 public:
  using report::TQRImage::TQRImage;
  QString VarName() const { return StringProp("VarName"); }
};

class TZRBarcode : public report::TQRAsBarcode, public TZRBinding {
  Q_OBJECT
 public:
  using report::TQRAsBarcode::TQRAsBarcode;
  QString VarName() const { return StringProp("VarName"); }
  QString BaseName() const { return StringProp("BaseName"); }
  QByteArray CheckSumMethod() const { return IdentProp("CheckSumMethod", "csmModulo10"); }
  // The text is the bound record's field `VarName` (empty while unbound); an empty text prints
  // no barcode.
  void Print(report::TQuickRep& report, double bandLeft, double bandTop) override;
};

class TZRShape : public report::TQRShape {
  Q_OBJECT
 public:
  using report::TQRShape::TQRShape;
};

class TZRSysData : public report::TQRSysData {
  Q_OBJECT
 public:
  using report::TQRSysData::TQRSysData;
};

// The document editor's on-screen copy of a form shape (not stored in form files).
class TZRBandShape : public QWidget {
  Q_OBJECT
 public:
  explicit TZRBandShape(QWidget* parent = nullptr);
  int Shape() const { return FShape; }
  void SetShape(int shape);
  QPen Pen() const { return FPen; }
  void SetPen(const QPen& pen);  // copies the pen
  QBrush Brush() const { return FBrush; }
  void SetBrush(const QBrush& brush);
  // The pseudo-property "Visible": reading it sets the enabled state; nothing is written.
  void ReadVisible(bool value) { setEnabled(value); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int FShape = 0;
  QPen FPen;
  QBrush FBrush;
};

class ZRDBStaticText : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  QString DBFieldName;
};

// ---------------------------------------------------------------------------------------------
// Number formatting of printed elements (also used by document printing). German separators
// always, whatever the machine's locale.

namespace ZRLabel {
// A number by display mask: width = the mask's length, decimals = the places after its first
// "." (a mask without "." puts its whole length into the decimals; an empty mask gives two),
// a "," asks for thousands separators; right-aligned in the width, never cut.
QString FormatNumber(const QString& mask, double value);
// A position number with outline dots. `widths`: outline levels 1-4, position number, index.
// A combined number is cut by the first three widths; otherwise lot, title and position
// number are stripped of the parts they repeat and joined with "."; the position number is
// padded on the left to its width (one more when it is not a whole number).
QString FormatPosNumber(const QString& combined, const QString& lot, const QString& title, const QString& position,
                        const std::array<int, 6>& widths);
// The fixed-text step: the trimmed caption; a mask "$E..." reformats a caption that is a
// number (dots removed) by the rest of the mask after its first three characters.
QString FixedText(const QString& caption, const QString& format);
// A date field's caption: "dd.mm.yy" and "dd.mm.yyyy" are dates, a number counts days since
// 30.12.1899; a date prints "dd.mm.yyyy", zero, empty and unreadable texts print nothing.
QString DateCaption(const QString& text);
}  // namespace ZRLabel

// The designer's caption of a band from its identifier, and its colour (red for an identifier
// outside the vocabulary).
struct TDesignCaption {
  QString Text;
  QColor Color;
};
TDesignCaption DesignBandCaption(const report::TQRCustomBand* band);
// Paints that caption at the band's lower left corner (x 2, bottom - height of "W" - 4) in the
// designer's font; `bandRect` is the band's rectangle on the painter.
void PaintDesignBandCaption(QPainter& painter, const report::TQRCustomBand* band, const QRect& bandRect,
                            const QFont& designFont);

// Registers every class a form file may hold (before the first form is read).
void RegisterPrintFormClasses();

// ---------------------------------------------------------------------------------------------
// Band identifiers

struct TBandIdentifier {
  const char* Identifier;
  const char* DesignerCaption;  // nullptr: the band type's name
  const char* CopyCaption;      // nullptr: the list shows the identifier itself
};
const std::vector<TBandIdentifier>& BandIdentifiers();
const TBandIdentifier* FindBandIdentifier(const QString& identifier);  // exact, case-sensitive
// The designer's caption; `known` false when the identifier is not in the vocabulary (then
// the band type's name, painted in red).
QString DesignerBandCaption(const QString& hint, report::TQRBandType type, bool* known = nullptr);
QString CopyListCaption(const QString& hint);
QString BandTypeName(report::TQRBandType type);

// ---------------------------------------------------------------------------------------------
// Form files by category

// The mask after writing the category (`DBName`) with the selector letter and the Euro flag;
// a category outside the table keeps `current`.
QString CategoryMask(const QString& dbName, QChar select, bool euro, const QString& current);
// The mask after writing a document name in that category.
QString DocumentMask(const QString& dbName, const QString& docName, QChar select, bool euro, const QString& current);
// A file name against a mask ("*", "?"), without regard to letter case.
bool MaskMatches(const QString& mask, const QString& fileName);
// The matching files of a directory, sorted by name.
QStringList MatchingForms(const QString& directory, const QString& mask);

// Company path 9 as stored; an empty one (a new company file) is the program's own forms
// folder "system\form\" below the root.
QString FormsPathSetting();
// The forms directory as a native path (empty when it cannot be mapped).
QString FormsDirectory();

// The fixed document forms by form kind 0-8.
QString DocumentFormName(int kind);

// ---------------------------------------------------------------------------------------------
// Document-form controller

struct FieldRecord {
  report::TStreamComponent* Element = nullptr;
  QString VarName;
  QString BandName;
  double Left = 0, Top = 0, Height = 0, Width = 0;  // layout units (the form's pixels)
  std::shared_ptr<QFont> Font;
  QColor Color;
  QString Format;  // at most 20 characters, without currency prefix
};

class TZRFormController : public QObject {
  Q_OBJECT
 public:
  explicit TZRFormController(QObject* owner = nullptr);
  ~TZRFormController() override;

  // Loads "<company path 9><form of the kind>" (relative to the program root) and indexes it.
  bool LoadDocumentForm(int kind);
  // The same from a given file (the test and tool entry).
  bool LoadFormFile(const QString& path, const QString& formName);

  FieldRecord* FindField(const QString& band, const QString& name);
  FieldRecord* FindLabel(const QString& band, int n);
  report::TStreamComponent* FindImage(const QString& band, int n);
  report::TStreamComponent* FindShape(const QString& band, int n);
  // The numbers n, ascending, for which FindLabel, FindImage or FindShape finds an element of the
  // band, so that a copy of the band's elements asks only for those (valid until the keys change).
  const std::vector<int>& ElementNumbers(const QString& band);

  TZRHostForm* HostForm() const { return FHostForm.get(); }
  TZRQuickRep* Report() const { return FReport; }
  report::TQRCustomBand* PageHeaderBand = nullptr;
  report::TQRCustomBand* Header2Band = nullptr;
  report::TQRCustomBand* PosHeadBand = nullptr;
  report::TQRCustomBand* TextBand = nullptr;
  report::TQRCustomBand* LosBand = nullptr;
  report::TQRCustomBand* TitelBand = nullptr;
  report::TQRCustomBand* PositionBand = nullptr;
  report::TQRCustomBand* FooterBand = nullptr;
  report::TQRCustomBand* DocSummaryBand = nullptr;
  report::TQRCustomBand* DocSummary7Band = nullptr;
  report::TQRCustomBand* ZwSummaryBand = nullptr;
  report::TQRCustomBand* PictureBand = nullptr;
  QStringList FieldKeys;
  std::vector<std::unique_ptr<FieldRecord>> Fields;
  FieldRecord* CurrentField = nullptr;

 private:
  void ClearIndex();
  void BuildIndex();
  // The first entry of FieldKeys equal to Key, or -1; hashed, and hashed again whenever
  // FieldKeys has changed in size.
  int KeyIndex(const QString& key);
  // The same for "<band>/Label<n>", "/Image<n>", "/Shape<n>" without building the key.
  int NumberedIndex(const QString& band, int kind, int n);
  struct TNumberedBand {
    std::array<std::vector<int>, 3> ByKind;  // per kind, by n: the field index or -1
    std::vector<int> Numbers;                // the n present in any kind, ascending
  };
  // The numbered entries of the band (nullptr: none); the band asked last is remembered, as the
  // copies ask for one band's elements one number after the other.
  const TNumberedBand* NumberedBand(const QString& band);
  void Reindex();
  QHash<QString, int> FKeyIndex;
  QHash<QString, TNumberedBand> FNumbered;
  qsizetype FIndexedKeys = -1;
  QString FLastBand;
  const TNumberedBand* FLastEntries = nullptr;
  bool FLastValid = false;
  std::unique_ptr<TZRHostForm> FHostForm;
  TZRQuickRep* FReport = nullptr;
};

class TZRPageSizeController : public QObject {
  Q_OBJECT
 public:
  TZRPageSizeController(QObject* owner, TZRFormController* source);
  TZRFormController* FormController() const { return FSource; }
  int ScaleNumerator = 250;
  int ScaleDenominator = 250;
  // The editor's numbering toggle (the document editor calls it AutoNumbering).
  bool AutoRenumber = true;
  bool& AutoNumbering = AutoRenumber;
  int Zoom = 100;
  int ZoomBase = 100;
  int HeaderHeight = 0, Header2Height = 0, PosHeadHeight = 0, TextHeight = 0, LosHeight = 0, TitelHeight = 0,
      PositionHeight = 0, DocSummaryHeight = 0, ZwSummaryHeight = 0, FooterHeight = 0;
  int GetBodyHeight() const;
  double GetScale() const;

 private:
  TZRFormController* FSource;
};
