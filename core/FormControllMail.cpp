// Mail through the mail interface of the operating-system layer.
#include "FormControll.h"

#include "Messages.h"

TMailMessage TForm_Controll::BuildMapiMessage(const QString& subject, const QString& body,
                                              const QString& senderName, const QString& senderAddress,
                                              const QString& recipientName, const QString& recipientAddress,
                                              const QString& attachment, const QString& secondAttachment) {
  TMailMessage message;
  message.Subject = subject;
  message.Body = body;
  message.SenderName = senderName;
  message.SenderAddress = senderAddress;
  message.Recipients.append(TMailRecipient{recipientName, recipientAddress, rkTo});
  message.Attachments.append(TMailAttachment{attachment, QString()});
  // An empty second path adds no entry, so the list holds one or two attachments.
  if (!secondAttachment.isEmpty()) message.Attachments.append(TMailAttachment{secondAttachment, QString()});
  return message;
}

// A result that has no text is passed over silently. Of the others, only mrSuccess appears as
// information; a cancelled or failed mail comes up as an error if it has a text.
void TForm_Controll::ReportMailResult(int result) {
  const QString text = TMapiMail::ResultText(result);
  if (text.isEmpty()) return;
  if (result == mrSuccess)
    Messages::ShowInformation(text);
  else
    Messages::ShowError(text);
}

// Builds the message, sends it and reports the outcome before returning. The caller gets the raw
// result code after the user may already have seen a message, so showing another one for the same
// code would repeat it.
int TForm_Controll::SendMapiMail(const QString& subject, const QString& body, const QString& senderName,
                                 const QString& senderAddress, const QString& recipientName,
                                 const QString& recipientAddress, const QString& attachment,
                                 const QString& secondAttachment, bool showDialog) {
  const TMailMessage message = BuildMapiMessage(subject, body, senderName, senderAddress, recipientName,
                                                recipientAddress, attachment, secondAttachment);
  // MapiFlags makes the decision about the dialog; any nonzero value it returns is passed on as
  // true.
  const int result = TMapiMail::SendMail(message, TMapiMail::LoadSettings(), nullptr,
                                         MapiFlags(showDialog) != 0);
  ReportMailResult(result);
  return result;
}
