#pragma once
// The one program-wide service component (FormControll, created at start-up): the small
// services that windows of all subsystems share. Every routine works on its arguments and the
// program-wide parameters (BTRVIParams.h); the component keeps no other state than its copy
// list.
//
// The methods are implemented by topic:
//   FormControllText.cpp      fixed-width key texts, text helpers, character sets, streams, paths
//   FormControllRound.cpp     rounding, field arithmetic, packed dates
//   FormControllPrices.cpp    material prices and copper surcharges
//   FormControllFonts.cpp     fonts of the per-user INI file
//   FormControllRichText.cpp  rich-text helpers
//   FormControllMail.cpp      mail through the mail interface
//   FormControllSystem.cpp    screen-saver switch
//   FormControllControls.cpp  currency display, fonts and scaling of a window's controls
//   FormControllCatalogue.cpp data-file catalogue (DataFileCatalogue.h) and opening of data
//                             files on record-access controls

#include "DateTimeUtil.h"
#include "TMapiMail.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QTextEdit;
class QWidget;
class TFieldBuffer;
class TVAccess;

// A font as the per-user INI file keeps it.
struct TFontData {
  QString Name;
  int Size = 0;           // points
  int PixelsPerInch = 0;  // of the screen it was saved on
  int Color = 0;          // 0x00BBGGRR, as the INI file stores colours
  int Height = 0;         // pixels; negative: the character height without leading
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;

  QFont ToQFont() const;
  QColor ToQColor() const;
  static TFontData FromQFont(const QFont& font, const QColor& color = Qt::black);
};

class TForm_Controll : public QObject {
  Q_OBJECT

 public:
  explicit TForm_Controll(QObject* owner = nullptr);
  ~TForm_Controll() override;

  // The program-wide list through which the project selection hands its marked elements to
  // the page editor.
  QStringList CopyList;

  // --- Fixed-width key texts ---------------------------------------------------------------
  static QString FillString(QChar c, int count);
  static QString LeftJustify(const QString& text, int len);
  static QString RightJustify(const QString& text, int len);
  // Keys already stored in the data files depend on this rule.
  static QString JustifyKey(const QString& text, int len);

  // --- Rounding ----------------------------------------------------------------------------
  static double RoundReal(int decimals, double value);
  static double Round2(double value) { return RoundReal(2, value); }
  static double RoundQuantity(const QString& unit, double value);
  static int QuantityDecimals(const QString& unit);

  // --- Field arithmetic --------------------------------------------------------------------
  // Operands are the fields' texts when a field name is given, else the values. Op is one of
  // "+", "-", "*", "%", "/", "P", "D", "R"; any other leaves A. The result, rounded to
  // Decimals, is written into ResultField when one is named. Field texts that are no numbers
  // raise EConvertError.
  static double CalcFields(TFieldBuffer* access, const QString& resultField, const QString& field1,
                           double value1, const QString& field2, double value2, int decimals,
                           QChar op);
  // The arithmetic alone.
  static double CalcValues(double a, double b, QChar op);
  // The rounding of CalcFields: like RoundReal, the half-step correction only for 2 decimals.
  static double RoundCalcResult(int decimals, double value);

  // --- Dates -------------------------------------------------------------------------------
  // A packed date (day in the lowest byte, month in the next, year in the upper 16 bits) as a
  // date; 0 from the year 2300 on; raises EConvertError for a day and month that form no date.
  static TDateTime BtrieveDateToDateTime(int32_t packed);

  // --- Currency display of record-access text controls (FormControllControls.cpp) --------
  // A text control takes part when its format is "Fixed"; the first letter of its name says
  // what it holds: "P" an amount, "W" an amount kept in the base currency and shown converted
  // by EuroKurs, "Z" an amount shown with thousands separators. Number texts of the controls
  // that are no numbers raise EConvertError (the field is then not written).
  static QString FilterChars(const QString& text, const QString& charSet);
  // Every widget the window holds, as the window's component list.
  static QList<QWidget*> FormControls(QWidget* form);
  // Shows the field's current value in the control, by its first letter. Access may be null:
  // then the control's own record-access control. True when the control took part.
  static bool FormatFieldControl(TVAccess* access, bool convert, QWidget* control);
  // FormatFieldControl on every "P", "W" and "Z" text control bound to Access (converting
  // always while EuroMode is set); labels whose name begins with "W" get the caption "EUR".
  static void FormatCurrencyControls(TVAccess* access, bool convert, const QList<QWidget*>& controls);
  // Whether FormatCurrencyControls converts with this flag. A window posts its "W" controls
  // with the same value, so that an amount is read back in the currency it was shown in.
  static bool ConvertsCurrency(bool convert);
  // Writes the amount a "P", "W" or "Z" text control shows into its field as fixed-point text
  // with 2 decimals ("W" with Convert: multiplied by EuroKurs). False when the control takes
  // no part or the field could not be written.
  static bool PostCurrencyControl(TVAccess* access, bool convert, QWidget* control);
  // The amount of a control's text: digits, the decimal comma and the sign; 0 without digits.
  static double CurrencyTextValue(const QString& text);

  // --- Fonts and scaling of a window's controls (FormControllControls.cpp) -----------------
  // While UseCustomFonts is set: the "_BES" font on labels, tab pages, tool buttons whose name
  // does not begin with "_" and the record-access check and option boxes; the "_EIN" font on
  // the program's entry controls and the record-access text and list controls.
  void ApplyFormFonts(const QList<QWidget*>& controls);
  // Scales every control's bounds by NewWidth/OldWidth and NewHeight/OldHeight, FontSize and
  // TableRowHeight by the heights, the splitter position by the splitter's direction, applies
  // them, and makes the new size the old one. An old size of 0 leaves that direction as it is.
  // Controls that a layout, a splitter or a compound control places keep the bounds it gives
  // them and take only the scaled font.
  static void ScaleFormControls(const QList<QWidget*>& controls, int newHeight, int& oldHeight, int newWidth,
                                int& oldWidth, int& fontSize, int& splitterPos, int& tableRowHeight);
  // Number × Numerator / Denominator rounded half away from zero; -1 for a zero denominator
  // or a result outside the integer range.
  static int MulDiv(int number, int numerator, int denominator);

  // --- Material prices (fields of a material record) ---------------------------------------
  static void CalcKalkEK(TFieldBuffer* copperAccess, TFieldBuffer* access, bool withCopper,
                         bool withOverhead);
  static double GetPriceUnit(TFieldBuffer* access, double value);
  static double CalcCopperSurcharge(TFieldBuffer* access, bool perPriceUnit, double copperPrice);

  // The copper of one document position, per unit of the position: the copper weight and
  // the copper surcharge at the given copper price.
  struct TPositionCopper {
    double Weight = 0;
    double Surcharge = 0;
  };
  // Position stands on a document position (it is only read: KENNUNG, POS_KONTO, KOMMNR,
  // LOSNR, TITELNR, POSNR); Material is a control on the material file, BillOfMaterials one on
  // the position bills of materials. A material position ("M") takes its article's copper; a
  // position with a bill of materials ("S", "X") adds up its material lines, each line's
  // copper times its quantity in QuantityColumn (1..3: Menge1..Menge3, the price level), the
  // surcharge rounded to cents line by line. Surcharges are per price unit while MitPreisEinh
  // is set. Any other position, an article or line that is not found, a quantity column
  // outside 1..3 and a missing control add nothing. Material and BillOfMaterials are moved
  // onto the records read; both keep their key number.
  static TPositionCopper CalcPositionCopperSurcharge(TVAccess* position, TVAccess* material,
                                                     TVAccess* billOfMaterials, int quantityColumn,
                                                     double copperPrice);

  // --- Fonts of the per-user INI file (UserDataDir + "_Orvilan.INI", section "FONT" + suffix)
  static QString FontIniFileName();
  bool SaveFont(const QString& suffix, const TFontData& font);
  TFontData LoadFont(const QString& suffix);

  // --- Rich text (only with the RTF layer) -------------------------------------------------
  // Copies the source's selection (all of it when nothing is selected) as rich text into the
  // destination's selection.
  static void CopyRichText(QTextEdit* source, QTextEdit* dest);
  static QString RtfToPlainText(const QByteArray& rtf);
  // Replaces every occurrence of Search in the holder's text, keeping its formatting; true
  // when at least one replacement was made.
  static bool ReplaceInRichText(const QString& search, const QString& replace, QTextEdit* holder);

  // --- Text helpers ------------------------------------------------------------------------
  static void SplitText(const QString& text, QString& rest, int width, QString& first);
  // The company directory Pfad[Index]: as stored when it names a drive, a network share or a
  // native absolute folder, else RootPath + the stored text (at most 192 characters).
  static QString GetPfad(int index);
  // UTF-8 bytes to the program's 8-bit character set (Windows code page 1252).
  static QByteArray Utf8ToCharset(const QByteArray& utf8, char replacement);
  static QByteArray AnsiToOem(const QByteArray& text);
  static QByteArray OemToAnsi(const QByteArray& text);
  // A text stored as a 32-bit length (little-endian) followed by its bytes. A stream that
  // ends before the announced length gives an empty text and Ok false.
  static QByteArray ReadStreamString(QIODevice* stream, bool* ok = nullptr);
  static bool WriteStreamString(QIODevice* stream, const QByteArray& text);

  // --- Screen saver ------------------------------------------------------------------------
  static bool GetScreenSaverActive();
  static bool DisableScreenSaver();

  // --- Mail --------------------------------------------------------------------------------
  // Sends one message through the mail interface and reports the result in a box; returns
  // the result code.
  int SendMapiMail(const QString& subject, const QString& body, const QString& senderName,
                   const QString& senderAddress, const QString& recipientName,
                   const QString& recipientAddress, const QString& attachment,
                   const QString& secondAttachment, bool showDialog);
  // The box a result shows (nothing for results without a text).
  static void ReportMailResult(int result);
  // The message SendMapiMail hands over: the sender as originator, one "to" recipient, the
  // attachment entry (also for an empty path) and a second one when its path is not empty.
  static TMailMessage BuildMapiMessage(const QString& subject, const QString& body,
                                       const QString& senderName, const QString& senderAddress,
                                       const QString& recipientName, const QString& recipientAddress,
                                       const QString& attachment, const QString& secondAttachment);
  // The send flags of the mail interface: 9 (dialog and log-on) with ShowDialog, else 0.
  static int MapiFlags(bool showDialog) { return showDialog ? 9 : 0; }

  // --- Data-file catalogue and opening (FormControllCatalogue.cpp) -------------------------
  // Each binds the control to the data file of the file number for the current company and
  // opens it, creating a missing directory and a missing file (the company file with its
  // default records). True when the control could be bound; a file held exclusively
  // elsewhere still gives true with the control closed and its Status 88.
  // Mode 0: the file in its directory group.
  bool OpenTable(int fileNumber, TVAccess* control);
  // Mode 1: the reorganisation copy ("$" name) in the group directory.
  bool OpenReorgTable(int fileNumber, TVAccess* control);
  // Mode 2: the file in Directory (dictionary of the data root).
  bool OpenTableInDirectory(int fileNumber, const QString& directory, TVAccess* control);
  // Looks the number up in the catalogue; an undefined number shows "Keine Dateidefinition!!!".
  bool OpenDataFileByNumber(int mode, const QString& directory, int fileNumber, TVAccess* control);
  bool OpenDataFile(int mode, const QString& directory, TVAccess* control, int fileNumber,
                    const QString& tableDefinition, const QString& code, int pageSizeNew,
                    int pageSizeOld, bool variableLength);
  // Native path of the file of this number and code by the name table (empty when the
  // directory cannot be mapped to a native folder).
  QString DataFileName(int fileNumber, const QString& code) const;
  // Deletes a file; false when it does not exist or is in use (then with a warning).
  bool DeleteFileChecked(const QString& fileName);

  // Where the program ends when a missing data file can neither be created nor opened. The
  // default ends the process at once with the given exit code; tests put their own in place
  // (after it returns, the open reports false).
  static void SetHaltHook(std::function<void(int)> hook);

 private:
  bool OpenDataFileAttempt(int mode, const QString& directory, TVAccess* control, int fileNumber,
                           const QString& tableDefinition, const QString& code, int pageSizeNew,
                           int pageSizeOld, bool variableLength, bool companyDefaultTried);
  // Writes the default company file at the control's Location; on success opens again.
  // Failed: false, the caller creates an empty file instead.
  bool CreateDefaultCompanyFile(int mode, const QString& directory, TVAccess* control, int fileNumber,
                                const QString& tableDefinition, const QString& code, int pageSizeNew,
                                int pageSizeOld, bool variableLength, bool* opened);
};

// The one instance, created by the program's start-up.
extern TForm_Controll* FormControll;
