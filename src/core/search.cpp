/*
 * Runs a search as one linear pass over the store's lists, with no index behind it. The query is
 * folded once by normalizeSearchQuery, while each text is folded character by character as
 * containsFolded compares it, so both sides have to go through the same fold() to meet. searchAll
 * tries buildings, units, invoices and contacts in turn and returns early once the list is full.
 * Titles, subtitles and colours are worked out for a record only after one of its fields has
 * matched.
 */
#include "core/search.h"

#include "core/accounting.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "core/store_lists.h"
#include "core/texts.h"

namespace ravelto {
namespace {

const QString &kSeparator = texts::kPartsSeparator;

// One character as matched: Persian and Arabic-Indic digits as ASCII, letters
// in lower case (ASCII without a table lookup).
inline char16_t fold(char16_t u)
{
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    // U+06F5 becomes '0' + 5, that is '5', so a phone number typed in Persian digits finds one
    // stored in ASCII.
    if (u >= 0x06F0 && u <= 0x06F9)
        return char16_t(u'0' + (u - 0x06F0));
    if (u >= 0x0660 && u <= 0x0669)
        return char16_t(u'0' + (u - 0x0660));
    return QChar::toLower(u);
}

// A plain scan for the needle, folding the text as it goes: no copy of the
// text is made, so every field of the store can be tried on every keystroke.
bool containsFolded(const QString &text, const QString &needle)
{
    const qsizetype n = text.size();
    const qsizetype m = needle.size();
    // The first character of the needle is read before the loop, so the needle must hold at least
    // one.
    if (m == 0 || m > n)
        return false;
    const char16_t *t = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *q = reinterpret_cast<const char16_t *>(needle.constData());
    // The needle is compared as it stands and must be folded already: an upper-case ASCII letter
    // in it could match nothing, since fold() does not yield one.
    const char16_t first = q[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        if (fold(t[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < m && fold(t[i + k]) == q[k])
            ++k;
        if (k == m)
            return true;
    }
    return false;
}

constexpr quint32 kBuildingColor = 0xFF4F46E5;
constexpr quint32 kContactColor = 0xFFF59E0B;

quint32 invoiceColor(const AppStore &store, const Invoice &invoice)
{
    if (invoice.status == InvoiceStatus::settled)
        return 0xFF10B981;
    const auto [paid, due] = invoiceCollection(store, invoice);
    // Nothing due counts as fully paid. With 100 due, 100 paid gives the blue here, 30 paid the
    // amber below and 0 paid the red.
    if (due < 1 || paid >= due)
        return 0xFF0EA5E9;
    return paid > 0 ? 0xFFF59E0B : 0xFFEF4444;
}

QString buildingName(const AppStore &store, const QString &buildingId)
{
    // A building that is not found gives an empty name, and the subtitle then begins with the
    // separator.
    const Building *b = store.buildingIncludingPending(buildingId);
    return b ? b->name : QString();
}

} // namespace

QString normalizeSearchQuery(const QString &query)
{
    // Only the ends are trimmed; spaces inside the query have to match as typed.
    QString out = query.trimmed();
    for (QChar &c : out)
        c = QChar(fold(c.unicode()));
    return out;
}

bool searchTextContains(const QString &text, const QString &normalizedQuery)
{
    return containsFolded(text, normalizedQuery);
}

QList<SearchHit> searchAll(const QString &query, const AppStore &store)
{
    const QString q = normalizeSearchQuery(query);
    QList<SearchHit> hits;
    if (q.isEmpty())
        return hits;
    // Every match is found in kind order; only the hits that are kept get their texts.
    const auto full = [&] { return hits.size() >= kMaxSearchHits; };
    const auto has = [&](const QString &field) { return containsFolded(field, q); };

    for (const Building &b : store.buildings()) {
        // Checked before each record, so the list cannot pass the limit. Earlier kinds take
        // precedence: forty matching buildings leave no room for a unit.
        if (full())
            return hits;
        if (has(b.name) || has(b.address))
            hits.append({SearchKind::building, b.id, b.name,
                         b.address.isEmpty() ? QStringLiteral("ساختمان") : b.address, kBuildingColor});
    }
    const QSet<QString> &pending = store.pendingDeleteIds();
    for (const Unit &u : store.units()) {
        if (full())
            return hits;
        if (!pending.isEmpty() && pending.contains(u.id))
            continue;
        if (has(u.name) || has(u.unitNumber) || has(u.phone) || has(u.ownerName) || has(u.ownerPhone))
            hits.append(
                {SearchKind::unit, u.id, unitLabel(u),
                 buildingName(store, u.buildingId) + kSeparator + ltrIsolate(toPersianDigits(u.phone)), 0});
    }
    for (const Invoice &inv : store.invoices()) {
        if (full())
            return hits;
        if (!pending.isEmpty() && pending.contains(inv.id))
            continue;
        bool match = has(inv.title) || has(inv.note);
        if (!match) {
            // The items are visited only when the invoice's own texts fail. After the first
            // matching title the short circuit skips the text scan for the remaining items.
            store.invoiceItemList().forEachByKey(idx::itemsByInvoice, inv.id, [&](const InvoiceItem &item) {
                match = match || has(item.title);
            });
        }
        if (match)
            hits.append({SearchKind::invoice, inv.id, inv.title,
                         buildingName(store, inv.buildingId) + kSeparator + formatJalaliLong(inv.date) +
                             kSeparator + formatToman(invoiceTotal(store, inv.id)),
                         invoiceColor(store, inv)});
    }
    for (const ServiceContact &c : store.serviceContacts()) {
        if (full())
            return hits;
        if (has(c.name) || has(c.job) || has(c.phone))
            hits.append({SearchKind::contact, c.id, c.name,
                         (c.job.isEmpty() ? QStringLiteral("سرویس‌کار") : c.job) + kSeparator +
                             ltrIsolate(toPersianDigits(c.phone)),
                         kContactColor});
    }
    return hits;
}

} // namespace ravelto
