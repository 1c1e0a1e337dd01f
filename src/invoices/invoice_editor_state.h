#pragma once

// The working invoice of the invoice editor: title, date, note and cost items,
// kept apart from the store until the save. The stored items are copied when
// the editor opens, so leaving without saving changes nothing.

#include "core/records.h"

#include <QList>
#include <QString>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

namespace editor_texts {
inline const QString kTitleMissing = QStringLiteral(
    "عنوان فاکتور را وارد کنید. مثلاً: «هزینه‌های مرداد»");
inline const QString kNoItems = QStringLiteral("حداقل یک هزینه به فاکتور اضافه کنید.");
inline const QString kSaveFailed = QStringLiteral("ذخیره فاکتور ناموفق بود: ");
} // namespace editor_texts

// The label of a split method as lists and sheets show it.
QString splitMethodLabel(SplitMethod method);

// What becomes of one press of the save button.
struct SubmitOutcome {
    enum Kind {
        saved,   // the invoice is stored; the editor closes
        invalid, // a check failed: message shown without colour, nothing saved
        failed,  // the store refused: message shown in red, nothing saved
    };
    Kind kind = saved;
    QString message;
    std::optional<Invoice> invoice; // as stored, when saved
};

class InvoiceEditorState {
public:
    // A new invoice of the building (invoice none) or an edit of `invoice`.
    InvoiceEditorState(const AppStore &store, const QString &buildingId,
                       const std::optional<Invoice> &invoice = std::nullopt);

    const QString &buildingId() const { return m_buildingId; }
    // The edited invoice's id, or the id the new invoice will be saved under.
    const QString &invoiceId() const { return m_invoiceId; }
    bool isNew() const { return !m_original.has_value(); }
    const std::optional<Invoice> &original() const { return m_original; }

    QString title;
    QString note;
    qint64 date = 0;

    // The title, note, date or items differ from what the editor opened with.
    bool hasChanges() const;

    // ---- items ----
    const QList<InvoiceItem> &items() const { return m_items; }
    // The item as it will be saved: its invoice id is this invoice's.
    void addItem(InvoiceItem item);
    // Replaces the item at the index, keeping its place; false when out of range.
    bool replaceItem(qsizetype index, InvoiceItem item);
    bool removeItem(qsizetype index);
    // The sum of every item's amount (items paid by a unit included), saturating.
    qint64 total() const;

    // ---- templates ----
    // Replaces the items by fresh copies of the template's (new ids, this invoice),
    // each limited to the building's current units, and fills an empty title
    // with the template's title moved to this invoice's month.
    void applyTemplate(const AppStore &store, const InvoiceTemplate &tpl);

    // ---- save ----
    // The message of the first check that fails, or none.
    std::optional<QString> validate() const;
    // The invoice the save stores (title and note trimmed, sortOrder 0; an edit
    // keeps status, active and createdAt).
    Invoice buildInvoice(qint64 now) const;
    // Checks, builds and saves through saveInvoice. A database failure is
    // caught and reported; the editor's state is left as it was either way.
    SubmitOutcome submit(AppStore &store) const;

private:
    QString m_buildingId;
    QString m_invoiceId;
    std::optional<Invoice> m_original;
    QList<InvoiceItem> m_items;
    QString m_startTitle;
    QString m_startNote;
    qint64 m_startDate = 0;
    QList<InvoiceItem> m_startItems;
};

// The line under an item's title: split method, owner, payer and how many
// units share it, joined by "  •  ".
QString itemSummaryLine(const AppStore &store, const InvoiceItem &item);

// The building's templates in store order (oldest first).
QList<InvoiceTemplate> templatesOfBuilding(const AppStore &store, const QString &buildingId);

} // namespace ravelto::ui
