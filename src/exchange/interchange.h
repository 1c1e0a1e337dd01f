#pragma once

// The interchange document: the one serialised form of the whole data set.
// Backup files, device sync and the cloud all carry the bytes that
// exportBackupDocument gives, and every receiver hands what it got to
// mergeBackupDocument, the only reader.
//
//   QByteArray doc = exportBackupDocument(store);           // UTF-8 JSON
//   MergeResult r = mergeBackupDocument(otherStore, doc);   // then the store is reloaded
//
// The document is one JSON object, indented by two spaces:
//   "app": "Ravelto", "formatVersion": 3, "exportedAt": <ms>,
//   "data": { the fifteen tables in store order, each an array of column
//             maps in list order, then "tombstones" as the table holds them }

#include "core/errors.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace ravelto {
class AppStore;
}

namespace ravelto::exchange {

// Identity of the interchange document that backups, device sync and the
// cloud all carry.
inline constexpr char kDocumentApp[] = "Ravelto";
inline constexpr int kDocumentFormatVersion = 3;

// Default TCP port of the device-sync host.
inline constexpr int kDeviceSyncPort = 8646;

// The largest document any carrier takes in (a body or file above it is refused).
inline constexpr qint64 kMaxDocumentBytes = qint64(256) << 20;

QString cloudBaseUrl();

// ---- writing ----

// The whole data set as the document's UTF-8 bytes: the store's fifteen lists
// (records pending deletion included) and every row of the tombstones table.
// Changes nothing. A database failure reaches the caller as DatabaseError.
QByteArray exportBackupDocument(const AppStore &store);
// The same document written as the inside of a JSON string (its quotes,
// backslashes and line breaks escaped, the quotes around it left out), with
// `before` and `after` around it: a carrier that sends the document as a
// string member gets its whole body in one pass and one buffer, written in
// `spare`'s memory when it is given one no longer needed.
QByteArray exportBackupDocumentInString(const AppStore &store, QByteArrayView before, QByteArrayView after,
                                        QByteArray spare = {});

// ---- writing on another thread ----

// The store's lists as they stand, taken in no time (they stay shared with the
// store until it next changes them), with a connection of their own for the
// tombstones: the same document written on any thread, while the store goes on.
// Take it on the store's thread. Throws DatabaseError when no second connection
// opens.
class ExportSnapshot {
public:
    explicit ExportSnapshot(const AppStore &store);
    ~ExportSnapshot();
    ExportSnapshot(ExportSnapshot &&) noexcept;
    ExportSnapshot &operator=(ExportSnapshot &&) noexcept;

    // The store's revision when it was taken.
    quint64 revision() const;
    QByteArray write() const;
    // As exportBackupDocumentInString.
    QByteArray writeInString(QByteArrayView before, QByteArrayView after) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// The document inside a JSON string between two texts (exportBackupDocumentInString).
struct InString {
    QByteArray before;
    QByteArray after;
};
// The document (an empty array) and, when it failed, why (Persian).
using ExportDone = std::function<void(QByteArray document, const QString &error)>;
// Takes an ExportSnapshot now, writes it on a worker and hands the document to
// `done` on this thread later, unless `context` has gone by then.
void exportInBackground(const AppStore &store, QObject *context, ExportDone done,
                        std::optional<InString> inString = std::nullopt);

// ---- merging ----

// The counts of one merge, taken from what the database really changed.
struct MergeResult {
    qint64 added = 0;     // rows inserted because no local row had their id
    qint64 updated = 0;   // local rows replaced by a newer incoming row
    qint64 deleted = 0;   // local rows removed by a tombstone at least as new
    qint64 unchanged = 0; // incoming rows that changed nothing
    // Incoming rows refused as malformed: a value of the wrong kind for its
    // column or outside what the column may hold (an unknown enumeration name,
    // a flag other than 0 and 1, a JSON column not of its shape, a text beyond
    // its bound, a time before 1900 or after the year 3000, a fraction or a
    // number beyond 64 bits in an integer column), a required column
    // missing, a null that would wipe a local row's value, an attachment id
    // not of our shape, or an invoice item or share whose id belongs to
    // another invoice's row.
    qint64 skipped = 0;
    // Of the unchanged rows, why they did not win, for the texts that tell the
    // manager why nothing came back: rows older than the local record with
    // their id (the newer one stays), and rows whose record was deleted here
    // at least as late as their last change (the deletion stays). A row that
    // the document's own tombstone supersedes is neither.
    qint64 older = 0;
    qint64 deletedHere = 0;

    MergeResult &operator+=(const MergeResult &o)
    {
        added += o.added;
        updated += o.updated;
        deleted += o.deleted;
        unchanged += o.unchanged;
        skipped += o.skipped;
        older += o.older;
        deletedHere += o.deletedHere;
        return *this;
    }
    bool operator==(const MergeResult &) const = default;
};

// The text is not a document of this application. Nothing was written.
class FormatError : public Error {
public:
    FormatError();
};

// "فایل انتخاب‌شده یک پشتیبان معتبر نیست."
QString formatErrorText();

// Folds the document into the store's database, in one transaction: the
// incoming tombstones first, then the local rows they supersede are deleted
// (an invoice with its items, shares, payments and attachment rows; a deleted
// attachment's own photo file goes after the commit), then the rows are
// upserted table by table, the newer updatedAt winning (a tie keeps the local
// row; a tombstone at least as new as a row drops it), an invoice's items and
// shares replaced wholesale with it. Then the store is reloaded (loadAll) and
// notifies once. The counts are what the database changed.
//
// Raises the store's revision first, also for a document that is refused.
// Throws FormatError before anything is written when the bytes are not a
// document of ours (not JSON, another "app", a "data" that is no object).
// A table of "data" that holds no array, and any other failure, throws Error
// with its own message saying that nothing was changed; nothing stays written.
MergeResult mergeBackupDocument(AppStore &store, QByteArrayView utf8);
MergeResult mergeBackupDocument(AppStore &store, const QString &text);

// Test seam: called after every row the merge writes, with the count so far,
// inside the merge's transaction. Pass an empty function to remove it.
void setMergeRowHookForTesting(std::function<void(qint64 rowsWritten)> hook);

} // namespace ravelto::exchange
