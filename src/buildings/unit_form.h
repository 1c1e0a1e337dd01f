#pragma once

// What the unit editor types, checks and writes, apart from its widgets: the
// stored forms of unit numbers, phones, card numbers and areas, the field
// checks with their messages, the record a save builds, the former resident's
// history row and the form that "ثبت و واحد بعدی" leaves for the next unit.

#include "core/records.h"

#include <QString>
#include <optional>

namespace ravelto {

class AppStore;

// A typed area in square metres. Persian and Arabic-Indic digits are read as
// ASCII, "٫" and "/" as the decimal point, spaces at the ends dropped; then only a
// plain decimal (digits with at most one point, at least one digit) is taken.
// Anything else reads as 0: signs, exponents ("1e3"), "inf", "nan", grouping marks.
double parseArea(const QString &text);

// Every run of digits (Persian, Arabic-Indic or ASCII) of the text, as ASCII, in the
// order found, joined by "،"; every other character dropped; empty without a digit.
// "۱ و 3-۵" → "1،3،5".
QString normalizeUnitNumbers(const QString &text);

// What the area field opens with: for an area above 0 the number as a whole number
// when it has no fraction, else its shortest decimal with "." as the point, in
// Persian digits (85.5 → "۸۵.۵"); empty for 0 and below, and for a value that is not
// finite.
QString areaFieldText(double area);

// The checks of the two phone fields, on the count of digits left by digitsOnly:
// the mobile is required ("شماره موبایل الزامی است") and needs 10 digits or more
// ("شماره موبایل معتبر نیست"); the owner's mobile may be empty, else needs 10 too.
std::optional<QString> mobileError(const QString &text);
std::optional<QString> ownerMobileError(const QString &text);

// The fields of the unit editor.
struct UnitForm {
    QString name;
    QString mobile;
    QString cardNumber;
    QString unitNumbers;
    QString floor;
    QString note;
    QString area;
    QString monthlyCharge;
    QString ownerName;
    QString ownerMobile;
    qint64 residents = 1;
    qint64 unitCount = 1;
    bool isOwner = true; // owner-occupied: the owner fields are hidden and saved empty
    bool isManager = false;

    bool operator==(const UnitForm &) const = default;

    // The values the editor opens with: the unit's own, shown as the fields show them
    // (Persian digits, the card grouped, the charge grouped when at least 1, the area
    // per areaFieldText), or the defaults of a new unit.
    static UnitForm of(const std::optional<Unit> &unit);

    // The field messages; all none when the form may be saved. The owner's mobile is
    // checked only while the owner fields show (owner-occupied off).
    struct Errors {
        std::optional<QString> name;
        std::optional<QString> mobile;
        std::optional<QString> ownerMobile;
        bool ok() const { return !name && !mobile && !ownerMobile; }
    };
    Errors validate() const;

    // The record a save writes, in its stored forms: texts trimmed; phone, card and
    // floor as their digits; unit numbers through normalizeUnitNumbers; the area
    // through parseArea; the charge through parseAmount (0: the building's applies);
    // the owner's name and phone only when not owner-occupied. The edited unit's id
    // and createdAt are kept, a new one takes the given id and time; updatedAt 0.
    Unit toUnit(const QString &buildingId, const std::optional<Unit> &existing, const QString &newId,
                qint64 now) const;

    // After "ثبت و واحد بعدی" saved `saved`: the resident's fields, the card, the note
    // and the owner's fields cleared; the unit numbers set to the last of the saved
    // unit's numbers plus one (Persian digits), or empty when it has none; residents
    // and unit count back to 1, manager off; floor, area, charge and owner-occupied kept.
    void prepareNext(const Unit &saved);
};

// The next unit number proposed after a unit: its last unit number read as an
// integer, plus one; none when it has no number (or the number is out of range).
std::optional<qint64> nextUnitNumber(const Unit &saved);

// Whether the resident changed: the stored name and the typed one differ once both
// are trimmed.
bool residentChanged(const Unit &stored, const QString &typedName);
// The question of the resident-change dialog.
QString residentChangeMessage(const Unit &stored, const QString &typedName);

// The history row that keeps the former resident of `stored` (the unit as it was
// before this edit): from where the unit's newest history row ends (or the unit's
// creation when it has none) to now.
UnitHistoryEntry formerResidentEntry(const AppStore &store, const Unit &stored, const QString &id,
                                     qint64 now);

// Saves the unit and, when given, the former resident's history row in one
// transaction: both or neither reach the database and the lists, with one
// notification. Returns the unit as stored. Throws when the write fails.
Unit saveUnitWithHistory(AppStore &store, const Unit &unit, bool isNew,
                         const std::optional<UnitHistoryEntry> &formerResident);

// "واحد «<unitLabel>» ثبت شد؛ واحد بعدی را وارد کنید."
QString unitSavedNextMessage(const Unit &saved);
// "واحد «<stored name>» حذف شد."
QString unitDeletedMessage(const Unit &unit);

} // namespace ravelto
