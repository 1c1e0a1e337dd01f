/*
 * Turns the store's whole data set into one JSON document, either on the calling thread or on a
 * worker. Both routes end in writeDocument, which sees the data only through Source, a bundle of
 * references: sourceOf points it at the live store, ExportSnapshot::Data::source at copies of the
 * lists. The tombstones are in neither, and are queried from the database while the document is
 * being written. A snapshot has to be taken on the store's thread before the worker starts, and
 * its result comes back through a posted call.
 */
#include "exchange/interchange.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/handoff.h"
#include "core/json_writer.h"
#include "core/share_table.h"
#include "core/store.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace ravelto::exchange {

// Fixed when the program is built: the macro has to expand to a string literal, as QStringLiteral
// takes no runtime value.
QString cloudBaseUrl()
{
    return QStringLiteral(RAVELTO_CLOUD_BASE_URL);
}

namespace {

template <class R> void writeTable(JsonUtf8Writer &w, const QList<R> &records)
{
    const QStringList &columns = R::columns();
    // Column names are plain ASCII: written without an escaping pass.
    QList<QByteArray> keys;
    // The keys are converted once per table, not once per record.
    keys.reserve(columns.size());
    for (const QString &c : columns)
        keys.append(c.toLatin1());
    w.key(QLatin1StringView(R::kTable)).beginArray();
    for (const R &record : records) {
        const QVariantList values = record.values();
        w.beginObject();
        // Pairs names with values by position, so values() must follow the order of columns(). If
        // the two differ in length, the surplus of the longer one is left out.
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i)
            w.key(QLatin1StringView(keys[i])).value(values[i]);
        w.endObject();
    }
    w.endArray();
}

// The shares straight from the store's compact table, a row at a time: no
// list of share records is made for the export.
void writeShares(JsonUtf8Writer &w, const QList<ShareTable::Row> &rows, const IdPool &pool)
{
    // Each column name is matched once, ahead of the rows, so the inner loop switches on a number
    // and compares no strings. The output still follows the order of ItemShare::columns().
    enum Field { id, invoice, item, unit, amount, none };
    const QStringList &columns = ItemShare::columns();
    QList<QByteArray> keys;
    QList<Field> fields;
    for (const QString &c : columns) {
        keys.append(c.toLatin1());
        fields.append(c == QLatin1String("id")          ? id
                      : c == QLatin1String("invoiceId") ? invoice
                      : c == QLatin1String("itemId")    ? item
                      : c == QLatin1String("unitId")    ? unit
                      : c == QLatin1String("amount")    ? amount
                                                        : none);
    }
    w.key(QLatin1StringView(ItemShare::kTable)).beginArray();
    for (const ShareTable::Row &row : rows) {
        w.beginObject();
        for (qsizetype k = 0; k < keys.size(); ++k) {
            w.key(QLatin1StringView(keys[k]));
            switch (fields[k]) {
            case id:
                w.value(ShareTable::idOf(row, pool));
                break;
            case invoice:
                // A row holds only references into the pool, so `pool` has to be the one that
                // belongs to these rows.
                w.value(pool.text(row.invoice));
                break;
            case item:
                w.value(pool.text(row.item));
                break;
            case unit:
                w.value(pool.text(row.unit));
                break;
            case amount:
                w.value(row.amount);
                break;
            case none:
                // The key is already out at this point, so a column without a case here still
                // needs a value after it. A column added to ItemShare needs its own Field and case
                // to carry data.
                w.value(QVariant());
                break;
            }
        }
        w.endObject();
    }
    w.endArray();
}

// What the document is written from: the store's lists, or a copy of them
// taken for another thread.
struct Source {
    // These are references, so whatever they point at must stay alive and unchanged until the
    // document is written.
    const QList<Building> &buildings;
    const QList<Unit> &units;
    const QList<Invoice> &invoices;
    const QList<InvoiceItem> &items;
    const QList<ShareTable::Row> &shareRows;
    const IdPool &shareIds;
    const QList<UnitPayment> &payments;
    const QList<Attachment> &attachments;
    const QList<LedgerEntry> &ledger;
    const QList<BankCard> &bankCards;
    const QList<BillIdEntry> &billIds;
    const QList<ServiceContact> &contacts;
    const QList<CustomCategory> &categories;
    const QList<UnitHistoryEntry> &history;
    const QList<FundEntry> &fund;
    const QList<InvoiceTemplate> &templates;
    AppDatabase &db; // for the tombstones
    qint64 exportedAt;
};

// Borrows everything and copies only the time. The initialisers are positional: their order has to
// match the members of Source.
Source sourceOf(const AppStore &store)
{
    const ShareTable &shares = store.itemShareList();
    return Source{store.buildings(),  store.units(),       store.invoices(),     store.invoiceItems(),
                  shares.rows(),      shares.ids(),        store.unitPayments(), store.attachments(),
                  store.ledger(),     store.bankCards(),   store.billIds(),      store.serviceContacts(),
                  store.categories(), store.unitHistory(), store.fundEntries(),  store.invoiceTemplates(),
                  store.database(),   nowMillis()};
}

void writeDocument(JsonUtf8Writer &w, const Source &s)
{
    w.beginObject();
    w.key(QLatin1StringView("app")).value(QStringView(u"Ravelto"));
    w.key(QLatin1StringView("formatVersion")).value(qint64(kDocumentFormatVersion));
    w.key(QLatin1StringView("exportedAt")).value(s.exportedAt);
    w.key(QLatin1StringView("data")).beginObject();
    writeTable(w, s.buildings);
    writeTable(w, s.units);
    writeTable(w, s.invoices);
    writeTable(w, s.items);
    writeShares(w, s.shareRows, s.shareIds);
    writeTable(w, s.payments);
    writeTable(w, s.attachments);
    writeTable(w, s.ledger);
    writeTable(w, s.bankCards);
    writeTable(w, s.billIds);
    writeTable(w, s.contacts);
    writeTable(w, s.categories);
    writeTable(w, s.history);
    writeTable(w, s.fund);
    writeTable(w, s.templates);
    w.key(QLatin1StringView("tombstones")).beginArray();
    {
        // The value indexes below follow the column order of this SELECT. An exception here leaves
        // a half-written document in the writer, which is dropped as the exception passes through
        // the callers.
        Statement st = s.db.prepare(QStringLiteral("SELECT id, entity, deletedAt FROM tombstones"));
        while (st.step()) {
            w.beginObject();
            w.key(QLatin1StringView("id")).value(st.value(0));
            w.key(QLatin1StringView("entity")).value(st.value(1));
            w.key(QLatin1StringView("deletedAt")).value(st.value(2));
            w.endObject();
        }
    }
    w.endArray();
    w.endObject(); // data
    w.endObject();
}

// About 180 bytes per row of the large tables, a fifth more inside a string:
// one allocation instead of a few dozen regrowths.
qsizetype expectedSize(const Source &s, qsizetype perRow)
{
    // With 10,000 shares, 1,000 payments and 1,000 items at 200 bytes this gives 12,000 × 200 +
    // 65,536 = 2,465,536 bytes. The fixed 64 KiB stands for the tables that are not counted.
    return qsizetype(s.shareRows.size() + s.payments.size() + s.items.size()) * perRow + (1 << 16);
}

QByteArray write(const Source &s)
{
    JsonUtf8Writer w(2);
    w.reserve(expectedSize(s, 200));
    writeDocument(w, s);
    return w.take();
}

QByteArray writeInString(const Source &s, QByteArrayView before, QByteArrayView after, QByteArray spare)
{
    JsonUtf8Writer w(2, JsonNesting::insideString);
    // The old buffer goes in before the reserve, so that its memory can count towards the size
    // asked for.
    w.reuse(std::move(spare));
    w.reserve(expectedSize(s, 240) + before.size() + after.size());
    // The document is written without its surrounding quotes, so `before` has to end with the
    // opening quote and `after` begin with the closing one.
    w.raw(before);
    writeDocument(w, s);
    w.raw(after);
    return w.take();
}

} // namespace

QByteArray exportBackupDocument(const AppStore &store)
{
    // Reads the live lists, so the store must not change until this returns.
    return write(sourceOf(store));
}

QByteArray exportBackupDocumentInString(const AppStore &store, QByteArrayView before, QByteArrayView after,
                                        QByteArray spare)
{
    return writeInString(sourceOf(store), before, after, std::move(spare));
}

// ---- writing on another thread ----

struct ExportSnapshot::Data {
    QList<Building> buildings;
    QList<Unit> units;
    QList<Invoice> invoices;
    QList<InvoiceItem> items;
    QList<ShareTable::Row> shareRows;
    IdPool shareIds;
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
    // Owned here, so the worker never uses the store's own connection.
    std::unique_ptr<AppDatabase> db;
    qint64 exportedAt = 0;
    quint64 revision = 0;

    // The references point into this Data. It sits behind a unique_ptr, so moving the
    // ExportSnapshot leaves its address, and a Source already made, intact.
    Source source() const
    {
        return Source{buildings,  units,       invoices, items,     shareRows, shareIds,
                      payments,   attachments, ledger,   bankCards, billIds,   contacts,
                      categories, history,     fund,     templates, *db,       exportedAt};
    }
};

ExportSnapshot::ExportSnapshot(const AppStore &store) : d(std::make_unique<Data>())
{
    const ShareTable &shares = store.itemShareList();
    d->buildings = store.buildings();
    d->units = store.units();
    d->invoices = store.invoices();
    d->items = store.invoiceItems();
    d->shareRows = shares.rows();
    d->shareIds = shares.ids(); // a few thousand ids: copied, as the store adds to its own
    d->payments = store.unitPayments();
    d->attachments = store.attachments();
    d->ledger = store.ledger();
    d->bankCards = store.bankCards();
    d->billIds = store.billIds();
    d->contacts = store.serviceContacts();
    d->categories = store.categories();
    d->history = store.unitHistory();
    d->fund = store.fundEntries();
    d->templates = store.invoiceTemplates();
    d->db = store.database().openSideConnection();
    // The document carries the time of the snapshot, not the time a worker gets round to writing
    // it.
    d->exportedAt = nowMillis();
    d->revision = store.revision();
}

// Defaulted here, where Data is complete: unique_ptr cannot delete the type that the header only
// declares.
ExportSnapshot::~ExportSnapshot() = default;
ExportSnapshot::ExportSnapshot(ExportSnapshot &&) noexcept = default;
ExportSnapshot &ExportSnapshot::operator=(ExportSnapshot &&) noexcept = default;

// Like write and writeInString, not to be called on a moved-from snapshot, whose `d` is null.
quint64 ExportSnapshot::revision() const
{
    return d->revision;
}

QByteArray ExportSnapshot::write() const
{
    // The qualified name reaches the free function; a plain `write` would find this member
    // instead.
    return exchange::write(d->source());
}

QByteArray ExportSnapshot::writeInString(QByteArrayView before, QByteArrayView after) const
{
    return exchange::writeInString(d->source(), before, after, {});
}

void exportInBackground(const AppStore &store, QObject *context, ExportDone done,
                        std::optional<InString> inString)
{
    // The snapshot can only be moved; holding it through a shared_ptr keeps the lambda that
    // captures it copyable.
    std::shared_ptr<ExportSnapshot> snapshot;
    try {
        snapshot = std::make_shared<ExportSnapshot>(store);
    } catch (const std::exception &e) {
        const QString why = errorText(e);
        // Even this early failure is reported from the event loop, so `done` does not run before
        // exportInBackground has returned. The timer is dropped if `context` is destroyed first.
        QTimer::singleShot(0, context, [done, why] { done(QByteArray(), why); });
        return;
    }
    QPointer<QObject> target(context);
    // The result is posted to the application object, since `context` may be gone when the worker
    // finishes.
    QObject *app = QCoreApplication::instance();
    runOnPool([snapshot, target, app, done = std::move(done), inString = std::move(inString)]() mutable {
        QByteArray document;
        QString error;
        try {
            // If this throws, `document` stays empty and `error` gets the text, so `done` is
            // called for a failure as well.
            document =
                inString ? snapshot->writeInString(inString->before, inString->after) : snapshot->write();
        } catch (const std::exception &e) {
            error = errorText(e);
        }
        snapshot.reset(); // the lists it shared go here, not on the window's thread
        postTo(app, [target, done = std::move(done), document = std::move(document), error]() mutable {
            // Tested only inside the posted call, just before use, and not on the worker, where
            // the answer could be out of date by the time `done` runs.
            if (target)
                done(std::move(document), error);
        });
    });
}

} // namespace ravelto::exchange
