#pragma once
// Print forms and page-size controllers for the band tests, kept in their own unit: the print-form
// headers and the entry-control headers do not go into one unit together.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

class TZRHeadBand;
class TZRPageSizeController;

struct TFormSetup {
  std::shared_ptr<QObject> Holder;  // owns the form controller and the page-size controller
  TZRPageSizeController* Size = nullptr;
};

// A page-size controller over the form file bytes (none: without a form); false form load fails
// the test.
TFormSetup MakeSetup(const QByteArray& formBytes, const QString& name);
QByteArray CompileFormText(const QString& text);
QByteArray ShippedFormBytes(const QString& name);

void SetFooterHeight(TZRPageSizeController* size, int height);
void SetScale(TZRPageSizeController* size, int numerator, int denominator);
int BodyHeight(TZRPageSizeController* size);
void SetAutoNumbering(TZRPageSizeController* size, bool on);

// The head band's field texts.
QString FieldTextName(TZRHeadBand* band, size_t index);
QString FieldTextCaption(TZRHeadBand* band, size_t index);
bool FieldTextVisible(TZRHeadBand* band, size_t index);
