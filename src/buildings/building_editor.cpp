/*
 * Builds the sheet that creates or edits a building, depending on whether one is passed in. The
 * fields open with the texts of BuildingForm::of; a save checks the name, turns the fields back
 * into a record with toBuilding and hands it to the store. Save and delete both write first and
 * close afterwards, so an exception from the write skips the close. The callbacks hold a copy of
 * the building as it was at opening and a plain pointer to the store, which must outlive the
 * sheet.
 */
#include "buildings/building_editor.h"

#include "buildings/building_form.h"
#include "core/clock.h"
#include "core/store.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_sheet.h"
#include "kit/input_formatters.h"
#include "kit/overlay.h"

#include <QPointer>
#include <QPushButton>

namespace ravelto::ui {

Overlay *showBuildingEditor(QWidget *context, AppStore &store, const std::optional<Building> &building)
{
    const bool isNew = !building.has_value();
    auto *sheet = new FormSheet(isNew ? QStringLiteral("آپارتمان جدید") : QStringLiteral("ویرایش آپارتمان"));
    sheet->setObjectName(QStringLiteral("buildingEditor"));
    FormField *name = sheet->addField(QStringLiteral("نام آپارتمان *"), QStringLiteral("apartment"));
    FormField *address = sheet->addField(QStringLiteral("آدرس"), QStringLiteral("place"));
    FormField *note = sheet->addField(QStringLiteral("یادداشت"), QStringLiteral("notes"));
    FormField *charge = sheet->addField(QStringLiteral("شارژ ثابت ماهانه هر واحد (تومان)"),
                                        QStringLiteral("account_balance_wallet"));
    name->setObjectName(QStringLiteral("nameField"));
    address->setObjectName(QStringLiteral("addressField"));
    note->setObjectName(QStringLiteral("noteField"));
    charge->setObjectName(QStringLiteral("chargeField"));
    charge->setHint(QStringLiteral("برای صدور یک‌ضربه‌ای فاکتور شارژ ماه"));
    attachAmountFormatter(charge->lineEdit());
    sheet->chainFocus({name, address, note, charge});

    const BuildingForm start = BuildingForm::of(building);
    name->setText(start.name);
    address->setText(start.address);
    note->setText(start.note);
    charge->setText(start.monthlyCharge);

    // Turns null once the sheet is destroyed, so a close that runs late does nothing.
    QPointer<FormSheet> guard(sheet);
    auto close = [guard] {
        if (guard)
            if (Overlay *o = Overlay::of(guard))
                o->finish();
    };
    AppStore *s = &store;
    auto save = [s, building, isNew, name, address, note, charge, guard, close] {
        const std::optional<QString> nameError = requireName(name->text());
        // Runs for a good name too: the empty text then replaces the message of an earlier
        // attempt.
        name->setError(nameError.value_or(QString()));
        if (nameError)
            return;
        BuildingForm form;
        form.name = name->text();
        form.address = address->text();
        form.note = note->text();
        form.monthlyCharge = charge->text();
        // The id and time are made on each save, but toBuilding ignores both when an existing
        // building is given.
        const Building record = form.toBuilding(building, newId(), nowMillis());
        // The button waits while the write runs; a failure leaves the sheet as it was.
        QPushButton *button = guard->mainButton();
        button->setEnabled(false);
        // The destructor runs on a normal return and when saveBuilding throws, so the button comes
        // back either way. The pointer is guarded because the close can destroy the button first.
        struct Reenable {
            QPointer<QPushButton> b;
            ~Reenable()
            {
                if (b)
                    b->setEnabled(true);
            }
        } reenable{button};
        s->saveBuilding(record, isNew);
        close();
    };
    std::function<void()> remove;
    if (building) {
        remove = [s, building, guard, close] {
            // The question names the building as stored, whatever the name field holds now.
            confirmDialog(
                buildingDeleteMessage(*building), QStringLiteral("حذف آپارتمان"),
                [s, id = building->id, close](bool yes) {
                    if (!yes)
                        return;
                    s->deleteBuilding(id);
                    close();
                },
                kDangerColor, texts::kDelete, guard.data());
        };
    }
    // The test comes before the wrapping, so a new building passes an empty function instead of a
    // wrapper around nothing.
    sheet->setButtons(isNew ? QStringLiteral("ایجاد آپارتمان") : QStringLiteral("ذخیره"), guarded(save),
                      remove ? std::function<void()>(guarded(remove)) : std::function<void()>());
    const OverlayOptions options = sheet->overlayOptions();
    Overlay *overlay =
        context ? Overlay::open(sheet, context, {}, options) : Overlay::open(sheet, {}, options);
    if (isNew)
        name->lineEdit()->setFocus();
    return overlay;
}

} // namespace ravelto::ui
