/*
 * Keeps a 1-based tip number cycling through a list of texts and shows them in a modal window.
 * Execute copies the component's settings into a temporary box, calls Prepare, which steps on to
 * the next tip, runs the box, and copies the check box and the tip number back before a button
 * event fires. Prepare has to run before the box is shown, because it replaces an empty list by a
 * placeholder and sets the first text.
 */
#include "TipsDialog.h"

#include "TCodePages.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace TipsLogic {

int NormalizeTip(int tip, int count) { return tip < 1 || tip > count ? 1 : tip; }

int NextTip(int tip, int count) {
  if (count < 1) return 1;
  // With 5 tips, 2 gives 3, 5 wraps to 1, and a stray -3 also ends at 1.
  return tip >= count ? 1 : NormalizeTip(tip + 1, count);
}

QStringList ShownTips(const QStringList& tips) { return tips.isEmpty() ? QStringList{QStringLiteral("...")} : tips; }

QStringList LoadTipFile(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList tips;
  for (const QByteArray& line : f.readAll().split('\n')) {
    // The trimming also removes the carriage return of a Windows line end, so a line of blanks
    // adds no tip.
    const QString text = TCodePages::ToUnicode(line, TCodePages::cpAnsi).trimmed();
    if (!text.isEmpty()) tips << text;
  }
  return tips;
}

}  // namespace TipsLogic

TTipsBox::TTipsBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TipsBox"));
  setWindowTitle(QStringLiteral("Herzlich Willkommen!"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Logo = new QLabel(this);
  Logo->setStyleSheet(QStringLiteral("background: white;"));
  Logo->setPixmap(QPixmap(QStringLiteral(":/B_LOGOALLG")));
  top->addWidget(Logo);
  auto* info = new QWidget(this);
  info->setStyleSheet(QStringLiteral("background: #FFFFE1;"));
  auto* infoLayout = new QVBoxLayout(info);
  Heading = new QLabel(QStringLiteral("Wußten Sie schon..."), info);
  Heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
  TipText = new QLabel(info);
  TipText->setWordWrap(true);
  infoLayout->addWidget(Heading);
  infoLayout->addWidget(TipText, 1);
  top->addWidget(info, 1);
  layout->addLayout(top, 1);
  ShowAtStartBox = new QCheckBox(QStringLiteral("&Dieses Dialogfeld bei jedem Start anzeigen"), this);
  layout->addWidget(ShowAtStartBox);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (int i = 0; i < 3; ++i) {
    Btn[i] = new QPushButton(this);
    buttons->addWidget(Btn[i]);
    // The results 101 to 103 differ from QDialog's Accepted and Rejected, so Execute can tell
    // which button closed the box.
    connect(Btn[i], &QPushButton::clicked, this, [this, i] { done(i + 1 == 1 ? 101 : i + 1 == 2 ? 102 : 103); });
  }
  BtnNext = new QPushButton(QStringLiteral(" &Nächster"), this);
  BtnClose = new QPushButton(QStringLiteral("&Beenden"), this);
  buttons->addWidget(BtnNext);
  buttons->addWidget(BtnClose);
  layout->addLayout(buttons);
  connect(BtnNext, &QPushButton::clicked, this, &TTipsBox::NextClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
  resize(460, 260);
}

void TTipsBox::Prepare() {
  Tips = TipsLogic::ShownTips(Tips);
  BtnNext->setEnabled(Tips.size() > 1);
  // The number is brought into range before the step: with 4 tips, 4 becomes 1, while 9 first
  // becomes 1 and then 2.
  CurrentTip = TipsLogic::NextTip(TipsLogic::NormalizeTip(CurrentTip, int(Tips.size())), int(Tips.size()));
  ShowTip();
}

void TTipsBox::NextClick() {
  CurrentTip = TipsLogic::NextTip(CurrentTip, int(Tips.size()));
  ShowTip();
}

void TTipsBox::ShowTip() {
  if (!Topic.isEmpty()) setWindowTitle(Topic);
  TipText->setText(Tips.value(CurrentTip - 1));
}

TTipsDialog::TTipsDialog(QObject* owner) : QObject(owner) {}

bool TTipsDialog::Execute(QWidget* parent) {
  TTipsBox box(parent);
  box.ShowAtStartBox->setChecked(ShowAtStart);
  const QString captions[3] = {Btn1Caption, Btn2Caption, Btn3Caption};
  const bool visible[3] = {Btn1Visible, Btn2Visible, Btn3Visible};
  for (int i = 0; i < 3; ++i) {
    box.Btn[i]->setText(captions[i]);
    box.Btn[i]->setVisible(visible[i]);
  }
  box.Topic = Topic;
  box.Tips = Tips;
  box.CurrentTip = CurrentTip;
  box.Prepare();
  const int result = ExecBox ? ExecBox(&box) : box.exec();
  // Both values are taken back however the box was closed, and before the events, so a handler
  // already sees the new ones.
  ShowAtStart = box.ShowAtStartBox->isChecked();
  CurrentTip = box.CurrentTip;
  if (result == 101 && OnBtn1Click) OnBtn1Click(this);
  if (result == 102 && OnBtn2Click) OnBtn2Click(this);
  if (result == 103 && OnBtn3Click) OnBtn3Click(this);
  // The free buttons' results give false here, even though their handlers have run.
  return result == QDialog::Accepted;
}
