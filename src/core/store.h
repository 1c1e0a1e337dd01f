#pragma once

// AppStore: the one in-memory state of the application. It holds every table
// as a list of records (loaded whole by loadAll), the settings map, the
// pending-delete set, and is the only way data changes.
//
// Every write follows one order:
//   1. revision += 1 (before anything else; also when the write then finds
//      nothing to change),
//   2. the record's updatedAt is stamped with nowMillis(),
//   3. the rows are written inside one transaction (deletions write their
//      tombstones first, in the same transaction),
//   4. only after the commit the lists are patched (and re-sorted where they
//      have an order),
//   5. changed() is emitted once.
// A failure in step 3 rolls the transaction back, leaves every list and index
// as it was and throws DatabaseError (or Error) with a message. Attachment
// files are removed only after the transaction that removed their rows has
// committed.
//
// Several writes that belong to one operation run inside an AppStore::Batch:
// one transaction, one notification, and on failure both the database and the
// lists go back to where the batch began.
//
// Reads are computations over the lists; none touches the database after
// loadAll. Screens read through the queries of the "reading" section, which
// leave out records whose deletion waits behind an undo snackbar; the few
// places that must still see such a record call a query whose name ends in
// IncludingPending. The indexed lists themselves (RecordList, idx::) are core's
// own: they live in core/store_lists.h, which only src/core includes.
//
// Lists are returned by const reference: do not keep them across a write
// (copying them is fine, but a kept copy makes the next write copy the whole
// list).

#include "core/money.h"
#include "core/records.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ravelto {

class AppDatabase;
class AppStore;
class ShareTable;
class Statement;
template <class T> class RecordList;

// The database side of a write, handed to AppStore::write. Everything runs
// inside the write's transaction and throws DatabaseError on failure.
// The buildings whose figures a write may change, gathered by its writer.
struct TouchedBuildings {
    QSet<QString> ids;
    QSet<QString> invoices;      // invoices whose row, items, shares or payment records it wrote
    QSet<QString> unitBuildings; // buildings whose units it wrote (every invoice figure may move)
    bool all = false;            // a statement the writer cannot place
    bool wrote = false;          // any statement ran (a patch without one is taken to touch all)
};

// What an invoice's items and shares come to for each unit they name: its shares
// (leaving out those of items it paid itself), the credit of the items it paid
// (amount less its own share, for items that yield a share at all) and its part of
// what the fund paid; and what the items add up to. Every figure of a unit on an
// invoice starts from these.
struct InvoiceShareTotals {
    struct UnitTotals {
        QString unitId;
        qint64 share = 0;
        qint64 credit = 0;
        qint64 fundShare = 0;
    };
    std::vector<UnitTotals> units; // in the order the shares first name them, payers of no share after
    bool hasCharge = false;        // some item of category "charge"
    MoneyTotal fundExpenses;       // items the fund paid, charge left out
};

class StoreWriter {
public:
    explicit StoreWriter(AppDatabase &db) : m_db(db) {}
    // A writer of the store's own writes: every row it writes or deletes names, through
    // the store's lists as they stand before the patch, the building it belongs to.
    StoreWriter(AppDatabase &db, const AppStore &store, TouchedBuildings &touched)
        : m_db(db), m_store(&store), m_touched(&touched)
    {
    }

    AppDatabase &database() { return m_db; }

    // INSERT OR REPLACE of the record's column map into its table.
    template <class R> void save(const R &record)
    {
        writeRow(R::kTable, R::columns(), record.values(), true);
        note(record);
    }
    // Plain INSERT (fails when the id is already there).
    template <class R> void insert(const R &record)
    {
        writeRow(R::kTable, R::columns(), record.values(), false);
        note(record);
    }
    // DELETE FROM table WHERE column = value.
    void deleteWhere(const char *table, const char *column, const QString &value);
    // DELETE FROM table WHERE id = value.
    void deleteId(const char *table, const QString &id) { deleteWhere(table, "id", id); }
    // One tombstone per id (entity = the table name), all with one deletedAt.
    void writeTombstones(const QString &entity, const QStringList &ids);
    // Any other statement, parameters bound by position from 1 (touches every building).
    void exec(const QString &sql, const QVariantList &params = {});

    void writeRow(const char *table, const QStringList &columns, const QVariantList &values, bool replace);

private:
    void touch(const QString &buildingId);
    void touchAll();
    void touchInvoice(const QString &invoiceId);
    void touchUnit(const QString &unitId);
    // The row of `table` with that id, looked up in its list.
    void touchRow(const char *table, const QString &id);

    void touchUnitsOf(const QString &buildingId);
    void note(const Building &r) { touch(r.id); }
    void note(const Unit &r) { touchUnitsOf(r.buildingId); }
    void note(const Invoice &r);
    void note(const InvoiceItem &r) { touchInvoice(r.invoiceId); }
    void note(const ItemShare &r) { touchInvoice(r.invoiceId); }
    void note(const UnitPayment &r) { touchInvoice(r.invoiceId); }
    void note(const Attachment &r) { touchInvoice(r.invoiceId); }
    void note(const LedgerEntry &r) { touch(r.buildingId); }
    void note(const FundEntry &r) { touch(r.buildingId); }
    void note(const BillIdEntry &r) { touch(r.buildingId); }
    void note(const InvoiceTemplate &r) { touch(r.buildingId); }
    void note(const UnitHistoryEntry &r) { touchUnit(r.unitId); }
    // Records of no building.
    void note(const BankCard &) {}
    void note(const ServiceContact &) {}
    void note(const CustomCategory &) {}

    AppDatabase &m_db;
    const AppStore *m_store = nullptr;
    TouchedBuildings *m_touched = nullptr;
};

// Writes the tombstones of `ids` (entity = the table they lived in) on the
// database's current transaction, or on their own when none is open. One
// reading of the clock serves all of them; an empty list writes nothing; a
// second tombstone for an id replaces the first.
void writeTombstones(AppDatabase &db, const QString &entity, const QStringList &ids);

// The in-memory side of a write, handed to the patch step of AppStore::write
// after the commit. The lists keep their indexes through their own mutators.
struct StoreLists {
    RecordList<Building> &buildings;
    RecordList<Unit> &units;
    RecordList<Invoice> &invoices;
    RecordList<InvoiceItem> &invoiceItems;
    ShareTable &itemShares;
    RecordList<UnitPayment> &unitPayments;
    RecordList<Attachment> &attachments;
    RecordList<LedgerEntry> &ledger;
    RecordList<BankCard> &bankCards;
    RecordList<BillIdEntry> &billIds;
    RecordList<ServiceContact> &serviceContacts;
    RecordList<CustomCategory> &categories;
    RecordList<UnitHistoryEntry> &unitHistory;
    RecordList<FundEntry> &fundEntries;
    RecordList<InvoiceTemplate> &invoiceTemplates;
    QMap<QString, QString> &settings;
    QSet<QString> &pendingDeleteIds;

    // Re-sorts the invoices with invoiceOrder (stable).
    void sortInvoices();
    // Empties every list, the settings map and the pending set (the full wipe);
    // the custom category registry is emptied too.
    void clearAll();
};

class AppStore : public QObject {
    Q_OBJECT
public:
    explicit AppStore(AppDatabase &db, QObject *parent = nullptr);
    ~AppStore() override;

    AppDatabase &database() const { return m_db; }

    bool loaded() const { return m_loaded; }
    // Change counter: +1 at the start of every data write (not setSetting, not
    // loadAll). Never stored; auto-sync compares it.
    quint64 revision() const { return m_revision; }

    // ---- reading: what screens use ----
    // Records whose id is pending deletion (behind an undo snackbar) are left
    // out. Pointers stay valid until the next write or load; copy what you keep.
    const Building *building(const QString &id) const;
    const Unit *unit(const QString &id) const;
    const Invoice *invoice(const QString &id) const;
    const InvoiceItem *invoiceItem(const QString &id) const;
    const LedgerEntry *ledgerEntry(const QString &id) const;
    const FundEntry *fundEntry(const QString &id) const;
    const UnitHistoryEntry *historyEntry(const QString &id) const;
    const Attachment *attachment(const QString &id) const;
    const BankCard *bankCard(const QString &id) const;
    const BillIdEntry *billIdEntry(const QString &id) const;
    const ServiceContact *serviceContact(const QString &id) const;
    const CustomCategory *category(const QString &id) const;
    const InvoiceTemplate *invoiceTemplate(const QString &id) const;
    // Whole tables without the records pending deletion, in store order (the
    // home's buildings, the global search, the settings' lists). Free when
    // nothing is pending: the list is shared, not copied.
    QList<Building> allBuildings() const;
    QList<Unit> allUnits() const;
    QList<Invoice> allInvoices() const;
    QList<BankCard> allBankCards() const;
    QList<ServiceContact> allServiceContacts() const;
    QList<CustomCategory> allCategories() const;
    // The building with that id, pending deletions included (buildings are never
    // deleted with undo).
    std::optional<Building> buildingById(const QString &id) const;
    // The building's invoices not pending deletion, in invoice order, active and inactive.
    QList<Invoice> invoicesOfBuilding(const QString &buildingId) const;
    // The building's fund entries not pending deletion, date desc.
    QList<FundEntry> fundEntriesOfBuilding(const QString &buildingId) const;
    // The building's ledger entries not pending deletion, in store order.
    QList<LedgerEntry> ledgerOfBuilding(const QString &buildingId) const;
    // The unit's ledger entries not pending deletion, in store order.
    QList<LedgerEntry> ledgerOfUnit(const QString &unitId) const;
    // The unit's residents-history rows not pending deletion, toDate desc.
    QList<UnitHistoryEntry> historyOfUnit(const QString &unitId) const;
    // The invoice's attachments in store order (pending deletions not consulted).
    QList<Attachment> attachmentsOfInvoice(const QString &invoiceId) const;
    // The building's bill identifiers in store order (never deleted with undo).
    QList<BillIdEntry> billIdsOfBuilding(const QString &buildingId) const;
    // The building's invoice templates in store order (oldest first).
    QList<InvoiceTemplate> templatesOfBuilding(const QString &buildingId) const;
    // The first card marked default, else the first card, else none.
    std::optional<BankCard> defaultBankCard() const;
    // (Units of a building in unit order: unitsOfBuilding in core/accounting.h.)

    // ---- reading a record that may be pending deletion ----
    // For the few places that must still find it (the invoice image of an
    // invoice whose deletion can be undone, the cascades of a delete).
    const Building *buildingIncludingPending(const QString &id) const;
    const Unit *unitIncludingPending(const QString &id) const;
    const Invoice *invoiceIncludingPending(const QString &id) const;
    const InvoiceItem *invoiceItemIncludingPending(const QString &id) const;
    const Attachment *attachmentIncludingPending(const QString &id) const;
    const LedgerEntry *ledgerEntryIncludingPending(const QString &id) const;
    const FundEntry *fundEntryIncludingPending(const QString &id) const;
    const BankCard *bankCardIncludingPending(const QString &id) const;
    const InvoiceTemplate *invoiceTemplateIncludingPending(const QString &id) const;
    QList<const Unit *> unitsOfBuildingIncludingPending(const QString &buildingId) const;
    QList<const Invoice *> invoicesOfBuildingIncludingPending(const QString &buildingId) const;
    QList<const LedgerEntry *> ledgerOfUnitIncludingPending(const QString &unitId) const;
    QList<const LedgerEntry *> ledgerOfBuildingIncludingPending(const QString &buildingId) const;
    QList<const FundEntry *> fundOfBuildingIncludingPending(const QString &buildingId) const;
    QList<const UnitHistoryEntry *> historyOfUnitIncludingPending(const QString &unitId) const;

    // ---- the tables as they are held: store order, pending deletions included ----
    // For the interchange document, the accounting and tests; screens list through
    // the queries above.
    const QList<Building> &buildings() const; // createdAt desc as loaded, new first
    const QList<Unit> &units() const;         // unitNumber text asc as loaded, new last
    const QList<Invoice> &invoices() const;   // invoiceOrder, always
    const QList<InvoiceItem> &invoiceItems() const;
    // Made from the share table on first use; valid until the next write.
    const QList<ItemShare> &itemShares() const;
    const QList<UnitPayment> &unitPayments() const;
    const QList<Attachment> &attachments() const;
    const QList<LedgerEntry> &ledger() const;               // date desc as loaded, new first
    const QList<BankCard> &bankCards() const;               // createdAt asc, new last
    const QList<BillIdEntry> &billIds() const;              // createdAt asc, new last
    const QList<ServiceContact> &serviceContacts() const;   // name, by code unit
    const QList<CustomCategory> &categories() const;        // createdAt asc, new last
    const QList<UnitHistoryEntry> &unitHistory() const;     // toDate desc as loaded, new first
    const QList<FundEntry> &fundEntries() const;            // date desc, always
    const QList<InvoiceTemplate> &invoiceTemplates() const; // createdAt asc, new last

    // ---- core's own: the indexed lists (usable with core/store_lists.h) ----
    // For queries that want the raw lookups (record by id, children by parent id)
    // in O(1); pending deletions included. The shares are a compact table of their
    // own (core/share_table.h), whose records are made when asked for.
    const RecordList<Building> &buildingList() const { return m_buildings; }
    const RecordList<Unit> &unitList() const { return m_units; }
    const RecordList<Invoice> &invoiceList() const { return m_invoices; }
    const RecordList<InvoiceItem> &invoiceItemList() const { return m_items; }
    const ShareTable &itemShareList() const { return m_shares; }
    const RecordList<UnitPayment> &unitPaymentList() const { return m_payments; }
    const RecordList<Attachment> &attachmentList() const { return m_attachments; }
    const RecordList<LedgerEntry> &ledgerList() const { return m_ledger; }
    const RecordList<BankCard> &bankCardList() const { return m_bankCards; }
    const RecordList<BillIdEntry> &billIdList() const { return m_billIds; }
    const RecordList<ServiceContact> &serviceContactList() const { return m_contacts; }
    const RecordList<CustomCategory> &categoryList() const { return m_categories; }
    const RecordList<UnitHistoryEntry> &unitHistoryList() const { return m_history; }
    const RecordList<FundEntry> &fundEntryList() const { return m_fund; }
    const RecordList<InvoiceTemplate> &invoiceTemplateList() const { return m_templates; }
    // Children of an invoice or a template (never deleted with undo on their own), store order.
    QList<const InvoiceItem *> itemsByInvoice(const QString &invoiceId) const;
    QList<const ItemShare *> sharesByInvoice(const QString &invoiceId) const;
    QList<const ItemShare *> sharesByInvoiceUnit(const QString &invoiceId, const QString &unitId) const;
    QList<const UnitPayment *> paymentsByInvoice(const QString &invoiceId) const;
    // The first payment record of the unit on the invoice, or nullptr.
    const UnitPayment *paymentByInvoiceUnit(const QString &invoiceId, const QString &unitId) const;
    QList<const Attachment *> attachmentsByInvoice(const QString &invoiceId) const;
    QList<const LedgerEntry *> ledgerByInvoice(const QString &invoiceId) const;
    QList<const InvoiceTemplate *> templatesByBuilding(const QString &buildingId) const;
    // The invoice's share totals, kept per invoice like an index: made for every invoice
    // by a load, dropped for an invoice whose items or shares a write touches (for all
    // by a write the store cannot place and by a batch that rolls back) and made again
    // when next asked. The reference holds until the next write.
    const InvoiceShareTotals &invoiceShareTotals(const QString &invoiceId) const;

    // ---- change stamps ----
    // Every data write, change of the pending set and load takes the next stamp. The
    // stamp of a building is that of the last one that touched it: its own row, its
    // units, invoices (with their items, shares, payment records and attachments),
    // ledger and fund entries, residents history, bill identifiers and templates, or
    // the pending state of one of these. A load, and a write the store cannot place,
    // touch every building. A view that keeps figures per building recomputes those
    // whose stamp moved since it computed them.
    quint64 buildingStamp(const QString &buildingId) const;
    // The stamp of the last change that may move the figures of one invoice: its own row,
    // items, shares, payment records and attachments, its pending state, and the units of
    // its building (their rows, deletion and pending state). A load, and a write the
    // store cannot place, touch every invoice. A list that keeps figures per invoice
    // recomputes only those whose stamp moved.
    quint64 invoiceStamp(const Invoice &invoice) const;
    // The stamp of the last change of any kind.
    quint64 latestStamp() const { return m_stamp; }

    // ---- settings ----
    const QMap<QString, QString> &settings() const { return m_settings; }
    QString setting(const QString &key, const QString &fallback = QString()) const;
    // One setting read from the file itself, for what must be known before the load
    // (the window's place as it is first shown); empty when the row is absent or the
    // file cannot be read. Does not touch the settings map.
    QString settingFromFile(const QString &key) const;
    // "ui.overdueDays" as a decimal integer, the nearest of the offered 7, 15, 30,
    // 45 and 60; 15 when missing or not an integer.
    int overdueDays() const;
    // False only when "ui.autoOpenSingle" is exactly "0".
    bool autoOpenSingle() const;
    // Whether the file was opened read-only (or found damaged since): every write is refused.
    bool isReadOnly() const;
    // INSERT OR REPLACE into settings, then the map, then changed(); revision unchanged.
    void setSetting(const QString &key, const QString &value);
    // DELETE of the settings row with its bytes overwritten in the file (for a
    // secret an earlier version kept there), then the map; changed() only when
    // the key was there. Revision unchanged. Refused on a file open read-only,
    // whatever the key.
    void removeSetting(const QString &key);

    // ---- pending deletes (ids hidden behind an undo snackbar) ----
    const QSet<QString> &pendingDeleteIds() const { return m_pending; }
    bool isPendingDelete(const QString &id) const { return m_pending.contains(id); }
    // Adds the id and notifies, always.
    void markPendingDelete(const QString &id);
    // Removes the id; notifies only when it was there.
    void clearPendingDelete(const QString &id);
    // A delete that waits behind an undo snackbar: marks the id pending and keeps
    // the action under the ticket it returns until runDeferredDelete or
    // dropDeferredDelete. The full wipe drops every action still kept: run after
    // it, a delete would write its tombstone into the emptied file, and a restore
    // of an earlier backup would then leave that record out.
    quint64 deferDelete(const QString &id, std::function<void()> deleteAction);
    // Runs the ticket's action when it is still kept, then clears its id from the
    // pending set, also when the action throws (the failure is rethrown). A ticket
    // no longer kept does nothing.
    void runDeferredDelete(quint64 ticket);
    // Forgets the ticket's action without running it (an undo) and clears its id;
    // a ticket no longer kept does nothing.
    void dropDeferredDelete(quint64 ticket);
    // Whether the ticket's action is still kept.
    bool isDeferredDelete(quint64 ticket) const { return m_deferred.count(ticket) > 0; }

    // ---- the full wipe ----
    // revision += 1; every row of the seventeen tables goes in one transaction;
    // after its commit the deletes still waiting behind an undo snackbar are
    // dropped before anything else happens, every list, the settings map and the
    // pending set are emptied (the custom category registry too), the attachments
    // folder goes with every photo in it (a link to it only as a link), and
    // `afterWipe` runs for what lives outside the database (the cloud session
    // token). Listeners are told once, when all of it is done, however many
    // notifications afterWipe makes. A failed transaction leaves the database, the
    // lists, the pending deletes and the photos as they were and throws; afterWipe
    // does not run then. Not inside a batch.
    void wipeAll(const std::function<void()> &afterWipe = {});

    // ---- loading ----
    // Reads every table (one snapshot) in its fixed order and sort, the
    // settings, repairs attachment paths, sets loaded and notifies once.
    // Nothing in memory changes when it fails; revision and the pending set are
    // not touched.
    void loadAll();

    // ---- attachments ----
    // The attachments folder as the last load found it; none before.
    const std::optional<QString> &attachmentsPath() const { return m_attachmentsPath; }
    // Where the attachment's file may be, in order of preference (touches no file):
    // the stored path; then, when attachmentsPath is known, the folder joined with
    // the stored path's file name, with id + that name's extension (".jpg" when
    // none), with id + ".jpg" and id + ".png". The id-built names appear only
    // for ids of our shape.
    QStringList attachmentFileCandidates(const Attachment &attachment) const;
    // The first candidate that is a regular file inside the attachments folder
    // (canonical path, no symlink), or none.
    std::optional<QString> findAttachmentFile(const Attachment &attachment) const;
    // Whether `path` names a regular file inside the attachments folder (no
    // symlink; a linked attachments folder counts as missing).
    bool isSafeAttachmentFile(const QString &path) const;
    // The attachment's own file: the one in the attachments folder named after
    // its id (with no extension or one of jpg, jpeg, png, webp, heic, gif), for
    // ids of our shape; the only file a deletion of the row removes.
    std::optional<QString> ownAttachmentFile(const Attachment &attachment) const;

    // ---- a merge on a worker thread ----
    // The merge of an incoming document (exchange/merge_job.h) writes through a
    // connection of its own on a worker thread and loads a store of its own
    // there, while this one goes on showing what it holds until adoptLoaded
    // takes the loaded lists over in one step. From beginWorkerMerge to
    // endWorkerMerge:
    //   - every data write is refused: it throws Error with texts::kMergeRunning
    //     (the database holds this connection's writes), and so does a batch;
    //   - a setting written or removed changes the map at once (and notifies),
    //     and reaches the database when the merge ends (the merge never touches
    //     the settings);
    //   - a deferred delete whose time comes waits, and runs when the merge ends.
    // Throws Error when a merge runs already, inside a batch, and ReadOnlyError
    // on a file open read-only.
    void beginWorkerMerge();
    // Lets writes through again, takes `loaded`'s lists over when given (the
    // merge succeeded: adoptLoaded, one changed()), writes the held settings and
    // runs the waiting deletes (a failing one is dropped: its record shows again).
    void endWorkerMerge(AppStore *loaded);
    bool workerMergeRunning() const { return m_merging; }
    // A store for a worker thread over `db` (AppDatabase::openSideConnection)
    // that knows the attachments folder before its first load; its loads
    // publish no custom categories (adoptLoaded does, on this store's thread).
    static std::unique_ptr<AppStore> makeWorkerStore(AppDatabase &db, std::optional<QString> attachmentsPath);
    // Takes over every list, the share totals and the attachments folder of
    // `loaded`, which its loadAll filled on another thread now done with it, and
    // hands it the lists held so far, to be let go of on that thread. The
    // settings map, the pending set and revision stay. Every building's stamp
    // moves; changed() once.
    void adoptLoaded(AppStore &loaded);
    // adoptLoaded for a store that has not loaded yet, the settings map taken over
    // too: the load at start, which a worker ran over this store's own connection
    // (core/start_load.h). The store then stands exactly as its own loadAll would
    // have left it.
    void adoptFirstLoad(AppStore &loaded);

    // ---- combined writes ----
    // Several writes as one operation:
    //     AppStore::Batch batch(store);
    //     store.saveUnit(unit, true);
    //     store.saveLedgerEntry(opening, true);
    //     batch.commit();
    // The database changes in one transaction. The lists are patched as each
    // write goes, so that later writes of the batch see the earlier ones, but
    // changed() waits: it is emitted once, when the outermost batch commits, and
    // only when something changed. A batch left without commit() (an exception,
    // an early return) rolls the database back to where it began and puts every
    // list, the settings and the pending set back as they were then; nothing is
    // emitted. Batches nest: an inner one that is left without commit() undoes
    // only its own part. Attachment files removed by a write inside a batch are
    // removed at once, not when the batch commits.
    class Batch {
    public:
        explicit Batch(AppStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        // Ends the batch keeping its writes; throws DatabaseError when the
        // commit fails (everything is then rolled back).
        void commit();
        bool active() const { return m_active; }

    private:
        AppStore &m_store;
        bool m_active = true;
    };
    // Inside a batch (for tests and for writes that want to know).
    bool inBatch() const { return !m_batches.empty(); }

    // ---- the write primitive ----
    // For every write outside this class (invoice save, payments):
    //   revision += 1; BEGIN IMMEDIATE; database(writer); COMMIT; then
    //   patch(lists) and changed() once.
    // When `database` throws, or the commit fails, the transaction is rolled
    // back, no list is touched, and the error is rethrown (a non-ravelto
    // exception as DatabaseError). `patch` runs only after the commit and must
    // only change the lists through their mutators; should it throw anyway the
    // store reloads everything from the database before rethrowing.
    void write(const std::function<void(StoreWriter &)> &database,
               const std::function<void(StoreLists &)> &patch);
    // A write that found nothing to change (an unknown id, an amount of 0):
    // revision += 1 as for every write, nothing else, no notification.
    void writeNothing() { bumpRevision(); }
    // For the merge of an interchange document, which writes rows of every table
    // at once: revision += 1, database(writer) in one transaction, then after the
    // commit every list is read again (loadAll, which notifies once). A failure
    // rolls the transaction back, leaves the lists as they were and is rethrown.
    void writeAndReload(const std::function<void(StoreWriter &)> &database);
    // Emits changed() (held while a batch runs).
    void notify() { notifyChanged(); }

    // ---- writes ----
    // Each save stamps updatedAt and returns the record as stored. isNew only
    // decides how the list is patched: a new record goes first or last, an
    // edited one replaces the element with its id (no change when there is none).
    Building saveBuilding(const Building &building, bool isNew);
    Unit saveUnit(const Unit &unit, bool isNew); // refuses an area that is no finite number
    UnitHistoryEntry addUnitHistoryEntry(const UnitHistoryEntry &entry);
    LedgerEntry saveLedgerEntry(const LedgerEntry &entry, bool isNew);
    FundEntry saveFundEntry(const FundEntry &entry, bool isNew);
    BillIdEntry saveBillId(const BillIdEntry &entry, bool isNew);
    ServiceContact saveServiceContact(const ServiceContact &contact, bool isNew);
    CustomCategory saveCategory(const CustomCategory &category, bool isNew);
    // A card saved as default clears the default of every other card (same transaction).
    BankCard saveBankCard(const BankCard &card, bool isNew);
    InvoiceTemplate addInvoiceTemplate(const InvoiceTemplate &tpl);

    // Exactly the card with that id becomes the default; an unknown id clears every default.
    void setDefaultBankCard(const QString &cardId);
    // Unknown id: revision is raised, nothing else happens (no notification).
    void setInvoiceStatus(const QString &invoiceId, InvoiceStatus status);
    void setInvoiceActive(const QString &invoiceId, bool active);
    // ids in display order (first = top): sortOrder = t - position for each
    // id found (unknown ids keep their position), then the list is re-sorted.
    void reorderInvoices(const QStringList &invoiceIds);

    // Plain deletions: tombstone, DELETE, list patch, notify (also for an id
    // that is not in the store).
    void deleteUnitHistoryEntry(const QString &id);
    void deleteLedgerEntry(const QString &id);
    void deleteFundEntry(const QString &id);
    void deleteBillId(const QString &id);
    void deleteServiceContact(const QString &id);
    void deleteBankCard(const QString &id);
    void deleteCategory(const QString &id);
    void deleteInvoiceTemplate(const QString &id);

    // The invoice with its items, shares, payments, attachments (rows and files)
    // and ledger entries.
    void deleteInvoice(const QString &invoiceId);
    // The building with its units, invoices (and their items, shares, payments,
    // attachments with their files), ledger and fund entries, templates, bill
    // identifiers and its units' residents-history rows.
    void deleteBuilding(const QString &buildingId);
    // The unit with its ledger entries and residents-history rows, in one
    // transaction. Its shares and payments stay until their invoice is saved again.
    void deleteUnit(const QString &unitId);

    // A new template from the invoice's items (fresh ids, invoice id ""). Throws
    // Error when the invoice is not in the store.
    InvoiceTemplate saveInvoiceAsTemplate(const QString &invoiceId, const QString &title);

    // Copies the picked file into the attachments folder, named after the new
    // row's id with a lower-case extension of jpg, jpeg, png, webp, heic or gif (other names get
    // none) and inserts its row. Throws Error when the copy fails (nothing is
    // inserted) and removes the copy again when the insert fails; on a file open
    // read-only nothing is copied.
    Attachment addAttachment(const QString &invoiceId, const QString &sourcePath);
    // The row with its own file (ownAttachmentFile).
    void deleteAttachment(const QString &attachmentId);
    // Points the attachment at another file without stamping updatedAt.
    void setAttachmentPath(const QString &attachmentId, const QString &path);

Q_SIGNALS:
    // Emitted once per operation that changed something a view may show (once
    // per outermost batch).
    void changed();

private:
    struct Tables;
    struct BatchFrame;

    // The first step of every write.
    void bumpRevision() { ++m_revision; }
    // changed() now, or when the outermost batch commits.
    void notifyChanged();
    void beginBatch();
    void endBatch(bool keep);
    void endBatchRollback(BatchFrame &frame);
    // write() without raising revision (for operations that raised it already).
    void commit(const std::function<void(StoreWriter &)> &database,
                const std::function<void(StoreLists &)> &patch);
    StoreLists lists();
    template <class T> const T *visible(const T *record) const
    {
        return record && !m_pending.contains(record->id) ? record : nullptr;
    }
    // One field of an invoice changed in place: revision, then nothing more for
    // an unknown id; else updatedAt, its row, the list element, changed().
    void updateInvoice(const QString &invoiceId, const std::function<void(Invoice &)> &change);
    QString attachmentsFolderGuess() const;
    void repairAttachmentPaths(QList<Attachment> &attachments, QList<Attachment> &repaired);
    // Removes attachment files after their rows are gone (only safe paths).
    void removeAttachmentFiles(const QStringList &paths) const;
    // The save pattern for one record; `after` runs in the patch, after the list took it.
    template <class R>
    R saveSimple(RecordList<R> &list, R record, bool isNew, bool atFront,
                 const std::function<void(const R &)> &after = {});
    // Tombstone, DELETE, list patch; `after` runs in the patch.
    template <class R>
    void deleteSimple(RecordList<R> &list, const QString &id, const std::function<void()> &after = {});

    AppDatabase &m_db;
    bool m_loaded = false;
    quint64 m_revision = 0;
    std::unique_ptr<Tables> m_tables;
    RecordList<Building> &m_buildings;
    RecordList<Unit> &m_units;
    RecordList<Invoice> &m_invoices;
    RecordList<InvoiceItem> &m_items;
    ShareTable &m_shares;
    RecordList<UnitPayment> &m_payments;
    RecordList<Attachment> &m_attachments;
    RecordList<LedgerEntry> &m_ledger;
    RecordList<BankCard> &m_bankCards;
    RecordList<BillIdEntry> &m_billIds;
    RecordList<ServiceContact> &m_contacts;
    RecordList<CustomCategory> &m_categories;
    RecordList<UnitHistoryEntry> &m_history;
    RecordList<FundEntry> &m_fund;
    RecordList<InvoiceTemplate> &m_templates;
    QMap<QString, QString> m_settings;
    QSet<QString> m_pending;
    std::optional<QString> m_attachmentsPath;
    quint64 m_stamp = 0;
    quint64 m_stampAll = 0; // the last change that touched every building
    QHash<QString, quint64> m_buildingStamps;
    QHash<QString, quint64> m_invoiceStamps;
    QHash<QString, quint64> m_unitStamps; // by building
    // Node-based, so that a reference handed out stays put while others are added.
    mutable std::unordered_map<QString, InvoiceShareTotals> m_shareTotals;
    void stampTouched(const TouchedBuildings &touched);
    // The share totals of the invoices a write touched (all of them for a write the store cannot place).
    void dropShareTotals(const TouchedBuildings &touched);
    // The building a pending id belongs to (a unit, invoice, ledger or fund entry, or
    // residents-history row), or every building when it is none of these.
    void stampPending(const QString &id);
    std::vector<std::unique_ptr<BatchFrame>> m_batches;
    bool m_changedInBatch = false;
    struct DeferredDelete {
        QString id;
        std::function<void()> action;
    };
    std::unordered_map<quint64, DeferredDelete> m_deferred;
    quint64 m_lastTicket = 0;
    // While above 0 a notification only sets m_notificationHeld (the wipe's one).
    int m_holdNotifications = 0;
    bool m_notificationHeld = false;
    // A merge on a worker thread runs (beginWorkerMerge): the settings written
    // meanwhile (a null value: removed) and the deferred deletes that wait.
    bool m_merging = false;
    bool m_workerStore = false; // made by makeWorkerStore: publishes nothing
    QList<std::pair<QString, QString>> m_heldSettings;
    QList<quint64> m_waitingDeletes;
};

// The extensions an attachment file may have, lower case, without the dot.
const QStringList &attachmentExtensions();

// Ids of the shape this application writes: a lower-case UUID, optionally
// behind a prefix of lower-case letters, digits and "_" ending in "_" ("cat_…").
bool hasOwnIdShape(QStringView id);

} // namespace ravelto
