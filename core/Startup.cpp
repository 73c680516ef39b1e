/*
 * Brings the program up and takes it down again. RunProgram settles the regional settings first,
 * because the run may end there, then shows a splash window and builds the main window, data
 * modules and company forms behind it. Local smart pointers own these objects; except for the main
 * window, each is also published in a global pointer for other code. The main window reaches the
 * company parameters through callbacks set here, which ties their lifetimes together. After the
 * event loop the objects are freed users first, and the global pointers are cleared with them.
 */
#include "Startup.h"

#include "BTRVIParams.h"
#include "DMGlo.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "BildAnzeige.h"
#include "MainForm.h"
#include "Messages.h"
#include "Notiz.h"
#include "VAccessCompanyStore.h"
#include "ZRFunctions.h"

#include "TRegionalSettings.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

TSplashForm::TSplashForm(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(256, 283);
  setStyleSheet(QStringLiteral("TSplashForm { background: white; border: 2px outset silver; }"));
  setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("Das Programm wird gestartet..."), this);
  Label1->setAlignment(Qt::AlignCenter);
  ProgressBar1 = new QProgressBar(this);
  // Eight matches the StepProgress calls on the full path through RunProgram: one before the try
  // block and seven inside it. A further step there needs a higher maximum here, since
  // QProgressBar ignores a value outside its range.
  ProgressBar1->setRange(0, 8);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Label2 = new QLabel(this);
  Label2->setStyleSheet(QStringLiteral("color: grey;"));
  Label3 = new QLabel(this);
  Label3->setStyleSheet(QStringLiteral("color: grey;"));
  Label3->setAlignment(Qt::AlignRight);
  auto* top = new QHBoxLayout;
  top->addWidget(Label2);
  top->addWidget(Label3);
  layout->addLayout(top);
  layout->addStretch();
  layout->addWidget(Label1);
  layout->addWidget(ProgressBar1);
  FormCreate();
}

void TSplashForm::FormCreate() {
  TFileVersionInfo info;
  ZRFunctions::GetFileVersionInfo(QCoreApplication::applicationFilePath(), info);
  QString text = QStringLiteral("Version 9.3");
  if (!info.FileVersion.isEmpty()) text += QStringLiteral("\r\nBuild: ") + info.FileVersion;
  Label2->setText(text);
  QCoreApplication::processEvents();
}

void TSplashForm::FormShow() {
  // Fills BTRVI::EngineVersionText, which the next line shows; when the query fails, that text is
  // the error with its status.
  ReadEngineVersion();
  Label3->setText(QStringLiteral("DB-Version: ") + BTRVI::EngineVersionText);
}

void TSplashForm::StepProgress() {
  ProgressBar1->setValue(ProgressBar1->value() + 1);
  // The event loop is not running yet during the start, so pending paint events are handled here
  // to make the step visible.
  QCoreApplication::processEvents();
}

void TSplashForm::ReadEngineVersion() {
  uint8_t clientId[16] = {};
  clientId[12] = 'M';
  clientId[13] = 'T';
  clientId[14] = 50;
  uint8_t posBlock[128] = {};
  // Room for three entries of five bytes, the layout that Startup::EngineVersionText takes apart.
  uint8_t data[15] = {};
  uint8_t key[256] = {};
  uint16_t len = 15;
  const int16_t status = BTRCALLID(26, posBlock, data, &len, key, 255, 0, clientId);
  if (status != 0)
    BTRVI::EngineVersionText = QStringLiteral("Fehler: %1").arg(status);
  else
    BTRVI::EngineVersionText = Startup::EngineVersionText(data, 15);
  // The length was passed by address and may have been changed by the first call, so it is set
  // again. The second call must use the same position block and client id as the first.
  len = 15;
  BTRCALLID(25, posBlock, data, &len, key, 255, 0, clientId);
  // Derived from the text, so it has to come after it. An error text such as "Fehler: 20" has no
  // dot and gives 10.
  BTRVI::EngineMajorVersion = Startup::EngineMajorVersion(BTRVI::EngineVersionText);
}

namespace Startup {

QString EngineVersionText(const uint8_t* data, int length) {
  // The text already held is the fallback when the data is too short for even one entry.
  QString text = BTRVI::EngineVersionText;
  int bestVersion = 0, bestRevision = 0;
  for (int i = 0; i + 5 <= length && i < 15; i += 5) {
    // Both numbers are stored low byte first: the bytes 12, 0, 10, 0, 'W' give "12.10 W". An entry
    // of zeros after it fails the test against 12 and changes nothing, while an equal entry
    // replaces the text and so its platform character.
    const int version = data[i] | (data[i + 1] << 8);
    const int revision = data[i + 2] | (data[i + 3] << 8);
    if (version >= bestVersion && revision >= bestRevision) {
      bestVersion = version;
      bestRevision = revision;
      text = QStringLiteral("%1.%2 %3").arg(version).arg(revision).arg(QChar(QLatin1Char(char(data[i + 4]))));
    }
  }
  return text;
}

uint8_t EngineMajorVersion(const QString& text) {
  const int dot = text.indexOf(QLatin1Char('.'));
  if (dot < 0) return 10;
  bool ok = false;
  const int v = text.left(dot).toInt(&ok);
  // "12.10 W" gives 12; text before the dot that is not a number gives 0, unlike text without a
  // dot, which gives 10.
  return ok ? uint8_t(v) : uint8_t(0);
}

bool RegionalCheckNeeded() {
  if (TRegionalSettings::PrimaryLanguageId() != 7) return true;
  const QString sep = TRegionalSettings::ReadValue(QStringLiteral("sDecimal"));
  // The stored user setting decides; the system locale is asked only when that setting is empty.
  return sep.isEmpty() ? QLocale::system().decimalPoint() == QLatin1String(".") : sep == QLatin1String(".");
}

btrv::TDMBtrieveSettings BtrieveSettings() {
  btrv::TDMBtrieveSettings s;
  s.Firma = BTRVI::Firma;
  s.NewFileNames = BTRVI::NewFileNames;
  s.DataDir = BTRVI::DataDir;
  s.Pfad = BTRVI::Pfad;
  return s;
}

std::unique_ptr<btrv::TDM_Btrieve> CreateBtrieveDataModule() {
  auto module = std::make_unique<btrv::TDM_Btrieve>();
  module->SetSettingsSource(&BtrieveSettings);
  module->SetConfirmHandler([](const QString& text) {
    return Messages::MessageDlg(text, TMsgDlgType::mtWarning, mbYesNo) == mrYes;
  });
  btrv::SetBtrvMessageHandler([](const QString& caption, const QString& text) {
    Messages::MessageDlg(text, TMsgDlgType::mtInformation, mbOK, caption);
  });
  // The global pointer is a plain alias, and the returned pointer is the owner. Release the module
  // through FreeBtrieveDataModule, so that the alias does not outlive it.
  btrv::DM_Btrieve = module.get();
  return module;
}

void FreeBtrieveDataModule(std::unique_ptr<btrv::TDM_Btrieve>& module) {
  // The alias is cleared only if it still points to this module, and before the module is
  // destroyed.
  if (module && btrv::DM_Btrieve == module.get()) btrv::DM_Btrieve = nullptr;
  module.reset();
}

bool InstallQtTranslations() {
  // The translator belongs to the application object. When that is destroyed the QPointer becomes
  // null, and a later application object gets its own translator.
  static QPointer<QTranslator> installed;
  if (installed) return true;
  auto* app = QCoreApplication::instance();
  if (!app) return false;
  auto translator = std::make_unique<QTranslator>(app);
  const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                             QCoreApplication::applicationDirPath() + QStringLiteral("/translations")};
  for (const QString& folder : folders) {
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         folder) &&
        QCoreApplication::installTranslator(translator.get())) {
      // Ownership passes to the application, the translator's parent. Until then the unique_ptr
      // deletes it if no folder has a usable file.
      installed = translator.release();
      return true;
    }
  }
  return false;
}

int RunProgram(const THooks& hooks) {
  // Before the first box: Qt's own buttons and dialogs speak German.
  InstallQtTranslations();
  // 1. Regional settings.
  TRegionalSettings::EnsureSeeded();
  if (RegionalCheckNeeded()) {
    bool written = false;
    // A true result ends the program here with code 0, before any window exists; the question
    // about logging off follows only if settings were written.
    if (ZRFunctions::CheckGermanRegionalSettings(written)) {
      if (written) ZRFunctions::AskLogoffOrRestart(QStringLiteral("Änderungen im Gebietsschema"));
      return 0;
    }
  }
  // 2.
  QApplication::setApplicationDisplayName(QStringLiteral("Orvilan® Wartung wird gestartet..."));
  bool startError = false;
  // 3.
  auto splash = std::make_unique<TSplashForm>();
  // Centres the window on its screen: on a 1920 x 1080 screen at the origin, (959, 539) less (127,
  // 141) puts the corner at (832, 398).
  splash->move(splash->screen()->geometry().center() - splash->rect().center());
  splash->show();
  splash->FormShow();
  splash->repaint();
  // 4.
  splash->StepProgress();
  splash->Label1->setText(QStringLiteral("Initialisierung..."));

  // Declared outside the try block because they must live through the event loop, and because the
  // callbacks below hold getFirPara by reference.
  std::unique_ptr<THauptform> mainForm;
  std::unique_ptr<btrv::TDM_Btrieve> dmBtrieve;
  std::unique_ptr<TDM_glo> dmGlo;
  std::unique_ptr<TForm_Controll> formControll;
  std::unique_ptr<TNotizForm> notizForm;
  std::unique_ptr<TViewForm> viewForm;
  std::unique_ptr<TGetFir_Para> getFirPara;
  try {
    // 5. The record-access control must be usable.
    { TVAccess probe(splash.get()); }
    // 6.
    mainForm = std::make_unique<THauptform>(QCoreApplication::arguments().mid(1));
    // The main window can ask for a stop while it is being constructed. The modules are then not
    // created, the event loop is skipped and the exit code stays 1.
    if (mainForm->StopRequested) {
      splash->ProgressBar1->setValue(8);
      splash->Label1->setText(QStringLiteral("Anwendung beenden..."));
    } else {
      splash->StepProgress();
      splash->Label1->setText(QStringLiteral("Datenmodul..."));
      dmBtrieve = CreateBtrieveDataModule();
      splash->StepProgress();
      splash->Label1->setText(QStringLiteral("Globale Einstellungen..."));
      dmGlo = std::make_unique<TDM_glo>();
      DM_glo = dmGlo.get();
      splash->StepProgress();
      splash->StepProgress();
      if (hooks.PhoneSearchCreated) hooks.PhoneSearchCreated(mainForm.get());
      splash->StepProgress();
      splash->Label1->setText(QStringLiteral("Firmenstamm..."));
      formControll = std::make_unique<TForm_Controll>();
      // Must be set before the company store is made, which takes *FormControll.
      FormControll = formControll.get();
      getFirPara = std::make_unique<TGetFir_Para>(std::make_shared<TVAccessCompanyStore>(*FormControll));
      GetFir_Para = getFirPara.get();
      getFirPara->FormCreate();
      splash->StepProgress();
      splash->Label1->setText(QStringLiteral("Module..."));
      notizForm = std::make_unique<TNotizForm>();
      NotizForm = notizForm.get();
      splash->StepProgress();
      splash->Label1->setText(QStringLiteral("Fertigstellen..."));
      viewForm = std::make_unique<TViewForm>();
      ViewForm = viewForm.get();
      THauptform* hf = mainForm.get();
      getFirPara->OnStopProgram = [hf] { hf->StopRequested = true; };
      // The company parameters end the program when they cannot be taken: a failed start.
      const auto terminate = [hf] {
        hf->StartFailed = true;
        // quit() has no effect before exec() runs, so it is queued for the event loop to deliver.
        // StartFailed then turns the exit code into 1.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
      };
      getFirPara->OnTerminateApplication = terminate;
      hf->OnReadCompanyParameters = [&getFirPara](bool* reorganising) {
        if (!getFirPara) return false;
        const bool ok = getFirPara->ReadCompanyParameters();
        // Reported for a failed read too, so the caller can tell a reorganisation from another
        // failure. Paths and texts are read only after a successful read.
        if (reorganising) *reorganising = getFirPara->Reorganising();
        if (ok) {
          getFirPara->ReadPaths();
          getFirPara->ReadWartRechText();
        }
        return ok;
      };
      hf->OnRecreateCompanyParameters = [&getFirPara, hf, terminate] {
        // The old object goes before the new store opens its tables. The new object starts without
        // callbacks, so both are attached again.
        getFirPara.reset();
        getFirPara = std::make_unique<TGetFir_Para>(std::make_shared<TVAccessCompanyStore>(*FormControll));
        GetFir_Para = getFirPara.get();
        getFirPara->FormCreate();
        getFirPara->OnStopProgram = [hf] { hf->StopRequested = true; };
        getFirPara->OnTerminateApplication = terminate;
      };
      hf->OnFreeCompanyParameters = [&getFirPara] {
        getFirPara.reset();
        GetFir_Para = nullptr;
      };
      TGetFir_Para::SetMainWindowCreated(true);
      if (hooks.MainWindowCreated) hooks.MainWindowCreated(hf);
    }
  } catch (const std::exception& e) {
    startError = true;
    Messages::ShowError(QStringLiteral("Fehler: Eine zur Ausführung des Programms benötigte Komponente ist nicht\r\nkorrekt "
                                       "installiert. Bitte starten Sie den Rechner neu. Sollte das Problem\r\nnach dem "
                                       "Neustart nicht behoben sein, installieren Sie die Anwendung mit\r\nder Option "
                                       "\"Datenbanktreiber\" neu.\r\n\r\nMeldung: ") +
                        QString::fromLocal8Bit(e.what()));
  }
  splash.reset();
  int rc = 1;
  if (!startError && mainForm && !mainForm->StopRequested) {
    QApplication::setApplicationDisplayName(QString());
    mainForm->setAttribute(Qt::WA_QuitOnClose);
    mainForm->show();
    rc = QApplication::exec();
    if (mainForm->StartFailed) rc = 1;
  }
  // The company parameters go first: their callbacks point to the main window and their store was
  // opened through FormControll. The data modules go last, and the message handler is removed
  // after them.
  getFirPara.reset();
  GetFir_Para = nullptr;
  mainForm.reset();
  viewForm.reset();
  ViewForm = nullptr;
  notizForm.reset();
  NotizForm = nullptr;
  formControll.reset();
  FormControll = nullptr;
  dmGlo.reset();
  DM_glo = nullptr;
  FreeBtrieveDataModule(dmBtrieve);
  btrv::SetBtrvMessageHandler({});
  return startError ? 1 : rc;
}

}  // namespace Startup
