/*
 * Installs four hooks, each of which builds a window on the stack, fills it from the call record,
 * runs it modally and turns the outcome into the returned bool.
 */
#include "PriceDialogCalls.h"

#include <QGuiApplication>
#include <QScreen>

#include "CalcCalls.h"
#include "DocProzPos.h"
#include "Festpreis.h"
#include "KalkGRPForm.h"
#include "ManuelPreise.h"
#include "TVAccess.h"

void RegisterPriceDialogCalls() {
  SetManualPricesHook([](QWidget* owner, TManualPricesCall& call) {
    TManuelPreise w(owner);
    w.OpenPosition(call.Head, call.Position, call.Level);
    // QPoint(0, 0) is null as well, so that point leaves the window where it opens by default.
    if (!call.Point.isNull()) w.move(call.Point);
    return w.exec() == QDialog::Accepted;
  });
  SetPercentPositionHook([](QWidget* owner, TPercentPositionCall& call) {
    TDocProzPos w(owner);
    w.OpenPercentPosition(call.Head, call.Position, call.SetText);
    call.Taken = w.exec() == QDialog::Accepted;
    return call.Taken;
  });
  SetFixedPriceHook([](QWidget* owner, TFixedPriceCall& call) {
    TForm_Festpreis w(owner);
    w.SetArticle(call.Kind, call.Account);
    if (!call.Point.isNull()) w.move(call.Point);
    w.exec();
    call.Price = w.ChosenPrice();
    call.PriceKind = w.ChosenKind();
    // The chosen price decides, not the way the window closed: 0 comes back as false.
    return call.Price != 0;
  });
  SetCalcGroupHook([](QWidget* owner, TCalcGroupCall& call) {
    TKalkGRPForm w(owner);
    w.PositionTable = call.Position;
    if (!call.Point.isNull()) w.move(call.Point);
    w.exec();
    call.Accepted = w.Accepted;
    return call.Accepted;
  });
}
