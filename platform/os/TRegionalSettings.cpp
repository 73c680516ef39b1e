/*
 * Derives a set of Windows-style regional settings from a QLocale and keeps them as string values
 * under one registry key of the current user. EnsureSeeded looks for the key and, if it is absent,
 * writes what SeedValues yields for the system locale in a single change. SeedValues first
 * converts Qt's date and time patterns and then reads separators, order and clock type from the
 * converted text, while small tables supply the numeric codes. ReadValue and WriteValue handle one
 * value each and turn registry exceptions into an empty string or false.
 */
#include "TRegionalSettings.h"

#include "TRegistry.h"

namespace {

struct TLanguageInfo {
  QLocale::Language Language;
  int PrimaryId;
};

// These ids are the low part of a Windows language code; LocaleId falls back on them for languages
// without a row in kLocales.
const TLanguageInfo kLanguages[] = {
    {QLocale::Czech, 0x05},     {QLocale::Danish, 0x06},     {QLocale::German, 0x07},
    {QLocale::Greek, 0x08},     {QLocale::English, 0x09},    {QLocale::Spanish, 0x0A},
    {QLocale::Finnish, 0x0B},   {QLocale::French, 0x0C},     {QLocale::Hungarian, 0x0E},
    {QLocale::Italian, 0x10},   {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14},
    {QLocale::Polish, 0x15},    {QLocale::Portuguese, 0x16}, {QLocale::Russian, 0x19},
    {QLocale::Croatian, 0x1A},  {QLocale::Slovak, 0x1B},     {QLocale::Swedish, 0x1D},
    {QLocale::Turkish, 0x1F},   {QLocale::Slovenian, 0x24},
};

struct TLocaleInfo {
  QLocale::Language Language;
  QLocale::Territory Territory;
  int Lcid;
  const char* Abbreviation;
};

// A row counts only when language and territory both match; German in Belgium has none and gets
// 0x0407 by way of kLanguages.
const TLocaleInfo kLocales[] = {
    {QLocale::German, QLocale::Germany, 0x0407, "DEU"},
    {QLocale::German, QLocale::Austria, 0x0C07, "DEA"},
    {QLocale::German, QLocale::Switzerland, 0x0807, "DES"},
    {QLocale::German, QLocale::Luxembourg, 0x1007, "DEL"},
    {QLocale::German, QLocale::Liechtenstein, 0x1407, "DEC"},
    {QLocale::English, QLocale::UnitedStates, 0x0409, "ENU"},
    {QLocale::English, QLocale::UnitedKingdom, 0x0809, "ENG"},
    {QLocale::French, QLocale::France, 0x040C, "FRA"},
    {QLocale::French, QLocale::Switzerland, 0x100C, "FRS"},
    {QLocale::Italian, QLocale::Italy, 0x0410, "ITA"},
    {QLocale::Italian, QLocale::Switzerland, 0x0810, "ITS"},
    {QLocale::Dutch, QLocale::Netherlands, 0x0413, "NLD"},
    {QLocale::Polish, QLocale::Poland, 0x0415, "PLK"},
    {QLocale::Czech, QLocale::CzechRepublic, 0x0405, "CSY"},
    {QLocale::Slovak, QLocale::Slovakia, 0x041B, "SKY"},
    {QLocale::Croatian, QLocale::Croatia, 0x041A, "HRV"},
    {QLocale::Slovenian, QLocale::Slovenia, 0x0424, "SLV"},
    {QLocale::Hungarian, QLocale::Hungary, 0x040E, "HUN"},
    {QLocale::Spanish, QLocale::Spain, 0x0C0A, "ESN"},
};

struct TCountryCode {
  QLocale::Territory Territory;
  int Code;
};

const TCountryCode kCountryCodes[] = {
    {QLocale::Germany, 49},      {QLocale::Austria, 43},       {QLocale::Switzerland, 41},
    {QLocale::Luxembourg, 352},  {QLocale::Liechtenstein, 423}, {QLocale::UnitedStates, 1},
    {QLocale::UnitedKingdom, 44}, {QLocale::France, 33},        {QLocale::Italy, 39},
    {QLocale::Netherlands, 31},  {QLocale::Belgium, 32},        {QLocale::Poland, 48},
    {QLocale::CzechRepublic, 420}, {QLocale::Slovakia, 421},    {QLocale::Croatia, 385},
    {QLocale::Slovenia, 386},    {QLocale::Hungary, 36},        {QLocale::Spain, 34},
    {QLocale::Denmark, 45},      {QLocale::Sweden, 46},         {QLocale::Norway, 47},
};

// The process locale "C" stands for the desktop's neutral default.
QLocale Effective(const QLocale& locale) {
  // Applying this twice changes nothing, which lets LocaleId and PrimaryLanguageId take a raw or
  // an already converted locale.
  if (locale.language() == QLocale::C) return QLocale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// A Qt date or time pattern in the letters the regional settings use: 24-hour "H", "tt" for
// the day half, no time zone.
QString WindowsPattern(QString pattern) {
  // The day-half marker can stand after the hour, so a first pass has to find it before an "h" can
  // be judged. Text in quotes is skipped: an "a" there is literal.
  bool twelveHour = false;
  bool quoted = false;
  for (const QChar c : pattern) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    else if (!quoted && (c == QLatin1Char('A') || c == QLatin1Char('a'))) twelveHour = true;
  }
  QString out;
  quoted = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == QLatin1Char('\'')) {
      quoted = !quoted;
      out += c;
      continue;
    }
    if (quoted) {
      out += c;
      continue;
    }
    // Dropping the zone can leave a blank at the end, as in "HH:mm:ss t"; the final trim removes
    // it and "HH:mm:ss" remains.
    if (c == QLatin1Char('t')) continue;  // time zone
    if (c == QLatin1Char('A') || c == QLatin1Char('a')) {
      // Takes "AP" or "ap" as one marker, so "h:mm AP" becomes "h:mm tt"; a lone "A" works as
      // well.
      if (i + 1 < pattern.size() && (pattern[i + 1] == QLatin1Char('P') || pattern[i + 1] == QLatin1Char('p'))) ++i;
      out += QLatin1String("tt");
      continue;
    }
    // Without a marker Qt counts "h" from 0 to 23, so "h:mm" becomes "H:mm".
    if (c == QLatin1Char('h') && !twelveHour) {
      out += QLatin1Char('H');
      continue;
    }
    out += c;
  }
  return out.trimmed();
}

// A two-digit year in a short date becomes four digits, as the profiles have it.
QString FourDigitYear(const QString& pattern) {
  // Looks at four characters from the first "yy": "dd.MM.yy" becomes "dd.MM.yyyy", and a year that
  // already has four letters stays.
  const qsizetype at = pattern.indexOf(QLatin1String("yy"));
  if (at < 0 || pattern.mid(at, 4) == QLatin1String("yyyy")) return pattern;
  QString out = pattern;
  out.replace(at, 2, QStringLiteral("yyyy"));
  return out;
}

// Gives one character, "." for "dd.MM.yyyy" and ":" for "HH:mm:ss", or an empty string for a
// pattern without a separator.
QString FirstSeparator(const QString& pattern) {
  for (const QChar c : pattern)
    if (!c.isLetter() && c != QLatin1Char('\'')) return QString(c);
  return QString();
}

// Compares where day, month and year first appear: "yyyy-MM-dd" gives 2, "M/d/yyyy" gives 0 and
// "dd.MM.yyyy" gives 1, which is also the fallback.
QString DateOrder(const QString& pattern) {
  const qsizetype d = pattern.indexOf(QLatin1Char('d'));
  const qsizetype m = pattern.indexOf(QLatin1Char('M'));
  const qsizetype y = pattern.indexOf(QLatin1Char('y'));
  if (y >= 0 && (d < 0 || y < d) && (m < 0 || y < m)) return QStringLiteral("2");
  if (m >= 0 && d >= 0 && m < d) return QStringLiteral("0");
  return QStringLiteral("1");
}

bool IsSpace(QChar c) { return c.isSpace() || c == QChar(0x00A0) || c == QChar(0x202F); }

// Where the currency symbol stands: 0 "€1", 1 "1€", 2 "€ 1", 3 "1 €".
int CurrencyPosition(const QLocale& locale) {
  // Formats 1 and looks at what touches the symbol: "1,00 €" has a space before it and gives 3,
  // "$1.00" starts with it and gives 0.
  const QString symbol = locale.currencySymbol();
  const QString text = locale.toCurrencyString(1.0);
  // Tested before the search, since an empty symbol would be found at position 0.
  if (symbol.isEmpty()) return 3;
  const qsizetype at = text.indexOf(symbol);
  if (at < 0) return 3;
  if (at == 0) return text.size() > symbol.size() && IsSpace(text[symbol.size()]) ? 2 : 0;
  return IsSpace(text[at - 1]) ? 3 : 1;
}

}  // namespace

int TRegionalSettings::PrimaryLanguageId(const QLocale& locale) {
  const QLocale effective = Effective(locale);
  for (const TLanguageInfo& info : kLanguages)
    if (info.Language == effective.language()) return info.PrimaryId;
  return 0;
}

QString TRegionalSettings::LocaleId(const QLocale& locale) {
  const QLocale effective = Effective(locale);
  int lcid = 0;
  for (const TLocaleInfo& info : kLocales)
    if (info.Language == effective.language() && info.Territory == effective.territory()) lcid = info.Lcid;
  // Swedish has no row in kLocales, so its 0x1D becomes 0x041D. A language in neither table ends
  // as 0x0409, the code of English for the United States.
  if (!lcid) {
    const int primary = PrimaryLanguageId(effective);
    lcid = primary ? (0x0400 | primary) : 0x0409;
  }
  // Pads to eight hexadecimal digits: 0x0C07 becomes "00000C07".
  return QStringLiteral("%1").arg(lcid, 8, 16, QLatin1Char('0')).toUpper();
}

QList<QPair<QString, QString>> TRegionalSettings::SeedValues(const QLocale& requested) {
  const QLocale locale = Effective(requested);
  QString abbreviation = QStringLiteral("ENU");
  for (const TLocaleInfo& info : kLocales)
    if (info.Language == locale.language() && info.Territory == locale.territory())
      abbreviation = QLatin1String(info.Abbreviation);
  int countryCode = 1;
  for (const TCountryCode& info : kCountryCodes)
    if (info.Territory == locale.territory()) countryCode = info.Code;

  // Date order, separators and clock type below are read from these converted patterns, so the
  // single values agree with the patterns stored beside them.
  const QString shortDate = FourDigitYear(WindowsPattern(locale.dateFormat(QLocale::ShortFormat)));
  const QString longDate = WindowsPattern(locale.dateFormat(QLocale::LongFormat));
  const QString timeFormat = WindowsPattern(locale.timeFormat(QLocale::LongFormat));
  const bool twelveHour = timeFormat.contains(QLatin1String("tt"));
  const bool hourLeadingZero = timeFormat.contains(QLatin1String("HH")) || timeFormat.contains(QLatin1String("hh"));
  const int currencyPosition = CurrencyPosition(locale);
  // Indexed by the result of CurrencyPosition: 3, a symbol after the amount with a space, gives 8.
  // The table must keep an entry for each position that function can return.
  static const int negativeCurrency[] = {1, 5, 9, 8};
  const QString decimal = locale.decimalPoint();
  QString digits;
  // Works in whole code points, because the digits of some scripts need two QChar each; from the
  // zero "0" it builds "0123456789".
  const char32_t zero = locale.zeroDigit().toUcs4().value(0, U'0');
  for (char32_t d = 0; d < 10; ++d) {
    const char32_t code = zero + d;
    digits += QString::fromUcs4(&code, 1);
  }
  // Qt numbers Monday 1 to Sunday 7, the stored value runs from 0 to 6: Monday gives 7 % 7 = 0,
  // Sunday 13 % 7 = 6.
  const int firstDay = (static_cast<int>(locale.firstDayOfWeek()) + 6) % 7;
  const QString name = QLocale::languageToCode(locale.language()) +
                       (locale.territory() == QLocale::AnyTerritory
                            ? QString()
                            : QLatin1Char('-') + QLocale::territoryToCode(locale.territory()));

  const auto n = [](int value) { return QString::number(value); };
  // A decimal comma brings ";" as the list separator, so entries and decimals stay apart. The
  // day-half texts are filled only for a twelve-hour clock; digit counts and grouping are fixed
  // and do not follow the locale.
  return {
      {QStringLiteral("iCountry"), n(countryCode)},
      {QStringLiteral("iCurrDigits"), QStringLiteral("2")},
      {QStringLiteral("iCurrency"), n(currencyPosition)},
      {QStringLiteral("iDate"), DateOrder(shortDate)},
      {QStringLiteral("iDigits"), QStringLiteral("2")},
      {QStringLiteral("iLZero"), QStringLiteral("1")},
      {QStringLiteral("iMeasure"), locale.measurementSystem() == QLocale::MetricSystem ? QStringLiteral("0") : QStringLiteral("1")},
      {QStringLiteral("iNegCurr"), n(negativeCurrency[currencyPosition])},
      {QStringLiteral("iTime"), twelveHour ? QStringLiteral("0") : QStringLiteral("1")},
      {QStringLiteral("iTLZero"), hourLeadingZero ? QStringLiteral("1") : QStringLiteral("0")},
      {QStringLiteral("Locale"), LocaleId(locale)},
      {QStringLiteral("LocaleName"), name},
      {QStringLiteral("s1159"), twelveHour ? locale.amText() : QString()},
      {QStringLiteral("s2359"), twelveHour ? locale.pmText() : QString()},
      {QStringLiteral("sCountry"), locale.nativeTerritoryName()},
      {QStringLiteral("sCurrency"), locale.currencySymbol()},
      {QStringLiteral("sDate"), FirstSeparator(shortDate)},
      {QStringLiteral("sDecimal"), decimal},
      {QStringLiteral("sLanguage"), abbreviation},
      {QStringLiteral("sList"), decimal == QLatin1String(",") ? QStringLiteral(";") : QStringLiteral(",")},
      {QStringLiteral("sLongDate"), longDate},
      {QStringLiteral("sShortDate"), shortDate},
      {QStringLiteral("sThousand"), locale.groupSeparator()},
      {QStringLiteral("sTime"), FirstSeparator(timeFormat)},
      {QStringLiteral("sTimeFormat"), timeFormat},
      {QStringLiteral("iTimePrefix"), QStringLiteral("0")},
      {QStringLiteral("sMonDecimalSep"), decimal},
      {QStringLiteral("sMonThousandSep"), locale.groupSeparator()},
      {QStringLiteral("iNegNumber"), QStringLiteral("1")},
      {QStringLiteral("sNativeDigits"), digits},
      {QStringLiteral("NumShape"), QStringLiteral("1")},
      {QStringLiteral("iCalendarType"), QStringLiteral("1")},
      {QStringLiteral("iFirstDayOfWeek"), n(firstDay)},
      {QStringLiteral("iFirstWeekOfYear"), firstDay == 0 ? QStringLiteral("2") : QStringLiteral("0")},
      {QStringLiteral("sGrouping"), QStringLiteral("3;0")},
      {QStringLiteral("sMonGrouping"), QStringLiteral("3;0")},
      {QStringLiteral("sPositiveSign"), QString()},
      {QStringLiteral("sNegativeSign"), locale.negativeSign()},
  };
}

bool TRegionalSettings::EnsureSeeded() {
  const auto store = TRegistryStore::ForFile(TRegistry::StoreFileName(HKEY_CURRENT_USER),
                                             QStringLiteral("HKEY_CURRENT_USER"));
  const QString key = QLatin1String(InternationalKey);
  // An existing key ends the call whatever it holds: changed values are kept, and missing ones are
  // not filled in.
  if (store->Snapshot()->FindKey(key)) return true;
  const auto values = SeedValues(QLocale::system());
  // One write for the whole key; a profile seeded meanwhile by another process stays as it is.
  return store->Modify([&](TRegTree& tree) {
    if (tree.FindKey(key)) return false;
    TRegKeyData& data = tree.CreateKey(key);
    for (const auto& [name, value] : values) {
      TRegValueData v;
      v.Name = name;
      v.Type = TRegDataType::rdString;
      v.Text = value;
      data.Values.push_back(v);
    }
    return true;
  });
}

// An empty result is ambiguous: the key may not open, the registry may have raised an exception,
// or the value itself may be empty, as s1159 is seeded for a 24-hour clock.
QString TRegionalSettings::ReadValue(const QString& name) {
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(QLatin1String(InternationalKey))) return QString();
    return reg.ReadString(name);
  } catch (const ERegistryException&) {
    return QString();
  }
}

// EnsureSeeded belongs before the first write: once the key exists, even with a single value, it
// seeds nothing.
bool TRegionalSettings::WriteValue(const QString& name, const QString& value) {
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKey(QLatin1String(InternationalKey), true)) return false;
    reg.WriteString(name, value);
    return true;
  } catch (const ERegistryException&) {
    return false;
  }
}
