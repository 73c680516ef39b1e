/*
 * Works out a contract's next due date from its text form and writes it to the contract record.
 * NextDueDate splits the text into numbers, counts weeks or months on and formats the result;
 * AdvanceContract applies it to the current record, and AdvanceDueDateChecked first finds and
 * locks that record by its key. A date that cannot be worked out travels up as nullopt, then
 * false, then Failed, while AdvanceDueDateChecked also turns exceptions into results.
 */
#include "ContractInterval.h"

#include "BTRVTables.h"
#include "ConvertError.h"
#include "ZRConvertDate.h"

#include <QRegularExpression>

namespace ContractInterval {
namespace {

constexpr int kFirstUnrepresentedYear = 2300;

// Plain numbers without a check of their own: between the steps, Day may lie beyond the end of the
// month.
struct TDay {
  int Year = 0, Month = 0, Day = 0;
};

// The year is taken literally, so "1.2.26" means the year 26. Dates that do not exist, such as
// 30.02., give nullopt.
std::optional<TDay> Parse(const QString& text) {
  static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})$"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  TDay d{m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()};
  if (d.Year < 1 || d.Month < 1 || d.Month > 12 || d.Day < 1 || d.Day > TZRConvertDate::DaysInMonth(d.Year, d.Month))
    return std::nullopt;
  return d;
}

// The upper year limit is checked only here, on the way out. A due date already in 2300 therefore
// fails even when the interval leaves it unchanged.
std::optional<QString> Text(const TDay& d) {
  if (d.Year >= kFirstUnrepresentedYear) return std::nullopt;
  return QString::asprintf("%02d.%02d.%04d", d.Day, d.Month, d.Year);
}

TDay PlusDays(TDay d, int days) {
  d.Day += days;
  while (d.Day > TZRConvertDate::DaysInMonth(d.Year, d.Month)) {
    // The length is that of the month being left, so it is subtracted before the month moves on.
    // 20.12.2025 plus 21 days: day 41 less 31 is 10, month 13 becomes January, giving 10.01.2026.
    d.Day -= TZRConvertDate::DaysInMonth(d.Year, d.Month);
    if (++d.Month > 12) {
      d.Month = 1;
      ++d.Year;
    }
  }
  return d;
}

// Month m + n counted on into the following years.
TDay TargetMonth(const TDay& d, int n) {
  // Months count from 0 here so that division and remainder work: November plus 3 is 10 + 3 = 13,
  // one year on and month 2. The day is carried over even if the new month lacks it.
  const int months = d.Month - 1 + n;
  return {d.Year + months / 12, months % 12 + 1, d.Day};
}

}  // namespace

std::optional<QString> NextDueDate(const QString& termin, int intervall, int art, TMonthEndPolicy policy) {
  // An empty string is a success, unlike nullopt: AdvanceContract then leaves `Termin` alone but
  // still writes the other fields.
  if (termin.trimmed().isEmpty()) return QString();
  const std::optional<TDay> old = Parse(termin);
  if (!old) return std::nullopt;
  const int n = std::max(0, intervall);
  // The kept date is still formatted anew: "1.3.2026" comes back as "01.03.2026".
  if (n == 0 || (art != 0 && art != 1)) return Text(*old);
  if (art == 1) return Text(PlusDays(*old, 7 * n));

  TDay target = TargetMonth(*old, n);
  const int length = TZRConvertDate::DaysInMonth(target.Year, target.Month);
  if (target.Day <= length) return Text(target);
  switch (policy) {
    case TMonthEndPolicy::Retry:
      // Tries with the day lowered by 0..3; every month has 28 days, so one of them fits.
      for (int k = 1; k <= 4; ++k) {
        // 31.01.2026 plus one month: 31, 30 and 29 exceed the 28 days of February, and the fourth
        // try gives 28.02.2026.
        const int day = old->Day - (k - 1);
        if (day <= length) return Text({target.Year, target.Month, day});
      }
      return std::nullopt;
    case TMonthEndPolicy::Strict:
      throw EConvertError::InvalidDate();
    case TMonthEndPolicy::Overflow:
      // 31.01.2026 plus one month becomes 01.03.2026.
      target.Day = 1;
      if (++target.Month > 12) {
        target.Month = 1;
        ++target.Year;
      }
      return Text(target);
  }
  return std::nullopt;
}

bool AdvanceContract(btrv::TBTRVTable& contracts, const QString& durchgef, TMonthEndPolicy policy) {
  // The new date is worked out before the edit begins: the strict step's error then leaves
  // nothing of the contract changed.
  const std::optional<QString> next =
      NextDueDate(contracts.FieldByName(QStringLiteral("Termin")).AsString(),
                  contracts.FieldByName(QStringLiteral("Intervall")).AsInteger(),
                  contracts.FieldByName(QStringLiteral("IntervallArt")).AsInteger(), policy);
  if (!next) return false;
  contracts.Edit();
  try {
    contracts.FieldByName(QStringLiteral("Durchgef")).SetAsString(durchgef);
    if (!next->isEmpty()) contracts.FieldByName(QStringLiteral("Termin")).SetAsString(*next);
    contracts.FieldByName(QStringLiteral("Uebernommen")).SetAsBoolean(false);
    contracts.Post();
  } catch (...) {
    // Cancels only an edit that is still open, then passes the error on.
    if (contracts.State() == btrv::dsEdit) contracts.Cancel();
    throw;
  }
  return true;
}

TAdvanceResult AdvanceDueDateChecked(btrv::TBTRVTable& contracts, const QString& projNr, const QString& stOrtNr,
                                     const QString& anlNr, const QString& vertragNr, const QString& termin,
                                     QString* error) {
  if (error) error->clear();
  if (projNr.trimmed().isEmpty() || stOrtNr.trimmed().isEmpty() || anlNr.trimmed().isEmpty() ||
      vertragNr.trimmed().isEmpty())
    return TAdvanceResult::NothingToDo;
  bool numeric = false;
  // The key's first part is an integer, so text that is no number, or one too large for int,
  // cannot match a contract.
  const int konto = projNr.trimmed().toInt(&numeric);
  if (!numeric) return TAdvanceResult::NothingToDo;

  const btrv::TLockFlags flags = contracts.LockFlags();
  const QString index = contracts.IndexName();
  // A failing unlock is swallowed so that the lock flags and the key are still put back.
  auto restore = [&] {
    try {
      contracts.UnlockRecords(false);
    } catch (const std::exception&) {
    }
    contracts.SetLockFlags(flags);
    if (contracts.IndexName() != index) contracts.SetIndexName(index);
  };
  // Stays Failed when AdvanceContract returns false, since that branch only fills in the error
  // text.
  TAdvanceResult result = TAdvanceResult::Failed;
  try {
    contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(0));
    contracts.SetLockFlags({btrv::tfSingleLock});
    bool found = false;
    try {
      found = contracts.GetEqual({konto, stOrtNr.trimmed(), anlNr.trimmed(), vertragNr.trimmed()});
    } catch (const btrv::EBTRVException&) {
      // These two statuses report a record or file held by someone else. Other table errors go on
      // to the outer handler and end as Failed.
      if (contracts.LastStatus() == 84 || contracts.LastStatus() == 85) {
        restore();
        return TAdvanceResult::Locked;
      }
      throw;
    }
    if (!found) {
      result = TAdvanceResult::NothingToDo;
    } else if (contracts.FieldByName(QStringLiteral("Status")).AsInteger() == 3) {
      result = TAdvanceResult::ContractBilling;
    } else if (AdvanceContract(contracts, termin, TMonthEndPolicy::Retry)) {
      result = TAdvanceResult::Advanced;
    } else if (error) {
      *error = QStringLiteral("Der nächste Termin des Vertrags konnte nicht berechnet werden.");
    }
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    result = TAdvanceResult::Failed;
  }
  // Comes after the post, so the lock covers the whole step from reading to writing.
  restore();
  return result;
}

}  // namespace ContractInterval
