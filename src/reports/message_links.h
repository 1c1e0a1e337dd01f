#pragma once

// Links handed to the messaging applications. Every link is built from checked
// parts: the phone is reduced to its digits (a leading "+" kept) and the text
// goes only into the percent-encoded query, so nothing typed into a unit's phone
// or an invoice title can change what the link does.

#include <QString>
#include <QUrl>

namespace ravelto::ui {

// WhatsApp's public click-to-chat address; the number follows it as the path.
inline constexpr char kWhatsAppChatBase[] = "https://wa.me/";

// The text as UTF-8 with every byte outside A–Z a–z 0–9 - _ . ! ~ * ' ( ) written
// as "%" and two upper-case hex digits: a space is %20, a line feed %0A.
QString encodeUriComponent(const QString &text);

// The phone's digits (Persian and Arabic-Indic digits read as digits), with a
// "+" in front when the phone's first visible character is "+".
QString linkPhone(const QString &phone);

// The number in international digits: digitsOnly, then "00" dropped, then a
// leading "0" replaced by "98". "0912 345 6789" → "989123456789".
QString toWhatsAppNumber(const QString &phone);

// "sms:" + linkPhone + "?body=" + the encoded text.
QUrl smsLink(const QString &phone, const QString &text);
// "sms:" + linkPhone, without a text (a unit that owes nothing, a service contact).
QUrl smsLink(const QString &phone);
// The click-to-chat link: the base + toWhatsAppNumber + "?text=" + the encoded text.
QUrl whatsAppLink(const QString &phone, const QString &text);
// "tel:" + linkPhone.
QUrl telLink(const QString &phone);

} // namespace ravelto::ui
