// The page editor as a window on the demo root, opened on the demo invoice R-1100 as the user
// opens it ("&Bearbeiten", the project chosen, the invoice chosen). Messages are recorded in
// Shown and a question with "Ja" is answered with Answer; the editor's command slots are put back
// after each case.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "SearchWindows.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRInfo.h"

// The client id of another workstation (n tells several apart) for a record-access control.
inline QByteArray SecondWorkstationId(char n) {
  QByteArray id(16, '\0');
  id[12] = 'T';
  id[13] = 'W';
  id[14] = n;
  return id;
}

class TEditorWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      if (m.Buttons & mbYes) return Answer;
      return int(mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    SetSearchFktHook([](QWidget*, TSearchFktCall& call) {
      call.KommNr = QStringLiteral("1100");
      return true;
    });
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtRechnung;
      call.Cancelled = false;
      return true;
    });
    Saved = TPageEditor::Slots();
  }
  void TearDown() override {
    delete Editor.data();
    TPageEditor::Slots() = Saved;
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }

  // Call with ASSERT_NO_FATAL_FAILURE.
  void OpenDemoInvoice() {
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    Editor->SetWartungMode(true);
    Editor->resize(900, 700);
    Editor->show();
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_NO_FATAL_FAILURE(WaitForPass());
  }
  // The end of the layout pass: the last-page button waits for it.
  void WaitForPass() {
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
  }

  // The lines of the notice windows shown while run() runs, each closed at once as the user
  // would (empty when none showed).
  QStringList NoticeDuring(const std::function<void()>& run) {
    QStringList lines;
    QTimer closer;
    closer.setInterval(30);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<TInfo*>(w); box && box->isVisible()) {
          lines << box->InfoBox->toPlainText().split(QLatin1Char('\n'));
          box->close();
        }
    });
    closer.start();
    run();
    QTest::qWait(60);
    return lines;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  QPointer<TPageEditor> Editor;
  TPageEditor::Commands Saved;
  QStringList Shown;
  int Answer = int(mrNo);
};
