#pragma once

// The record types: one plain value struct per table, each with a reader from
// and a writer to a column map (column name -> value as SQLite hands it over:
// text, 64-bit integer, real or none). The same column maps are the rows of the
// interchange document, so their keys and value kinds are an external format.
//
// Readers never fail. A missing column, a none value or a value of the wrong
// kind reads as the field's default; a flag is true only when the stored
// integer is exactly 1; an enumeration reads by exact, case-sensitive name and
// any other text reads as its default. Keys beyond the fields are ignored.

#include "core/ordered_map.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace ravelto {

// ---- Enumerations (stored by the value's name) ----

enum class SplitMethod { perUnit, perResidents, perArea, custom };
enum class ItemResponsible { resident, owner };
enum class InvoiceStatus { open, settled };
enum class FundEntryType { deposit, withdraw };
enum class LedgerType { debit, credit };

QString enumName(SplitMethod v);
QString enumName(ItemResponsible v);
QString enumName(InvoiceStatus v);
QString enumName(FundEntryType v);
QString enumName(LedgerType v);

// Any text other than a value's exact name gives the default (the first value).
SplitMethod splitMethodFromName(QStringView name);
ItemResponsible itemResponsibleFromName(QStringView name);
InvoiceStatus invoiceStatusFromName(QStringView name);
FundEntryType fundEntryTypeFromName(QStringView name);
LedgerType ledgerTypeFromName(QStringView name);

// ---- Reading straight from a statement ----

// One result row of a prepared statement, handed to a record's `fromRow`.
// positions[i] is the statement column of the record's i-th column (in the
// order of `columns()`), or -1 when the query does not return it. Used by the
// store's loader, which would otherwise build a QVariantMap per row.
// Texts that recur across rows (parent ids, unit ids inside includedUnitIds,
// category keys) are shared through a StringPool when one is given: one
// QString per distinct value instead of one per row.
class StringPool {
public:
    // `slot` names the column asking (any small number): a value equal to the
    // one that column got last is handed back without hashing.
    QString intern(int slot, const char *utf8, qsizetype size);
    // Checks an id read without the pool. Ids, pooled or not, that are not
    // well-formed UTF-8 cannot be held as they are stored: such a file is damaged.
    void checkId(const char *utf8, qsizetype size);
    // Whether an id seen since the last call was not UTF-8; clears the answer.
    bool takeInvalidText()
    {
        const bool invalid = m_invalidText;
        m_invalidText = false;
        return invalid;
    }
    // The list read from the same JSON text last time (the items of one
    // invoice usually name the same units), or none.
    const QStringList *sameList(const QByteArray &json) const
    {
        return json == m_listJson ? &m_list : nullptr;
    }
    void rememberList(const QByteArray &json, const QStringList &list)
    {
        m_listJson = QByteArray(json.constData(), json.size());
        m_list = list;
    }

private:
    struct Last {
        const char *data = nullptr; // the pooled bytes (owned by m_index's key)
        qsizetype size = -1;
        qsizetype index = -1;
    };
    QHash<QByteArray, qsizetype> m_index;
    QList<QString> m_strings;
    Last m_last[32];
    Last m_recent[1024]; // by a cheap hash of the last bytes
    QByteArray m_listJson;
    QStringList m_list;
    bool m_invalidText = false;
};

// When `offColumn` is given, a reader that finds a value it cannot take as
// stored (one of another kind than its field's, or none where the field takes
// none) sets it to that column (its place in `columns()`), unless it already
// names one: the row still reads, with the field's default in that place.
struct SqlRow {
    sqlite3_stmt *stmt = nullptr;
    const int *positions = nullptr;
    StringPool *pool = nullptr;
    int *offColumn = nullptr;
};

// The positions of `columns` in the statement's result columns (-1 = absent).
QList<int> columnPositions(sqlite3_stmt *stmt, const QStringList &columns);

// The first column of the file ("table.column") that holds a value the readers
// could not take as stored (see SqlRow's offColumn), the settings' and the
// tombstones' rows included, or the empty text. Reads every row of every table
// there is: for an open about to write, before it writes.
QString firstInvalidValue(sqlite3 *db);
// The same for the tombstones alone (none when the file has no such table).
QString invalidTombstoneValue(sqlite3 *db);

// Every record type below also offers:
//   static constexpr const char kTable[]   the table name (also the tombstone entity)
//   static const QStringList &columns()    the column names in table order
//   QVariantList values() const            the column values in that order
//   static X fromRow(const SqlRow &)       the reader over a statement row

// ---- Records ----

struct Building {
    static constexpr const char kTable[] = "buildings";
    QString id;
    QString name;
    QString address;
    QString note;
    qint64 monthlyCharge = 0; // Toman per unit and month; 0 = no fixed charge
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static Building fromMap(const QVariantMap &map);
    static Building fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const Building &) const = default;
};

struct Unit {
    static constexpr const char kTable[] = "units";
    QString id;
    QString buildingId;
    QString name; // the resident
    QString phone;
    QString cardNumber;
    qint64 residents = 1;
    QString unitNumber; // one or more numbers separated by "،" or ","
    QString floor;
    qint64 unitCount = 1; // how many apartments this record stands for
    bool isOwner = true;  // owner-occupied
    bool isManager = false;
    QString note;
    double area = 0.0; // square metres
    qint64 monthlyCharge = 0;
    QString ownerName;
    QString ownerPhone;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static Unit fromMap(const QVariantMap &map);
    static Unit fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const Unit &) const = default;
};

struct UnitHistoryEntry {
    static constexpr const char kTable[] = "unit_history";
    QString id;
    QString unitId;
    QString name;
    QString phone;
    bool isOwner = true;
    qint64 fromDate = 0;
    qint64 toDate = 0;
    QString note;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static UnitHistoryEntry fromMap(const QVariantMap &map);
    static UnitHistoryEntry fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const UnitHistoryEntry &) const = default;
};

struct Invoice {
    static constexpr const char kTable[] = "invoices";
    QString id;
    QString buildingId;
    QString title;
    qint64 date = 0;
    InvoiceStatus status = InvoiceStatus::open;
    bool active = true;   // an inactive invoice is left out of balances
    qint64 sortOrder = 0; // manual order key, 0 = none
    QString note;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static Invoice fromMap(const QVariantMap &map);
    static Invoice fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const Invoice &) const = default;
};

// One cost item of an invoice. No timestamps: items are rewritten with their invoice.
struct InvoiceItem {
    static constexpr const char kTable[] = "invoice_items";
    QString id;
    QString invoiceId;
    QString category = QStringLiteral("other");
    QString title;
    qint64 amount = 0;
    SplitMethod splitMethod = SplitMethod::perUnit;
    std::optional<QString> payerUnitId; // none = the building fund pays
    QString description;
    QStringList includedUnitIds;
    // unit id -> the apartment numbers of that record the item covers ("#" = no number)
    OrderedMap<QStringList> unitSubsets;
    // unit id -> manual amount or weight (custom split)
    OrderedMap<qint64> customWeights;
    ItemResponsible responsible = ItemResponsible::resident;

    static const QStringList &columns();
    static InvoiceItem fromMap(const QVariantMap &map);
    static InvoiceItem fromRow(const SqlRow &row);
    // The strict reader used for the items inside a template: none when the map
    // lacks the id or invoice id, holds a value of the wrong kind, or its
    // includedUnitIds is not the JSON text of an array of texts.
    static std::optional<InvoiceItem> tryFromMap(const QVariantMap &map);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const InvoiceItem &) const = default;
};

// A copy of the item with another id and/or invoice id (each defaults to the
// item's own). Qt containers copy by value, so changing the copy never changes the item.
InvoiceItem copyInvoiceItem(const InvoiceItem &item, const std::optional<QString> &id = std::nullopt,
                            const std::optional<QString> &invoiceId = std::nullopt);

struct ItemShare {
    static constexpr const char kTable[] = "item_shares";
    QString id;
    QString invoiceId;
    QString itemId;
    QString unitId;
    qint64 amount = 0;

    static const QStringList &columns();
    static ItemShare fromMap(const QVariantMap &map);
    static ItemShare fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const ItemShare &) const = default;
};

// One installment of a payment; JSON {"a": amount, "t": time}.
struct PaymentInstallment {
    qint64 amount = 0;
    qint64 time = 0;
    bool operator==(const PaymentInstallment &) const = default;
};

struct UnitPayment {
    static constexpr const char kTable[] = "unit_payments";
    QString id;
    QString invoiceId;
    QString unitId;
    bool paid = false;
    std::optional<qint64> paidAt;
    qint64 paidAmount = 0;
    QList<PaymentInstallment> history; // in the order written
    bool creditSettled = false;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static UnitPayment fromMap(const QVariantMap &map);
    static UnitPayment fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const UnitPayment &) const = default;
};

struct Attachment {
    static constexpr const char kTable[] = "attachments";
    QString id;
    QString invoiceId;
    QString path; // local path of the image file
    QString note;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static Attachment fromMap(const QVariantMap &map);
    static Attachment fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const Attachment &) const = default;
};

struct LedgerEntry {
    static constexpr const char kTable[] = "ledger";
    QString id;
    QString buildingId;
    QString unitId;
    LedgerType type = LedgerType::debit;
    qint64 amount = 0;
    QString title;
    QString description;
    qint64 date = 0;
    std::optional<QString> invoiceId;
    bool settled = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static LedgerEntry fromMap(const QVariantMap &map);
    static LedgerEntry fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const LedgerEntry &) const = default;
};

struct FundEntry {
    static constexpr const char kTable[] = "fund_entries";
    QString id;
    QString buildingId;
    FundEntryType type = FundEntryType::deposit;
    qint64 amount = 0;
    QString title;
    qint64 date = 0;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static FundEntry fromMap(const QVariantMap &map);
    static FundEntry fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const FundEntry &) const = default;
};

struct BillIdEntry {
    static constexpr const char kTable[] = "bill_ids";
    QString id;
    QString buildingId;
    QString title;
    QString category = QStringLiteral("other");
    QString billId;
    QString payId;
    QString note;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static BillIdEntry fromMap(const QVariantMap &map);
    static BillIdEntry fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const BillIdEntry &) const = default;
};

struct ServiceContact {
    static constexpr const char kTable[] = "service_contacts";
    QString id;
    QString name;
    QString job;
    QString phone;
    QString note;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static ServiceContact fromMap(const QVariantMap &map);
    static ServiceContact fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const ServiceContact &) const = default;
};

struct BankCard {
    static constexpr const char kTable[] = "bank_cards";
    QString id;
    QString holderName;
    QString bankName;
    QString cardNumber;
    bool isDefault = false;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static BankCard fromMap(const QVariantMap &map);
    static BankCard fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const BankCard &) const = default;
};

constexpr qint64 kDefaultCategoryColor = 0xFFEC4899;

struct CustomCategory {
    static constexpr const char kTable[] = "categories";
    QString id;
    QString label;
    QString icon = QStringLiteral("receipt"); // an icon key
    qint64 color = kDefaultCategoryColor;     // ARGB
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static CustomCategory fromMap(const QVariantMap &map);
    static CustomCategory fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const CustomCategory &) const = default;
};

struct InvoiceTemplate {
    static constexpr const char kTable[] = "invoice_templates";
    QString id;
    QString buildingId;
    QString title;
    // Stored as a JSON array of the items' column maps (toMap), whose list and
    // map members are JSON texts again, as in table invoice_items. Reading walks
    // the array and stops at the first element that does not read.
    QList<InvoiceItem> items;
    qint64 createdAt = 0;
    qint64 updatedAt = 0;

    static const QStringList &columns();
    static InvoiceTemplate fromMap(const QVariantMap &map);
    static InvoiceTemplate fromRow(const SqlRow &row);
    QVariantMap toMap() const;
    QVariantList values() const;
    bool operator==(const InvoiceTemplate &) const = default;
};

// ---- Expense categories ----

// key, label, icon key (empty for a built-in) and ARGB colour (none for a built-in).
struct CategoryInfo {
    QString key;
    QString label;
    QString icon;
    std::optional<qint64> color;
    bool operator==(const CategoryInfo &) const = default;
};

// The nine built-in categories in their fixed order: water, electricity, gas,
// cleaning, repairs, elevator, charge (the monthly building charge), insurance, other.
const QList<CategoryInfo> &builtinCategories();

// The process-wide descriptors of the user's own categories, in store order.
// Rebuilt as a whole by publishCustomCategories (the store calls it on load, on
// category saves and deletes; the full wipe calls it with an empty list).
const QList<CategoryInfo> &customCategories();
void publishCustomCategories(const QList<CustomCategory> &categories);

// ---- Operations on records ----

// The unit numbers of a unit: unitNumber split at "،" and ",", each part
// trimmed, empty parts dropped, in order; digits as stored.
QStringList unitNumbers(const Unit &unit);

// Not owner-occupied and an owner phone is stored (the owner name is not consulted).
bool hasSeparateOwner(const Unit &unit);

// The store's invoice order: key = sortOrder when not 0, else date; the larger
// key first. Negative when a goes before b, 0 when the keys are equal.
int invoiceOrder(const Invoice &a, const Invoice &b);
// The key invoiceOrder compares.
inline qint64 invoiceOrderKey(const Invoice &invoice)
{
    return invoice.sortOrder != 0 ? invoice.sortOrder : invoice.date;
}

} // namespace ravelto
