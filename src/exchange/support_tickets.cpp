/*
 * Builds the support ticket requests sent through CloudService and turns the fields of its replies
 * into display text. Requests on one existing ticket share onTicket, which builds the path and
 * picks the HTTP verb, while listing and creating go straight to the fixed tickets path. Results
 * reach the caller through the callback it passes in. The text helpers work from the category
 * table and from serviceTimeMillis, which filters raw JSON times before they are formatted.
 */
#include "exchange/support_tickets.h"

#include "core/format.h"

#include <QDateTime>
#include <cmath>

namespace ravelto::exchange {

const QList<TicketCategory> &ticketCategories()
{
    // Built once on the first call and kept for the whole run, so references into it, such as
    // those ticketCategoryOf returns, stay valid. "other" must stay last, because the fallback for
    // unknown keys takes the last entry.
    static const QList<TicketCategory> categories{
        {QStringLiteral("technical"), QStringLiteral("مشکل فنی"), QStringLiteral("bug_report")},
        {QStringLiteral("suggestion"), QStringLiteral("پیشنهاد"), QStringLiteral("lightbulb")},
        {QStringLiteral("other"), QStringLiteral("سایر"), QStringLiteral("chat_bubble")},
    };
    return categories;
}

const TicketCategory &ticketCategoryOf(const QString &key)
{
    for (const TicketCategory &category : ticketCategories()) {
        if (category.key == key)
            return category;
    }
    return ticketCategories().last();
}

quint32 ticketStatusColor(const QString &status)
{
    if (status == QStringLiteral("open"))
        return 0xFFF59E0B;
    if (status == QStringLiteral("answered"))
        return 0xFF0EA5E9;
    return 0xFF9CA3AF;
}

void listTickets(const CloudService &cloud, ApiCallback<QList<QJsonObject>> done)
{
    // The reply is unpacked inside attemptApi, so the list and a failure to read it both reach
    // done as one result.
    cloud.apiGet(QStringLiteral("/tickets"), [done](ApiResult<QJsonObject> r) {
        done(attemptApi<QList<QJsonObject>>([&] { return replyList(r.get(), QStringLiteral("tickets")); }));
    });
}

namespace {

// A request on one ticket's path; an empty uuid is refused before any request.
void onTicket(const CloudService &cloud, const QString &uuid, QStringView action,
              const std::optional<ApiBody> &body, ApiCallback<QJsonObject> done)
{
    QString path;
    try {
        path = action.isEmpty() ? apiPath({u"tickets", uuid}) : apiPath({u"tickets", uuid, action});
    } catch (...) {
        return reportLater(std::move(done), ApiResult<QJsonObject>::current());
    }
    // The verb follows from whether a body is present, not from its content: nullopt gives GET,
    // and even an empty body gives POST.
    cloud.sendApiRequest(body ? QStringLiteral("POST") : QStringLiteral("GET"), path, body, true,
                         std::move(done));
}

} // namespace

void getTicket(const CloudService &cloud, const QString &uuid, ApiCallback<QJsonObject> done)
{
    onTicket(cloud, uuid, {}, std::nullopt, std::move(done));
}

void createTicket(const CloudService &cloud, const QString &subject, const QString &category,
                  const QString &message, ApiCallback<QJsonObject> done)
{
    const ApiBody body{{QStringLiteral("subject"), subject.trimmed()},
                       {QStringLiteral("category"), category},
                       {QStringLiteral("message"), message.trimmed()},
                       {QStringLiteral("app_version"), kUpdateCheckVersion},
                       {QStringLiteral("platform"), platformName()}};
    cloud.apiPost(QStringLiteral("/tickets"), body, std::move(done));
}

void postTicketMessage(const CloudService &cloud, const QString &uuid, const QString &message,
                       ApiCallback<QJsonObject> done)
{
    onTicket(cloud, uuid, u"messages", ApiBody{{QStringLiteral("message"), message.trimmed()}},
             std::move(done));
}

void closeTicket(const CloudService &cloud, const QString &uuid, ApiCallback<QJsonObject> done)
{
    // The empty ApiBody is deliberate: std::nullopt here would turn the request into a GET.
    onTicket(cloud, uuid, u"close", ApiBody{}, std::move(done));
}

std::optional<qint64> serviceTimeMillis(const QJsonValue &seconds)
{
    if (!seconds.isDouble())
        return std::nullopt;
    const double s = seconds.toDouble();
    // Rejects NaN and infinity, and keeps the product below at most 9.0e15, which fits qint64 and
    // stays within the whole numbers a double holds exactly.
    if (!std::isfinite(s) || std::abs(s) > 9.0e12)
        return std::nullopt;
    // Fractions of a millisecond are dropped toward zero: 1.9996 seconds gives 1999.
    return qint64(std::trunc(s * 1000));
}

QString messageTimeText(qint64 millis)
{
    // Local time of this machine, padded to two digits each, so five past nine reads 09:05 before
    // the digits are converted.
    const QTime time = QDateTime::fromMSecsSinceEpoch(millis).time();
    const QString clock = QStringLiteral("%1:%2")
                              .arg(time.hour(), 2, 10, QLatin1Char('0'))
                              .arg(time.minute(), 2, 10, QLatin1Char('0'));
    return formatJalaliLong(millis) + QStringLiteral("  ") + toPersianDigits(clock);
}

QString ticketDetailsLine(const QJsonObject &summary)
{
    // A missing or non-numeric count reads as 0.
    const qint64 count = qint64(summary.value(QStringLiteral("messages_count")).toDouble(0));
    QString line = ticketCategoryOf(summary.value(QStringLiteral("category")).toString()).label +
                   QStringLiteral("  •  ") + toPersianDigits(QString::number(count)) +
                   QStringLiteral(" پیام");
    // A missing or null time yields no value, so the line ends after the count.
    if (const auto last = serviceTimeMillis(summary.value(QStringLiteral("last_message_at"))))
        line += QStringLiteral("  •  ") + formatJalaliLong(*last);
    return line;
}

} // namespace ravelto::exchange
