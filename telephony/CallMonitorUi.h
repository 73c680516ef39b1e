#pragma once
// The main window's part of the telephony: the call monitor it holds for as long as the
// program runs, the call status bar (sbCapi), the side-panel buttons and pop-up menus to
// answer a call and set the monitor's options, and the notification-area icon into which the
// program can be hidden. A call for one of the user's numbers brings the program up, switches
// the side bar to the call group and starts the caller lookup; the account found becomes the
// main window's CallerKey, with which the address and fault-planning windows open.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class TCapiMonitor;
class THauptform;
class TPhoneSearch;
class TZRTrayIcon;

class TCallMonitorUi : public QObject {
  Q_OBJECT

 public:
  // Builds the controls into the main window; Search may be none (no lookup then).
  TCallMonitorUi(THauptform* mainWindow, TPhoneSearch* search);
  // Frees the monitor (which releases the application) and unbinds the CAPI library.
  ~TCallMonitorUi() override;

  TCapiMonitor* CapiMonitor1 = nullptr;
  // Four panels 140, 80, 150, 150 wide, or the simple text across the bar.
  QStatusBar* sbCapi = nullptr;
  QLabel* Panels[4] = {};
  QLabel* SimplePanel = nullptr;
  QPushButton* TB_Verwerfen = nullptr;
  QPushButton* TB_Capi = nullptr;
  QMenu* popupCall = nullptr;
  QAction *Ignoriere1 = nullptr, *KeineAntwort1 = nullptr, *Besetzt1 = nullptr, *Inkompatibel1 = nullptr,
          *Auflegen1 = nullptr;
  QMenu* popupCall2 = nullptr;
  QAction *cbResetAfterCall = nullptr, *CBablehnen = nullptr, *CBnichtstoeren = nullptr;
  TZRTrayIcon* FMTrayIcon1 = nullptr;
  QMenu* APP_PopupMenu = nullptr;
  QAction *Anzeigen1 = nullptr, *nichtstoeren = nullptr, *ablehnen = nullptr, *Protokoll1 = nullptr,
          *Einstellungen2 = nullptr, *Info3 = nullptr, *Schliessen1 = nullptr;

  // The values the monitor was started with, used again for a restart.
  int MonitorController = 1;
  int MonitorRejectTimeOut = 10;

  // Opens a pop-up menu at a global position (tests look at it instead).
  std::function<void(QMenu*, const QPoint&)> ShowPopup;

  // ---- routines ----
  void StartCallMonitor();
  void ShowCallerContext(const QString& key);
  // The side-panel text of a status bar panel and the simple text.
  QString PanelText(int index) const;
  QString SimpleText() const;

  // ---- handlers ----
  void CapiMonitor1IncomingCall(const QString& callingPartyNumber, const QString& calledPartyNumber,
                                const QString& cipValueString, uint16_t cipValue);
  void CapiMonitor1StateChange(bool bUserCanReject, bool bUserCanCangeNoDisturbMode);
  void CapiMonitor1DoResetCapi();
  void PopUpMenu1Clicked(QAction* entry);
  void FMToolbarButton976Click();
  void TB_CapiClick();
  void CBablehnenClick();
  void ablehnenClick();
  void Anzeigen1Click();
  void FMTrayIcon1DoubleClick();
  void Ausblenden1Click();

 private:
  void SetSimpleText(const QString& text);
  void PopupAtTopRight(QMenu* menu, QPushButton* button);

  QPointer<THauptform> FMain;
  QPointer<TPhoneSearch> FSearch;
  bool FStatusShown = false;
};
