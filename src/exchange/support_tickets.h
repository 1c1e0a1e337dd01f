#pragma once

// Support tickets on the cloud service: the requests of the support pages and
// the texts they show. Nothing of a ticket is kept on this machine.

#include "exchange/cloud_service.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace ravelto::exchange {

struct TicketCategory {
    QString key;
    QString label;
    QString icon; // Material Icons name
};

// technical, suggestion, other: the order the new-ticket sheet offers them in.
const QList<TicketCategory> &ticketCategories();
// The category of the key; an unknown key reads as "other".
const TicketCategory &ticketCategoryOf(const QString &key);
// "open" amber, "answered" sky blue, anything else grey (ARGB).
quint32 ticketStatusColor(const QString &status);

void listTickets(const CloudService &cloud, ApiCallback<QList<QJsonObject>> done);
void getTicket(const CloudService &cloud, const QString &uuid, ApiCallback<QJsonObject> done);
// {"subject", "category", "message", "app_version", "platform"}: subject and message trimmed.
void createTicket(const CloudService &cloud, const QString &subject, const QString &category,
                  const QString &message, ApiCallback<QJsonObject> done);
void postTicketMessage(const CloudService &cloud, const QString &uuid, const QString &message,
                       ApiCallback<QJsonObject> done);
void closeTicket(const CloudService &cloud, const QString &uuid, ApiCallback<QJsonObject> done);

// A time of the service (seconds since the epoch) in milliseconds; none when absent or not a number.
std::optional<qint64> serviceTimeMillis(const QJsonValue &seconds);
// The long Jalali date, two spaces, then HH:MM, all in Persian digits.
QString messageTimeText(qint64 millis);
// "<category>  •  <n> پیام" and, with "last_message_at", "  •  <date>".
QString ticketDetailsLine(const QJsonObject &summary);

} // namespace ravelto::exchange
