/*
 * Builds a dialog whose single label fills it without margins and scales its picture with the
 * window, and gives it a picture and a title on request; showing it is left to the caller.
 */
#include "BildAnzeige.h"

#include <QVBoxLayout>

TViewForm* ViewForm = nullptr;

TViewForm::TViewForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("ViewForm"));
  setWindowTitle(QStringLiteral("Bildanzeige"));
  resize(455, 327);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Image1 = new QLabel(this);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setScaledContents(true);
  layout->addWidget(Image1);
}

void TViewForm::ShowPicture(const QPixmap& picture, const QString& caption) {
  Image1->setPixmap(picture);
  // A null picture has size 0 x 0, so the window then keeps its size.
  if (!picture.isNull()) resize(picture.size());
  setWindowTitle(caption);
}
