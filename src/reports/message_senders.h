#pragma once

// Sending a message means handing a prepared text to another application: the
// SMS application through an "sms:" link, WhatsApp through its click-to-chat
// link, or anything through the share sheet. Each sender shows its own Persian
// snackbar when the other application cannot be opened, and only while the
// calling view (context) still exists, and offers the text or number to copy;
// a successful hand-over shows nothing.

#include "kit/dialogs.h"
#include "reports/message_texts.h"

#include <QUrl>
#include <functional>

class QWidget;

namespace ravelto::ui {

// Hands the link to the system's applications. When none takes it (`refused`) or
// no launcher can be reached (`missing`), the failure snackbar offers what the
// link carried to copy instead; only while the calling view (context) still
// exists. True when an application took it.
bool openLinkOrOfferCopy(QWidget *context, const QUrl &url, const QString &refused, const QString &missing,
                         const CopyOffer &offer);

// Runs once the message is in the manager's hands: an application took it, or
// the manager copied its text from the failure snackbar. A sheet marks its row
// sent then, and only then.
using OnHandedOver = std::function<void()>;

// The invoice share of the unit by SMS, the party chosen from what the unit
// owes: for a unit with a separate owner, a message to the resident and one to
// the owner when both owe (resident first), only the owner's when only the owner
// owes; else one message without a party.
void sendInvoiceShareSms(QWidget *context, const AppStore &store, const Invoice &invoice, const Unit &unit);
// The invoice share of the unit for the given party (none: every item), to the
// unit's phone, or to ownerContactPhone for the owner.
void sendInvoiceShareSms(QWidget *context, const AppStore &store, const Invoice &invoice, const Unit &unit,
                         Party party, OnHandedOver handedOver = {});

// The unit's statement by SMS to the unit's phone.
void sendStatementSms(QWidget *context, const AppStore &store, const Unit &unit,
                      OnHandedOver handedOver = {});
// The unit's statement by WhatsApp to toWhatsAppNumber of the unit's phone.
void sendStatementWhatsApp(QWidget *context, const AppStore &store, const Unit &unit);
// The SMS application on the phone, without a text; a failure offers the number.
void openSmsTo(QWidget *context, const QString &phone);
// The dialer on the phone ("tel:" and its digits); a failure offers the number.
void callNumber(QWidget *context, const QString &phone);
// The unit's statement through the share sheet, with the subject
// "صورت‌وضعیت مالی " + the unit's label.
void shareStatementText(QWidget *context, const AppStore &store, const Unit &unit);

} // namespace ravelto::ui
