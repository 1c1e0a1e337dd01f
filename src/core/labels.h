#pragma once

// How a unit is named in lists, dialogs, statements and messages, and a
// building in running text.

#include "core/records.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ravelto {

class AppStore;

// "واحد <unitNumber> — <name>", or the name alone when unitNumber is empty
// (a blank counts as a number). Digits as stored.
QString unitLabel(const Unit &unit);

// unitLabel when numbers is none; the name alone when it is empty; else
// "واحد " + the numbers joined by "،" + " — " + the name.
QString unitLabelWithNumbers(const Unit &unit, const std::optional<QStringList> &numbers);

// The apartment numbers of the unit that the item covers: its unitSubsets
// entry without the "#" placeholders; none when there is no entry or nothing
// is left.
std::optional<QStringList> unitSubsetLabels(const InvoiceItem &item, const Unit &unit);

// The label of a unit record that stands for several apartments, naming only
// the apartments the invoice's items cover; unitLabel when the record stands
// for one, when no item includes it, or when one including item covers it
// without naming apartments.
QString unitLabelForInvoice(const AppStore &store, const QString &invoiceId, const Unit &unit);

// "ساختمان " + the building's name, or the name alone when it already begins
// with that word, so that «ساختمان یاس» is not written «ساختمان ساختمان یاس».
QString buildingWithWord(const QString &name);

} // namespace ravelto
