#pragma once
// Print forms for the total bands' tests: a grand-total band laid out as the shipped forms lay
// it out (with or without the discount lines), a subtotal band (with or without its sum
// field), and the names of the shipped document forms.

#include <QString>
#include <QStringList>

#include "BandFormsFixture.h"

class QWidget;

TFormSetup SummaryForm(bool discountLines, bool subtotalField);
QStringList ShippedDocumentForms();
// An amount as the band shows it ("1.154,30").
QString ZRLabel_FormatAmount(double value);
// A widget's name and text for a failure message.
std::string WidgetText(const QWidget* w);
