// The boxes name the cause of an engine status a user cannot act on by its number.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "Messages.h"

namespace {

// The cases pin both halves: the lookup by status number and the search for a status inside a
// finished message. In the table, "Status 950" must not count as 95, so the number has to match as
// a whole, and "Artikel 95" must not count either, so a bare 95 without a status or error word is
// not enough.
TEST(MessagesTest, ALostServerConnectionIsNamedInEveryForm) {
  const QString cause = Messages::EngineStatusCause(95);
  EXPECT_TRUE(cause.contains(QStringLiteral("Verbindung zum Datenbankserver ist unterbrochen"))) << cause.toStdString();
  // A status without a cause of its own yields an empty text, not a general phrase.
  EXPECT_TRUE(Messages::EngineStatusCause(4).isEmpty());
  const struct {
    const char* text;
    bool named;
  } cases[] = {
      {"Lagerbestand konnte nicht gespeichert werden (Status 95)!", true},
      {"Die Stückliste konnte nicht gespeichert werden.\r\nStatus: 95", true},
      {"Fehler 95 beim Speichern des Langtextes!", true},
      {"tblAdr (Status: 95 on KZ_ADR_1)", true},
      {"Lagerbestand konnte nicht gespeichert werden (Status 5)!", false},
      {"Lagerbestand konnte nicht gespeichert werden (Status 950)!", false},
      {"Artikel 95 wurde gespeichert.", false},
  };
  for (const auto& c : cases) {
    const QString text = QString::fromUtf8(c.text);
    // The second pass below feeds the result back in. A text that already carries the cause must
    // come back unchanged, so a message may run through this more than once.
    const QString shown = Messages::WithEngineStatusCause(text);
    EXPECT_TRUE(shown.startsWith(text)) << c.text;  // the message itself stays as it was
    EXPECT_EQ(shown.contains(cause), c.named) << c.text;
    EXPECT_EQ(Messages::WithEngineStatusCause(shown), shown) << c.text;  // named once
  }
}

TEST(MessagesTest, TheBoxShowsTheCause) {
  QString seen;
  // The hook receives the finished text and answers mrOk. It captures the local variable by
  // reference, so it has to be taken out again before this test returns.
  Messages::SetHook([&](const TMessageRecord& m) {
    seen = m.Text;
    return int(mrOk);
  });
  Messages::ShowError(QStringLiteral("Lieferantenpreis konnte nicht gespeichert werden (Status 95)!"));
  Messages::SetHook({});
  EXPECT_TRUE(seen.startsWith(QStringLiteral("Lieferantenpreis konnte nicht gespeichert werden (Status 95)!\n\n")));
  EXPECT_TRUE(seen.endsWith(Messages::EngineStatusCause(95)));
}

// The position import's question offers the answers for every further case as well.
TEST(MessagesTest, ARunQuestionOffersNoToAllAndYesToAll) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs the GUI application";
  for (const auto& [caption, answer] : {std::pair{"Nein, alle", int(mrNoToAll)}, std::pair{"Ja, alle", int(mrYesToAll)}}) {
    QStringList captions;
    // MessageDlg does not return until it is answered, so the click is queued first and runs
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [&, caption = QString::fromUtf8(caption)] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          QAbstractButton* chosen = nullptr;
          for (QAbstractButton* b : box->buttons()) {
            captions << b->text();
            if (b->text() == caption) chosen = b;
          }
          // Clicked only after the loop, so that the captions of all buttons are collected before
          // the box closes.
          if (chosen) chosen->click();
        }
    });
    EXPECT_EQ(Messages::MessageDlg(QStringLiteral("Soll er trotzdem eingelesen werden?"), TMsgDlgType::mtInformation,
                                   mbYes | mbNo | mbNoToAll | mbYesToAll),
              answer);
    // The order of the buttons in a box depends on the platform style, so the captions are
    // compared sorted.
    captions.sort();
    EXPECT_EQ(captions, QStringList({"&Ja", "&Nein", "Ja, alle", "Nein, alle"}));
  }
}

}  // namespace
