/*
 * Turns the texts of the unit form into a Unit record and back, and holds the rules applied around
 * a save. UnitForm::of makes display texts from a record, validate checks the name and the mobile
 * numbers, and toUnit reduces the texts to stored values without reporting errors, so validate has
 * to pass first. The other functions detect a changed resident, write the former one's history
 * entry together with the unit, and ready the form for the next unit.
 */
#include "buildings/unit_form.h"

#include "buildings/building_form.h"
#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"

#include <cmath>
#include <limits>

namespace ravelto {

namespace {

// Narrower than QChar::isDigit, which also accepts digits of other scripts; callers normalize the
// text first.
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype digitCount(const QString &text)
{
    return digitsOnly(text).size();
}

} // namespace

// Gives 0 for anything but a plain decimal, an empty text included. A slash counts as a decimal
// point: "85/5" is read as 85.5, while "1.2.3" has two points and gives 0.
double parseArea(const QString &text)
{
    QString s = normalizeDigits(text);
    s.replace(QChar(0x066B), QLatin1Char('.')); // Arabic decimal separator
    s.replace(QLatin1Char('/'), QLatin1Char('.'));
    s = s.trimmed();
    // A plain decimal only: the number reader would also take signs, exponents,
    // "inf" and "nan", none of which is an area.
    qsizetype digits = 0;
    qsizetype points = 0;
    for (QChar c : std::as_const(s)) {
        if (isAsciiDigit(c))
            ++digits;
        else if (c == QLatin1Char('.'))
            ++points;
        else
            return 0.0;
    }
    if (digits == 0 || points > 1)
        return 0.0;
    bool ok = false;
    const double value = s.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

// Keeps only the runs of digits and joins them with the Arabic comma, whatever stood between them:
// "1, 3-5" becomes "1،3،5". Text without digits gives an empty string.
QString normalizeUnitNumbers(const QString &text)
{
    const QString s = normalizeDigits(text);
    QStringList runs;
    qsizetype start = -1;
    // Goes one step past the end, where digit is false, so that a run reaching the last character
    // is closed too.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        const bool digit = i < s.size() && isAsciiDigit(s[i]);
        if (digit && start < 0)
            start = i;
        else if (!digit && start >= 0) {
            runs.append(s.mid(start, i - start));
            start = -1;
        }
    }
    return runs.join(QChar(0x060C));
}

QString areaFieldText(double area)
{
    // Written as a negated comparison so that NaN is caught as well; the field is then left empty.
    if (!(area > 0) || !std::isfinite(area))
        return QString();
    // Whole areas are shown without decimals, 85.0 as 85. The limit keeps the conversion to qint64
    // within its range.
    if (area == std::floor(area) && area < 1e15)
        return toPersianDigits(QString::number(qint64(area)));
    return toPersianDigits(QString::number(area, 'f', QLocale::FloatingPointShortest));
}

std::optional<QString> mobileError(const QString &text)
{
    // Only digits count, so separators do not matter: "0912 345 6789" has 11 and passes, and text
    // without digits is reported as missing.
    const qsizetype n = digitCount(text);
    if (n == 0)
        return QStringLiteral("شماره موبایل الزامی است");
    if (n < 10)
        return QStringLiteral("شماره موبایل معتبر نیست");
    return std::nullopt;
}

std::optional<QString> ownerMobileError(const QString &text)
{
    const qsizetype n = digitCount(text);
    // No digits at all is accepted, because the owner's number is optional.
    if (n > 0 && n < 10)
        return QStringLiteral("شماره موبایل معتبر نیست");
    return std::nullopt;
}

UnitForm UnitForm::of(const std::optional<Unit> &unit)
{
    UnitForm f;
    if (!unit)
        return f;
    f.name = unit->name;
    f.mobile = toPersianDigits(unit->phone);
    f.cardNumber = formatCardNumber(unit->cardNumber);
    f.unitNumbers = toPersianDigits(unit->unitNumber);
    f.floor = toPersianDigits(unit->floor);
    f.note = unit->note;
    f.area = areaFieldText(unit->area);
    // A charge below 1 leaves the field empty instead of showing a zero.
    if (unit->monthlyCharge >= 1)
        f.monthlyCharge = formatAmount(unit->monthlyCharge);
    f.ownerName = unit->ownerName;
    f.ownerMobile = toPersianDigits(unit->ownerPhone);
    f.residents = unit->residents;
    f.unitCount = unit->unitCount;
    f.isOwner = unit->isOwner;
    f.isManager = unit->isManager;
    return f;
}

UnitForm::Errors UnitForm::validate() const
{
    Errors e;
    e.name = requireName(name);
    e.mobile = mobileError(mobile);
    // While the owner switch is on this field is hidden, so a half-typed number in it must not
    // block the save.
    if (!isOwner)
        e.ownerMobile = ownerMobileError(ownerMobile);
    return e;
}

Unit UnitForm::toUnit(const QString &buildingId, const std::optional<Unit> &existing, const QString &newId,
                      qint64 now) const
{
    Unit u;
    u.id = existing ? existing->id : newId;
    u.buildingId = buildingId;
    u.name = name.trimmed();
    u.phone = digitsOnly(mobile);
    u.cardNumber = digitsOnly(cardNumber);
    u.residents = residents;
    u.unitNumber = normalizeUnitNumbers(unitNumbers);
    u.floor = digitsOnly(floor);
    u.unitCount = unitCount;
    u.isOwner = isOwner;
    u.isManager = isManager;
    u.note = note.trimmed();
    u.area = parseArea(area);
    u.monthlyCharge = parseAmount(monthlyCharge);
    // Owner details typed before the switch was turned on remain in the form but are not stored.
    u.ownerName = isOwner ? QString() : ownerName.trimmed();
    u.ownerPhone = isOwner ? QString() : digitsOnly(ownerMobile);
    u.createdAt = existing ? existing->createdAt : now;
    u.updatedAt = 0;
    return u;
}

std::optional<qint64> nextUnitNumber(const Unit &saved)
{
    const QStringList numbers = unitNumbers(saved);
    if (numbers.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 last = normalizeDigits(numbers.last()).toLongLong(&ok);
    // At the largest qint64, adding 1 would overflow, so no number is suggested.
    if (!ok || last == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return last + 1;
}

// Clears what belongs to one resident and suggests the number after the saved unit's last one, so
// 4 leads to 5. Floor, area, monthly charge and isOwner are deliberately untouched.
void UnitForm::prepareNext(const Unit &saved)
{
    name.clear();
    mobile.clear();
    cardNumber.clear();
    note.clear();
    ownerName.clear();
    ownerMobile.clear();
    const std::optional<qint64> next = nextUnitNumber(saved);
    unitNumbers = next ? toPersianDigits(QString::number(*next)) : QString();
    residents = 1;
    unitCount = 1;
    isManager = false;
}

bool residentChanged(const Unit &stored, const QString &typedName)
{
    return stored.name.trimmed() != typedName.trimmed();
}

QString residentChangeMessage(const Unit &stored, const QString &typedName)
{
    return QStringLiteral("نام ساکن از «") + stored.name + QStringLiteral("» به «") + typedName.trimmed() +
           QStringLiteral("» تغییر کرده. ساکن قبلی در «تاریخچه ساکنین» این واحد ثبت شود؟");
}

UnitHistoryEntry formerResidentEntry(const AppStore &store, const Unit &stored, const QString &id, qint64 now)
{
    UnitHistoryEntry e;
    e.id = id;
    e.unitId = stored.id;
    e.name = stored.name;
    e.phone = stored.phone;
    e.isOwner = stored.isOwner;
    const QList<UnitHistoryEntry> history = store.historyOfUnit(stored.id);
    // The history comes newest end date first, so this resident's stay begins where the latest
    // recorded one ended, or at the unit's creation when there is none.
    e.fromDate = history.isEmpty() ? stored.createdAt : history.first().toDate;
    e.toDate = now;
    e.createdAt = now;
    e.updatedAt = 0;
    return e;
}

Unit saveUnitWithHistory(AppStore &store, const Unit &unit, bool isNew,
                         const std::optional<UnitHistoryEntry> &formerResident)
{
    if (!formerResident)
        return store.saveUnit(unit, isNew);
    // The former resident's row and the unit, as one operation.
    AppStore::Batch batch(store);
    // If either write throws, commit is not reached.
    store.addUnitHistoryEntry(*formerResident);
    const Unit saved = store.saveUnit(unit, isNew);
    batch.commit();
    return saved;
}

QString unitSavedNextMessage(const Unit &saved)
{
    return QStringLiteral("واحد «") + toPersianDigits(unitLabel(saved)) +
           QStringLiteral("» ثبت شد؛ واحد بعدی را وارد کنید.");
}

QString unitDeletedMessage(const Unit &unit)
{
    return QStringLiteral("واحد «") + unit.name + QStringLiteral("» حذف شد.");
}

} // namespace ravelto
