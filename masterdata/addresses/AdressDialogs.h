#pragma once
// The address dialogs as other windows call them (the address window and the project window
// of the document editor): invoice addresses of an account, the extended address of an
// address or a project, and a supplier's article-data access. Each Show... function creates the
// dialog, shows it modally when it could be prepared, copies the results back and frees it.

#include <QChar>
#include <QString>

#include "BTRVIParams.h"

class QWidget;

struct TInvoiceAddressCall {
  QString Account;
  // Source letter 'D', 'K', 'P' (address window) or 'R' (project window).
  BTRVI::TADRLongRecord Source;
  bool PickMode = false;       // only "&Anschrift übernehmen" and "Been&den"
  bool OfferTakeOver = false;  // "&Anschrift übernehmen" beside the list functions
  int ChosenIndex = 0;         // out: the taken row's Index (the document's RecAnsch), 0 = none
};
// False when the dialog could not be prepared (its message was shown).
bool ShowInvoiceAddresses(QWidget* owner, TInvoiceAddressCall& call);

struct TExtendedAddressCall {
  QChar Kind = QLatin1Char('A');  // 'A' address, 'P' project
  QString Key;                    // account, or the project's key
  // Fills a new row; for 'P' the source text may name the project's customer account.
  BTRVI::TADRLongRecord Source;
  bool NamesLocked = false;  // name and address lines read-only
  bool Changed = false;      // out: the row was saved or deleted
};
bool ShowExtendedAddress(QWidget* owner, TExtendedAddressCall& call);

struct TAccessDataCall {
  QString Konto, Firma, Strasse, Ort, Telefon;  // the supplier, shown read-only
};
void ShowAccessData(QWidget* owner, const TAccessDataCall& call);
