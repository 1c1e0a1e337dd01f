#pragma once

// The texts of the messages sent to residents and owners: the share of one unit
// on one invoice (one message per responsible party when the owner lives
// elsewhere) and a unit's financial statement. Plain text, lines joined by one
// line feed, no line feed after the last line and no direction marks; amounts in
// Persian digits; titles, names and unit numbers as stored.
//
// Counting: the statement takes a share as owed in full until it is marked
// paid (installments are not deducted), unlike unitBalance.

#include "core/records.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// Whose costs a message is about: the items borne by the resident, by the
// owner, or (none) every item of the invoice.
using Party = std::optional<ItemResponsible>;

// The phone the owner is reached at: ownerPhone when the unit is not
// owner-occupied and one is stored, else the unit's phone.
QString ownerContactPhone(const Unit &unit);
// The name the owner is addressed by: ownerName when the unit has a separate
// owner and one is stored, else the resident's name.
QString ownerDisplayName(const Unit &unit);

// The unit owes something on the invoice for items borne by the party (items it
// paid itself do not count).
bool owesForParty(const AppStore &store, const Invoice &invoice, const Unit &unit, Party party);
// The parties that get a message of their own: resident and/or owner (in that
// order) for a unit with a separate owner that owes for them; else one none.
QList<Party> owingParties(const AppStore &store, const Invoice &invoice, const Unit &unit);

// The share message of the unit on the invoice for the party.
QString invoiceShareSmsText(const AppStore &store, const Invoice &invoice, const Unit &unit, Party party);

// The unit's financial statement: open invoice shares and debits, credits, the
// totals, the net with its closing sentence and the building's card.
QString statementSmsText(const AppStore &store, const Unit &unit);

// For a record of several apartments: "واحدهای " + the numbers the invoice
// covers, when those are not all of them; else the empty text. Callers put it
// behind an invoice title as " (" + suffix + ")".
QString coveredUnitsSuffix(const AppStore &store, const Invoice &invoice, const Unit &unit);

} // namespace ravelto::ui
