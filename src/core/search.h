#pragma once

// The global search: buildings, units, invoices and service contacts whose
// texts contain the query, Persian, Arabic-Indic and ASCII digits alike and
// letters in any case.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace ravelto {

class AppStore;

// In the order hits are listed.
enum class SearchKind { building, unit, invoice, contact };

struct SearchHit {
    SearchKind kind = SearchKind::building;
    QString id; // the record's id
    QString title;
    QString subtitle;
    // ARGB colour of the hit's icon; 0 for a unit, which takes its own avatar colour.
    quint32 color = 0;

    bool operator==(const SearchHit &) const = default;
};

constexpr qsizetype kMaxSearchHits = 40;

// The query as matched: trimmed, digits to ASCII, lower case.
QString normalizeSearchQuery(const QString &query);

// Whether the text, with its digits in ASCII and in lower case, contains the
// normalised query (an empty needle matches nothing).
bool searchTextContains(const QString &text, const QString &normalizedQuery);

// The first kMaxSearchHits hits: every matching building (name, address), then
// units (name, unit number, phone, owner's name, owner's phone), invoices
// (title, note, the titles of their items) and contacts (name, job, phone),
// each list in the store's order, one hit per record. Units and invoices
// pending deletion are left out. An empty query gives no hits.
QList<SearchHit> searchAll(const QString &query, const AppStore &store);

} // namespace ravelto
