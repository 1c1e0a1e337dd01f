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
    explicit ViewGuard(QWidget *context) : m_hadView(context), m_view(context) {}
    bool alive() const { return !m_hadView || m_view; }

private:
    bool m_hadView;
    QPointer<QWidget> m_view;
};

// Asks the launcher to open the link outside the application; says so when it
// refuses (`refused`) or cannot be reached (`missing`).
void openLink(QWidget *context, const QUrl &url, const QString &refused, const QString &missing)
{
    const ViewGuard guard(context);
    bool opened = false;
    bool failed = false;
    try {
        opened = platform::UrlLauncher::instance().open(url);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!guard.alive())
        return;
    if (failed)
        showSnack(missing);
    else if (!opened)
        showSnack(refused);
}

} // namespace

void sendInvoiceShareSms(QWidget *context, const AppStore &store, const Invoice &invoice, const Unit &unit)
{
    Party party;
    if (hasSeparateOwner(unit)) {
        const bool owner = owesForParty(store, invoice, unit, ItemResponsible::owner);
        const bool resident = owesForParty(store, invoice, unit, ItemResponsible::resident);
        if (owner && resident) {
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
                         Party party)
{
    const QString text = invoiceShareSmsText(store, invoice, unit, party);
    const QString phone = party == ItemResponsible::owner ? ownerContactPhone(unit) : unit.phone;
    openLink(context, smsLink(phone, text), kSmsRefused, kSmsMissing);
}

void sendStatementSms(QWidget *context, const AppStore &store, const Unit &unit)
{
    openLink(context, smsLink(unit.phone, statementSmsText(store, unit)), kSmsRefused, kSmsMissing);
}

void sendStatementWhatsApp(QWidget *context, const AppStore &store, const Unit &unit)
{
    openLink(context, whatsAppLink(unit.phone, statementSmsText(store, unit)),
             QStringLiteral("امکان باز کردن واتساپ نیست."),
             QStringLiteral("واتساپ روی این دستگاه در دسترس نیست."));
}

void shareStatementText(QWidget *context, const AppStore &store, const Unit &unit)
{
    const ViewGuard guard(context);
    try {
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
