/*
 * Builds and opens two form sheets, one for an entry in a unit's ledger and one for an entry in a
 * building's fund, each serving both to add and to edit. Each editor copies the entry into a form
 * object held by shared pointer, and the widgets' handlers share that form and a separate shared
 * date. Text fields are read back only when save runs, while the type and the settled state go
 * into the form at each click. Save then checks the amount, builds a record and writes it to the
 * store, and the sheet closes only if the write did not throw.
 */
#include "buildings/ledger_editor.h"

#include "buildings/account_widgets.h"
#include "buildings/fund_figures.h"
#include "buildings/ledger_form.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/jalali.h"
#include "core/store.h"
#include "core/texts.h"
#include "kit/components.h"
#include "kit/date_picker.h"
#include "kit/dialogs.h"
#include "kit/form_keys.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/input_formatters.h"
#include "kit/overlay.h"
#include "kit/segmented_choice.h"
#include "kit/theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace ravelto::ui {

namespace {

// Takes a guarded pointer because the handlers that call it may run after the sheet is gone; the
// call then does nothing. The sheet is closed by finishing the overlay that holds it, and nothing
// happens if it has none.
void closeSheet(const QPointer<FormSheet> &sheet)
{
    if (sheet)
        if (Overlay *o = Overlay::of(sheet))
            o->finish();
}

// The outlined date button: the picked date replaces *date, a cancel keeps it.
UnitActionButton *makeDateButton(const std::shared_ptr<qint64> &date)
{
    // The date is shared with the caller's save handler, which reads it when the user saves, so a
    // pick needs no signal back to the editor.
    auto *button = new UnitActionButton(QStringLiteral("event_rounded"), formatJalaliLong(*date));
    button->setObjectName(QStringLiteral("dateButton"));
    // The date it shows is the entry's: a change asks before Escape drops it.
    markValueButton(button);
    QObject::connect(button, &QAbstractButton::clicked, button, [button, date] {
        // The picker answers through a callback, and the button may have been destroyed by then.
        // The guard turns null in that case, and the pick is dropped before the date or the label
        // is touched.
        QPointer<UnitActionButton> guard(button);
        pickJalaliDate(QDateTime::fromMSecsSinceEpoch(*date), [guard, date](std::optional<QDateTime> picked) {
            if (!picked || !guard)
                return;
            *date = picked->toMSecsSinceEpoch();
            guard->setText(formatJalaliLong(*date));
            guard->update();
        });
    });
    return button;
}

// A failed save keeps the sheet open and says why.
bool saveGuarded(const std::function<void()> &write)
{
    // True means the write returned without throwing, which callers take as leave to close the
    // sheet. Only exceptions derived from std::exception become a message; anything else passes
    // through to the caller.
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        showSnack(texts::kErrorPrefix + errorText(e), kDangerColor);
        return false;
    }
}

} // namespace

// An empty `entry` means a new record, a filled one an edit. The store is held by reference in the
// handlers, so it must outlive the sheet; the unit and the entry are copied into them. Returns the
// overlay that shows the sheet.
Overlay *showLedgerEntryEditor(QWidget *context, AppStore &store, const Unit &unit,
                               const std::optional<LedgerEntry> &entry)
{
    const bool isNew = !entry.has_value();
    auto form = std::make_shared<LedgerForm>(LedgerForm::of(entry, nowMillis()));
    // Starts from the form's date but lives apart from it: the date button changes only this
    // value, and save copies it back into the form.
    auto date = std::make_shared<qint64>(form->date);

    auto *sheet = new FormSheet(ledgerEditorHeading(isNew));
    sheet->setObjectName(QStringLiteral("ledgerEditor"));
    auto *unitLine = new TextLabel(ledgerEditorUnitLine(unit), TextRole::bodySmall);
    unitLine->setTone(TextTone::muted);
    sheet->addRow(unitLine);
    sheet->addSpacing(12);

    auto *type = new SegmentedChoice({{QStringLiteral("بدهکار"), QStringLiteral("arrow_upward_rounded")},
                                      {QStringLiteral("بستانکار"), QStringLiteral("arrow_downward_rounded")}},
                                     true);
    type->setObjectName(QStringLiteral("typeChoice"));
    // Segment order carries the meaning: 0 is debit, 1 is credit. The handler below uses the same
    // mapping, so a credit entry opens on index 1 and choosing index 0 turns it into a debit.
    // Reordering the segments means changing both places.
    type->setSelected(form->type == LedgerType::credit ? 1 : 0);
    QObject::connect(type, &SegmentedChoice::chosen, type,
                     [form](int index) { form->type = index == 1 ? LedgerType::credit : LedgerType::debit; });
    sheet->addRow(type);
    sheet->addSpacing(12);

    FormField *title =
        sheet->addField(QStringLiteral("عنوان (مثلاً: طلب بابت خرید لامپ)"), QStringLiteral("title_rounded"));
    FormField *amount = sheet->addField(QStringLiteral("مبلغ (تومان) *"), QStringLiteral("payments_rounded"));
    FormField *description = sheet->addField(QStringLiteral("توضیحات"), QStringLiteral("notes_rounded"));
    title->setObjectName(QStringLiteral("titleField"));
    amount->setObjectName(QStringLiteral("amountField"));
    description->setObjectName(QStringLiteral("descriptionField"));
    amount->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    attachAmountFormatter(amount->lineEdit());
    title->setText(form->title);
    amount->setText(form->amount);
    description->setText(form->description);
    sheet->chainFocus({title, amount, description});

    auto *dateRow = new QWidget;
    auto *row = new QHBoxLayout(dateRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(makeDateButton(date), 1);
    auto *settled = new ChoiceChip(QStringLiteral("تسویه شده"));
    settled->setObjectName(QStringLiteral("settledChip"));
    // Draws the chip from form->settled, which holds the real state. It runs once for the starting
    // state and again after each click has flipped the flag, so the icon and the selection can't
    // drift apart.
    auto showSettled = [settled, form] {
        settled->setSelected(form->settled);
        settled->setChipIcon(form->settled ? QStringLiteral("check_circle_rounded")
                                           : QStringLiteral("check_circle_outline_rounded"),
                             16);
    };
    showSettled();
    QObject::connect(settled, &ChoiceChip::clicked, settled, [form, showSettled] {
        form->settled = !form->settled;
        showSettled();
    });
    row->addWidget(settled);
    sheet->addRow(dateRow);

    QPointer<FormSheet> guard(sheet);
    auto save = [&store, unit, entry, isNew, form, date, title, amount, description, guard] {
        form->title = title->text();
        form->amount = amount->text();
        form->description = description->text();
        form->date = *date;
        // The error is set on every attempt, so a valid amount replaces an earlier message with an
        // empty one. With an error, save stops here, before a record is built, and the sheet stays
        // open with what was typed.
        const std::optional<QString> error = form->amountError();
        amount->setError(error.value_or(QString()));
        if (error)
            return;
        // toEntry receives the original entry as well as a new id and the current time. Both are
        // obtained anew on each attempt, also when the user retries after a failed write.
        const LedgerEntry record = form->toEntry(unit, entry, newId(), nowMillis());
        if (saveGuarded([&] { store.saveLedgerEntry(record, isNew); }))
            closeSheet(guard);
    };
    // Stays an empty function for a new entry, which has nothing stored to delete; setButtons
    // receives it either way.
    std::function<void()> remove;
    if (entry) {
        // Closes the sheet first, then hands the deletion to deleteWithUndo. The inner function
        // has its own copy of the id and uses no widget of the sheet, so it doesn't depend on the
        // sheet still being there.
        remove = [&store, id = entry->id, guard] {
            closeSheet(guard);
            deleteWithUndo(store, id, kLedgerEntryDeletedMessage,
                           [&store, id] { store.deleteLedgerEntry(id); });
        };
    }
    sheet->setButtons(entrySaveLabel(isNew), save, remove);
    Overlay *overlay = Overlay::open(sheet, context, {}, sheet->overlayOptions());
    if (isNew)
        title->lineEdit()->setFocus();
    return overlay;
}

// Works like the ledger editor, with the record tied to a building id instead of a unit, and
// without a description or a settled state. The id is copied into the save handler, so the
// caller's string need not outlive this call.
Overlay *showFundEntryEditor(QWidget *context, AppStore &store, const QString &buildingId,
                             const std::optional<FundEntry> &entry)
{
    const bool isNew = !entry.has_value();
    auto form = std::make_shared<FundForm>(FundForm::of(entry, nowMillis()));
    auto date = std::make_shared<qint64>(form->date);

    auto *sheet = new FormSheet(fundEditorHeading(isNew));
    sheet->setObjectName(QStringLiteral("fundEditor"));
    auto *type =
        new SegmentedChoice({{QStringLiteral("واریز به صندوق"), QStringLiteral("arrow_downward_rounded")},
                             {QStringLiteral("برداشت"), QStringLiteral("arrow_upward_rounded")}},
                            true);
    type->setObjectName(QStringLiteral("typeChoice"));
    // Here 0 is deposit and 1 is withdraw, again matched by the handler below: a stored withdrawal
    // opens on index 1.
    type->setSelected(form->type == FundEntryType::withdraw ? 1 : 0);
    QObject::connect(type, &SegmentedChoice::chosen, type, [form](int index) {
        form->type = index == 1 ? FundEntryType::withdraw : FundEntryType::deposit;
    });
    sheet->addRow(type);
    sheet->addSpacing(12);

    FormField *title =
        sheet->addField(QStringLiteral("عنوان (مثلاً: موجودی اولیه صندوق)"), QStringLiteral("title_rounded"));
    FormField *amount = sheet->addField(QStringLiteral("مبلغ (تومان) *"), QStringLiteral("payments_rounded"));
    title->setObjectName(QStringLiteral("titleField"));
    amount->setObjectName(QStringLiteral("amountField"));
    amount->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    attachAmountFormatter(amount->lineEdit());
    title->setText(form->title);
    amount->setText(form->amount);
    sheet->chainFocus({title, amount});
    sheet->addRow(makeDateButton(date));

    QPointer<FormSheet> guard(sheet);
    auto save = [&store, buildingId, entry, isNew, form, date, title, amount, guard] {
        form->title = title->text();
        form->amount = amount->text();
        // The picked date reaches the form only here, so it must be copied before toEntry builds
        // the record.
        form->date = *date;
        const std::optional<QString> error = form->amountError();
        amount->setError(error.value_or(QString()));
        if (error)
            return;
        const FundEntry record = form->toEntry(buildingId, entry, newId(), nowMillis());
        if (saveGuarded([&] { store.saveFundEntry(record, isNew); }))
            closeSheet(guard);
    };
    std::function<void()> remove;
    if (entry) {
        remove = [&store, id = entry->id, guard] {
            closeSheet(guard);
            deleteWithUndo(store, id, kFundEntryDeletedMessage, [&store, id] { store.deleteFundEntry(id); });
        };
    }
    sheet->setButtons(entrySaveLabel(isNew), save, remove);
    Overlay *overlay = Overlay::open(sheet, context, {}, sheet->overlayOptions());
    // Only a new entry moves the focus to the title; when editing, this function leaves the focus
    // alone.
    if (isNew)
        title->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
