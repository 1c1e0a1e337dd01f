/*
 * Builds a link or a share text for a unit, hands it to another application, and falls back to a
 * snackbar with a copy offer when a link is not taken. The SMS, WhatsApp and phone paths end in
 * openLinkOrOfferCopy; the share sheet has its own try block. SMS texts pass through sendText,
 * which ties the hand-over callback to both the opened link and the copied text. A ViewGuard is
 * made before control leaves for the other application and asked again afterwards.
 */
#include "reports/message_senders.h"

#include "core/labels.h"
#include "kit/dialogs.h"
#include "platform/share_sheet.h"
#include "platform/url_launcher.h"
#include "reports/message_links.h"

#include <QPointer>
#include <QWidget>

namespace ravelto::ui {
namespace {

const QString kSmsRefused = QStringLiteral("امکان باز کردن اپ پیامک نیست.");
const QString kSmsMissing = QStringLiteral("امکان باز کردن اپ پیامک روی این دستگاه نیست.");

// Whether the calling view is still there (a call without a view always is).
class ViewGuard {
public:
    // The pointer is also kept as a bool because QPointer turns null when the widget is destroyed,
    // which alone would look the same as a call made without a view.
    explicit ViewGuard(QWidget *context) : m_hadView(context), m_view(context) {}
    bool alive() const { return !m_hadView || m_view; }

private:
    bool m_hadView;
    QPointer<QWidget> m_view;
};

} // namespace

bool openLinkOrOfferCopy(QWidget *context, const QUrl &url, const QString &refused, const QString &missing,
                         const CopyOffer &offer)
{
    // Must come before open(): a QPointer made from an already deleted widget would not be null
    // but dangling.
    const ViewGuard guard(context);
    bool opened = false;
    bool failed = false;
    try {
        opened = platform::UrlLauncher::instance().open(url);
    } catch (const std::exception &) {
        // An exception picks the `missing` text, a plain false from open() the `refused` one.
        failed = true;
    }
    if (opened)
        return true;
    if (guard.alive())
        showSnackWithCopy(failed ? missing : refused, offer);
    return false;
}

namespace {

// An SMS with its text: handed over when the application takes it, or when the
// manager copies the text from the failure snackbar.
void sendText(QWidget *context, const QUrl &link, const QString &text, OnHandedOver handedOver)
{
    CopyOffer offer = copyTextOffer(text);
    // Copied, not moved, since the callback is needed again below. Either the link opens and it
    // runs here, or the snackbar gets it through the offer, so one attempt does not use both ways.
    offer.onCopied = handedOver;
    // The callback is optional, and calling an empty std::function throws.
    if (openLinkOrOfferCopy(context, link, kSmsRefused, kSmsMissing, offer) && handedOver)
        handedOver();
}

} // namespace

void sendInvoiceShareSms(QWidget *context, const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    // Stays empty when just the resident owes, so that message carries no note about separate
    // owner costs.
    Party party;
    if (hasSeparateOwner(unit)) {
        const bool owner = owesForParty(store, invoice, unit, ItemResponsible::owner);
        const bool resident = owesForParty(store, invoice, unit, ItemResponsible::resident);
        if (owner && resident) {
            // The first message may outlive the view; the second is sent only if the view is still
            // there, as it gets the same context pointer.
            const ViewGuard guard(context);
            sendInvoiceShareSms(context, store, invoice, unit, ItemResponsible::resident);
            if (guard.alive())
                sendInvoiceShareSms(context, store, invoice, unit, ItemResponsible::owner);
            return;
        }
        if (owner)
            party = ItemResponsible::owner;
    }
    sendInvoiceShareSms(context, store, invoice, unit, party);
}

void sendInvoiceShareSms(QWidget *context, const AppStore &store, const Invoice &invoice, const Unit &unit,
                         Party party, OnHandedOver handedOver)
{
    const QString text = invoiceShareSmsText(store, invoice, unit, party);
    // An empty party compares unequal to owner and so goes to the unit's phone.
    const QString phone = party == ItemResponsible::owner ? ownerContactPhone(unit) : unit.phone;
    sendText(context, smsLink(phone, text), text, std::move(handedOver));
}

void sendStatementSms(QWidget *context, const AppStore &store, const Unit &unit, OnHandedOver handedOver)
{
    const QString text = statementSmsText(store, unit);
    sendText(context, smsLink(unit.phone, text), text, std::move(handedOver));
}

void sendStatementWhatsApp(QWidget *context, const AppStore &store, const Unit &unit)
{
    const QString text = statementSmsText(store, unit);
    openLinkOrOfferCopy(context, whatsAppLink(unit.phone, text),
                        QStringLiteral("امکان باز کردن واتساپ نیست."),
                        QStringLiteral("واتساپ روی این دستگاه در دسترس نیست."), copyTextOffer(text));
}

void openSmsTo(QWidget *context, const QString &phone)
{
    openLinkOrOfferCopy(context, smsLink(phone), kSmsRefused, kSmsMissing, copyNumberOffer(linkPhone(phone)));
}

void callNumber(QWidget *context, const QString &phone)
{
    // One wording serves both failures, refused and missing.
    const QString failed = QStringLiteral("امکان برقراری تماس روی این دستگاه نیست.");
    openLinkOrOfferCopy(context, telLink(phone), failed, failed, copyNumberOffer(linkPhone(phone)));
}

void shareStatementText(QWidget *context, const AppStore &store, const Unit &unit)
{
    const ViewGuard guard(context);
    try {
        // The text is built inside the try block, so an exception while building it ends in the
        // same snackbar.
        platform::ShareSheet::instance().shareText(context, statementSmsText(store, unit),
                                                   QStringLiteral("صورت‌وضعیت مالی ") +
                                                       unitLabel(unit));
    } catch (const std::exception &) {
        if (guard.alive())
            showSnack(
                QStringLiteral("امکان اشتراک‌گذاری روی این دستگاه نیست."));
    }
}

} // namespace ravelto::ui
