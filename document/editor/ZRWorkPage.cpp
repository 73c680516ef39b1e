#include "ZRWorkPage.h"

#include <QComboBox>
#include <QPainter>
#include <QSpinBox>

QStringList PaperSizeTexts() { return {}; }

TZRWorkPage::TZRWorkPage(QWidget* owner) : QFrame(owner) {}

void TZRWorkPage::SetZoom(int value) { (void)value; }

void TZRWorkPage::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  DrawFrame(painter);
}

void TZRWorkPage::DrawFrame(QPainter& painter) { (void)painter; }

TTextForm::TTextForm(QWidget* owner) : QWidget(owner, Qt::Tool) {
  FontBox = new QComboBox(this);
  SizeEdit = new QSpinBox(this);
}

void TTextForm::SetEventsDetached(bool detached) { FDetached = detached; }
void TTextForm::FillFontNames() {}
void TTextForm::FillFontNames(const QStringList& families) { (void)families; }
void TTextForm::FontNameChange() {}
void TTextForm::FontSizeChange() {}
void TTextForm::DoFontChanged() {}
