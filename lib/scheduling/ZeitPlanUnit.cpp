#include "ZeitPlanUnit.h"

#include "BTRVIParams.h"
#include "LibraryEntry.h"
#include "Messages.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QVBoxLayout>

namespace kalendor {

TZeitplanForm::TZeitplanForm(libcommon::TDM_Global& dm, QWidget* parent) : QWidget(parent, Qt::Window), FDM(dm) {
  setObjectName(QStringLiteral("ZeitplanForm"));
  resize(900, 600);
  new QVBoxLayout(this);
  BTRVI::RootPath = QDir::currentPath() + QLatin1Char('/');
  FDM.ReadDatabaseDirectory(QString());
}

TZeitplanForm::~TZeitplanForm() {
  // The files the window opened close with it; the data module stays the library's.
  for (btrv::TBTRVTable* t : {&FDM.PER, &FDM.DEB, &FDM.WSTo, &FDM.WST, &FDM.WPL, &FDM.WPN}) {
    try {
      if (t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

void TZeitplanForm::OpenPlanningSession(const QString& mandant, const QString& firma) {
  QCoreApplication::processEvents();
  BTRVI::Firma = firma;
  const std::pair<unsigned, btrv::TBTRVTable*> files[] = {{5, &FDM.PER},  {3, &FDM.DEB},  {76, &FDM.WSTo},
                                                          {81, &FDM.WST}, {80, &FDM.WPL}, {84, &FDM.WPN}};
  try {
    // The whole tenant name: the scheduling library keeps no tenant of its own.
    if (!mandant.isEmpty() && mandant != QLatin1String("Standard")) FDM.ReadDatabaseDirectory(mandant);
    FDM.ReadSettings();
    FDM.ReadPaths();
    for (const auto& [number, table] : files) FDM.OpenTableByNumber(number, *table);
  } catch (...) {
    Messages::MessageDlg(QString::fromUtf8(kSessionError), TMsgDlgType::mtError, mbOK);
  }
}

QStringList TZeitplanForm::OpenFiles() const {
  QStringList names;
  for (const btrv::TBTRVTable* t : {&FDM.PER, &FDM.DEB, &FDM.WSTo, &FDM.WST, &FDM.WPL, &FDM.WPN})
    names << (t->Active() ? t->TableName() : QString());
  return names;
}

void TZeitplanForm::RefreshPlanningView() {
  FPlanningEntries = 0;
  if (!FDM.WPN.Active()) return;
  // Closed and opened again, as the rebuild of the entries does, so that entries written by
  // another workstation are read.
  FDM.WPN.Close();
  FDM.WPN.Open();
  FDM.WPN.First();
  FPlanningEntries = FDM.WPN.RecordCount();
  TakeCurrentEntry();
}

void TZeitplanForm::GotoPlanningEntry(const QString& key, double date) {
  if (key.isEmpty()) return;
  btrv::TBTRVTable& wpn = FDM.WPN;
  if (wpn.Active()) wpn.Close();
  wpn.SetIndexName(QStringLiteral("1"));
  wpn.Open();
  if (wpn.GetLessOrEqual({key, date, 0.0})) TakeCurrentEntry();
}

void TZeitplanForm::TakeCurrentEntry() {
  btrv::TBTRVTable& wpn = FDM.WPN;
  if (!wpn.Active() || wpn.IsEmpty()) {
    FCurrentMonteur.clear();
    FCurrentStart = 0;
    return;
  }
  FCurrentMonteur = wpn.FieldByName(QStringLiteral("MonteurNr")).AsString().trimmed();
  FCurrentStart = wpn.FieldByName(QStringLiteral("vonDateTime")).AsFloat();
}

void TZeitplanForm::closeEvent(QCloseEvent* event) {
  // The library keeps its one window: closing hides it until the next call shows it again.
  event->ignore();
  hide();
}

}  // namespace kalendor
