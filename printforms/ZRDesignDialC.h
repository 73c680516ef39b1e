#pragma once
// "Bänder kopieren": copies one band at a time, with its elements, from another form file
// into the form being edited. TBandCopier does the work without widgets; TZRCopyForm is the
// tool window around it (form files on the left, the bands of the file read last on the
// right, a double-click on either).

#include <QDialog>
#include <QStringList>

#include <memory>

#include "DesignerDialogs.h"
#include "ZRLabel.h"

class QLabel;
class QListWidget;
class QPushButton;

class TBandCopier {
 public:
  TBandCopier(TZRQuickRep* report, TZRHostForm* hostForm, DesignerDialogs::TDesignerHooks hooks = {});
  ~TBandCopier();

  // Reads a form file into the temporary host form (what was read before is freed); the
  // last report among its components becomes the source report. False with the reader's
  // error; then there is no source report.
  bool ReadFile(const QString& path, QString* error);
  TZRQuickRep* SourceReport() const { return FSource; }
  // One line per band of the source report: its copy-list caption, its identifier when the
  // vocabulary has none, "(Bandname kann nicht angezeigt werden)" without identifier.
  QStringList BandLines() const;

  // True when no band of the current report has that identifier (an empty identifier is
  // present as soon as one band has none).
  bool BandAbsent(const QString& identifier) const;

  enum class TResult { NoBand, Present, Copied };
  // Copies band `index` of the source report into the current report: a new band with the
  // source band's type, identifier and height, the elements copied by class, other
  // components (barcodes) moved over. Present: nothing copied (the band is already there).
  TResult CopyBand(int index, report::TQRCustomBand** created = nullptr);

  static constexpr const char* kPresentText = "Dieses Formularband ist schon vorhanden!!\rBitte zuerst löschen!";

 private:
  QString NewName(const QByteArray& className) const;
  void CopyElement(report::TStreamComponent* source, report::TQRCustomBand* band);
  TZRQuickRep* FReport;
  TZRHostForm* FHostForm;
  DesignerDialogs::TDesignerHooks FHooks;
  std::unique_ptr<TZRHostForm> FTemp;
  TZRQuickRep* FSource = nullptr;
};

class TZRCopyForm : public QDialog {
  Q_OBJECT
 public:
  TZRCopyForm(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm, DesignerDialogs::TDesignerHooks hooks = {});
  ~TZRCopyForm() override;

  // Set by the designer before showing.
  QString FileMask = QStringLiteral("*.W*");
  QString Directory;  // empty: the forms directory

  void FormShow();
  void FileListBox1DblClick();
  void BandBoxDblClick();
  void TButtonEscClick() { close(); }
  bool Copied() const { return FCopied; }
  TBandCopier& Copier() { return FCopier; }

  QListWidget* FileListBox1 = nullptr;
  QListWidget* BandBox = nullptr;
  QPushButton* TButtonEsc = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TBandCopier FCopier;
  QString FShownDirectory;
  bool FCopied = false;
};
