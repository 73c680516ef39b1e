#pragma once
// The document-management window of the document library: a modal dialog that owns the
// library's two data modules for its lifetime, holds the caller's account, form names and
// preset, and closes the five data files of the session when it closes after a modal call.
// Its content (the register, the tree, the commands) is built on this frame.

#include "DMGlobal.h"

#include <QChar>
#include <QDialog>
#include <QString>

#include <memory>

namespace archivon {

class TDokumentenverwaltung : public QDialog {
  Q_OBJECT
  // What the call handed over, for the window's content (and for tests).
  Q_PROPERTY(QChar AccountKind READ AccountKind)
  Q_PROPERTY(QString AccountKey READ AccountKey)
  Q_PROPERTY(QString KopfForm READ KopfForm)
  Q_PROPERTY(QString FussForm READ FussForm)
  Q_PROPERTY(QString Preset READ Preset)
  Q_PROPERTY(bool ModalCall READ ModalCall)
  // The file names of the five session files that are open (empty: closed).
  Q_PROPERTY(QStringList OpenFiles READ OpenFiles)

 public:
  // Creates the data modules (TDM_Global, then TDataModule1), owned by the window.
  explicit TDokumentenverwaltung(QWidget* parent = nullptr);
  ~TDokumentenverwaltung() override;

  libcommon::TDM_Global& DM_Global() { return *FDMGlobal; }

  // Company and tenant of the caller: the database directory file, Word version, company
  // parameters and paths, then the data files 39, 17, 3, 4, 5. An error while a file opens
  // is shown ("Fehler beim Aufruf der Dokumentenverwaltung!") and leaves the files after it
  // closed; an error before (a refused or missing database directory file) reaches the caller.
  void InitDocumentSession(const QString& firma, const QString& mandant);
  // Header and footer form names, each cut to 64 characters.
  void SetDefaultForms(const QString& kopfForm, const QString& fussForm);
  // Account kind 'D', 'K' or 'P' and account key; always true.
  bool SetAccountFilter(QChar kind, const QString& key);
  void SetPreset(const QString& preset) { FPreset = preset; }
  void SetModalCall(bool on) { FModalCall = on; }

  QChar AccountKind() const { return FAccountKind; }
  QString AccountKey() const { return FAccountKey; }
  QString KopfForm() const { return FKopfForm; }
  QString FussForm() const { return FFussForm; }
  QString Preset() const { return FPreset; }
  bool ModalCall() const { return FModalCall; }
  QStringList OpenFiles() const;

  void done(int result) override;

 private:
  void CloseSessionFiles();

  std::unique_ptr<libcommon::TDM_Global> FDMGlobal;
  std::unique_ptr<libcommon::TDataModule1> FDataModule1;
  QChar FAccountKind = QChar(0);
  QString FAccountKey;  // at most 255
  QString FKopfForm, FFussForm;  // at most 64 each
  QString FPreset;
  bool FModalCall = false;
};

}  // namespace archivon
