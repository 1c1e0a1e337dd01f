#include "exchange/interchange.h"

#include "core/clock.h"
#include "core/database.h"
#include "core/json_writer.h"
#include "core/store.h"

namespace ravelto::exchange {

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
    keys.reserve(columns.size());
    for (const QString &c : columns)
        keys.append(c.toLatin1());
    w.key(QLatin1StringView(R::kTable)).beginArray();
    for (const R &record : records) {
        const QVariantList values = record.values();
        w.beginObject();
        for (qsizetype i = 0; i < keys.size() && i < values.size(); ++i)
            w.key(QLatin1StringView(keys[i])).value(values[i]);
        w.endObject();
    }
    w.endArray();
}

void writeDocument(JsonUtf8Writer &w, const AppStore &store)
{
    AppDatabase &db = store.database();
    w.beginObject();
    w.key(QLatin1StringView("app")).value(QStringView(u"Ravelto"));
    w.key(QLatin1StringView("formatVersion")).value(qint64(kDocumentFormatVersion));
    w.key(QLatin1StringView("exportedAt")).value(nowMillis());
    w.key(QLatin1StringView("data")).beginObject();
    writeTable(w, store.buildings());
    writeTable(w, store.units());
    writeTable(w, store.invoices());
    writeTable(w, store.invoiceItems());
    writeTable(w, store.itemShares());
    writeTable(w, store.unitPayments());
    writeTable(w, store.attachments());
    writeTable(w, store.ledger());
    writeTable(w, store.bankCards());
    writeTable(w, store.billIds());
    writeTable(w, store.serviceContacts());
    writeTable(w, store.categories());
    writeTable(w, store.unitHistory());
    writeTable(w, store.fundEntries());
    writeTable(w, store.invoiceTemplates());
    w.key(QLatin1StringView("tombstones")).beginArray();
    {
        Statement st = db.prepare(QStringLiteral("SELECT id, entity, deletedAt FROM tombstones"));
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
qsizetype expectedSize(const AppStore &store, qsizetype perRow)
{
    return qsizetype(store.itemShares().size() + store.unitPayments().size() + store.invoiceItems().size()) *
               perRow +
           (1 << 16);
}

} // namespace

QByteArray exportBackupDocument(const AppStore &store)
{
    JsonUtf8Writer w(2);
    w.reserve(expectedSize(store, 200));
    writeDocument(w, store);
    return w.take();
}

QByteArray exportBackupDocumentInString(const AppStore &store, QByteArrayView before, QByteArrayView after,
                                        QByteArray spare)
{
    JsonUtf8Writer w(2, JsonNesting::insideString);
    w.reuse(std::move(spare));
    w.reserve(expectedSize(store, 240) + before.size() + after.size());
    w.raw(before);
    writeDocument(w, store);
    w.raw(after);
    return w.take();
}

} // namespace ravelto::exchange
