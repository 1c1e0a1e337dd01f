/*
 * Turns a phone number and a message into links that open an SMS, WhatsApp or phone application.
 * Each builder first normalises the number, as linkPhone or toWhatsAppNumber requires, then
 * appends the percent-encoded text if there is one, and parses the result as a URL.
 */
#include "reports/message_links.h"

#include "core/format.h"

namespace ravelto::ui {
namespace {

bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')';
}

// The link text is encoded already; the tolerant parse keeps every escape as written.
QUrl parsedLink(const QString &text)
{
    return QUrl(text, QUrl::TolerantMode);
}

} // namespace

// Works on UTF-8 bytes, so one letter may give several escapes: a space becomes %20 and "س"
// becomes %D8%B3.
QString encodeUriComponent(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(QLatin1Char(c));
        } else {
            // Plain char may be signed, and a byte such as 0xD8 would then give a negative index
            // into hex.
            const auto b = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[b >> 4]));
            out.append(QLatin1Char(hex[b & 0xF]));
        }
    }
    return out;
}

// Only a plus that is the first counted character is kept; one further on is ignored.
QString linkPhone(const QString &phone)
{
    bool plus = false;
    for (const QChar c : phone) {
        // Spaces and direction marks before the number do not count.
        if (c.isSpace() || c.category() == QChar::Other_Format)
            continue;
        plus = c == QLatin1Char('+');
        break;
    }
    const QString digits = digitsOnly(phone);
    return plus ? QLatin1Char('+') + digits : digits;
}

QString toWhatsAppNumber(const QString &phone)
{
    QString digits = digitsOnly(phone);
    // The 00 prefix goes first: 0098912 becomes 98912, whereas replacing a single zero first would
    // give 98098912. A national 0912 becomes 98912.
    if (digits.startsWith(QLatin1String("00")))
        digits.remove(0, 2);
    if (digits.startsWith(QLatin1Char('0')))
        digits.replace(0, 1, QStringLiteral("98"));
    return digits;
}

// Encoding keeps an & or # in the message from ending the body early.
QUrl smsLink(const QString &phone, const QString &text)
{
    return parsedLink(QStringLiteral("sms:") + linkPhone(phone) + QStringLiteral("?body=") +
                      encodeUriComponent(text));
}

QUrl smsLink(const QString &phone)
{
    return parsedLink(QStringLiteral("sms:") + linkPhone(phone));
}

// Takes the number with its country code and no plus, unlike the sms and tel links.
QUrl whatsAppLink(const QString &phone, const QString &text)
{
    return parsedLink(QLatin1String(kWhatsAppChatBase) + toWhatsAppNumber(phone) + QStringLiteral("?text=") +
                      encodeUriComponent(text));
}

QUrl telLink(const QString &phone)
{
    return parsedLink(QStringLiteral("tel:") + linkPhone(phone));
}

} // namespace ravelto::ui
