#pragma once
// The conversion error of the platform: a text that is no number or no date, a day, month and
// year that form no date. Raised to the caller, who decides whether to show it.

#include <QString>

#include <stdexcept>

class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

  static EConvertError InvalidInteger(const QString& text) {
    return EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(text));
  }
  static EConvertError InvalidFloat(const QString& text) {
    return EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert").arg(text));
  }
  static EConvertError InvalidDateText(const QString& text) {
    return EConvertError(QStringLiteral("'%1' ist kein gültiges Datum").arg(text));
  }
  static EConvertError InvalidDate() {
    return EConvertError(QStringLiteral("Ungültiges Argument zum Codieren des Datums"));
  }

 private:
  QString FMessage;
};
