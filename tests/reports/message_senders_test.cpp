/*
 * Drives the functions that hand statements, invoice shares, calls and bare messages to other
 * applications, with recording doubles in place of the platform's URL launcher and share sheet. A
 * test sets how the double answers, calls a sender with a view, then reads the recorded link or
 * request and the snackbar shown by the messenger. A link that is taken shows nothing; one that is
 * refused or fails brings a snackbar whose action copies the text or the number. The callback, the
 * closing view and the choice of owing party are checked along the same path.
 */
#include "core/labels.h"
#include "core/store_fixture.h"
#include "kit/messenger.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "reports/message_links.h"
#include "reports/message_senders.h"
#include "reports/reports_fixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrlQuery>
#include <QWidget>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;
using ravelto::testing_support::ReportsFixture;

namespace {

// Member order matters: each scope object refers to the double declared just before it, and the
// messenger to its host, so destruction in reverse order ends the user before the thing used. The
// view has no parent and is not inside the host, yet its failures are expected in this messenger.
class MessageSendersTest : public ReportsFixture {
protected:
    // Gives an empty string when no snackbar is up, so comparing with QString() asserts that
    // nothing was shown.
    QString snack() const { return messenger.current() ? messenger.current()->message : QString(); }
    // Reads one query value back as plain text. SMS links keep the message under "body", WhatsApp
    // links under "text".
    static QString body(const QUrl &url, const QString &key = QStringLiteral("body"))
    {
        return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
    }

    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher launcherScope{launcher};
    platform::RecordingShareSheet sheet;
    platform::ScopedShareSheet sheetScope{sheet};
    QWidget host;
    ui::Messenger messenger{&host};
    QWidget view;
};

TEST_F(MessageSendersTest, StatementSmsHandsOverTheExactLink)
{
    sendStatementSms(&view, *store, stored(u4));
    ASSERT_EQ(launcher.opened.size(), 1);
    // The whole link is compared first, then its body is decoded, which shows that the text
    // survives the encoding unchanged.
    EXPECT_EQ(launcher.opened[0], QUrl(QStringLiteral("sms:09127778888?body=") +
                                       encodeUriComponent(statementSmsText(*store, stored(u4)))));
    EXPECT_EQ(body(launcher.opened[0]), statementSmsText(*store, stored(u4)));
    EXPECT_EQ(snack(), QString()) << "a launch shows nothing";
}

TEST_F(MessageSendersTest, WhatsAppGoesToTheInternationalNumber)
{
    sendStatementWhatsApp(&view, *store, stored(u1));
    ASSERT_EQ(launcher.opened.size(), 1);
    // The query is removed so that the number can be checked apart from the text.
    EXPECT_EQ(launcher.opened[0].toString(QUrl::RemoveQuery), QStringLiteral("https://wa.me/989121112222"));
    EXPECT_EQ(body(launcher.opened[0], QStringLiteral("text")), statementSmsText(*store, stored(u1)));
}

TEST_F(MessageSendersTest, RefusedAndMissingAppsEachSayTheirOwnMessage)
{
    struct Case {
        const char *what;
        // The SMS sender also accepts a handed-over callback, which this pointer type has no place
        // for, so a captureless lambda wraps it; the WhatsApp sender fits directly.
        void (*send)(QWidget *, const AppStore &, const Unit &);
        const char *refused;
        const char *missing;
    } cases[] = {
        {"sms", [](QWidget *v, const AppStore &s, const Unit &u) { sendStatementSms(v, s, u); },
         "امکان باز کردن اپ پیامک نیست.", "امکان باز کردن اپ پیامک روی این دستگاه نیست."},
        {"whatsapp", sendStatementWhatsApp, "امکان باز کردن واتساپ نیست.",
         "واتساپ روی این دستگاه در دسترس نیست."},
    };
    for (const Case &c : cases) {
        launcher.result = false;
        // The previous pass leaves a failure set, which has to be cleared for this one to start
        // with a plain refusal.
        launcher.failure.reset();
        c.send(&view, *store, stored(u2));
        EXPECT_EQ(snack(), QString::fromUtf8(c.refused)) << c.what;
        messenger.closeAll();

        launcher.failure = QStringLiteral("no launcher");
        c.send(&view, *store, stored(u2));
        EXPECT_EQ(snack(), QString::fromUtf8(c.missing)) << c.what;
        // Either way the failure offers the message's text to copy.
        ASSERT_NE(messenger.current(), nullptr);
        EXPECT_EQ(messenger.current()->actionLabel, QStringLiteral("کپی متن")) << c.what;
        // Both cases copy the same statement, so without clearing, the text left by the first
        // could satisfy the check in the second.
        QGuiApplication::clipboard()->clear();
        // The action copies the text and puts a confirmation in place of the failure snackbar, so
        // snack() changes here.
        messenger.triggerAction();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), statementSmsText(*store, stored(u2))) << c.what;
        EXPECT_EQ(snack(), QStringLiteral("متن کپی شد.")) << c.what;
        messenger.closeAll();
    }
    // With the failure cleared and the result still false this is a refusal, and the invoice share
    // reports it in the same words as the statement SMS.
    launcher.failure.reset();
    sendInvoiceShareSms(&view, *store, i1, stored(u3), Party());
    EXPECT_EQ(snack(), QStringLiteral("امکان باز کردن اپ پیامک نیست."));
}

// A message is in the manager's hands when an application took it or its text was
// copied from the failure snackbar; a refusal or a failure put away is not.
TEST_F(MessageSendersTest, HandedOverOnlyWhenTakenOrCopied)
{
    const struct {
        const char *what;
        bool result;
        bool throws;
        bool copy;
        int handedOver;
    } cases[] = {
        {"taken", true, false, false, 1},
        {"refused", false, false, false, 0},
        {"refused, copied", false, false, true, 1},
        {"no launcher", false, true, false, 0},
        {"no launcher, copied", false, true, true, 1},
    };
    for (const auto &c : cases) {
        // Both senders must obey the same rule. Passing Party() makes the invoice share a single
        // message, so its count is comparable with the statement's.
        for (const bool statement : {true, false}) {
            launcher.result = c.result;
            launcher.failure = c.throws ? std::optional(QStringLiteral("no launcher")) : std::nullopt;
            int count = 0;
            // The callback holds count by reference, so it must not be run after this pass ends.
            const OnHandedOver handedOver = [&count] { ++count; };
            if (statement)
                sendStatementSms(&view, *store, stored(u2), handedOver);
            else
                sendInvoiceShareSms(&view, *store, i1, stored(u3), Party(), handedOver);
            // In the "taken" case no snackbar is up and count is already 1, so hideCurrent() must
            // cope with having nothing to hide. In the refused cases it stands for the user
            // putting the failure away, which leaves count at 0.
            if (c.copy)
                messenger.triggerAction();
            else
                messenger.hideCurrent();
            EXPECT_EQ(count, c.handedOver) << c.what << (statement ? " statement" : " invoice share");
            messenger.closeAll();
        }
    }
    launcher.failure.reset();
}

// A call or an SMS without a text that no application takes offers the number, in
// the digits the link carries; a link taken shows nothing.
TEST_F(MessageSendersTest, CallsAndBareMessagesThatFailOfferTheNumber)
{
    const struct {
        const char *what;
        void (*open)(QWidget *, const QString &);
        const char *link;
        const char *failed;
    } cases[] = {
        {"call", callNumber, "tel:+989121112222", "امکان برقراری تماس روی این دستگاه نیست."},
        {"sms", openSmsTo, "sms:+989121112222", "امکان باز کردن اپ پیامک نیست."},
    };
    for (const auto &c : cases) {
        launcher.result = true;
        launcher.opened.clear();
        // Persian digits and spaces go in; the link, and later the clipboard, must hold
        // +989121112222.
        c.open(&view, QStringLiteral("+۹۸ ۹۱۲ ۱۱۱ ۲۲۲۲"));
        ASSERT_EQ(launcher.opened.size(), 1) << c.what;
        EXPECT_EQ(launcher.opened[0].toString(), QString::fromLatin1(c.link)) << c.what;
        EXPECT_EQ(snack(), QString()) << c.what;

        launcher.result = false;
        c.open(&view, QStringLiteral("+۹۸ ۹۱۲ ۱۱۱ ۲۲۲۲"));
        EXPECT_EQ(snack(), QString::fromUtf8(c.failed)) << c.what;
        ASSERT_NE(messenger.current(), nullptr);
        EXPECT_EQ(messenger.current()->actionLabel, QStringLiteral("کپی شماره")) << c.what;
        messenger.triggerAction();
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("+989121112222")) << c.what;
        EXPECT_EQ(snack(), QStringLiteral("شماره کپی شد.")) << c.what;
        messenger.closeAll();
    }
}

// A launcher that closes the calling view while it hands the link over.
struct ClosingLauncher : platform::UrlLauncher {
    QWidget *view = nullptr;
    QList<QUrl> opened;
    bool result = false;
    bool open(const QUrl &url) override
    {
        opened.append(url);
        // Deletes the view while the sender that was given it is still running, so the sender has
        // to notice this before it touches the view again.
        delete view;
        // A second open() would otherwise delete the same widget twice; deleting null does
        // nothing.
        view = nullptr;
        return result;
    }
};

TEST_F(MessageSendersTest, AViewClosedDuringTheHandOverHearsNothing)
{
    ClosingLauncher closing;
    // Replaces the fixture's launcher until the end of this test, when it is destroyed ahead of
    // the fixture's own scope.
    platform::ScopedUrlLauncher scope(closing);
    closing.view = new QWidget;
    // The launcher refuses, which would normally raise the failure snackbar, but the view it was
    // called for is gone by then.
    sendStatementSms(closing.view, *store, stored(u2));
    EXPECT_EQ(closing.opened.size(), 1);
    EXPECT_EQ(snack(), QString());

    // Of the two messages of a separate-owner unit, the owner's is not started.
    closing.result = true;
    // The earlier link is dropped so that the count below covers this call alone. As the launcher
    // now accepts, it is the vanished view and not a refusal that stops the second message.
    closing.opened.clear();
    closing.view = new QWidget;
    sendInvoiceShareSms(closing.view, *store, i1, stored(u1));
    EXPECT_EQ(closing.opened.size(), 1);
}

TEST_F(MessageSendersTest, InvoiceShareOfASeparateOwnerUnitSendsOneMessagePerOwingParty)
{
    // Without a party argument the sender works out who owes and opens one link for each, the
    // resident's before the owner's. In i1 both owe, hence two links to two numbers.
    sendInvoiceShareSms(&view, *store, i1, stored(u1));
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("09121112222"));
    EXPECT_EQ(body(launcher.opened[0]),
              invoiceShareSmsText(*store, i1, stored(u1), ItemResponsible::resident));
    EXPECT_EQ(launcher.opened[1].path(), QStringLiteral("+989350000001"));
    EXPECT_EQ(body(launcher.opened[1]), invoiceShareSmsText(*store, i1, stored(u1), ItemResponsible::owner));

    // Only the owner owes: one message, to the owner, with the owner's text.
    InvoiceItem roof = makeItem(QStringLiteral("roof"), QStringLiteral("i3"), 90'000, {u1.id});
    // Moves the item's cost to the owner, so the resident owes nothing on i3; the bulb item below
    // is left as makeItem built it and falls to the resident.
    roof.responsible = ItemResponsible::owner;
    const Invoice i3 = addInvoice(QStringLiteral("i3"), jalaliNoon(1403, 7, 12), {roof});
    launcher.opened.clear();
    sendInvoiceShareSms(&view, *store, i3, stored(u1));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("+989350000001"));
    EXPECT_EQ(body(launcher.opened[0]), invoiceShareSmsText(*store, i3, stored(u1), ItemResponsible::owner));

    // Only the resident owes: one message without a party, so without the party note.
    InvoiceItem bulb = makeItem(QStringLiteral("bulb"), QStringLiteral("i4"), 30'000, {u1.id});
    const Invoice i4 = addInvoice(QStringLiteral("i4"), jalaliNoon(1403, 7, 13), {bulb});
    launcher.opened.clear();
    sendInvoiceShareSms(&view, *store, i4, stored(u1));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].path(), QStringLiteral("09121112222"));
    // The expected text is built with an empty party rather than with the resident, unlike the
    // two-message case above. The note about separate owner costs belongs only where a party is
    // named.
    EXPECT_EQ(body(launcher.opened[0]), invoiceShareSmsText(*store, i4, stored(u1), Party()));
    EXPECT_FALSE(
        body(launcher.opened[0]).contains(QStringLiteral("هزینه‌های مالک جداگانه")));
}

// The shared text is the same as the statement SMS, with a subject naming the unit added. The
// calling view must reach the share sheet as its context.
TEST_F(MessageSendersTest, StatementIsSharedWithItsSubject)
{
    shareStatementText(&view, *store, stored(u2));
    ASSERT_EQ(sheet.requests.size(), 1);
    const platform::ShareRequest &r = sheet.requests[0];
    EXPECT_EQ(r.kind, platform::ShareRequest::Kind::text);
    EXPECT_EQ(r.text, statementSmsText(*store, stored(u2)));
    EXPECT_EQ(r.subject, QStringLiteral("صورت‌وضعیت مالی واحد 3،4 — مریم"));
    EXPECT_EQ(sheet.contexts[0], &view);

    // A share sheet that fails is reported through the messenger, as a failed launch is.
    sheet.failure = QStringLiteral("none");
    shareStatementText(&view, *store, stored(u2));
    EXPECT_EQ(snack(),
              QStringLiteral("امکان اشتراک‌گذاری روی این دستگاه نیست."));
}

} // namespace
