/*
 * Keeps an app's records in step between a SQLite database and lists in memory. A record write
 * runs in a transaction through StoreWriter, which notes the buildings and invoices it touches;
 * after the commit AppStore raises change stamps, patches the lists and announces the change. A
 * record can be hidden as pending while its deletion waits under a ticket. Batches pair a
 * transaction with a snapshot of the lists, so both are undone together. While a merge runs,
 * settings and due deletions are held back, and endWorkerMerge carries them out after taking over
 * the lists of the other store.
 */
#include "core/store.h"

#include "core/accounting_figures.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/errors.h"
#include "core/settings_values.h"
#include "core/store_lists.h"
#include "core/text_limits.h"
#include "core/texts.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>

namespace ravelto {

// ---- StoreWriter ----

namespace {

// For table "t", columns id and name and no replace, the text is "INSERT INTO t (id,name) VALUES
// (?,?)". The columns are not part of the cache key, so a table has to come with the same column
// list on every call; another list would get the text built for the first.
QString rowSql(const char *table, const QStringList &columns, bool replace)
{
    // Built once per table and kind; the database caches the prepared statement by text.
    static QHash<QString, QString> cache;
    const QString key = QLatin1String(table) + (replace ? QLatin1String("|r") : QLatin1String("|i"));
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return it.value();
    QString sql = replace ? QStringLiteral("INSERT OR REPLACE INTO ") : QStringLiteral("INSERT INTO ");
    sql += QLatin1String(table) + QLatin1String(" (") + columns.join(QLatin1Char(',')) +
           QLatin1String(") VALUES (");
    for (qsizetype i = 0; i < columns.size(); ++i)
        sql += i == 0 ? QLatin1String("?") : QLatin1String(",?");
    sql += QLatin1Char(')');
    cache.insert(key, sql);
    return sql;
}

} // namespace

// Values are bound by position, so they must stand in the order of the columns. The length check
// runs over the whole row before anything is noted or written, so a refused text leaves no part of
// the row behind.
void StoreWriter::writeRow(const char *table, const QStringList &columns, const QVariantList &values,
                           bool replace)
{
    // A text another device's merge would refuse is not stored here either.
    for (qsizetype i = 0; i < values.size() && i < columns.size(); ++i) {
        if (values[i].typeId() != QMetaType::QString)
            continue;
        const QString text = values[i].toString();
        // size() counts UTF-16 units, and one unit takes at most 3 bytes in UTF-8. A text whose
        // length times 3 is within the limit therefore fits without encoding it: with a limit of
        // 300 bytes, 100 units pass at once and only from 101 on is fitsColumn asked.
        if (std::size_t(text.size()) * 3 > kMaxTextBytes &&
            !fitsColumn(QLatin1String(columns[i].toLatin1()), text))
            throw Error(QStringLiteral(
                "متن بیش از اندازه بلند است (بیشتر از ۶۴ کیلوبایت)؛ آن را کوتاه‌تر کنید."));
    }
    // Only the fact of a write is noted. The building and invoice of the row come from note() or
    // the touch methods, since this method knows nothing but column names and values.
    if (m_touched)
        m_touched->wrote = true;
    Statement st = m_db.prepare(rowSql(table, columns, replace));
    for (qsizetype i = 0; i < values.size(); ++i)
        st.bind(int(i + 1), values[i]);
    st.run();
}

// The column decides how the owner is found: "invoiceId" leads to the invoice and its building,
// "unitId" to the unit's building, and an unknown column counts as a change to everything. Table
// and column become part of the SQL text, so they have to be fixed names from the program; only
// the value is bound.
void StoreWriter::deleteWhere(const char *table, const char *column, const QString &value)
{
    // Noted first: the row's building is found through the lists, which still hold it.
    if (m_touched) {
        m_touched->wrote = true;
        const QLatin1String c(column);
        if (c == QLatin1String("id"))
            touchRow(table, value);
        else if (c == QLatin1String("buildingId"))
            touchUnitsOf(value);
        else if (c == QLatin1String("invoiceId"))
            touchInvoice(value);
        else if (c == QLatin1String("unitId"))
            touchUnit(value);
        else
            touchAll();
    }
    Statement st = m_db.prepare(QStringLiteral("DELETE FROM ") + QLatin1String(table) +
                                QLatin1String(" WHERE ") + QLatin1String(column) + QLatin1String(" = ?"));
    st.bind(1, value).run();
}

// Once everything counts as touched, single ids add nothing, because stampTouched then ignores the
// sets.
void StoreWriter::touch(const QString &buildingId)
{
    if (m_touched && !m_touched->all)
        m_touched->ids.insert(buildingId);
}

// Goes further than touch(): an entry in unitBuildings also raises the stamp of every invoice of
// the building, as invoiceStamp takes the unit stamp into account.
void StoreWriter::touchUnitsOf(const QString &buildingId)
{
    touch(buildingId);
    if (m_touched && !m_touched->all)
        m_touched->unitBuildings.insert(buildingId);
}

// The invoice's own id is needed besides its building: it raises the invoice stamp and drops the
// cached share totals of that invoice.
void StoreWriter::note(const Invoice &r)
{
    touch(r.buildingId);
    if (m_touched && !m_touched->all)
        m_touched->invoices.insert(r.id);
}

// The fallback when a change cannot be pinned to a building. It costs the readers more recounting
// but leaves no stamp behind.
void StoreWriter::touchAll()
{
    if (m_touched) {
        m_touched->wrote = true;
        m_touched->all = true;
    }
}

// The invoice id is noted even when the lookup finds nothing; only the building depends on the
// record being in the list.
void StoreWriter::touchInvoice(const QString &invoiceId)
{
    // An invoice that is not in the list yet is being written in this same write,
    // and its own row names its building.
    if (m_touched && !m_touched->all)
        m_touched->invoices.insert(invoiceId);
    if (m_store) {
        if (const Invoice *invoice = m_store->invoiceIncludingPending(invoiceId))
            touch(invoice->buildingId);
    }
}

// The lookup has to see pending records: a deferred delete runs while its id is still marked, and
// a lookup that hides such a unit would miss the building.
void StoreWriter::touchUnit(const QString &unitId)
{
    if (m_store) {
        if (const Unit *unit = m_store->unitIncludingPending(unitId))
            touchUnitsOf(unit->buildingId);
    }
}

// Finds the owner of a row known only by table and id. Bank cards, service contacts and custom
// categories belong to no building and touch nothing; a table the chain does not name touches
// everything, so a new table gets too many stamps rather than too few until it has its own branch.
void StoreWriter::touchRow(const char *table, const QString &id)
{
    if (!m_store)
        return;
    const QLatin1String t(table);
    // The type of the record picks the note() overload. A row that the lists do not hold gives a
    // null pointer and notes nothing.
    const auto touchOf = [this](const auto *record) {
        if (record)
            note(*record);
    };
    if (t == QLatin1String(Building::kTable))
        touchUnitsOf(id);
    else if (t == QLatin1String(Unit::kTable))
        touchUnit(id);
    else if (t == QLatin1String(Invoice::kTable))
        touchInvoice(id);
    else if (t == QLatin1String(InvoiceItem::kTable))
        touchOf(m_store->invoiceItemIncludingPending(id));
    else if (t == QLatin1String(Attachment::kTable))
        touchOf(m_store->attachmentIncludingPending(id));
    else if (t == QLatin1String(LedgerEntry::kTable))
        touchOf(m_store->ledgerEntryIncludingPending(id));
    else if (t == QLatin1String(FundEntry::kTable))
        touchOf(m_store->fundEntryIncludingPending(id));
    else if (t == QLatin1String(InvoiceTemplate::kTable))
        touchOf(m_store->invoiceTemplateIncludingPending(id));
    else if (t == QLatin1String(UnitHistoryEntry::kTable))
        touchOf(m_store->unitHistoryList().find(id));
    else if (t == QLatin1String(BillIdEntry::kTable))
        touchOf(m_store->billIdList().find(id));
    else if (t != QLatin1String(BankCard::kTable) && t != QLatin1String(ServiceContact::kTable) &&
             t != QLatin1String(CustomCategory::kTable))
        touchAll();
}

void StoreWriter::writeTombstones(const QString &entity, const QStringList &ids)
{
    // The rows go by deleteWhere, which names their buildings.
    if (m_touched)
        m_touched->wrote = true;
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function.
    ravelto::writeTombstones(m_db, entity, ids);
}

// Free SQL does not tell which rows it changes, so the whole store counts as touched.
void StoreWriter::exec(const QString &sql, const QVariantList &params)
{
    touchAll();
    Statement st = m_db.prepare(sql);
    for (qsizetype i = 0; i < params.size(); ++i)
        st.bind(int(i + 1), params[i]);
    st.run();
}

// All ids of one call share one deletion time, and the transaction makes them appear together or
// not at all. Called through a StoreWriter, it runs inside the transaction that is already open.
// An empty list opens no transaction.
void writeTombstones(AppDatabase &db, const QString &entity, const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    const qint64 at = nowMillis();
    Transaction tx(db);
    Statement st = db.prepare(
        QStringLiteral("INSERT OR REPLACE INTO tombstones (id, entity, deletedAt) VALUES (?, ?, ?)"));
    for (const QString &id : ids) {
        // The same prepared statement serves every id, with all three places bound anew before
        // each run.
        st.bind(1, id).bind(2, entity).bind(3, at);
        st.run();
    }
    tx.commit();
}

// ---- StoreLists ----

void StoreLists::sortInvoices()
{
    // The comparison is turned round, so the invoice with the largest order key comes first.
    invoices.sort([](const Invoice &a, const Invoice &b) { return invoiceOrderKey(a) > invoiceOrderKey(b); });
}

void StoreLists::clearAll()
{
    buildings.clear();
    units.clear();
    invoices.clear();
    invoiceItems.clear();
    itemShares.clear();
    unitPayments.clear();
    attachments.clear();
    ledger.clear();
    bankCards.clear();
    billIds.clear();
    serviceContacts.clear();
    categories.clear();
    unitHistory.clear();
    fundEntries.clear();
    invoiceTemplates.clear();
    settings.clear();
    pendingDeleteIds.clear();
    // The custom categories are also published outside the lists, so clearing the list alone would
    // leave the old ones in use.
    publishCustomCategories({});
}

// ---- AppStore ----

namespace {
// These key functions feed the indexes set up in the AppStore constructor. They return a reference
// into the record, so reading a key copies no string.
const QString &keyBuilding(const Unit &r)
{
    return r.buildingId;
}
const QString &keyBuilding(const Invoice &r)
{
    return r.buildingId;
}
const QString &keyBuilding(const LedgerEntry &r)
{
    return r.buildingId;
}
const QString &keyBuilding(const BillIdEntry &r)
{
    return r.buildingId;
}
const QString &keyBuilding(const FundEntry &r)
{
    return r.buildingId;
}
const QString &keyBuilding(const InvoiceTemplate &r)
{
    return r.buildingId;
}
const QString &keyInvoice(const InvoiceItem &r)
{
    return r.invoiceId;
}
const QString &keyInvoice(const UnitPayment &r)
{
    return r.invoiceId;
}
const QString &keyInvoice(const Attachment &r)
{
    return r.invoiceId;
}
// Gives keyInvoice something lasting to refer to when a ledger entry has no invoice; a reference
// to a temporary would dangle.
const QString kNoKey;
const QString &keyInvoice(const LedgerEntry &r)
{
    return r.invoiceId ? *r.invoiceId : kNoKey;
}
const QString &keyUnit(const LedgerEntry &r)
{
    return r.unitId;
}
const QString &keyUnit(const UnitHistoryEntry &r)
{
    return r.unitId;
}

// Turns pointers into the lists into values that outlive later writes, in the same order. With a
// skip set, records whose id is in it are left out; without one, all are copied.
template <class T> QList<T> copies(const QList<const T *> &refs, const QSet<QString> *skip = nullptr)
{
    QList<T> out;
    out.reserve(refs.size());
    for (const T *r : refs) {
        if (!skip || !skip->contains(r->id))
            out.append(*r);
    }
    return out;
}
} // namespace

// Owns the record lists. The list members of AppStore are references into this struct, so it has
// to exist before they are bound and stay in place as long as the store lives.
struct AppStore::Tables {
    RecordList<Building> buildings;
    RecordList<Unit> units;
    RecordList<Invoice> invoices;
    RecordList<InvoiceItem> items;
    ShareTable shares;
    RecordList<UnitPayment> payments;
    RecordList<Attachment> attachments;
    RecordList<LedgerEntry> ledger;
    RecordList<BankCard> bankCards;
    RecordList<BillIdEntry> billIds;
    RecordList<ServiceContact> contacts;
    RecordList<CustomCategory> categories;
    RecordList<UnitHistoryEntry> history;
    RecordList<FundEntry> fund;
    RecordList<InvoiceTemplate> templates;
};

// What a batch puts back when it is left without commit(). The lists are
// implicitly shared copies: taking them costs nothing, and a list is copied
// only when a write of the batch changes it.
struct AppStore::BatchFrame {
    // Opens as the frame is built, before the first list is copied, and rolls back if the frame
    // goes without a commit.
    Transaction transaction;
    QList<Building> buildings;
    QList<Unit> units;
    QList<Invoice> invoices;
    QList<InvoiceItem> items;
    ShareTable::Snapshot shares;
    QList<UnitPayment> payments;
    QList<Attachment> attachments;
    QList<LedgerEntry> ledger;
    QList<BankCard> bankCards;
    QList<BillIdEntry> billIds;
    QList<ServiceContact> contacts;
    QList<CustomCategory> categories;
    QList<UnitHistoryEntry> history;
    QList<FundEntry> fund;
    QList<InvoiceTemplate> templates;
    QMap<QString, QString> settings;
    QSet<QString> pending;
    // Holds m_changedInBatch as it was when this batch began. Undoing an inner batch then does not
    // lose a change that the outer batch had already made.
    bool changedBefore = false;

    explicit BatchFrame(AppDatabase &db) : transaction(db) {}
};

// m_tables has to be declared in the class before the list references, because members are
// initialised in order of declaration and the references bind to what it points to. The lists
// start empty; nothing is loaded here.
AppStore::AppStore(AppDatabase &db, QObject *parent)
    : QObject(parent), m_db(db), m_tables(std::make_unique<Tables>()), m_buildings(m_tables->buildings),
      m_units(m_tables->units), m_invoices(m_tables->invoices), m_items(m_tables->items),
      m_shares(m_tables->shares), m_payments(m_tables->payments), m_attachments(m_tables->attachments),
      m_ledger(m_tables->ledger), m_bankCards(m_tables->bankCards), m_billIds(m_tables->billIds),
      m_contacts(m_tables->contacts), m_categories(m_tables->categories), m_history(m_tables->history),
      m_fund(m_tables->fund), m_templates(m_tables->templates)
{
    // The order of these calls gives the numbers in idx::.
    m_units.addIndex(static_cast<const QString &(*)(const Unit &)>(keyBuilding));
    m_invoices.addIndex(static_cast<const QString &(*)(const Invoice &)>(keyBuilding));
    m_items.addIndex(static_cast<const QString &(*)(const InvoiceItem &)>(keyInvoice));
    m_payments.addIndex(static_cast<const QString &(*)(const UnitPayment &)>(keyInvoice));
    m_attachments.addIndex(static_cast<const QString &(*)(const Attachment &)>(keyInvoice));
    // The ledger has three indexes: by unit, by building and by invoice, in this order. Swapping
    // two of these lines would make lookups search under the wrong key without any compile error.
    // The casts pick one overload of the key function.
    m_ledger.addIndex(static_cast<const QString &(*)(const LedgerEntry &)>(keyUnit));
    m_ledger.addIndex(static_cast<const QString &(*)(const LedgerEntry &)>(keyBuilding));
    m_ledger.addIndex(static_cast<const QString &(*)(const LedgerEntry &)>(keyInvoice));
    m_billIds.addIndex(static_cast<const QString &(*)(const BillIdEntry &)>(keyBuilding));
    m_history.addIndex(static_cast<const QString &(*)(const UnitHistoryEntry &)>(keyUnit));
    m_fund.addIndex(static_cast<const QString &(*)(const FundEntry &)>(keyBuilding));
    m_templates.addIndex(static_cast<const QString &(*)(const InvoiceTemplate &)>(keyBuilding));
}

// QObject would delete the children only after the members of this class are gone, so they are
// deleted here first; each one leaves children() as it goes, which ends the loop. Batches are
// dropped from the back, so an inner transaction is undone before the one around it.
AppStore::~AppStore()
{
    // What belongs to the store (a merge that runs) goes while the store is whole.
    while (!children().isEmpty())
        delete children().constFirst();
    // A batch still open rolls back with its transaction.
    while (!m_batches.empty())
        m_batches.pop_back();
}

StoreLists AppStore::lists()
{
    // Filled by position, so the order must match the fields of StoreLists. A patch changes the
    // store's own lists through it.
    return StoreLists{m_buildings,   m_units,  m_invoices,  m_items,    m_shares,   m_payments,
                      m_attachments, m_ledger, m_bankCards, m_billIds,  m_contacts, m_categories,
                      m_history,     m_fund,   m_templates, m_settings, m_pending};
}

// ---- the tables ----

const QList<Building> &AppStore::buildings() const
{
    // This and the accessors below give the whole list, with records pending deletion still in it.
    // The reference shows later writes too; code that writes while it walks the records should
    // walk a copy, which is cheap because the list is implicitly shared.
    return m_buildings.items();
}
const QList<Unit> &AppStore::units() const
{
    return m_units.items();
}
const QList<Invoice> &AppStore::invoices() const
{
    return m_invoices.items();
}
const QList<InvoiceItem> &AppStore::invoiceItems() const
{
    return m_items.items();
}
const QList<ItemShare> &AppStore::itemShares() const
{
    return m_shares.items();
}
const QList<UnitPayment> &AppStore::unitPayments() const
{
    return m_payments.items();
}
const QList<Attachment> &AppStore::attachments() const
{
    return m_attachments.items();
}
const QList<LedgerEntry> &AppStore::ledger() const
{
    return m_ledger.items();
}
const QList<BankCard> &AppStore::bankCards() const
{
    return m_bankCards.items();
}
const QList<BillIdEntry> &AppStore::billIds() const
{
    return m_billIds.items();
}
const QList<ServiceContact> &AppStore::serviceContacts() const
{
    return m_contacts.items();
}
const QList<CustomCategory> &AppStore::categories() const
{
    return m_categories.items();
}
const QList<UnitHistoryEntry> &AppStore::unitHistory() const
{
    return m_history.items();
}
const QList<FundEntry> &AppStore::fundEntries() const
{
    return m_fund.items();
}
const QList<InvoiceTemplate> &AppStore::invoiceTemplates() const
{
    return m_templates.items();
}

// ---- lookups that see pending deletions ----

const Building *AppStore::buildingIncludingPending(const QString &id) const
{
    // The pointer leads into the list, or is null for an unknown id. A write can move the records,
    // so look the id up again afterwards instead of keeping the pointer.
    return m_buildings.find(id);
}
const Unit *AppStore::unitIncludingPending(const QString &id) const
{
    return m_units.find(id);
}
const Invoice *AppStore::invoiceIncludingPending(const QString &id) const
{
    return m_invoices.find(id);
}
const InvoiceItem *AppStore::invoiceItemIncludingPending(const QString &id) const
{
    return m_items.find(id);
}
const Attachment *AppStore::attachmentIncludingPending(const QString &id) const
{
    return m_attachments.find(id);
}
const LedgerEntry *AppStore::ledgerEntryIncludingPending(const QString &id) const
{
    return m_ledger.find(id);
}
const FundEntry *AppStore::fundEntryIncludingPending(const QString &id) const
{
    return m_fund.find(id);
}
const BankCard *AppStore::bankCardIncludingPending(const QString &id) const
{
    return m_bankCards.find(id);
}
const InvoiceTemplate *AppStore::invoiceTemplateIncludingPending(const QString &id) const
{
    return m_templates.find(id);
}
QList<const Unit *> AppStore::unitsOfBuildingIncludingPending(const QString &buildingId) const
{
    return m_units.byKey(idx::unitsByBuilding, buildingId);
}
QList<const Invoice *> AppStore::invoicesOfBuildingIncludingPending(const QString &buildingId) const
{
    return m_invoices.byKey(idx::invoicesByBuilding, buildingId);
}
QList<const LedgerEntry *> AppStore::ledgerOfUnitIncludingPending(const QString &unitId) const
{
    return m_ledger.byKey(idx::ledgerByUnit, unitId);
}
QList<const LedgerEntry *> AppStore::ledgerOfBuildingIncludingPending(const QString &buildingId) const
{
    return m_ledger.byKey(idx::ledgerByBuilding, buildingId);
}
QList<const FundEntry *> AppStore::fundOfBuildingIncludingPending(const QString &buildingId) const
{
    return m_fund.byKey(idx::fundByBuilding, buildingId);
}
QList<const UnitHistoryEntry *> AppStore::historyOfUnitIncludingPending(const QString &unitId) const
{
    return m_history.byKey(idx::historyByUnit, unitId);
}

// ---- children of an invoice or a template ----

QList<const InvoiceItem *> AppStore::itemsByInvoice(const QString &invoiceId) const
{
    return m_items.byKey(idx::itemsByInvoice, invoiceId);
}
QList<const ItemShare *> AppStore::sharesByInvoice(const QString &invoiceId) const
{
    // Share records are made by the table for readers, and commit() drops them through dropMade().
    // Pointers from here must not be used after the next write.
    return m_shares.madeOfInvoice(invoiceId);
}
QList<const ItemShare *> AppStore::sharesByInvoiceUnit(const QString &invoiceId, const QString &unitId) const
{
    return m_shares.madeOfInvoiceUnit(invoiceId, unitId);
}
QList<const UnitPayment *> AppStore::paymentsByInvoice(const QString &invoiceId) const
{
    return m_payments.byKey(idx::paymentsByInvoice, invoiceId);
}
const UnitPayment *AppStore::paymentByInvoiceUnit(const QString &invoiceId, const QString &unitId) const
{
    // At most one record per unit in an invoice's bucket of a few dozen.
    const UnitPayment *found = nullptr;
    // Walks the index bucket directly, without building a list first. The walk cannot be stopped
    // early, so the test on found keeps the first match. A unit without a payment record gives
    // null.
    m_payments.forEachByKey(idx::paymentsByInvoice, invoiceId, [&](const UnitPayment &p) {
        if (!found && p.unitId == unitId)
            found = &p;
    });
    return found;
}
QList<const Attachment *> AppStore::attachmentsByInvoice(const QString &invoiceId) const
{
    return m_attachments.byKey(idx::attachmentsByInvoice, invoiceId);
}
QList<const LedgerEntry *> AppStore::ledgerByInvoice(const QString &invoiceId) const
{
    return m_ledger.byKey(idx::ledgerByInvoice, invoiceId);
}
QList<const InvoiceTemplate *> AppStore::templatesByBuilding(const QString &buildingId) const
{
    return m_templates.byKey(idx::templatesByBuilding, buildingId);
}

// ---- reading ----

const Building *AppStore::building(const QString &id) const
{
    return visible(m_buildings.find(id));
}
const Unit *AppStore::unit(const QString &id) const
{
    return visible(m_units.find(id));
}
const Invoice *AppStore::invoice(const QString &id) const
{
    return visible(m_invoices.find(id));
}
const InvoiceItem *AppStore::invoiceItem(const QString &id) const
{
    // Marking an invoice puts only the invoice's id in the pending set, not those of its items.
    // Without the second test an item of a hidden invoice would still be returned.
    const InvoiceItem *item = visible(m_items.find(id));
    // An item goes with its invoice.
    return item && !m_pending.contains(item->invoiceId) ? item : nullptr;
}
const LedgerEntry *AppStore::ledgerEntry(const QString &id) const
{
    return visible(m_ledger.find(id));
}
const FundEntry *AppStore::fundEntry(const QString &id) const
{
    return visible(m_fund.find(id));
}
const UnitHistoryEntry *AppStore::historyEntry(const QString &id) const
{
    return visible(m_history.find(id));
}
const Attachment *AppStore::attachment(const QString &id) const
{
    return visible(m_attachments.find(id));
}
const BankCard *AppStore::bankCard(const QString &id) const
{
    return visible(m_bankCards.find(id));
}
const BillIdEntry *AppStore::billIdEntry(const QString &id) const
{
    return visible(m_billIds.find(id));
}
const ServiceContact *AppStore::serviceContact(const QString &id) const
{
    return visible(m_contacts.find(id));
}
const CustomCategory *AppStore::category(const QString &id) const
{
    return visible(m_categories.find(id));
}
const InvoiceTemplate *AppStore::invoiceTemplate(const QString &id) const
{
    return visible(m_templates.find(id));
}

namespace {
// With nothing pending, the implicitly shared list is handed back without copying a record.
// Otherwise the order is kept: of a, b and c with b pending, a and c remain.
template <class T> QList<T> withoutPending(const QList<T> &all, const QSet<QString> &pending)
{
    if (pending.isEmpty())
        return all;
    QList<T> out;
    out.reserve(all.size());
    for (const T &r : all) {
        if (!pending.contains(r.id))
            out.append(r);
    }
    return out;
}
} // namespace

QList<Building> AppStore::allBuildings() const
{
    return withoutPending(m_buildings.items(), m_pending);
}

QList<Unit> AppStore::allUnits() const
{
    return withoutPending(m_units.items(), m_pending);
}

QList<Invoice> AppStore::allInvoices() const
{
    return withoutPending(m_invoices.items(), m_pending);
}

QList<BankCard> AppStore::allBankCards() const
{
    return withoutPending(m_bankCards.items(), m_pending);
}

QList<ServiceContact> AppStore::allServiceContacts() const
{
    return withoutPending(m_contacts.items(), m_pending);
}

QList<CustomCategory> AppStore::allCategories() const
{
    return withoutPending(m_categories.items(), m_pending);
}

// Returns a copy that stays valid after later writes. Unlike the list from allBuildings(), it also
// finds a building that is marked for deletion.
std::optional<Building> AppStore::buildingById(const QString &id) const
{
    if (const Building *b = m_buildings.find(id))
        return *b;
    return std::nullopt;
}

QList<Invoice> AppStore::invoicesOfBuilding(const QString &buildingId) const
{
    return copies(invoicesOfBuildingIncludingPending(buildingId), &m_pending);
}

QList<FundEntry> AppStore::fundEntriesOfBuilding(const QString &buildingId) const
{
    return copies(fundOfBuildingIncludingPending(buildingId), &m_pending);
}

QList<LedgerEntry> AppStore::ledgerOfBuilding(const QString &buildingId) const
{
    return copies(ledgerOfBuildingIncludingPending(buildingId), &m_pending);
}

QList<LedgerEntry> AppStore::ledgerOfUnit(const QString &unitId) const
{
    return copies(ledgerOfUnitIncludingPending(unitId), &m_pending);
}

// Latest toDate first. The stable sort keeps entries with the same date in the order the index
// gave them, so the result does not change between calls.
QList<UnitHistoryEntry> AppStore::historyOfUnit(const QString &unitId) const
{
    QList<UnitHistoryEntry> out = copies(historyOfUnitIncludingPending(unitId), &m_pending);
    std::stable_sort(out.begin(), out.end(), [](const UnitHistoryEntry &a, const UnitHistoryEntry &b) {
        return a.toDate > b.toDate;
    });
    return out;
}

// No skip set is passed, so the copies include attachments that are marked for deletion. The next
// two methods work the same way.
QList<Attachment> AppStore::attachmentsOfInvoice(const QString &invoiceId) const
{
    return copies(attachmentsByInvoice(invoiceId));
}

QList<BillIdEntry> AppStore::billIdsOfBuilding(const QString &buildingId) const
{
    return copies(m_billIds.byKey(idx::billIdsByBuilding, buildingId));
}

QList<InvoiceTemplate> AppStore::templatesOfBuilding(const QString &buildingId) const
{
    return copies(templatesByBuilding(buildingId));
}

// The first card flagged as default wins, should several be flagged. With none flagged the first
// card of the list is used, and only an empty list gives no card.
std::optional<BankCard> AppStore::defaultBankCard() const
{
    const QList<BankCard> &cards = m_bankCards.items();
    for (const BankCard &c : cards) {
        if (c.isDefault)
            return c;
    }
    if (!cards.isEmpty())
        return cards.front();
    return std::nullopt;
}

// ---- settings ----

QString AppStore::setting(const QString &key, const QString &fallback) const
{
    // The fallback is used only for a missing key; a value that is stored but empty is returned as
    // it is.
    auto it = m_settings.constFind(key);
    return it == m_settings.cend() ? fallback : it.value();
}

// A missing or non-numeric value fails the conversion and gives 15. A number goes through
// nearestOverdueDays, so callers do not get the raw stored figure.
int AppStore::overdueDays() const
{
    bool ok = false;
    const int days = m_settings.value(QStringLiteral("ui.overdueDays")).toInt(&ok, 10);
    return ok ? nearestOverdueDays(days) : 15;
}

bool AppStore::isReadOnly() const
{
    return m_db.isReadOnly();
}

// On unless the stored text is exactly "0". A missing key counts as on, and so does any other
// text.
bool AppStore::autoOpenSingle() const
{
    return m_settings.value(QStringLiteral("ui.autoOpenSingle"), QStringLiteral("1")) != QLatin1String("0");
}

// Outside a merge the database goes first: if the write throws, the map still holds the old value
// and no change is announced. During a merge the database takes no writes, so the value shows in
// the map at once and waits in m_heldSettings for endWorkerMerge.
void AppStore::setSetting(const QString &key, const QString &value)
{
    if (m_merging) {
        // In the held list a null string means that the key is to be removed. A null value is
        // therefore turned into a non-null empty one, or the setting would be deleted after the
        // merge.
        m_heldSettings.append({key, value.isNull() ? QStringLiteral("") : value});
        m_settings.insert(key, value);
        notifyChanged();
        return;
    }
    Transaction tx(m_db);
    Statement st = m_db.prepare(QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"));
    st.bind(1, key).bind(2, value).run();
    tx.commit();
    m_settings.insert(key, value);
    notifyChanged();
}

void AppStore::removeSetting(const QString &key)
{
    if (m_merging) {
        // The null string marks a removal for endWorkerMerge.
        m_heldSettings.append({key, QString()});
        if (m_settings.remove(key))
            Q_EMIT changed();
        return;
    }
    // Refused on a file open read-only before anything is looked up: such a file
    // may have no settings table at all.
    m_db.requireWritable();
    // The table is asked as well as the map, so a row the map does not know of is still removed.
    if (!m_settings.contains(key) &&
        m_db.select(QStringLiteral("SELECT key FROM settings WHERE key = ?"), {key}).isEmpty())
        return;
    // With secure_delete on, SQLite overwrites deleted content with zeros instead of only freeing
    // the space. It is turned off again on both ways out, or it would stay on for the connection's
    // later deletes.
    m_db.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    try {
        Statement st = m_db.prepare(QStringLiteral("DELETE FROM settings WHERE key = ?"));
        st.bind(1, key).run();
        // The zeroed page reaches the database file itself, not only the journal.
        m_db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (...) {
        m_db.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
        throw;
    }
    m_db.exec(QStringLiteral("PRAGMA secure_delete = OFF"));
    if (m_settings.remove(key))
        Q_EMIT changed();
}

// ---- pending deletes ----

void AppStore::markPendingDelete(const QString &id)
{
    // Nothing leaves the database or the lists here; the id is only hidden. The stamps rise
    // because figures that counted the record have to be made again without it.
    m_pending.insert(id);
    stampPending(id);
    notifyChanged();
}

// An id that was not pending causes no stamp and no signal. If the record has already left the
// lists, stampPending finds no owner and stamps everything.
void AppStore::clearPendingDelete(const QString &id)
{
    if (m_pending.remove(id)) {
        stampPending(id);
        notifyChanged();
    }
}

// The record disappears from view at once, while the real deletion waits under the returned
// ticket. The caller ends it with runDeferredDelete or, to bring the record back, with
// dropDeferredDelete.
quint64 AppStore::deferDelete(const QString &id, std::function<void()> deleteAction)
{
    const quint64 ticket = ++m_lastTicket;
    m_deferred.emplace(ticket, DeferredDelete{id, std::move(deleteAction)});
    markPendingDelete(id);
    return ticket;
}

// A ticket that has already been run or dropped does nothing. During a merge it is queued, once at
// most, and the record stays hidden until endWorkerMerge runs it.
void AppStore::runDeferredDelete(quint64 ticket)
{
    auto it = m_deferred.find(ticket);
    if (it == m_deferred.end())
        return;
    if (m_merging) {
        if (!m_waitingDeletes.contains(ticket))
            m_waitingDeletes.append(ticket);
        return;
    }
    // Taken out of the map before the action runs, so a call with the same ticket from within the
    // action cannot delete twice. If the action throws, the record becomes visible again and the
    // ticket is used up.
    const DeferredDelete deferred = std::move(it->second);
    m_deferred.erase(it);
    try {
        if (deferred.action)
            deferred.action();
    } catch (...) {
        clearPendingDelete(deferred.id);
        throw;
    }
    clearPendingDelete(deferred.id);
}

void AppStore::dropDeferredDelete(quint64 ticket)
{
    auto it = m_deferred.find(ticket);
    if (it == m_deferred.end())
        return;
    // Copied first, because erasing the entry destroys the string. A ticket that also waits for
    // the end of a merge may stay in that queue: running it then finds no entry.
    const QString id = it->second.id;
    m_deferred.erase(it);
    clearPendingDelete(id);
}

// ---- change stamps ----

const InvoiceShareTotals &AppStore::invoiceShareTotals(const QString &invoiceId) const
{
    // Totals are worked out on first request and kept until a write touches the invoice. The
    // reference is good only until dropShareTotals or a rollback removes the entry.
    auto it = m_shareTotals.find(invoiceId);
    if (it == m_shareTotals.end())
        it = m_shareTotals.emplace(invoiceId, accounting_detail::shareTotalsOf(*this, invoiceId)).first;
    return it->second;
}

quint64 AppStore::buildingStamp(const QString &buildingId) const
{
    // The newer of the two counts: with 7 for the whole store and 5 for the building, the stamp is
    // 7. A building without an entry has 0 of its own. A reader that kept an equal stamp can keep
    // its figures.
    return std::max(m_stampAll, m_buildingStamps.value(buildingId));
}

// Rises with a change to the whole store, to the invoice itself or to the units of its building.
// With 4, 6 and 9 for these the stamp is 9. A write to another invoice of the same building leaves
// it as it was.
quint64 AppStore::invoiceStamp(const Invoice &invoice) const
{
    return std::max({m_stampAll, m_invoiceStamps.value(invoice.id), m_unitStamps.value(invoice.buildingId)});
}

// One write takes one number. If the counter goes from 11 to 12 and only building A is touched, A
// gets 12 and B keeps its old stamp.
void AppStore::stampTouched(const TouchedBuildings &touched)
{
    ++m_stamp;
    if (touched.all) {
        // The new number is higher than every single stamp given before, so the maps can be
        // emptied without any stamp going back.
        m_stampAll = m_stamp;
        m_buildingStamps.clear();
        m_invoiceStamps.clear();
        m_unitStamps.clear();
        dropShareTotals(touched);
        return;
    }
    for (const QString &id : touched.ids)
        m_buildingStamps.insert(id, m_stamp);
    for (const QString &id : touched.invoices)
        m_invoiceStamps.insert(id, m_stamp);
    dropShareTotals(touched);
    for (const QString &id : touched.unitBuildings)
        m_unitStamps.insert(id, m_stamp);
}

void AppStore::dropShareTotals(const TouchedBuildings &touched)
{
    if (touched.all) {
        m_shareTotals.clear();
        return;
    }
    for (const QString &id : touched.invoices)
        m_shareTotals.erase(id);
}

// Looks for the id in one table after another to find whose figures change. Units and invoices
// also raise the invoice stamps; ledger, fund and history entries raise only that of their
// building. An id found in none of these tables, such as a building or a bank card, stamps
// everything.
void AppStore::stampPending(const QString &id)
{
    TouchedBuildings touched;
    if (const Unit *unit = unitIncludingPending(id)) {
        touched.ids.insert(unit->buildingId);
        touched.unitBuildings.insert(unit->buildingId);
    } else if (const Invoice *invoice = invoiceIncludingPending(id)) {
        touched.ids.insert(invoice->buildingId);
        touched.invoices.insert(invoice->id);
    } else if (const LedgerEntry *entry = ledgerEntryIncludingPending(id))
        touched.ids.insert(entry->buildingId);
    else if (const FundEntry *fund = fundEntryIncludingPending(id))
        touched.ids.insert(fund->buildingId);
    else if (const UnitHistoryEntry *row = m_history.find(id)) {
        if (const Unit *owner = unitIncludingPending(row->unitId))
            touched.ids.insert(owner->buildingId);
    } else
        touched.all = true;
    stampTouched(touched);
}

// ---- a merge on a worker thread ----

void AppStore::beginWorkerMerge()
{
    if (m_merging)
        throw Error(texts::kMergeRunning);
    // An open batch holds a transaction and a snapshot of lists that the merge would replace, so
    // rolling it back later would bring the old lists back over the merged ones.
    if (inBatch())
        throw Error(QStringLiteral(
            "ادغام اطلاعات در میان یک ذخیره‌سازی دیگر شروع نمی‌شود."));
    m_db.requireWritable();
    m_db.holdWrites(texts::kMergeRunning);
    // Set last: if one of the checks or holdWrites throws, the store is not left in merge mode.
    m_merging = true;
}

// The flag and the hold on writes go first, because the held settings have to be written and
// runDeferredDelete would only queue its tickets again. The new lists are taken over before the
// deletions run, so these act on the merged records. Without a loaded store the present lists
// stay.
void AppStore::endWorkerMerge(AppStore *loaded)
{
    if (!m_merging)
        return;
    m_merging = false;
    m_db.releaseWrites();
    if (loaded)
        adoptLoaded(*loaded);
    const QList<std::pair<QString, QString>> settings = std::exchange(m_heldSettings, {});
    if (!settings.isEmpty()) {
        try {
            Transaction tx(m_db);
            // Replayed in the order they were made, so the last value set for a key wins. One
            // transaction covers them all.
            for (const auto &[key, value] : settings) {
                if (value.isNull()) {
                    Statement st = m_db.prepare(QStringLiteral("DELETE FROM settings WHERE key = ?"));
                    st.bind(1, key).run();
                } else {
                    Statement st = m_db.prepare(
                        QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)"));
                    st.bind(1, key).bind(2, value).run();
                }
            }
            tx.commit();
        } catch (const std::exception &) {
            // The map keeps them for this run; the next write of each key stores it.
        }
    }
    // The queue is emptied before the first deletion runs. One that fails does not stop the
    // others, and runDeferredDelete has already made its record visible again.
    for (const quint64 ticket : std::exchange(m_waitingDeletes, {})) {
        try {
            runDeferredDelete(ticket);
        } catch (const std::exception &) {
        }
    }
}

// Makes a store with its own empty lists over the given database. Once filled, it can be handed to
// endWorkerMerge, which swaps its lists into the main store.
std::unique_ptr<AppStore> AppStore::makeWorkerStore(AppDatabase &db, std::optional<QString> attachmentsPath)
{
    auto store = std::make_unique<AppStore>(db);
    store->m_workerStore = true;
    store->m_attachmentsPath = std::move(attachmentsPath);
    return store;
}

// Swaps instead of copying, so the loaded store ends up with the old lists. Settings and pending
// ids stay those of this store: values set during a merge are not lost, and hidden records remain
// hidden.
void AppStore::adoptLoaded(AppStore &loaded)
{
    m_buildings.swapContents(loaded.m_buildings);
    m_units.swapContents(loaded.m_units);
    m_invoices.swapContents(loaded.m_invoices);
    m_items.swapContents(loaded.m_items);
    m_shares.swapContents(loaded.m_shares);
    m_payments.swapContents(loaded.m_payments);
    m_attachments.swapContents(loaded.m_attachments);
    m_ledger.swapContents(loaded.m_ledger);
    m_bankCards.swapContents(loaded.m_bankCards);
    m_billIds.swapContents(loaded.m_billIds);
    m_contacts.swapContents(loaded.m_contacts);
    m_categories.swapContents(loaded.m_categories);
    m_history.swapContents(loaded.m_history);
    m_fund.swapContents(loaded.m_fund);
    m_templates.swapContents(loaded.m_templates);
    m_attachmentsPath = loaded.m_attachmentsPath;
    publishCustomCategories(m_categories.items());
    m_loaded = true;
    TouchedBuildings everything;
    everything.all = true;
    stampTouched(everything);
    // The totals the worker made for the lists taken over; the old ones go with the old lists.
    std::swap(m_shareTotals, loaded.m_shareTotals);
    notifyChanged();
}

void AppStore::adoptFirstLoad(AppStore &loaded)
{
    // Done before adoptLoaded, which announces the change, so listeners already read the loaded
    // settings.
    m_settings.swap(loaded.m_settings);
    adoptLoaded(loaded);
}

// ---- the write primitive ----

void AppStore::notifyChanged()
{
    // A hold comes before a batch: while it lasts, the change is only remembered. Inside a batch
    // it waits for the outermost commit, so many writes give one signal.
    if (m_holdNotifications > 0)
        m_notificationHeld = true;
    else if (m_batches.empty())
        Q_EMIT changed();
    else
        m_changedInBatch = true;
}

void AppStore::write(const std::function<void(StoreWriter &)> &database,
                     const std::function<void(StoreLists &)> &patch)
{
    bumpRevision();
    commit(database, patch);
}

// The database callback runs in a transaction before the lists are changed, so an error there
// leaves lists and stamps alone. It can still look up the old records to find their buildings.
// Either callback may be empty. Errors of the program's own type pass unchanged; other standard
// exceptions become a DatabaseError.
void AppStore::commit(const std::function<void(StoreWriter &)> &database,
                      const std::function<void(StoreLists &)> &patch)
{
    TouchedBuildings touched;
    try {
        Transaction tx(m_db);
        StoreWriter writer(m_db, *this, touched);
        if (database)
            database(writer);
        tx.commit();
    } catch (const Error &) {
        throw;
    } catch (const std::exception &e) {
        throw DatabaseError(errorText(e));
    }
    // The patch will change lists, but no database write named what it belongs to, so everything
    // has to count as touched.
    if (patch && !touched.wrote)
        touched.all = true;
    stampTouched(touched);
    // The share records made for readers were promised until this write.
    m_shares.dropMade();
    if (patch) {
        StoreLists l = lists();
        try {
            patch(l);
        } catch (...) {
            // The database holds the change; bring the lists back in line with it.
            try {
                // If the reload fails too, its error is swallowed, so the caller gets the one that
                // came from the patch.
                loadAll();
            } catch (...) {
            }
            throw;
        }
        // Totals the patch may have read before it changed the lists go too.
        dropShareTotals(touched);
    }
    notifyChanged();
}

// For changes too wide to patch by hand. The writer gets neither store nor touch record, since all
// lists are read anew after the commit.
void AppStore::writeAndReload(const std::function<void(StoreWriter &)> &database)
{
    bumpRevision();
    try {
        Transaction tx(m_db);
        StoreWriter writer(m_db);
        if (database)
            database(writer);
        tx.commit();
    } catch (const Error &) {
        throw;
    } catch (const std::exception &e) {
        throw DatabaseError(errorText(e));
    }
    loadAll();
}

// ---- batches ----

void AppStore::beginBatch()
{
    auto frame = std::make_unique<BatchFrame>(m_db);
    frame->buildings = m_buildings.items();
    frame->units = m_units.items();
    frame->invoices = m_invoices.items();
    frame->items = m_items.items();
    frame->shares = m_shares.snapshot();
    frame->payments = m_payments.items();
    frame->attachments = m_attachments.items();
    frame->ledger = m_ledger.items();
    frame->bankCards = m_bankCards.items();
    frame->billIds = m_billIds.items();
    frame->contacts = m_contacts.items();
    frame->categories = m_categories.items();
    frame->history = m_history.items();
    frame->fund = m_fund.items();
    frame->templates = m_templates.items();
    frame->settings = m_settings;
    frame->pending = m_pending;
    frame->changedBefore = m_changedInBatch;
    // The frame joins the stack only when complete. If something above throws, it is destroyed and
    // its transaction rolls back, with no half-filled batch left.
    m_batches.push_back(std::move(frame));
}

// Needs an open batch and ends the innermost one. The frame leaves the stack first, so an empty
// stack means the outermost batch is ending. With two nested batches, committing the inner one
// emits nothing; committing the outer one emits changed() once if either made a change.
void AppStore::endBatch(bool keep)
{
    std::unique_ptr<BatchFrame> frame = std::move(m_batches.back());
    m_batches.pop_back();
    if (keep) {
        try {
            frame->transaction.commit();
        } catch (...) {
            endBatchRollback(*frame); // the transaction rolls back as the frame goes
            throw;
        }
        if (m_batches.empty() && m_changedInBatch) {
            m_changedInBatch = false;
            Q_EMIT changed();
        }
        return;
    }
    frame->transaction.rollback();
    endBatchRollback(*frame);
}

void AppStore::endBatchRollback(BatchFrame &frame)
{
    // A list that no write of the batch changed still shares its data with the
    // frame: putting it back would only cost an index rebuild.
    const auto restore = [](auto &list, auto &saved) {
        if (!list.items().isSharedWith(saved))
            list.restore(std::move(saved));
    };
    restore(m_buildings, frame.buildings);
    restore(m_units, frame.units);
    restore(m_invoices, frame.invoices);
    restore(m_items, frame.items);
    if (!m_shares.isSharedWith(frame.shares))
        m_shares.restore(std::move(frame.shares));
    restore(m_payments, frame.payments);
    restore(m_attachments, frame.attachments);
    restore(m_ledger, frame.ledger);
    restore(m_bankCards, frame.bankCards);
    restore(m_billIds, frame.billIds);
    restore(m_contacts, frame.contacts);
    // Has to be asked before restore, which moves the saved list away and leaves nothing to
    // compare with.
    const bool categoriesChanged = !m_categories.items().isSharedWith(frame.categories);
    restore(m_categories, frame.categories);
    if (categoriesChanged)
        publishCustomCategories(m_categories.items());
    restore(m_history, frame.history);
    restore(m_fund, frame.fund);
    restore(m_templates, frame.templates);
    m_settings = std::move(frame.settings);
    m_pending = std::move(frame.pending);
    m_changedInBatch = frame.changedBefore;
    // Totals made inside the batch may count what was just undone.
    m_shareTotals.clear();
}

// Ties a batch to a scope: leaving it without commit() undoes its database writes and list
// changes. Batches have to end in the reverse order of their start, as endBatch takes the newest
// frame whichever object calls it.
AppStore::Batch::Batch(AppStore &store) : m_store(store)
{
    m_store.beginBatch();
}

AppStore::Batch::~Batch()
{
    if (m_active) {
        m_active = false;
        m_store.endBatch(false);
    }
}

void AppStore::Batch::commit()
{
    if (!m_active)
        throw Error(QStringLiteral("batch is no longer active"));
    // Cleared before endBatch, which removes the frame even when the commit throws. If the flag
    // were still set, the destructor would end a second batch, one that belongs to someone else.
    m_active = false;
    m_store.endBatch(true);
}

// Lower case and without a dot, so an extension has to be brought into that form before it is
// looked up.
const QStringList &attachmentExtensions()
{
    static const QStringList extensions = {QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                           QStringLiteral("png"),  QStringLiteral("webp"),
                                           QStringLiteral("heic"), QStringLiteral("gif")};
    return extensions;
}

// Accepts lower-case hex digits in groups of 8-4-4-4-12, with an optional prefix that ends in an
// underscore: "inv_0a1b2c3d-0000-4000-8000-0123456789ab" matches, while upper-case letters or a
// missing group do not. Only the shape is tested, not whether a record has the id.
bool hasOwnIdShape(QStringView id)
{
    // Anchored at both ends of the whole text: "$" alone would also match before a final line feed.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(
        QStringLiteral("(?:[a-z0-9_]*_)?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    return shape.match(id.toString()).hasMatch();
}

} // namespace ravelto
