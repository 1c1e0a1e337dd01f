/*
 * Holds the working copy of one invoice from opening to saving. The constructor loads the values
 * and records them again as the starting point, against which hasChanges compares later. Edits
 * touch only this copy; submit then runs validate, buildInvoice and saveInvoice in that order, and
 * the store is written in the last step. Items entering through addItem, replaceItem or
 * applyTemplate are given this invoice's id. The free functions supply the texts and templates the
 * editor displays.
 */
#include "invoices/invoice_editor_state.h"

#include "core/accounting.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/money.h"
#include "core/store.h"

#include <QSet>

namespace ravelto::ui {

QString splitMethodLabel(SplitMethod method)
{
    switch (method) {
    case SplitMethod::perUnit:
        return QStringLiteral("مساوی بین واحدها");
    case SplitMethod::perResidents:
        return QStringLiteral("بر اساس تعداد ساکنین");
    case SplitMethod::perArea:
        return QStringLiteral("بر اساس متراژ");
    case SplitMethod::custom:
        return QStringLiteral("سهم دستی");
    }
    // Reached only for a value outside the four cases; the caller then gets a null string.
    return {};
}

InvoiceEditorState::InvoiceEditorState(const AppStore &store, const QString &buildingId,
                                       const std::optional<Invoice> &invoice)
    : m_buildingId(buildingId), m_original(invoice)
{
    if (invoice) {
        m_invoiceId = invoice->id;
        title = invoice->title;
        note = invoice->note;
        date = invoice->date;
        for (const InvoiceItem &item : itemsOfInvoice(store, invoice->id))
            m_items.append(copyInvoiceItem(item));
    } else {
        // The id is drawn once here, not at the save: items added before the save already carry
        // it, and a save repeated after a failure uses the same id.
        m_invoiceId = newId();
        date = nowMillis();
    }
    // Taken after both branches, so the preset date of a new invoice does not count as a change.
    m_startTitle = title;
    m_startNote = note;
    m_startDate = date;
    m_startItems = m_items;
}

bool InvoiceEditorState::hasChanges() const
{
    // Values are compared, not edit steps: changing a title and typing the old one back reports no
    // change, while one added trailing space does.
    return title != m_startTitle || note != m_startNote || date != m_startDate || m_items != m_startItems;
}

void InvoiceEditorState::addItem(InvoiceItem item)
{
    item.invoiceId = m_invoiceId;
    m_items.append(std::move(item));
}

bool InvoiceEditorState::replaceItem(qsizetype index, InvoiceItem item)
{
    if (index < 0 || index >= m_items.size())
        return false;
    // Whatever invoice id the caller left in the item is overwritten, as in addItem, so no item
    // can be saved under another invoice.
    item.invoiceId = m_invoiceId;
    m_items[index] = std::move(item);
    return true;
}

bool InvoiceEditorState::removeItem(qsizetype index)
{
    if (index < 0 || index >= m_items.size())
        return false;
    m_items.removeAt(index);
    return true;
}

qint64 InvoiceEditorState::total() const
{
    qint64 sum = 0;
    for (const InvoiceItem &item : m_items)
        sum = saturatingAdd(sum, item.amount);
    return sum;
}

void InvoiceEditorState::applyTemplate(const AppStore &store, const InvoiceTemplate &tpl)
{
    // The ids of the units that exist now; a template may still name units removed since it was
    // made.
    QSet<QString> current;
    for (const Unit &unit : unitsOfBuilding(store, tpl.buildingId))
        current.insert(unit.id);

    m_items.clear();
    for (const InvoiceItem &source : tpl.items) {
        // A new id for each copy lets the same template be applied to many invoices without two
        // items sharing an id.
        InvoiceItem item = copyInvoiceItem(source, newId(), m_invoiceId);
        item.includedUnitIds.removeIf([&](const QString &id) { return !current.contains(id); });
        // erase returns the iterator after the removed entry, so either branch moves on by one.
        // Stepping from an erased iterator would be invalid. With units 1 and 3 left, subsets for
        // 1, 2 and 3 shrink to those for 1 and 3.
        for (auto it = item.unitSubsets.begin(); it != item.unitSubsets.end();)
            it = current.contains(it.key()) ? std::next(it) : item.unitSubsets.erase(it);
        for (auto it = item.customWeights.begin(); it != item.customWeights.end();)
            it = current.contains(it.key()) ? std::next(it) : item.customWeights.erase(it);
        m_items.append(std::move(item));
    }
    // A title of spaces alone counts as empty, as in validate; a typed title is kept.
    if (title.trimmed().isEmpty())
        title = replaceMonthInTitle(tpl.title, date);
}

std::optional<QString> InvoiceEditorState::validate() const
{
    // The title is checked first, so an invoice lacking both title and items reports the title.
    if (title.trimmed().isEmpty())
        return editor_texts::kTitleMissing;
    if (m_items.isEmpty())
        return editor_texts::kNoItems;
    return std::nullopt;
}

Invoice InvoiceEditorState::buildInvoice(qint64 now) const
{
    Invoice invoice;
    invoice.id = m_invoiceId;
    invoice.buildingId = m_buildingId;
    invoice.title = title.trimmed();
    invoice.note = note.trimmed();
    invoice.date = date;
    invoice.status = m_original ? m_original->status : InvoiceStatus::open;
    invoice.active = m_original ? m_original->active : true;
    invoice.createdAt = m_original ? m_original->createdAt : now;
    invoice.sortOrder = 0;
    invoice.updatedAt = 0;
    return invoice;
}

SubmitOutcome InvoiceEditorState::submit(AppStore &store) const
{
    if (const auto message = validate())
        return {SubmitOutcome::invalid, *message, std::nullopt};
    // The clock is read at the save, so a new invoice's createdAt is the moment of saving, not of
    // opening the editor.
    Invoice invoice = buildInvoice(nowMillis());
    try {
        saveInvoice(store, invoice, m_items, isNew());
    } catch (const std::exception &e) {
        return {SubmitOutcome::failed, editor_texts::kSaveFailed + errorText(e), std::nullopt};
    }
    return {SubmitOutcome::saved, QString(), invoice};
}

QString itemSummaryLine(const AppStore &store, const InvoiceItem &item)
{
    QStringList parts;
    parts << splitMethodLabel(item.splitMethod);
    if (item.responsible == ItemResponsible::owner)
        parts << QStringLiteral("به عهده مالک");
    if (item.payerUnitId) {
        // A payer the store cannot find is left out of the line.
        if (const Unit *payer = store.unitIncludingPending(*item.payerUnitId))
            parts << QStringLiteral("پرداخت توسط ") + unitLabel(*payer);
    }
    QString units = toPersianDigits(QString::number(item.includedUnitIds.size())) + QStringLiteral(" واحد");
    if (!item.unitSubsets.isEmpty())
        units += QStringLiteral(" (انتخاب جزئی)");
    parts << units;
    return parts.join(QStringLiteral("  •  "));
}

QList<InvoiceTemplate> templatesOfBuilding(const AppStore &store, const QString &buildingId)
{
    QList<InvoiceTemplate> result;
    // The records are copied out of the store's pointers, so the list does not depend on how long
    // those stay valid.
    for (const InvoiceTemplate *tpl : store.templatesByBuilding(buildingId))
        result.append(*tpl);
    return result;
}

} // namespace ravelto::ui
