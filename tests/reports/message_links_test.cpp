/*
 * Checks the helpers that turn a phone number and a message text into sms:, tel: and wa.me links.
 * Tables of input and expected output cover the encoder and the two number normalisers first; the
 * last test then checks whole links built from such parts. No fixture is needed, since each
 * helper's result depends on its arguments alone.
 */
#include "core/store_fixture.h"
#include "reports/message_links.h"

#include <gtest/gtest.h>

using namespace ravelto::ui;

namespace {

// Characters outside the unreserved set become the percent-encoded bytes of their UTF-8 form. A
// space must come out as %20, not as a plus sign, and the marks in the second row stay as they
// are.
TEST(MessageLinksTest, TextIsPercentEncodedAsAUriComponent)
{
    struct Case {
        const char *text;
        const char *encoded;
    } cases[] = {
        {"a b\nc", "a%20b%0Ac"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"سلام", "%D8%B3%D9%84%D8%A7%D9%85"},
        {"&=?#+/%", "%26%3D%3F%23%2B%2F%25"},
        {"\xe2\x80\x8c", "%E2%80%8C"}, // the zero-width non-joiner of Persian words survives
    };
    for (const Case &c : cases)
        EXPECT_EQ(encodeUriComponent(QString::fromUtf8(c.text)), QString::fromUtf8(c.encoded)) << c.text;
}

// Persian and Arabic digits count as digits, and plus signs and spaces drop out. A number with no
// leading zero, such as 4915112345678, is taken as already international and passes unchanged.
TEST(MessageLinksTest, WhatsAppNumberIsInInternationalDigits)
{
    struct Case {
        const char *phone;
        const char *number;
    } cases[] = {
        {"09123456789", "989123456789"},
        {"00989123456789", "989123456789"},
        {"+98 912 345 6789", "989123456789"},
        {"۰۹۱۲۳۴۵۶۷۸۹", "989123456789"},
        {"٠٩١٢٣٤٥٦٧٨٩", "989123456789"},
        {"0009123", "989123"}, // "00" goes first, then the third zero becomes 98
        {"4915112345678", "4915112345678"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(toWhatsAppNumber(QString::fromUtf8(c.phone)), QString::fromUtf8(c.number)) << c.phone;
}

// The plus survives only ahead of the first digit, even behind a space or a direction mark; in
// "98+912" it is dropped.
TEST(MessageLinksTest, PhoneInALinkIsItsDigitsWithALeadingPlusKept)
{
    struct Case {
        const char *phone;
        const char *digits;
    } cases[] = {
        {"0912 111 2222", "09121112222"},
        {"+98 (935) 000-0001", "+989350000001"},
        {" \xe2\x81\xa6+98935\xe2\x81\xa9", "+98935"}, // wrapped in direction isolates
        {"۰۹۱۲۷۷۷۸۸۸۸", "09127778888"},
        {"0912?body=evil&x=#y", "0912"},
        {"98+912", "98912"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(linkPhone(QString::fromUtf8(c.phone)), QString::fromUtf8(c.digits)) << c.phone;
}

TEST(MessageLinksTest, LinksCarryTheTextOnlyInTheirQuery)
{
    const QString text = QStringLiteral("سلام\nمبلغ: ۱۰۰ تومان & بیشتر?");
    const QByteArray body = encodeUriComponent(text).toLatin1();

    // The "?body=spoof" typed after the number must not reach the link, or it would open a query
    // ahead of the real text.
    const QUrl sms = smsLink(QStringLiteral("0912 111 2222?body=spoof"), text);
    EXPECT_EQ(sms.toEncoded(), "sms:09121112222?body=" + body);
    EXPECT_EQ(sms.scheme(), QStringLiteral("sms"));
    EXPECT_EQ(sms.path(), QStringLiteral("09121112222"));
    EXPECT_EQ(sms.query(QUrl::FullyDecoded), QStringLiteral("body=") + text);

    // An empty phone still gives a valid link that carries the text but no recipient.
    EXPECT_EQ(smsLink(QString(), QStringLiteral("x")).toEncoded(), QByteArray("sms:?body=x"));

    const QUrl wa = whatsAppLink(QStringLiteral("0912 345 6789"), text);
    EXPECT_EQ(wa.toEncoded(), "https://wa.me/989123456789?text=" + body);
    EXPECT_EQ(wa.host(), QStringLiteral("wa.me"));

    EXPECT_EQ(telLink(QStringLiteral("+98 21 8888 0000")).toEncoded(), QByteArray("tel:+982188880000"));
    EXPECT_EQ(telLink(QStringLiteral("۰۲۱-۸۸۸۸")).toEncoded(), QByteArray("tel:0218888"));
    // Without a text argument the link has no query at all, not an empty body.
    EXPECT_EQ(smsLink(QStringLiteral("0912 111 2222?body=spoof")).toEncoded(), QByteArray("sms:09121112222"));
}

} // namespace
