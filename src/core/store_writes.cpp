// The store's write operations: saves, deletions with their tombstones, the
// cascades, bank-card defaults, invoice order, templates, attachments and the
// full wipe.

#include "core/clock.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/file_copy.h"
#include "core/schema.h"
#include "core/store.h"
#include "core/store_lists.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <utility>

namespace ravelto {

namespace {

// Newest date first, the order in which loadAll reads the fund table ("date DESC"); the two must
// agree, or a saved entry would change its place at the next load. Two entries of one date are
// equal here: neither comes before the other.
bool fundBefore(const FundEntry &a, const FundEntry &b)
{
    return a.date > b.date;
}

// Ascending by name, the counterpart of "name ASC" in loadAll. Capitals count: "Zed" comes before
// "adam".
bool contactBefore(const ServiceContact &a, const ServiceContact &b)
{
    return a.name < b.name; // UTF-16 code units, no locale collation
}

// The cascades take the ids out as strings before they remove any row, so nothing afterwards has
// to follow the pointers. An empty list gives an empty list.
template <class T> QStringList idsOf(const QList<const T *> &refs)
{
    QStringList out;
    out.reserve(refs.size());
    for (const T *r : refs)
        out.append(r->id);
    return out;
}

// The picked file's extension when it is one of ours, lower case with its dot; else none.
QString attachmentExtension(const QString &sourcePath)
{
    // Only the part after the last dot counts: "scan.old.JPG" gives "jpg". The check uses the list
    // that ownAttachmentFile tries after the bare id, so a file stored with or without an
    // extension can be found again.
    const QString suffix = QFileInfo(sourcePath).suffix().toLower();
    return attachmentExtensions().contains(suffix) ? QLatin1Char('.') + suffix : QString();
}

// A new record without an id gets a fresh one; an edit of a record without an id
// is refused before anything is written: no row is ever stored under an empty id.
template <class R> void giveId(R &record, bool isNew)
{
    // An id already there is kept for new records too: saveInvoiceAsTemplate sets its own before
    // it saves.
    if (!record.id.isEmpty())
        return;
    if (!isNew)
        throw Error(
            QStringLiteral("رکوردی بدون شناسه را نمی‌توان ویرایش کرد."));
    record.id = newId();
}

} // namespace

// The path shared by the plain saves. It works on its own copy of the record and returns that
// copy, so a caller who needs the final id or updatedAt must take the returned record, not the one
// passed in.
template <class R>
R AppStore::saveSimple(RecordList<R> &list, R record, bool isNew, bool atFront,
                       const std::function<void(const R &)> &after)
{
    // Comes before the revision moves: an edit refused for its missing id leaves the store as it
    // was.
    giveId(record, isNew);
    ++m_revision;
    // Replaces whatever updatedAt the caller passed in.
    record.updatedAt = nowMillis();
    commit([&](StoreWriter &w) { w.save(record); },
           [&](StoreLists &) {
               // The list is changed before `after` runs, so a callback that re-sorts or publishes
               // the list finds the new record in it.
               list.save(record, isNew, atFront);
               if (after)
                   after(record);
           });
    return record;
}

// The counterpart of saveSimple for rows that nothing else hangs on. The id is not looked up
// first, so an unknown one goes through the same steps.
template <class R>
void AppStore::deleteSimple(RecordList<R> &list, const QString &id, const std::function<void()> &after)
{
    write(
        [&](StoreWriter &w) {
            // The tombstone names the table as well as the id and goes through the same writer as
            // the delete: a merge or an export reads it to learn that the row is gone.
            w.writeTombstones(QLatin1String(R::kTable), {id});
            w.deleteId(R::kTable, id);
        },
        [&](StoreLists &) {
            list.removeId(id);
            if (after)
                after();
        });
}

// Called once the write has returned: if that throws, the files are still there for the rows that
// stayed. Each path is checked again here, and anything but a regular file inside the attachments
// folder is passed over.
void AppStore::removeAttachmentFiles(const QStringList &paths) const
{
    for (const QString &p : paths) {
        if (isSafeAttachmentFile(p))
            QFile::remove(p); // a file that will not go is left behind, the operation stands
    }
}

// ---- saves ----

Building AppStore::saveBuilding(const Building &building, bool isNew)
{
    // A new building goes to the front because loadAll reads the table by "createdAt DESC".
    return saveSimple(m_buildings, building, isNew, true);
}

Unit AppStore::saveUnit(const Unit &unit, bool isNew)
{
    // SQLite would keep an infinity, which no document carries on, and refuse a NaN
    // only with a constraint's words.
    if (!std::isfinite(unit.area))
        throw Error(QStringLiteral("مساحت واحد عدد معتبری نیست."));
    // The check stands before this call, so a refused area costs neither an id nor a new revision.
    return saveSimple(m_units, unit, isNew, false);
}

UnitHistoryEntry AppStore::addUnitHistoryEntry(const UnitHistoryEntry &entry)
{
    // isNew is fixed at true, so an entry without an id is given one and never refused.
    return saveSimple(m_history, entry, true, true);
}

LedgerEntry AppStore::saveLedgerEntry(const LedgerEntry &entry, bool isNew)
{
    return saveSimple(m_ledger, entry, isNew, true);
}

FundEntry AppStore::saveFundEntry(const FundEntry &entry, bool isNew)
{
    // The front is right only for the newest date, so the entry is then moved to its place: with
    // dates 30, 20, 10 in the list, a new 15 ends up between 20 and 10. An edited date is handled
    // the same way. The type is spelled out because the compiler cannot deduce it from a lambda.
    return saveSimple<FundEntry>(m_fund, entry, isNew, true,
                                 [this](const FundEntry &r) { m_fund.resortOne(r.id, fundBefore); });
}

BillIdEntry AppStore::saveBillId(const BillIdEntry &entry, bool isNew)
{
    // Added at the end, as "createdAt ASC" in loadAll would place the newest.
    return saveSimple(m_billIds, entry, isNew, false);
}

ServiceContact AppStore::saveServiceContact(const ServiceContact &contact, bool isNew)
{
    // A new or changed name can belong anywhere in the list. The callback uses r.id and not
    // contact.id, since the argument has no id when giveId has just made one.
    return saveSimple<ServiceContact>(m_contacts, contact, isNew, false, [this](const ServiceContact &r) {
        m_contacts.resortOne(r.id, contactBefore);
    });
}

CustomCategory AppStore::saveCategory(const CustomCategory &category, bool isNew)
{
    // Publishes the whole list again after the save, so the new or renamed category is in it.
    return saveSimple<CustomCategory>(m_categories, category, isNew, false, [this](const CustomCategory &) {
        publishCustomCategories(m_categories.items());
    });
}

// Does not go through saveSimple because one save may change several cards, and all of them have
// to be written together.
BankCard AppStore::saveBankCard(const BankCard &card, bool isNew)
{
    BankCard record = card;
    giveId(record, isNew);
    ++m_revision;
    record.updatedAt = nowMillis();
    // A new default takes the flag from every other card, in the same transaction.
    QList<BankCard> cleared;
    // Only a card that has the flag touches the others. Saving the present default without it
    // leaves no default at all.
    if (record.isDefault) {
        for (const BankCard &other : m_bankCards.items()) {
            // The card's own stored copy is skipped: it would be written after the new record and
            // take the flag away again. Cards without the flag are skipped as well and keep their
            // updatedAt. With A as default and B not, saving C as default clears A alone.
            if (other.id != record.id && other.isDefault) {
                BankCard c = other;
                c.isDefault = false;
                c.updatedAt = nowMillis();
                cleared.append(c);
            }
        }
    }
    commit(
        [&](StoreWriter &w) {
            w.save(record);
            for (const BankCard &c : cleared)
                w.save(c);
        },
        [&](StoreLists &) {
            // The saved card may be new and so goes through save; the cleared ones are known to be
            // in the list and are only replaced.
            m_bankCards.save(record, isNew, false);
            for (const BankCard &c : cleared)
                m_bankCards.replace(c);
        });
    return record;
}

InvoiceTemplate AppStore::addInvoiceTemplate(const InvoiceTemplate &tpl)
{
    return saveSimple(m_templates, tpl, true, false);
}

// ---- single-row updates ----

void AppStore::setDefaultBankCard(const QString &cardId)
{
    // Compares each card's flag with the one it should have and writes only those that differ.
    // With A as default and B chosen, A and B change and C keeps its updatedAt. An id that matches
    // no card makes `wanted` false throughout, so the present default loses its flag and none gets
    // it.
    ++m_revision;
    QList<BankCard> changedCards;
    for (const BankCard &card : m_bankCards.items()) {
        const bool wanted = card.id == cardId;
        if (card.isDefault == wanted)
            continue;
        BankCard c = card;
        c.isDefault = wanted;
        c.updatedAt = nowMillis();
        changedCards.append(c);
    }
    commit(
        [&](StoreWriter &w) {
            for (const BankCard &c : changedCards)
                w.save(c);
        },
        [&](StoreLists &) {
            for (const BankCard &c : changedCards)
                m_bankCards.replace(c);
        });
}

// Hands a copy of the invoice to `change`, then writes the copy to the table and the list. An
// unknown id ends the call quietly, without `change` being run.
void AppStore::updateInvoice(const QString &invoiceId, const std::function<void(Invoice &)> &change)
{
    ++m_revision;
    const Invoice *found = m_invoices.find(invoiceId);
    if (!found)
        return;
    Invoice record = *found;
    change(record);
    // Stamped after `change`, so the callback cannot leave an older time behind.
    record.updatedAt = nowMillis();
    commit([&](StoreWriter &w) { w.save(record); }, [&](StoreLists &) { m_invoices.replace(record); });
}

void AppStore::setInvoiceStatus(const QString &invoiceId, InvoiceStatus status)
{
    updateInvoice(invoiceId, [status](Invoice &invoice) { invoice.status = status; });
}

void AppStore::setInvoiceActive(const QString &invoiceId, bool active)
{
    updateInvoice(invoiceId, [active](Invoice &invoice) { invoice.active = active; });
}

// Gives each listed invoice a sortOrder one lower than the one before, since invoices are sorted
// from the highest key down. With t = 1000, the ids A, B, C get 1000, 999, 998; if B is unknown, A
// and C still get 1000 and 998. Invoices that are not listed keep their value.
void AppStore::reorderInvoices(const QStringList &invoiceIds)
{
    ++m_revision;
    // Read once for the whole list: a clock that moved on between two ids would spoil the steps of
    // one.
    const qint64 t = nowMillis();
    QList<Invoice> moved;
    QHash<QString, qsizetype> movedAt;
    for (qsizetype p = 0; p < invoiceIds.size(); ++p) {
        const Invoice *found = m_invoices.find(invoiceIds[p]);
        if (!found)
            continue; // an unknown id still takes up its position
        Invoice record = *found;
        record.sortOrder = t - p;
        record.updatedAt = nowMillis();
        auto it = movedAt.constFind(record.id);
        if (it != movedAt.cend()) {
            // An id listed twice takes its last position and is written once: A, B, A with t =
            // 1000 gives B 999 and A 998.
            moved[it.value()] = record;
        } else {
            movedAt.insert(record.id, moved.size());
            moved.append(record);
        }
    }
    commit(
        [&](StoreWriter &w) {
            // Writes the two changed columns and not the whole row.
            for (const Invoice &inv : moved)
                w.exec(QStringLiteral("UPDATE invoices SET sortOrder = ?, updatedAt = ? WHERE id = ?"),
                       {inv.sortOrder, inv.updatedAt, inv.id});
        },
        [&](StoreLists &l) {
            for (const Invoice &inv : moved)
                m_invoices.replace(inv);
            // Has to follow the replacements, which bring in the new sortOrder values that the
            // sort works from.
            l.sortInvoices();
        });
}

// ---- plain deletions ----

void AppStore::deleteUnitHistoryEntry(const QString &id)
{
    deleteSimple(m_history, id);
}

void AppStore::deleteLedgerEntry(const QString &id)
{
    deleteSimple(m_ledger, id);
}

void AppStore::deleteFundEntry(const QString &id)
{
    deleteSimple(m_fund, id);
}

void AppStore::deleteBillId(const QString &id)
{
    deleteSimple(m_billIds, id);
}

void AppStore::deleteServiceContact(const QString &id)
{
    deleteSimple(m_contacts, id);
}

void AppStore::deleteBankCard(const QString &id)
{
    deleteSimple(m_bankCards, id); // no other card becomes the default
}

void AppStore::deleteCategory(const QString &id)
{
    // Cost items that use the category keep its key.
    deleteSimple(m_categories, id, [this] { publishCustomCategories(m_categories.items()); });
}

void AppStore::deleteInvoiceTemplate(const QString &id)
{
    deleteSimple(m_templates, id);
}

// ---- cascades ----

void AppStore::deleteInvoice(const QString &invoiceId)
{
    // Everything the deletion needs to know is gathered before the write, because afterwards these
    // lookups would find no rows.
    const QList<const Attachment *> attachments = attachmentsByInvoice(invoiceId);
    QStringList files;
    for (const Attachment *a : attachments) {
        // Looks for a file named after the row's id and ignores the stored path, so a picture kept
        // under another name stays on disk.
        if (auto file = ownAttachmentFile(*a))
            files.append(*file);
    }
    const QStringList attachmentIds = idsOf(attachments);
    const QStringList ledgerIds = idsOf(ledgerByInvoice(invoiceId));
    write(
        [&](StoreWriter &w) {
            // The invoice, its attachments and its ledger entries get tombstones. Its items,
            // shares and payments are deleted without any of their own.
            w.writeTombstones(QLatin1String(Invoice::kTable), {invoiceId});
            w.writeTombstones(QLatin1String(Attachment::kTable), attachmentIds);
            w.writeTombstones(QLatin1String(LedgerEntry::kTable), ledgerIds);
            w.deleteId(Invoice::kTable, invoiceId);
            for (const char *table : {InvoiceItem::kTable, ItemShare::kTable, UnitPayment::kTable,
                                      Attachment::kTable, LedgerEntry::kTable})
                w.deleteWhere(table, "invoiceId", invoiceId);
        },
        [&](StoreLists &) {
            // Must mirror the table deletes above: a table added to one side and not the other
            // would leave the lists and the file in disagreement until the next load.
            m_invoices.removeId(invoiceId);
            m_items.removeIf([&](const InvoiceItem &r) { return r.invoiceId == invoiceId; });
            m_shares.removeInvoices({invoiceId});
            m_payments.removeIf([&](const UnitPayment &r) { return r.invoiceId == invoiceId; });
            m_attachments.removeIf([&](const Attachment &r) { return r.invoiceId == invoiceId; });
            m_ledger.removeIf([&](const LedgerEntry &r) { return r.invoiceId == invoiceId; });
        });
    removeAttachmentFiles(files);
}

void AppStore::deleteBuilding(const QString &buildingId)
{
    // The deletes below go by buildingId alone and take pending rows too. The ids therefore come
    // from the queries that include them, or such rows would vanish without a tombstone.
    const QStringList invoiceIds = idsOf(invoicesOfBuildingIncludingPending(buildingId));
    // The sets serve the removeIf passes below, which ask about the id once for each row in a
    // list.
    const QSet<QString> invoiceSet(invoiceIds.begin(), invoiceIds.end());
    const QStringList unitIds = idsOf(unitsOfBuildingIncludingPending(buildingId));
    const QSet<QString> unitSet(unitIds.begin(), unitIds.end());
    const QStringList ledgerIds = idsOf(ledgerOfBuildingIncludingPending(buildingId));
    QStringList attachmentIds;
    QStringList files;
    for (const QString &inv : invoiceIds) {
        for (const Attachment *a : attachmentsByInvoice(inv)) {
            attachmentIds.append(a->id);
            if (auto file = ownAttachmentFile(*a))
                files.append(*file);
        }
    }
    const QStringList fundIds = idsOf(fundOfBuildingIncludingPending(buildingId));
    const QStringList templateIds = idsOf(templatesByBuilding(buildingId));
    const QStringList billIds = idsOf(m_billIds.byKey(idx::billIdsByBuilding, buildingId));
    QStringList historyIds;
    // History rows are reached through their unit, here and in the deletes, so the unit ids must
    // be known first.
    for (const QString &unit : unitIds)
        historyIds += idsOf(historyOfUnitIncludingPending(unit));

    write(
        [&](StoreWriter &w) {
            w.writeTombstones(QLatin1String(Building::kTable), {buildingId});
            w.writeTombstones(QLatin1String(Unit::kTable), unitIds);
            w.writeTombstones(QLatin1String(Invoice::kTable), invoiceIds);
            w.writeTombstones(QLatin1String(LedgerEntry::kTable), ledgerIds);
            w.writeTombstones(QLatin1String(Attachment::kTable), attachmentIds);
            w.writeTombstones(QLatin1String(FundEntry::kTable), fundIds);
            w.writeTombstones(QLatin1String(InvoiceTemplate::kTable), templateIds);
            w.writeTombstones(QLatin1String(BillIdEntry::kTable), billIds);
            w.writeTombstones(QLatin1String(UnitHistoryEntry::kTable), historyIds);
            w.deleteId(Building::kTable, buildingId);
            for (const char *table : {Unit::kTable, Invoice::kTable, LedgerEntry::kTable, FundEntry::kTable,
                                      InvoiceTemplate::kTable, BillIdEntry::kTable})
                w.deleteWhere(table, "buildingId", buildingId);
            // These rows are tied to the building only through their invoice. The ids were
            // collected beforehand, so it does no harm that the invoice rows are already deleted.
            for (const QString &inv : invoiceIds) {
                for (const char *table :
                     {InvoiceItem::kTable, ItemShare::kTable, UnitPayment::kTable, Attachment::kTable})
                    w.deleteWhere(table, "invoiceId", inv);
            }
            for (const QString &unit : unitIds)
                w.deleteWhere(UnitHistoryEntry::kTable, "unitId", unit);
        },
        [&](StoreLists &) {
            m_buildings.removeId(buildingId);
            m_units.removeIf([&](const Unit &r) { return r.buildingId == buildingId; });
            m_invoices.removeIf([&](const Invoice &r) { return r.buildingId == buildingId; });
            m_items.removeIf([&](const InvoiceItem &r) { return invoiceSet.contains(r.invoiceId); });
            m_shares.removeInvoices(invoiceSet);
            m_payments.removeIf([&](const UnitPayment &r) { return invoiceSet.contains(r.invoiceId); });
            m_attachments.removeIf([&](const Attachment &r) { return invoiceSet.contains(r.invoiceId); });
            m_ledger.removeIf([&](const LedgerEntry &r) { return r.buildingId == buildingId; });
            m_fund.removeIf([&](const FundEntry &r) { return r.buildingId == buildingId; });
            m_templates.removeIf([&](const InvoiceTemplate &r) { return r.buildingId == buildingId; });
            m_billIds.removeIf([&](const BillIdEntry &r) { return r.buildingId == buildingId; });
            m_history.removeIf([&](const UnitHistoryEntry &r) { return unitSet.contains(r.unitId); });
        });
    removeAttachmentFiles(files);
}

// Takes the unit's ledger entries and history with it. Invoices, with their shares and payments,
// are not touched here.
void AppStore::deleteUnit(const QString &unitId)
{
    const QStringList ledgerIds = idsOf(ledgerOfUnitIncludingPending(unitId));
    const QStringList historyIds = idsOf(historyOfUnitIncludingPending(unitId));
    write(
        [&](StoreWriter &w) {
            w.writeTombstones(QLatin1String(Unit::kTable), {unitId});
            w.writeTombstones(QLatin1String(LedgerEntry::kTable), ledgerIds);
            w.writeTombstones(QLatin1String(UnitHistoryEntry::kTable), historyIds);
            w.deleteId(Unit::kTable, unitId);
            w.deleteWhere(LedgerEntry::kTable, "unitId", unitId);
            w.deleteWhere(UnitHistoryEntry::kTable, "unitId", unitId);
        },
        [&](StoreLists &) {
            m_units.removeId(unitId);
            m_ledger.removeIf([&](const LedgerEntry &r) { return r.unitId == unitId; });
            m_history.removeIf([&](const UnitHistoryEntry &r) { return r.unitId == unitId; });
        });
}

// ---- templates ----

InvoiceTemplate AppStore::saveInvoiceAsTemplate(const QString &invoiceId, const QString &title)
{
    // Looked up before anything is built: an unknown invoice is an error here, unlike in
    // updateInvoice, because the caller expects a template back.
    const Invoice *invoice = m_invoices.find(invoiceId);
    if (!invoice)
        throw Error(QStringLiteral("فاکتور پیدا نشد."));
    InvoiceTemplate tpl;
    tpl.id = newId();
    tpl.buildingId = invoice->buildingId;
    tpl.title = title;
    // Each copied item gets a fresh id, so no item of the template shares one with the invoice's
    // own items.
    for (const InvoiceItem *item : itemsByInvoice(invoiceId))
        tpl.items.append(copyInvoiceItem(*item, newId(), QString(QLatin1String(""))));
    tpl.createdAt = nowMillis();
    // Only a starting value: saveSimple puts the time of the save in its place.
    tpl.updatedAt = 0;
    return addInvoiceTemplate(tpl);
}

// ---- attachments ----

Attachment AppStore::addAttachment(const QString &invoiceId, const QString &sourcePath)
{
    // The file is copied first and the row written second, so no stored row names a file that is
    // not there yet. If the row then fails, the copy is taken away again.
    ++m_revision;
    m_db.requireWritable(); // before the copy: nothing lands in the folder of a read-only file
    const QString folder = m_db.attachmentsDir();
    Attachment a;
    a.id = newId();
    // Named after the row, so that a moved file is found again by its id.
    const QString target = QDir(folder).filePath(a.id + attachmentExtension(sourcePath));
    copyToNewFile(sourcePath, target); // a full disk says so, as a save on it does
    a.invoiceId = invoiceId;
    a.path = target;
    a.createdAt = nowMillis();
    a.updatedAt = nowMillis();
    try {
        // insert and not save: the id was made a few lines above, so there is no earlier row to
        // replace.
        commit([&](StoreWriter &w) { w.insert(a); }, [&](StoreLists &) { m_attachments.append(a); });
    } catch (...) {
        QFile::remove(target); // no row points at the copy
        throw;
    }
    return a;
}

void AppStore::deleteAttachment(const QString &attachmentId)
{
    // The file has to be found while the row is still in the list. An unknown id leaves this
    // empty, and no file is removed.
    QStringList files;
    if (const Attachment *a = m_attachments.find(attachmentId)) {
        if (auto file = ownAttachmentFile(*a))
            files.append(*file);
    }
    deleteSimple(m_attachments, attachmentId);
    removeAttachmentFiles(files);
}

// Changes where this machine finds the file and nothing else, by the same rule as the path repair
// in loadAll. An unknown id is ignored.
void AppStore::setAttachmentPath(const QString &attachmentId, const QString &path)
{
    ++m_revision;
    const Attachment *found = m_attachments.find(attachmentId);
    if (!found)
        return;
    Attachment record = *found;
    record.path = path; // updatedAt stays: a local path never makes the row newer
    commit([&](StoreWriter &w) { w.save(record); }, [&](StoreLists &) { m_attachments.replace(record); });
}

// ---- the full wipe ----

void AppStore::wipeAll(const std::function<void()> &afterWipe)
{
    // Q_ASSERT checks this only in builds that have assertions on; in others, keeping out of a
    // batch is up to the caller.
    Q_ASSERT(!inBatch());
    bumpRevision();
    // Holds the change notice back until the rows and files are gone and afterWipe has run, so
    // that no listener sees a half-finished wipe. Each way out of this method must call release
    // exactly once, or the count stays raised.
    ++m_holdNotifications;
    // Ends the hold; whether anything notified meanwhile.
    const auto release = [this] {
        --m_holdNotifications;
        // Reads the flag and clears it in one step, so that a later hold does not inherit this
        // one's notice.
        return std::exchange(m_notificationHeld, false);
    };
    try {
        commit(
            [](StoreWriter &w) {
                // The names come from the schema, so a table added there is emptied without a
                // change here. Unlike the deletions above, this writes no tombstones.
                for (const QString &table : schemaTableNames())
                    w.exec(QStringLiteral("DELETE FROM ") + quoteIdentifier(table));
            },
            [this](StoreLists &lists) {
                // First: none of them may run once the rows are gone.
                m_deferred.clear();
                lists.clearAll();
            });
    } catch (...) {
        // The result is dropped on purpose: when the commit fails, no change is announced.
        release();
        throw;
    }
    try {
        // The photos go only once no row points at them any more. The folder is
        // not asked of the database, which would make it again.
        const QString folder = attachmentsFolderGuess();
        // The link test comes first because isDir follows links, and a recursive removal must not
        // start from one.
        const QFileInfo info(folder);
        if (info.isSymLink())
            QFile::remove(folder); // the link only, never what it points at
        else if (info.isDir())
            QDir(folder).removeRecursively(); // a failure leaves files behind; the wipe stands
        if (afterWipe)
            afterWipe();
    } catch (...) {
        // By now the rows are gone, whatever failed after that, so the held notice still goes out
        // before the error is passed on.
        if (release())
            notifyChanged();
        throw;
    }
    if (release())
        notifyChanged();
}

} // namespace ravelto
