/*
 * Builds a report finder as a child widget and drives it. CreateFinder sets it up with three table
 * accesses, Prepare supplies the fourth before selecting the first form, and Print or Preview then
 * runs the report. Apply copies a selection's key, bounds, repeat count and currency flag into an
 * existing finder.
 */
#include "MATListSel.h"

#include "TVAccess.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

void TMATListSelLogic::Apply(TZRGetReport& finder, int repeat) const {
  finder.SetIndexNumber(KeyIndex);
  finder.SetFrom = LowerBound;
  finder.SetTo = UpperBound;
  finder.ItemRepeat = repeat;
  finder.SetEuro(Currency);
}

namespace MATListSelReport {

TZRGetReport* CreateFinder(QWidget* parent, TVAccess* mat, TVAccess* ltx, TVAccess* rtf,
                           std::function<void()> onItemClick, QWidget** widget) {
  auto* f = new TZRGetReport(parent);
  f->setObjectName(QStringLiteral("ZRGetReport1"));
  f->SetDBName(QStringLiteral("Artikel"));
  f->SetIndexNumber(0);
  f->VAccess1 = mat;
  f->VAccess2 = ltx;
  f->VAccess3 = rtf;
  f->VAKeys = {QStringLiteral("M_Konto"), QStringLiteral("Key"), QStringLiteral("Lagerplatz"), QStringLiteral("EAN")};
  f->SetVASelect(QLatin1Char(' '));
  f->SetEuro(false);
  // The callback is captured by value, so the caller's function object need not outlive this call.
  f->OnItemClick = [onItemClick](QObject*) {
    if (onItemClick) onItemClick();
  };
  if (widget) *widget = f;
  return f;
}

void Prepare(TZRGetReport* finder, TVAccess* lag) {
  finder->SetDirectory();
  finder->VAccess4 = lag;
  finder->SelectFirstForm();
}

void Print(TZRGetReport* finder) { finder->PrintReport(); }

void Preview(TZRGetReport* finder) {
  // Bit 16 is ORed in so that the options already set on the report survive.
  if (TZRQuickRep* r = finder->Report()) r->SetOptions(r->Options() | 16);
  finder->PreviewReport(true, false, true, false);
}

}  // namespace MATListSelReport
