/*
 * Computes the money and unit figures of each building, keeps them by building id, and adds them
 * up into the home overview with its action cards and largest debtors. refreshPart compares each
 * building's stamp and month with its kept entry, recomputes what differs, and hands over to
 * assemble once no building is left; refresh is the same round without a time limit. The totals
 * are rebuilt from the kept entries at each assembly, so nothing has to be subtracted when a
 * building changes or goes away.
 */
#include "buildings/overview_figures.h"

#include "core/format.h"
#include "core/labels.h"
#include "core/store.h"
#include "kit/theme.h"

#include <QElapsedTimer>
#include <algorithm>
#include <limits>

namespace ravelto {

namespace {

// Sums of money saturate instead of wrapping.
qint64 addSaturated(qint64 a, qint64 b)
{
    qint64 out = 0;
    // Overflow needs two operands of the same sign, so the sign of b alone tells which limit was
    // passed: the maximum plus 1 stays at the maximum, the minimum plus -1 at the minimum.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return out;
}

QString persianNumber(qint64 n)
{
    return toPersianDigits(QString::number(n));
}

} // namespace

BuildingFigures computeBuildingFigures(const AppStore &store, const Building &building, int monthKey)
{
    BuildingFigures f;
    for (const Unit &unit : unitsOfBuilding(store, building.id)) {
        // A unitCount of 0 or less still counts as one: counts of 0, 1 and 3 add up to 5.
        f.units = addSaturated(f.units, std::max<qint64>(unit.unitCount, 1));
        // One charged unit settles the flag, so the charge is not worked out for the units after
        // it.
        if (!f.hasChargedUnit && unitMonthlyCharge(store, unit) > 0)
            f.hasChargedUnit = true;
    }
    f.overview = buildingOverview(store, building.id, monthKey);
    return f;
}

const BuildingFigures *OverviewFigures::building(const QString &buildingId) const
{
    // The pointer leads into m_entries, which refreshPart replaces, so it must not be kept across
    // a refresh.
    const auto it = m_entries.constFind(buildingId);
    return it == m_entries.cend() ? nullptr : &it->figures;
}

const HomeFigures &OverviewFigures::refresh(qint64 now)
{
    // A negative leastBuildings switches the budget test off, so no building is left over and the
    // round ends in assemble within this one call.
    refreshPart(now, -1, 0);
    return m_home;
}

bool OverviewFigures::refreshPart(qint64 now, int leastBuildings, qint64 budgetNs)
{
    // A building is recomputed when its stamp moved, when it is new, or when its
    // figures are of another month than now's.
    const int monthKey = jalaliMonthKey(now);
    m_monthKey = monthKey;
    // The set is emptied only when a new round starts. The parts of one round go on adding to it,
    // so after the last part it names the buildings of the whole round.
    if (m_assembled) {
        m_lastRecomputed.clear();
        m_assembled = false;
    }
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    m_partLeft = 0;
    const QList<Building> buildings = m_store.allBuildings();
    // Entries move into a new table, so a building no longer in the store's list drops out when
    // the table is swapped in.
    QHash<QString, Entry> kept;
    kept.reserve(buildings.size());
    for (const Building &b : buildings) {
        const quint64 stamp = m_store.buildingStamp(b.id);
        auto old = m_entries.find(b.id);
        if (old != m_entries.end() && old->monthKey == monthKey && old->stamp == stamp) {
            kept.insert(b.id, std::move(*old));
            continue;
        }
        // Tested between buildings, so a pass that has begun runs to its end and may overshoot the
        // budget. With leastBuildings 2 and a budget of 0, a part recomputes two buildings and
        // leaves the rest; a least of 1 or more gets the round ahead even with no time.
        if (leastBuildings >= 0 && made >= leastBuildings && clock.nsecsElapsed() >= budgetNs) {
            // For a later part; what it had stays until then.
            ++m_partLeft;
            // The old stamp and month stay with it, so the next part still sees this building as
            // out of date.
            if (old != m_entries.end())
                kept.insert(b.id, std::move(*old));
            continue;
        }
        kept.insert(b.id, Entry{stamp, monthKey, computeBuildingFigures(m_store, b, monthKey)});
        m_lastRecomputed.insert(b.id);
        ++made;
    }
    m_entries = std::move(kept);
    // m_home stays as it was until no building is left, so its totals do not mix old and new
    // figures.
    if (m_partLeft > 0)
        return false;
    assemble(buildings, now);
    m_assembled = true;
    return true;
}

namespace {
constexpr qsizetype kMainDebtors = 3;
}

void OverviewFigures::assemble(const QList<Building> &buildings, qint64 now)
{
    HomeFigures h;
    h.monthKey = m_monthKey;
    h.buildings = buildings.size();
    const int overdueDays = m_store.overdueDays();
    const QString monthName = jalaliMonthName(now);
    QList<DebtorRow> debtors;
    for (const Building &b : buildings) {
        Entry &entry = m_entries[b.id];
        BuildingOverview &o = entry.figures.overview;
        o.now = now; // debt ages are measured now, whenever the figures were computed
        h.overdue = addSaturated(h.overdue, o.totalOverdue);
        h.units = addSaturated(h.units, entry.figures.units);
        h.invoicesThisMonth += o.invoicesInMonth;
        h.month.collected = addSaturated(h.month.collected, o.month.collected);
        h.month.expected = addSaturated(h.month.expected, o.month.expected);

        if (entry.figures.hasChargedUnit && !o.monthlyChargeIssued) {
            OverviewAction a;
            a.kind = OverviewAction::Kind::monthlyCharge;
            a.buildingId = b.id;
            a.icon = QStringLiteral("event_repeat");
            a.color = ui::status::kPartial;
            a.title = QStringLiteral("شارژ ") + monthName + QLatin1Char(' ') + b.name +
                      QStringLiteral(" صادر نشده");
            a.subtitle = QStringLiteral("با یک ضربه فاکتور شارژ این ماه برای همه واحدها ساخته "
                                        "می‌شود.");
            a.buttonLabel = QStringLiteral("صدور شارژ");
            h.actions.append(a);
        }
        const QList<DebtorEntry> overdue = o.debtorsOlderThan(std::max(overdueDays, 0));
        if (!overdue.isEmpty()) {
            qint64 sum = 0;
            for (const DebtorEntry &d : overdue)
                sum = addSaturated(sum, d.debt);
            OverviewAction a;
            a.kind = OverviewAction::Kind::overdueDebtors;
            a.buildingId = b.id;
            a.icon = QStringLiteral("notifications_active");
            a.color = ui::status::kDebt;
            a.title = persianNumber(overdue.size()) + QStringLiteral(" واحد ") + b.name +
                      QStringLiteral(" بیش از ") + persianNumber(overdueDays) +
                      QStringLiteral(" روز بدهکارند");
            a.subtitle = QStringLiteral("جمع بدهی معوق: ") + formatAmount(sum) + QStringLiteral(" تومان");
            a.buttonLabel = QStringLiteral("پیامک یادآوری");
            h.actions.append(a);
        }
        if (!o.readyToSettle.isEmpty()) {
            OverviewAction a;
            a.kind = OverviewAction::Kind::readyToSettle;
            a.buildingId = b.id;
            a.icon = QStringLiteral("check_circle");
            a.color = ui::status::kAllPaid;
            a.title = persianNumber(o.readyToSettle.size()) + QStringLiteral(" فاکتور ") + b.name +
                      QStringLiteral(" آماده تسویه است");
            QStringList titles;
            // The card carries the ids of all ready invoices, while its subtitle names only the
            // first three.
            for (const Invoice &invoice : o.readyToSettle) {
                a.readyInvoiceIds.append(invoice.id);
                if (titles.size() < 3)
                    titles.append(invoice.title);
            }
            a.subtitle = titles.join(QStringLiteral("، "));
            a.buttonLabel = QStringLiteral("تسویه همه");
            h.actions.append(a);
        }
        // The three largest debts so far, the first met of equal ones first: only a debtor
        // who enters them is copied.
        for (const DebtorEntry &d : o.debtors) {
            // Keeps the list sorted from the largest debt down. With 50, 30, 20 in it, a debt of
            // 30 goes in at 2 behind its equal and 20 falls off; a debt of 20 gets to 3 and is
            // passed over.
            qsizetype at = 0;
            while (at < debtors.size() && debtors[at].entry.debt >= d.debt)
                ++at;
            if (at >= kMainDebtors)
                continue;
            debtors.insert(at, DebtorRow{d, QString()});
            if (debtors.size() > kMainDebtors)
                debtors.removeLast();
        }
    }
    // Labels are made last, for the rows that stayed, not for each debtor tried on the way.
    for (DebtorRow &row : debtors) {
        row.label = unitLabel(row.entry.unit);
        if (buildings.size() >= 2) {
            const Building *b = m_store.buildingIncludingPending(row.entry.unit.buildingId);
            row.label += QStringLiteral(" — ") + (b ? b->name : QString());
        }
    }
    h.mainDebtors = std::move(debtors);
    m_home = std::move(h);
}

QList<OverviewTile> HomeFigures::tiles(qint64 now) const
{
    // The month's name comes from now, the counts from the last assembly, so now should lie in the
    // month of monthKey.
    QList<OverviewTile> out;
    out.append(OverviewTile{QStringLiteral("error_outline"),
                            overdue < 1 ? ui::status::kSettled : ui::status::kDebt,
                            QStringLiteral("طلب معوق کل"), formatAmount(overdue), QStringLiteral("تومان")});
    out.append(OverviewTile{
        QStringLiteral("calendar_month"), std::nullopt, QStringLiteral("فاکتورهای ") + jalaliMonthName(now),
        toPersianDigits(QString::number(invoicesThisMonth)), monthCollectionCaption(month)});
    out.append(OverviewTile{QStringLiteral("meeting_room"), ui::status::kAllPaid, QStringLiteral("واحدها"),
                            toPersianDigits(QString::number(units)),
                            toPersianDigits(QString::number(buildings)) + QStringLiteral(" ساختمان")});
    return out;
}

QString monthCollectionCaption(const MonthCollection &month)
{
    if (month.expected == 0)
        return QStringLiteral("بدون فاکتور");
    return QStringLiteral("وصول ") +
           toPersianDigits(QString::number(roundedPercent(month.collected, month.expected))) +
           QStringLiteral("٪");
}

QString buildingCollectionText(const MonthCollection &month)
{
    if (month.expected == 0)
        return QStringLiteral("ماه جاری: بدون فاکتور");
    return QStringLiteral("وصول ماه جاری ") +
           toPersianDigits(QString::number(roundedPercent(month.collected, month.expected))) +
           QStringLiteral("٪");
}

std::optional<double> collectionRatio(const MonthCollection &month)
{
    if (month.expected == 0)
        return std::nullopt;
    // Converted before dividing, since integers would give 0 for 50 of 200 instead of 0.25.
    return double(month.collected) / double(month.expected);
}

std::optional<QColor> collectionColor(const MonthCollection &month)
{
    const std::optional<double> ratio = collectionRatio(month);
    if (!ratio)
        return std::nullopt;
    if (*ratio >= 1)
        return ui::status::kSettled;
    if (*ratio > 0)
        return ui::status::kPartial;
    return ui::status::kDebt;
}

} // namespace ravelto
