#include "Dokumentenverwaltung.h"

#include "BTRVIParams.h"
#include "LibraryEntry.h"
#include "Messages.h"

#include <QDir>
#include <QVBoxLayout>

namespace archivon {

namespace {
const QString kCallError = QStringLiteral("Fehler beim Aufruf der Dokumentenverwaltung!\r\n");
}

TDokumentenverwaltung::TDokumentenverwaltung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Dokumentenverwaltung"));
  BTRVI::RootPath = QDir::currentPath() + QLatin1Char('/');
  FDMGlobal = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Documents);
  FDataModule1 = std::make_unique<libcommon::TDataModule1>();
  resize(780, 560);
  new QVBoxLayout(this);
}

TDokumentenverwaltung::~TDokumentenverwaltung() = default;

void TDokumentenverwaltung::InitDocumentSession(const QString& firma, const QString& mandant) {
  BTRVI::Firma = firma;
  if (mandant.isEmpty() || mandant == QLatin1String("Standard")) {
    FDMGlobal->ReadDatabaseDirectory(QString());
  } else {
    BTRVI::Mandant = mandant.left(8);
    FDMGlobal->ReadDatabaseDirectory(BTRVI::Mandant);
  }
  FDMGlobal->FindWordVersion();
  FDMGlobal->ReadSettings();
  FDMGlobal->ReadPaths();
  libcommon::TDM_Global& dm = *FDMGlobal;
  const std::pair<unsigned, btrv::TBTRVTable*> files[] = {{39, &dm.DOC}, {17, &dm.FKT}, {3, &dm.DEB},
                                                          {4, &dm.KRE},  {5, &dm.PER}};
  try {
    for (const auto& [number, table] : files) dm.OpenTableByNumber(number, *table);
  } catch (...) {
    Messages::MessageDlg(kCallError + libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
  }
}

void TDokumentenverwaltung::SetDefaultForms(const QString& kopfForm, const QString& fussForm) {
  FKopfForm = kopfForm.left(64);
  FFussForm = fussForm.left(64);
}

bool TDokumentenverwaltung::SetAccountFilter(QChar kind, const QString& key) {
  FAccountKind = kind;
  FAccountKey = key.left(255);
  return true;
}

QStringList TDokumentenverwaltung::OpenFiles() const {
  QStringList names;
  for (const btrv::TBTRVTable* t : {&FDMGlobal->DOC, &FDMGlobal->FKT, &FDMGlobal->DEB, &FDMGlobal->KRE, &FDMGlobal->PER})
    names << (t->Active() ? t->TableName() : QString());
  return names;
}

void TDokumentenverwaltung::CloseSessionFiles() {
  for (btrv::TBTRVTable* t : {&FDMGlobal->DOC, &FDMGlobal->FKT, &FDMGlobal->DEB, &FDMGlobal->KRE, &FDMGlobal->PER}) {
    try {
      if (t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

void TDokumentenverwaltung::done(int result) {
  if (FModalCall) CloseSessionFiles();
  QDialog::done(result);
}

}  // namespace archivon
