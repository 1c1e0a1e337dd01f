#pragma once

// The full-page form of one unit: the resident, the unit itself, how many units
// and residents its share counts for, the owner when it is rented, the manager
// flag and a note. For a new unit "ثبت و واحد بعدی" saves and stays open for the
// next one; for an existing unit a change of resident offers to keep the former
// one in the residents history, and the unit can be deleted with undo.

#include "buildings/unit_form.h"
#include "core/records.h"
#include "kit/page.h"
#include "kit/switch_row.h"

#include <QString>
#include <optional>

class QPushButton;
namespace ravelto::ui {
class TonalButton;
}

namespace ravelto::ui {

class FormField;
class SwitchButton;
class TextLabel;

// A row that shows and changes one count of at least 1.
class CountStepper : public QWidget {
    Q_OBJECT
public:
    CountStepper(const QString &icon, const QString &label, const QString &hint, QWidget *parent = nullptr);
    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    TonalButton *minusButton() const { return m_minus; }
    TonalButton *plusButton() const { return m_plus; }

Q_SIGNALS:
    void valueChanged(qint64 value);

private:
    qint64 m_value = 1;
    TonalButton *m_minus;
    TonalButton *m_plus;
    TextLabel *m_shown;
};

class UnitEditorPage : public Page {
    Q_OBJECT
public:
    UnitEditorPage(AppStore &store, QString buildingId, std::optional<Unit> unit = std::nullopt,
                   QWidget *parent = nullptr);

    bool isNewUnit() const { return !m_unit.has_value(); }
    // What the form holds now, and fills it (tests).
    UnitForm form() const;
    void setForm(const UnitForm &form);

    // The save of the main button (false) or of "ثبت و واحد بعدی" (true).
    void submitUnit(bool saveAndNext);
    // Deletes the edited unit with undo and closes the page.
    void deleteUnit();

    FormField *nameField() const { return m_name; }
    FormField *mobileField() const { return m_mobile; }
    FormField *ownerMobileField() const { return m_ownerMobile; }
    FormField *field(const QString &objectName) const;
    CountStepper *unitCountStepper() const { return m_unitCount; }
    CountStepper *residentsStepper() const { return m_residents; }
    SwitchButton *ownerSwitch() const { return m_isOwner; }
    SwitchButton *managerSwitch() const { return m_isManager; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAndNextButton() const { return m_saveNext; }
    QWidget *ownerFields() const { return m_ownerBox; }

private:
    void showErrors(const UnitForm::Errors &errors);
    void save(bool saveAndNext, bool keepFormerResident);
    void updateOwnerFields();
    void setSaving(bool saving);
    void close();

    QString m_buildingId;
    std::optional<Unit> m_unit;
    FormField *m_name;
    FormField *m_mobile;
    FormField *m_card;
    FormField *m_numbers;
    FormField *m_floor;
    FormField *m_area;
    FormField *m_charge;
    FormField *m_ownerName;
    FormField *m_ownerMobile;
    FormField *m_note;
    CountStepper *m_unitCount;
    CountStepper *m_residents;
    SwitchButton *m_isOwner;
    TextLabel *m_ownerSubtitle = nullptr;
    SwitchButton *m_isManager;
    QWidget *m_ownerBox;
    QPushButton *m_save;
    QPushButton *m_saveNext = nullptr;
    bool m_saving = false;
    UnitForm m_start; // what the form held when it opened, or after a save that stays
};

// Pushes the editor of a unit of the building, or of a new unit when none is given.
void openUnitEditor(AppStore &store, const QString &buildingId,
                    const std::optional<Unit> &unit = std::nullopt);

} // namespace ravelto::ui
