// Loading every table, and where attachment files are found.

#include "core/database.h"
#include "core/errors.h"
#include "core/store.h"
#include "core/store_lists.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

namespace ravelto {

namespace {

// A value the readers took as the field's default because it was not what the
// column holds (`column` names it, "table.column"): such a file is damaged,
// unless a newer build wrote it (its columns may hold what this build does not know).
void markInvalidValue(AppDatabase &db, const QString &column)
{
    if (db.readOnlyReason() != ReadOnlyReason::NewerVersion)
        db.markDamaged(Damage::InvalidValue, column);
}

template <class R>
QList<R> readRecords(AppDatabase &db, const char *table, const char *order, StringPool *pool)
{
    const QString name = QLatin1String(table);
    if (db.isReadOnly()) {
        // A file the open could not complete (newer, read-only, damaged) is read
        // as it is: a missing table reads as empty, a missing order column as no order.
        const QStringList columns = tableColumns(db.handle(), name);
        if (columns.isEmpty())
            return {};
        if (order && !columns.contains(QString::fromLatin1(order).section(QLatin1Char(' '), 0, 0),
                                       Qt::CaseInsensitive))
            order = nullptr;
    }
    QString sql = QStringLiteral("SELECT * FROM ") + name;
    if (order)
        sql += QStringLiteral(" ORDER BY ") + QLatin1String(order);
    QList<R> out;
    {
        // The count first: one allocation for the list instead of a dozen regrowths.
        Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + name);
        if (count.step())
            out.reserve(count.int64(0));
    }
    Statement st = db.prepare(sql);
    const QList<int> positions = columnPositions(st.raw(), R::columns());
    int off = -1;
    const SqlRow row{st.raw(), positions.constData(), pool, &off};
    while (st.step()) {
        R record = R::fromRow(row);
        // The key allows NULL: such rows would all read as the one id "".
        if (!record.id.isEmpty())
            out.append(std::move(record));
    }
    // An id that is not text reads as another one: nothing may be written back.
    if (pool && pool->takeInvalidText())
        db.markDamaged(Damage::InvalidText, name);
    // Nor may a default that stood in for what the row holds.
    if (off >= 0)
        markInvalidValue(db, name + QLatin1Char('.') + R::columns().at(off));
    return out;
}

// The share table, read into its compact rows.
ShareTable::Snapshot readShares(AppDatabase &db, StringPool *pool)
{
    const QString name = QLatin1String(ItemShare::kTable);
    if (db.isReadOnly() && tableColumns(db.handle(), name).isEmpty())
        return {};
    ShareTable::Loader loader(pool);
    {
        Statement count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + name);
        if (count.step())
            loader.reserve(count.int64(0));
    }
    Statement st = db.prepare(QStringLiteral("SELECT * FROM ") + name);
    const QList<int> positions = columnPositions(st.raw(), ItemShare::columns());
    while (st.step())
        loader.add(st.raw(), positions.constData());
    // As readRecords: an id that is not text reads as another one, and a value
    // of another kind as the default.
    if (pool && pool->takeInvalidText())
        db.markDamaged(Damage::InvalidText, name);
    if (loader.offColumn() >= 0)
        markInvalidValue(db, name + QLatin1Char('.') + ItemShare::columns().at(loader.offColumn()));
    return loader.take();
}

QMap<QString, QString> readSettings(AppDatabase &db)
{
    QMap<QString, QString> settings;
    if (db.isReadOnly() && !db.hasTable(QStringLiteral("settings")))
        return settings;
    Statement st = db.prepare(QStringLiteral("SELECT * FROM settings"));
    const int key = st.columnIndex(QStringLiteral("key"));
    const int value = st.columnIndex(QStringLiteral("value"));
    if (key < 0)
        return settings;
    QString off;
    while (st.step()) {
        if (sqlite3_column_type(st.raw(), key) != SQLITE_TEXT) {
            if (off.isEmpty())
                off = QStringLiteral("settings.key");
            if (st.isNull(key))
                continue;
        }
        if (value >= 0 && sqlite3_column_type(st.raw(), value) != SQLITE_TEXT && off.isEmpty())
            off = QStringLiteral("settings.value");
        settings.insert(st.text(key), value < 0 || st.isNull(value) ? QString() : st.text(value));
    }
    if (!off.isEmpty())
        markInvalidValue(db, off);
    return settings;
}

// The last non-empty component of a path, "/" and "\" both taken as separators.
QString baseName(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && (path[end - 1] == QLatin1Char('/') || path[end - 1] == QLatin1Char('\\')))
        --end;
    qsizetype start = end;
    while (start > 0 && path[start - 1] != QLatin1Char('/') && path[start - 1] != QLatin1Char('\\'))
        --start;
    return path.mid(start, end - start);
}

QString joinPath(const QString &dir, const QString &name)
{
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

} // namespace

void AppStore::loadAll()
{
    // One read snapshot; nothing in memory changes until every table is read.
    const bool ownTransaction = !m_db.inTransaction();
    if (ownTransaction)
        m_db.exec(QStringLiteral("BEGIN"));
    QList<Building> buildings;
    QList<Unit> units;
    QList<Invoice> invoices;
    QList<InvoiceItem> items;
    ShareTable::Snapshot shares;
    QList<UnitPayment> payments;
    QList<Attachment> attachments;
    QList<LedgerEntry> ledger;
    QList<BankCard> cards;
    QList<BillIdEntry> billIds;
    QList<ServiceContact> contacts;
    QList<CustomCategory> categories;
    QList<UnitHistoryEntry> history;
    QList<FundEntry> fund;
    QList<InvoiceTemplate> templates;
    QMap<QString, QString> settings;
    StringPool pool;
    try {
        buildings = readRecords<Building>(m_db, Building::kTable, "createdAt DESC", &pool);
        units = readRecords<Unit>(m_db, Unit::kTable, "unitNumber ASC", &pool);
        invoices = readRecords<Invoice>(m_db, Invoice::kTable, nullptr, &pool);
        items = readRecords<InvoiceItem>(m_db, InvoiceItem::kTable, nullptr, &pool);
        shares = readShares(m_db, &pool);
        payments = readRecords<UnitPayment>(m_db, UnitPayment::kTable, nullptr, &pool);
        attachments = readRecords<Attachment>(m_db, Attachment::kTable, nullptr, &pool);
        ledger = readRecords<LedgerEntry>(m_db, LedgerEntry::kTable, "date DESC", &pool);
        cards = readRecords<BankCard>(m_db, BankCard::kTable, "createdAt ASC", &pool);
        billIds = readRecords<BillIdEntry>(m_db, BillIdEntry::kTable, "createdAt ASC", &pool);
        contacts = readRecords<ServiceContact>(m_db, ServiceContact::kTable, "name ASC", &pool);
        categories = readRecords<CustomCategory>(m_db, CustomCategory::kTable, "createdAt ASC", &pool);
        history = readRecords<UnitHistoryEntry>(m_db, UnitHistoryEntry::kTable, "toDate DESC", &pool);
        fund = readRecords<FundEntry>(m_db, FundEntry::kTable, "date DESC", &pool);
        templates = readRecords<InvoiceTemplate>(m_db, InvoiceTemplate::kTable, "createdAt ASC", &pool);
        settings = readSettings(m_db);
        // The tombstones are read by a merge or an export, not here: their values are only looked at.
        if (const QString off = invalidTombstoneValue(m_db.handle()); !off.isEmpty())
            markInvalidValue(m_db, off);
        if (ownTransaction) {
            m_db.exec(QStringLiteral("COMMIT"));
            // The mapping of the file made the read quick; kept, it would hold every page
            // of the file in the process's resident set beside the lists made from it.
            m_db.exec(QStringLiteral("PRAGMA mmap_size = 0"));
        }
    } catch (...) {
        if (ownTransaction) {
            try {
                m_db.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        throw;
    }

    std::stable_sort(invoices.begin(), invoices.end(), [](const Invoice &a, const Invoice &b) {
        return invoiceOrderKey(a) > invoiceOrderKey(b);
    });

    // Attachment paths: point rows whose file has moved at the file where it is
    // now. A file open read-only is left as it is.
    std::optional<QString> folder;
    try {
        folder = m_db.attachmentsDir();
    } catch (const std::exception &) {
        // Without the folder nothing is repaired and the path stays as it was.
    }
    if (folder) {
        const std::optional<QString> before = m_attachmentsPath;
        m_attachmentsPath = folder;
        QList<std::pair<qsizetype, QString>> moved; // position, path where the file is now
        if (!m_db.isReadOnly()) {
            for (qsizetype i = 0; i < attachments.size(); ++i) {
                const Attachment &a = attachments[i];
                if (isSafeAttachmentFile(a.path))
                    continue;
                for (const QString &candidate : attachmentFileCandidates(a)) {
                    if (candidate != a.path && isSafeAttachmentFile(candidate)) {
                        moved.append({i, candidate});
                        break;
                    }
                }
            }
        }
        if (!moved.isEmpty()) {
            // The repair is the one write of a load: it waits for the integrity check.
            m_db.checkIntegrity();
            if (m_db.isReadOnly())
                moved.clear();
        }
        if (!moved.isEmpty()) {
            try {
                Transaction tx(m_db);
                StoreWriter w(m_db);
                for (const auto &[i, path] : std::as_const(moved)) {
                    Attachment a = attachments[i];
                    a.path = path; // updatedAt stays: a path is local to this machine
                    w.save(a);
                }
                tx.commit();
            } catch (...) {
                m_attachmentsPath = before;
                throw;
            }
            for (const auto &[i, path] : std::as_const(moved))
                attachments[i].path = path;
        }
    }

    m_buildings.resetFromTable(std::move(buildings));
    m_units.resetFromTable(std::move(units));
    m_invoices.resetFromTable(std::move(invoices));
    m_items.resetFromTable(std::move(items));
    m_shares.restore(std::move(shares));
    m_payments.resetFromTable(std::move(payments));
    m_attachments.resetFromTable(std::move(attachments));
    m_ledger.resetFromTable(std::move(ledger));
    m_bankCards.resetFromTable(std::move(cards));
    m_billIds.resetFromTable(std::move(billIds));
    m_contacts.resetFromTable(std::move(contacts));
    m_categories.resetFromTable(std::move(categories));
    m_history.resetFromTable(std::move(history));
    m_fund.resetFromTable(std::move(fund));
    m_templates.resetFromTable(std::move(templates));
    m_settings = std::move(settings);
    if (!m_workerStore)
        publishCustomCategories(m_categories.items());
    m_loaded = true;
    TouchedBuildings everything;
    everything.all = true;
    stampTouched(everything);
    // Every figure of every screen starts from the share totals: made now, in one
    // pass, rather than by whichever screen asks first.
    m_shareTotals.reserve(size_t(m_invoices.items().size()));
    for (const Invoice &invoice : m_invoices.items())
        invoiceShareTotals(invoice.id);
    notifyChanged();
}

QStringList AppStore::attachmentFileCandidates(const Attachment &attachment) const
{
    QStringList out;
    const QString &p = attachment.path;
    if (!p.isEmpty())
        out.append(p);
    if (!m_attachmentsPath)
        return out;
    const QString &d = *m_attachmentsPath;
    const QString b = baseName(p);
    if (!b.isEmpty() && b != QLatin1String(".") && b != QLatin1String(".."))
        out.append(joinPath(d, b));
    // Names built from the id only for ids of our shape: another id could
    // carry separators or "..".
    if (hasOwnIdShape(attachment.id)) {
        const qsizetype dot = b.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot > 0 ? b.mid(dot) : QStringLiteral(".jpg");
        out.append(joinPath(d, attachment.id + ext));
        out.append(joinPath(d, attachment.id + QLatin1String(".jpg")));
        out.append(joinPath(d, attachment.id + QLatin1String(".png")));
    }
    return out;
}

std::optional<QString> AppStore::findAttachmentFile(const Attachment &attachment) const
{
    for (const QString &candidate : attachmentFileCandidates(attachment)) {
        if (isSafeAttachmentFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<QString> AppStore::ownAttachmentFile(const Attachment &attachment) const
{
    // Only a file named after the row's own id is the row's: a stored path may
    // name another row's file.
    if (!m_attachmentsPath || !hasOwnIdShape(attachment.id))
        return std::nullopt;
    const QString base = joinPath(*m_attachmentsPath, attachment.id);
    if (isSafeAttachmentFile(base))
        return base;
    for (const QString &extension : attachmentExtensions()) {
        const QString path = base + QLatin1Char('.') + extension;
        if (isSafeAttachmentFile(path))
            return path;
    }
    return std::nullopt;
}

QString AppStore::attachmentsFolderGuess() const
{
    if (m_attachmentsPath)
        return *m_attachmentsPath;
    return joinPath(m_db.dataFolder(), QStringLiteral("attachments"));
}

bool AppStore::isSafeAttachmentFile(const QString &path) const
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return false;
    // A linked attachments folder counts as missing: its link would move the boundary.
    const QFileInfo folderInfo(attachmentsFolderGuess());
    if (folderInfo.isSymLink())
        return false;
    const QString folder = folderInfo.canonicalFilePath();
    if (folder.isEmpty())
        return false;
    const QString file = info.canonicalFilePath();
    return file.startsWith(folder + QLatin1Char('/'));
}

} // namespace ravelto
