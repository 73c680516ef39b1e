/*
 * Shows a text line with an animation below two interchangeable players: Animate1, a label fed by
 * a QMovie, plays resources, while AnimatedSymbol1 plays files. ShowCommonAvi and ShowAnimation
 * choose the player and hide the other one. The running movie is held in FMovie, which
 * PlayInAnimate1 fills and StopAnimate1 empties, so at most one movie exists at a time.
 */
#include "Waiting.h"

#include "AniSymbl.h"
#include "BTRVIParams.h"
#include "Messages.h"

#include "TPathHelper.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMovie>
#include <QVBoxLayout>

TWaitForm::TWaitForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("WaitForm"));
  setWindowTitle(QStringLiteral("Lose, Titel u. Positionen bearbeiten"));
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QWidget(this);
  auto* row = new QHBoxLayout(panel);
  Animate1 = new QLabel(panel);
  Animate1->setAlignment(Qt::AlignCenter);
  AnimatedSymbol1 = new TAnimatedSymbol(panel);
  row->addWidget(Animate1);
  row->addWidget(AnimatedSymbol1);
  layout->addWidget(panel, 1);
  Label1 = new QLabel(QStringLiteral("Kopiervorgang läuft!  Bitte warten"), this);
  Label1->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label1);
}

void TWaitForm::setLabelText(const QString& text) { Label1->setText(text); }
QString TWaitForm::getLabelText() const { return Label1->text(); }

void TWaitForm::showEvent(QShowEvent* event) {
  // Runs at every showing, so a size the user dragged earlier is not kept.
  resize(330, 110);
  QDialog::showEvent(event);
}

// The old movie is stopped before the new source is tested, so after a false result nothing plays
// and FMovie is null.
bool TWaitForm::PlayInAnimate1(const QString& source) {
  StopAnimate1();
  auto* movie = new QMovie(source, QByteArray(), this);
  if (!movie->isValid()) {
    delete movie;
    return false;
  }
  FMovie = movie;
  Animate1->setMovie(FMovie);
  Animate1->show();
  FMovie->start();
  return true;
}

void TWaitForm::StopAnimate1() {
  if (!FMovie) return;
  FMovie->stop();
  // The label lets go of the movie before it is deleted, so it never holds a dangling pointer.
  Animate1->setMovie(nullptr);
  delete FMovie;
  FMovie = nullptr;
}

void TWaitForm::ShowCommonAvi(int number) {
  AnimatedSymbol1->hide();
  Animate1->show();
  PlayInAnimate1(QStringLiteral(":/avi/%1").arg(number));
}

void TWaitForm::ShowAnimation(const QString& name) {
  const QString lower = name.toLower();
  // Both players are stopped and hidden before the name is examined; after an error message the
  // window therefore shows its text alone.
  StopAnimate1();
  AnimatedSymbol1->SetState(TAnimatedSymbol::asClosed);
  Animate1->hide();
  AnimatedSymbol1->hide();
  if (lower.startsWith(QLatin1String("res:"))) {
    // mid(4) cuts off "res:", so "RES:Copy" plays ":/avi/copy". PlayInAnimate1 makes the label
    // visible again itself.
    if (!PlayInAnimate1(QStringLiteral(":/avi/") + lower.mid(4)))
      Messages::ShowError(QStringLiteral("Ressource nicht vorhanden: ") + lower);
    return;
  }
  // The name comes from data: it must stay inside the forms directory.
  const QString folder = TPathHelper::NativePath(BTRVI::Pfad[9].trimmed().isEmpty() ? BTRVI::DataDir : BTRVI::Pfad[9]);
  // An empty folder leads to an empty file name, which the next test reports as a missing file.
  const QString file = folder.isEmpty() ? QString() : TPathHelper::ResolveInside(folder, lower);
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    Messages::ShowError(QStringLiteral("Ressourcendatei nicht vorhanden: ") + lower);
    return;
  }
  AnimatedSymbol1->show();
  AnimatedSymbol1->SetPlayRange(0, 10, -1);
  AnimatedSymbol1->SetAVIName(file);
  AnimatedSymbol1->SetState(TAnimatedSymbol::asPlaying);
}

void TWaitForm::closeEvent(QCloseEvent* event) {
  StopAnimate1();
  QDialog::closeEvent(event);
}
