#pragma once
// The conversion of old device and measurement masks: frames drawn with box-drawing text
// lines become one frame element ("b") each, separator lines one "s" element, and the text
// moves from the DOS to the Windows character set.

#include <QByteArray>
#include <QList>
#include <QString>

class TMaskConvert {
 public:
  // One mask's lines as read (code page 437) to the converted file's content, lines ended
  // by CR LF; empty when the mask has no lines.
  static QByteArray Convert(const QList<QByteArray>& lines);
  // Every *.MSK and then every *.MES of OldDir converted into FormsDir under its own name,
  // with the messages the user sees. Returns the number of files written.
  static int Run(const QString& oldDir, const QString& formsDir);
};
