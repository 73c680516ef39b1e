/*
 * Turns a data set into a merge data file and puts its records into a document the user picked,
 * then opens or prints the copy. RunAction asks for the file and sets the option, Execute checks
 * the input and writes the data file, and RunMerge reads that file back and has
 * office::MergeDocument write the copy, so WriteDataFile has to come before RunMerge. Printing
 * goes over a PDF in a temporary folder, made by Qt for RTF and by LibreOffice for the other
 * kinds. The static hooks for the file dialog and the LibreOffice program hold for the whole
 * process.
 */
#include "msWordMerge.h"

#include "OfficeMerge.h"
#include "TCodePages.h"
#include "TPlatformHooks.h"
#include "TPrinters.h"
#include "TRegistry.h"
#include "TShell.h"
#include "TSpecialFolders.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cstdio>

#include "RtfReader.h"

namespace {

// One hook shared by every TmsWordMerge, built at its first use, so the order in which globals are
// initialised does not matter.
TmsWordMerge::TFileDialog& FileDialogHook() {
  static TmsWordMerge::TFileDialog hook;
  return hook;
}

// Three states are needed: no value lets OfficeProgram search PATH, a path is used as it stands,
// and an empty text counts as no LibreOffice even where it is installed.
std::optional<QString>& OfficeProgramOverride() {
  static std::optional<QString> program;
  return program;
}

// The hourglass while the merge works, back on every way out.
class TWaitCursor {
 public:
  TWaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      FSet = true;
    }
  }
  ~TWaitCursor() {
    // Qt keeps override cursors on a stack, so only a cursor pushed by the constructor may be
    // popped; otherwise another owner's cursor would go.
    if (FSet) QApplication::restoreOverrideCursor();
  }

 private:
  bool FSet = false;
};

// Empties the text driver's "Driver" value for the merge and writes the old one back when it
// goes out of scope; a value that is empty or missing is not touched.
class TTextDriverOff {
 public:
  static constexpr const char* kKey = "\\Software\\ODBC\\ODBC.ini\\TextFiles";
  TTextDriverOff() {
    try {
      TRegistry reg(HKEY_CURRENT_USER);
      if (!reg.OpenKey(QString::fromLatin1(kKey), false)) return;
      FOld = reg.ReadString(QStringLiteral("Driver"));
      if (FOld.isEmpty()) return;
      reg.WriteString(QStringLiteral("Driver"), QString());
      // Set only after the write went through: when the read or the write throws, the destructor
      // must not write FOld back.
      FEmptied = true;
    } catch (const std::exception&) {
      FEmptied = false;
    }
  }
  ~TTextDriverOff() {
    if (!FEmptied) return;
    // An exception leaving a destructor would end the program, so a registry error stops here.
    try {
      TRegistry reg(HKEY_CURRENT_USER);
      if (reg.OpenKey(QString::fromLatin1(kKey), true)) reg.WriteString(QStringLiteral("Driver"), FOld);
    } catch (const std::exception&) {
    }
  }
  TTextDriverOff(const TTextDriverOff&) = delete;
  TTextDriverOff& operator=(const TTextDriverOff&) = delete;

 private:
  QString FOld;
  bool FEmptied = false;
};

// A free name in Folder: Base + Suffix, then Base + " 2" ..., or with Numbered always
// Base + " 1", Base + " 2", ...
QString FreeFileName(const QString& folder, const QString& base, const QString& suffix, bool numbered) {
  const QDir dir(folder);
  if (!numbered && !QFileInfo::exists(dir.filePath(base + suffix))) return dir.filePath(base + suffix);
  // The unnumbered name counts as the first, so its followers start at 2: with "Brief
  // Serienbrief.docx" and "Brief Serienbrief 2.docx" present the result is "Brief Serienbrief
  // 3.docx".
  for (int n = numbered ? 1 : 2;; ++n) {
    const QString path = dir.filePath(QStringLiteral("%1 %2%3").arg(base).arg(n).arg(suffix));
    if (!QFileInfo::exists(path)) return path;
  }
}

// Converts with LibreOffice into Folder; the converted file, empty when it failed.
QString Convert(const QString& program, const QString& path, const QString& format, const QString& folder) {
  QProcess process;
  process.start(program, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                          QStringLiteral("--outdir"), folder, path});
  // Waits at most 180000 ms, three minutes. A program that could not be started also makes
  // waitForFinished return false, so a missing, hanging, crashed or failing converter gives the
  // empty path.
  if (!process.waitForFinished(180000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    process.kill();
    return QString();
  }
  // Only the last suffix is replaced, as the converter does it: "Brief.v2.doc" becomes
  // "Brief.v2.docx". The file is looked for as well, since exit code 0 alone does not prove that
  // it was written.
  const QString target = QDir(folder).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + format);
  return QFileInfo::exists(target) ? target : QString();
}

}  // namespace

TmsWordMerge::TmsWordMerge(QWidget* owner) : FOwner(owner) {
  OutputFile = QDir(GetDocumentsPath()).filePath(QStringLiteral("GerData.txt"));
}

TmsWordMerge::~TmsWordMerge() {
  if (CloseWord) QuitWord();
}

void TmsWordMerge::SetFileDialog(TFileDialog dialog) { FileDialogHook() = std::move(dialog); }
void TmsWordMerge::SetOfficeProgram(std::optional<QString> program) { OfficeProgramOverride() = std::move(program); }

QString TmsWordMerge::OfficeProgram() {
  if (OfficeProgramOverride()) return *OfficeProgramOverride();
  return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString TmsWordMerge::GetDocumentsPath() {
  const QString path = TSpecialFolders::Path(sfPersonal);
  // Without a documents folder the files go to the home folder, never to the drive's root.
  return path.isEmpty() ? QDir::homePath() : path;
}

QString TmsWordMerge::GetTemplatesPath() {
  const QString path = TSpecialFolders::Path(sfTemplates);
  return path.isEmpty() ? GetDocumentsPath() : path;
}

QString TmsWordMerge::ReplaceAll(const QString& text, QChar c, const QString& replacement) {
  QString result = text;
  result.replace(c, replacement);
  return result;
}

QString TmsWordMerge::ChooseFile(const TFileDialogRequest& request) {
  if (FileDialogHook()) return FileDialogHook()(request);
  // The dialog starts in the folder itself, also for a new user whose folder is not made yet.
  if (!request.Folder.isEmpty()) QDir().mkpath(request.Folder);
  QFileDialog dialog(FOwner, request.Title, request.Folder, request.Filter);
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(request.DefaultSuffix);
  if (!request.FileName.isEmpty()) dialog.selectFile(request.FileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().constFirst();
}

bool TmsWordMerge::SelectDocument() {
  // The values fill TFileDialogRequest by position: Save, Title, Folder, FileName, Filter,
  // DefaultSuffix. Five are QStrings, so reordering them in the struct would still compile and mix
  // them up.
  const QString path = ChooseFile({false, QStringLiteral("Auswahl Word-Dokument"), GetDocumentsPath(), QString(),
                                   QStringLiteral("Word-Dokument (*.docx *.doc *.odt *.rtf)"), QStringLiteral("docx")});
  if (path.isEmpty()) return false;
  WordMergeDocument = path;
  return true;
}

bool TmsWordMerge::SelectTemplate() {
  const QString path = ChooseFile({false, QStringLiteral("Auswahl Vorlage"), GetTemplatesPath(), QString(),
                                   QStringLiteral("Word-Vorlagen (*.dotx *.dot *.ott)"), QStringLiteral("dotx")});
  if (path.isEmpty()) return false;
  WordMergeDocument = path;
  return true;
}

bool TmsWordMerge::SelectDataFile() {
  const QString path = ChooseFile({true, QStringLiteral("Datendatei"), GetDocumentsPath(), OutputFile,
                                   QStringLiteral("Datendatei (Mergedatafile) (*.txt)"), QStringLiteral("txt")});
  if (path.isEmpty()) return false;
  OutputFile = path;
  return true;
}

namespace {

// Appends Text in code page 1252, each double quote doubled when asked. The Latin-1 range is
// the code page's own; the few other characters go through the code-page table.
void AppendAnsi(QByteArray& out, const QString& text, bool doubleQuotes) {
  const QChar* p = text.constData();
  const qsizetype n = text.size();
  // Most values are plain: their bytes go straight into the buffer.
  const qsizetype start = out.size();
  out.resize(start + n);
  char* d = out.data() + start;
  qsizetype i = 0;
  for (; i < n; ++i) {
    const char16_t u = p[i].unicode();
    // Windows-1252 and Latin-1 differ from 0x80 to 0x9F, so that range and everything above 0xFF
    // need the table. The first such character, or a double quote, ends the quick copy.
    if (u == u'"' || !(u < 0x80 || (u >= 0xA0 && u <= 0xFF))) break;
    *d++ = char(u);
  }
  // Cuts off the room not used. For the value 12" the quick loop stops at i = 2, two bytes stay,
  // and the loop below goes on from the quote, giving 12"" when doubling is asked.
  out.truncate(start + i);
  for (; i < n; ++i) {
    const char16_t u = p[i].unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      if (doubleQuotes && u == u'"') out += '"';
      out += char(u);
      continue;
    }
    // A surrogate pair is handed over as one character of two units; converted singly, each half
    // would be invalid.
    const qsizetype length = p[i].isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate() ? 2 : 1;
    out += TCodePages::FromUnicode(QString(p + i, length), TCodePages::cpAnsi);
    i += length - 1;
  }
}

}  // namespace

QByteArray TmsWordMerge::DataFileBytes() const {
  const TMemDataSet* data = DataSource ? DataSource->DataSet : nullptr;
  if (!data || !data->Active()) throw EMemDataSetError(QStringLiteral("Die Datenmenge ist nicht geöffnet."));
  const char delimiter = Delimiter == zrsTab ? '\t' : ',';
  QStringList names;
  QVector<int> columns;
  for (int c = 0; c < data->FieldCount(); ++c) {
    // The list columns maps the place in the file to the field index: with field 1 of three binary
    // it holds 0 and 2. Head and rows both go by it, so they stay in step.
    if (data->Field(c).IsBinary()) continue;
    columns << c;
    names << QLatin1Char('"') + data->Field(c).Name + QLatin1Char('"');
  }
  // The names lose their dots and get underscores for blanks, "Deb.Name 1" becoming "DebName_1",
  // so fields in a document must use that form. The whole line can be treated at once because
  // neither the quotes nor the two delimiters are touched.
  const QString head = ReplaceAll(ReplaceAll(names.join(QLatin1Char(delimiter)), QLatin1Char('.'), QString()),
                                  QLatin1Char(' '), QStringLiteral("_"));
  QByteArray out;
  out.reserve(qsizetype(data->RecordCount() + 1) * (columns.size() * 12 + 2));
  AppendAnsi(out, head, false);
  out += "\r\n";
  for (int r = 0; r < data->RecordCount(); ++r) {
    for (qsizetype i = 0; i < columns.size(); ++i) {
      if (i > 0) out += delimiter;
      out += '"';
      const QVariant& cell = data->Cell(r, columns[i]);
      // A QString is read in place, without a copy for each cell; the type check is what makes the
      // cast valid.
      if (cell.typeId() == QMetaType::QString) AppendAnsi(out, *static_cast<const QString*>(cell.constData()), true);
      else AppendAnsi(out, data->EditText(r, columns[i]), true);
      out += '"';
    }
    out += "\r\n";
  }
  return out;
}

void TmsWordMerge::WriteDataFile() {
  // The bytes are complete before any file is opened, so an exception for a closed data set leaves
  // the old data file as it was.
  const QByteArray bytes = DataFileBytes();
  // A new user's documents folder may not exist yet.
  QDir().mkpath(QFileInfo(OutputFile).absolutePath());
  // Written beside and renamed over the old file, so that a reader never sees half a file; the
  // file is made anew for every merge, so it is not forced to the disk.
  const QString part = OutputFile + QStringLiteral(".part");
  QFile file(part);
  // The flush belongs to the test: write may only fill QFile's buffer, and a full disk can show up
  // first when the buffer goes out.
  const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
                       file.flush();
  file.close();
  if (!written || std::rename(QFile::encodeName(part).constData(), QFile::encodeName(OutputFile).constData()) != 0) {
    QFile::remove(part);
    throw std::runtime_error(QStringLiteral("Die Datendatei \"%1\" konnte nicht geschrieben werden.")
                                 .arg(QDir::toNativeSeparators(OutputFile))
                                 .toStdString());
  }
}

// A cancelled dialog returns before MergeOption is set, so option and document keep their values.
// An unknown action does nothing and gives false.
bool TmsWordMerge::RunAction(int action) {
  switch (action) {
    case 0:
    case 1:
    case 2:
      if (!SelectDocument()) return false;
      MergeOption = action == 0 ? zrsNoMerge : action == 1 ? zrsPreview : zrsPrint;
      break;
    case 3:
      if (!SelectTemplate()) return false;
      MergeOption = zrsNew;
      break;
    case 4:
      if (!SelectDataFile()) return false;
      MergeOption = zrsNoMerge;
      // An empty document makes Execute stop after the data file.
      WordMergeDocument.clear();
      break;
    default: return false;
  }
  return Execute();
}

bool TmsWordMerge::Fail(const QString& text) {
  TPlatformHooks::ShowError(text);
  return false;
}

bool TmsWordMerge::Execute() {
  if (!DataSource) return Fail(QStringLiteral("Keine Datendatei angegeben!"));
  if (!DataSource->DataSet) return Fail(QStringLiteral("DataSource nicht angegeben!"));
  // The template is checked before anything is written; with the other options a missing document
  // is noticed only after the data file is there.
  if (MergeOption == zrsNew) {
    if (!QFileInfo(WordMergeDocument).isFile())
      return Fail(QStringLiteral("Vorlagendatei zur Erstellung eines neuen Dokumentes angeben!"));
    // Letter case counts, as it always did: "Brief.DOT" is no template.
    if (!WordMergeDocument.contains(QLatin1String(".dot")) && !WordMergeDocument.contains(QLatin1String(".ott")))
      return Fail(WordMergeDocument + QStringLiteral(" ist keine Vorlagendatei! Bitte wiederholen."));
  }
  TWaitCursor wait;
  if (OutputFile.isEmpty()) return Fail(QStringLiteral("Datendatei (Mergefile) nicht angegeben!"));
  try {
    WriteDataFile();
  } catch (const EMemDataSetError& e) {
    return Fail(e.Message());
  } catch (const std::exception& e) {
    return Fail(QString::fromUtf8(e.what()));
  }
  if (WordMergeDocument.isEmpty()) return true;
  if (!QFileInfo(WordMergeDocument).isFile())
    return Fail(QStringLiteral("Kein Worddokument zur Serienbrieferstellung gefunden!"));
  // The optional builds the guard only on demand yet keeps it alive until Execute returns, so the
  // old value comes back after RunMerge on every way out.
  std::optional<TTextDriverOff> driverOff;
  if (ODBCTextOff) driverOff.emplace();
  RunMerge(WordMergeDocument, OutputFile, MergeOption);
  return true;
}

bool TmsWordMerge::RunMerge(const QString& document, const QString& dataFile, TzrsMergeOptions option) {
  // Cleared first, so that a refusal below leaves LastResult empty instead of naming the copy of
  // an earlier merge.
  FLastResult.clear();
  if (!QFileInfo(document).isFile() || !QFileInfo(dataFile).isFile())
    return Fail(QStringLiteral("Entweder die Dokumentendatei \"%1\" oder die Datendatei \"%2\" nicht gefunden oder "
                               "defekt. Ausführung nicht möglich!")
                    .arg(document, dataFile));
  const QString name = QFileInfo(document).fileName();
  const QString unreadable = QStringLiteral("Das Dokument \"%1\" kann nicht gelesen werden.").arg(name);
  if (option == zrsNoMerge) {
    // The document opens in the desktop's word processor; the data file lies beside it.
    FLastResult = document;
    TShell::OpenFile(document);
    return true;
  }
  office::TMergeData data;
  QString why;
  if (!office::ReadMergeDataFile(dataFile, data, &why)) return Fail(why);

  // Old Word formats are turned into DOCX first, where LibreOffice can.
  QTemporaryDir work;
  QString source = document;
  const QString suffix = QFileInfo(document).suffix().toLower();
  if (suffix == QLatin1String("doc") || suffix == QLatin1String("dot")) {
    const QString program = OfficeProgram();
    QString converted;
    // The folder work stays in scope to the end of the method because MergeDocument reads the
    // converted file from it.
    if (!program.isEmpty() && work.isValid()) {
      // The converter names its output after the input: a template keeps its kind by name.
      converted = Convert(program, document, QStringLiteral("docx"), work.path());
      if (!converted.isEmpty() && suffix == QLatin1String("dot")) {
        // "Alt.dot" arrives as "Alt.docx" and becomes "Alt.dotx"; a failed rename counts as a
        // failed conversion.
        const QString renamed = QDir(work.path()).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".dotx"));
        converted = QFile::rename(converted, renamed) ? renamed : QString();
      }
    }
    if (converted.isEmpty())
      return Fail(QStringLiteral("Das Dokument \"%1\" ist im alten Word-Format. Bitte speichern Sie es als .docx, "
                                 ".odt oder .rtf.")
                      .arg(name));
    source = converted;
  }
  const office::TDocumentKind kind = office::DocumentKindOf(source);
  if (kind == office::TDocumentKind::Unknown) return Fail(unreadable);

  const QString folder = GetDocumentsPath();
  QDir().mkpath(folder);
  // The extension comes from source but the base name from document, so "Alt.doc" gives "Alt
  // Serienbrief.docx" in the documents folder.
  QString extension = QFileInfo(source).suffix().toLower();
  office::TMergeRequest request;
  request.Source = source;
  const QString base = QFileInfo(document).completeBaseName();
  if (option == zrsNew) {
    request.FirstRecordOnly = true;
    request.TemplateToDocument = true;
    // Template extensions turn into those of documents to match TemplateToDocument; an old
    // "Alt.dot" thus runs through .dotx to "Alt 1.docx".
    if (extension == QLatin1String("dotx")) extension = QStringLiteral("docx");
    else if (extension == QLatin1String("dotm")) extension = QStringLiteral("docm");
    else if (extension == QLatin1String("ott")) extension = QStringLiteral("odt");
    request.Target = FreeFileName(folder, base, QLatin1Char('.') + extension, true);
  } else {
    request.Target = FreeFileName(folder, base + QStringLiteral(" Serienbrief"), QLatin1Char('.') + extension, false);
  }
  switch (office::MergeDocument(request, data, &why)) {
    case office::TMergeStatus::Ok: break;
    case office::TMergeStatus::Unreadable: return Fail(unreadable);
    case office::TMergeStatus::WriteFailed:
      return Fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.")
                      .arg(QDir::toNativeSeparators(request.Target)));
  }
  // Set before printing: the merged copy exists by now and stays in the documents folder even when
  // the print fails.
  FLastResult = request.Target;
  if (option == zrsPrint) return PrintDocument(request.Target);
  TShell::OpenFile(request.Target);
  return true;
}

bool TmsWordMerge::PrintDocument(const QString& path) {
  // The folder and the PDF in it are removed when the method returns, so the PDF must be made and
  // handed to PrintPdf while work is in scope.
  QTemporaryDir work;
  if (!work.isValid()) return Fail(QStringLiteral("Der Druck ist fehlgeschlagen: kein temporärer Ordner."));
  QString pdf;
  if (office::DocumentKindOf(path) == office::TDocumentKind::Rtf) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return Fail(QStringLiteral("Das Dokument \"%1\" kann nicht gelesen werden.").arg(QFileInfo(path).fileName()));
    QTextDocument doc;
    richtext::TRtfReader::Read(file.readAll(), &doc);
    pdf = QDir(work.path()).filePath(QStringLiteral("Serienbrief.pdf"));
    QPdfWriter writer(pdf);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setTitle(QFileInfo(path).completeBaseName());
    // Laid out on the page itself: a letter gets no page numbers of the printing code.
    doc.documentLayout()->setPaintDevice(&writer);
    // A4 less 20 mm on each side is 170 by 257 mm, at 300 dpi about 2007 by 3035 dots. The layout
    // measures in the writer's dots since the line above, so text and page share one scale.
    doc.setPageSize(writer.pageLayout().paintRectPixels(writer.resolution()).size());
    doc.print(&writer);
  } else {
    const QString program = OfficeProgram();
    if (!program.isEmpty()) pdf = Convert(program, path, QStringLiteral("pdf"), work.path());
    // No LibreOffice and a failed conversion are treated alike: the merged document is opened for
    // printing by hand, and the action counts as done.
    if (pdf.isEmpty()) {
      TShell::OpenFile(path);
      TPlatformHooks::ShowInformation(QStringLiteral("Zum Drucken wird LibreOffice benötigt; das Dokument wurde geöffnet."));
      return true;
    }
  }
  QString error;
  if (!TPrinters::PrintPdf(TPrinters::CurrentPrinter(), pdf, QFileInfo(path).completeBaseName(), TPrintSettings{}, &error))
    return Fail(QStringLiteral("Der Druck ist fehlgeschlagen: %1").arg(error));
  return true;
}
