/*
 * Builds page-size controllers for the band tests and gives them plain functions for single
 * settings and field-text values. Bytes from CompileFormText or ShippedFormBytes can go into
 * MakeSetup, whose Size the setters and BodyHeight then take.
 */
#include "BandFormsFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "DefaultForms.h"
#include "FormText.h"
#include "ZRFrameBands.h"
#include "ZRLabel.h"

// The static directory is shared by all calls, so a repeated name overwrites the earlier file.
// Size is a plain pointer, valid only while a copy of Holder lives.
TFormSetup MakeSetup(const QByteArray& formBytes, const QString& name) {
  static QTemporaryDir dir;
  TFormSetup setup;
  setup.Holder = std::make_shared<QObject>();
  TZRFormController* form = nullptr;
  if (!formBytes.isEmpty()) {
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(formBytes);
    // Closing flushes the buffered bytes before LoadFormFile reads them by path.
    file.close();
    form = new TZRFormController(setup.Holder.get());
    EXPECT_TRUE(form->LoadFormFile(path, name));
  }
  setup.Size = new TZRPageSizeController(setup.Holder.get(), form);
  return setup;
}

// A failed conversion is recorded without stopping the test; if the bytes come back empty,
// MakeSetup builds without a form.
QByteArray CompileFormText(const QString& text) {
  RegisterPrintFormClasses();
  QByteArray bytes;
  QString error;
  EXPECT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
  return bytes;
}

QByteArray ShippedFormBytes(const QString& name) { return DefaultFormBytes(name); }

void SetFooterHeight(TZRPageSizeController* size, int height) { size->FooterHeight = height; }
void SetScale(TZRPageSizeController* size, int numerator, int denominator) {
  size->ScaleNumerator = numerator;
  size->ScaleDenominator = denominator;
}
int BodyHeight(TZRPageSizeController* size) { return size->GetBodyHeight(); }
void SetAutoNumbering(TZRPageSizeController* size, bool on) { size->AutoRenumber = on; }

QString FieldTextName(TZRHeadBand* band, size_t index) { return band->FieldTexts.at(index)->DBFieldName; }
QString FieldTextCaption(TZRHeadBand* band, size_t index) { return band->FieldTexts.at(index)->text(); }
bool FieldTextVisible(TZRHeadBand* band, size_t index) { return band->FieldTexts.at(index)->isVisible(); }
