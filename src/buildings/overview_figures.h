#pragma once

// The figures of the home overview and of the building cards, apart from their
// widgets. They are kept per building and recomputed only for the buildings a
// change touched (the store's building stamps), so a payment recorded in one of a
// hundred buildings costs one building's pass; a new month recomputes them all.

#include "core/accounting.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace ravelto {

class AppStore;

// What a building card shows, and what the overview adds up.
struct BuildingFigures {
    qint64 units = 0;            // unitsOfBuilding, each unitCount counted as at least 1
    bool hasChargedUnit = false; // some unit has a monthly charge above 0
    BuildingOverview overview;   // the building's pass for the current month
};

// One action card of the overview.
struct OverviewAction {
    enum class Kind { monthlyCharge, overdueDebtors, readyToSettle };
    Kind kind = Kind::monthlyCharge;
    QString buildingId;
    QString icon; // glyph name of the icon font
    QColor color;
    QString title;
    QString subtitle; // empty: no second line
    QString buttonLabel;
    QStringList readyInvoiceIds; // readyToSettle: the invoices as they stood, in store order
    bool operator==(const OverviewAction &) const = default;
};

// One row of the main debtors.
struct DebtorRow {
    DebtorEntry entry;
    QString label; // unitLabel, with " — " and the building's name when there are two buildings or more
    bool operator==(const DebtorRow &o) const
    {
        return label == o.label && entry.debt == o.entry.debt && entry.unit == o.entry.unit;
    }
};

// One figure tile of the overview. No colour: the theme's primary.
struct OverviewTile {
    QString icon;
    std::optional<QColor> color;
    QString label;
    QString value;
    QString caption;
};

struct HomeFigures {
    int monthKey = 0;
    qint64 overdue = 0;
    qsizetype invoicesThisMonth = 0; // active or not, not pending deletion
    MonthCollection month;           // active invoices of the month, all buildings
    qint64 units = 0;                // the units of every building, not pending deletion
    qsizetype buildings = 0;
    QList<OverviewAction> actions; // building by building in store order
    QList<DebtorRow> mainDebtors;  // the three largest debts

    // The three tiles, in reading order: overdue, this month's invoices, units.
    QList<OverviewTile> tiles(qint64 now) const;
};

// "وصول <p>٪" of the month's collection, or "بدون فاکتور" when nothing was expected.
QString monthCollectionCaption(const MonthCollection &month);
// A building card's collection line: "وصول ماه جاری <p>٪" or "ماه جاری: بدون فاکتور".
QString buildingCollectionText(const MonthCollection &month);
// collected ÷ expected, or none when nothing was expected.
std::optional<double> collectionRatio(const MonthCollection &month);
// The colour of a card's collection bar: green when all is in, amber part way, red
// with nothing in; none (the faint text colour) without a ratio.
std::optional<QColor> collectionColor(const MonthCollection &month);

// The overview's state: the figures of every building, each kept until the store
// says that building changed.
class OverviewFigures {
public:
    explicit OverviewFigures(const AppStore &store) : m_store(store) {}

    // Brings every building's figures up to date at `now` and assembles the overview.
    // Recomputes a building only when its stamp moved, when it is new, or when the
    // month is another one than last time.
    const HomeFigures &refresh(qint64 now);
    // The same a part at a time, for a store whose buildings all changed at once (a
    // restore, a new month): recomputes at least `leastBuildings` buildings, then more
    // while `budgetNs` has not gone, and assembles the overview once every building is
    // up to date. Returns whether it is; until then home() and building() answer as
    // before the call (the figures of the last assembly, or of a building not yet
    // recomputed), which a view must not show beside the new ones.
    bool refreshPart(qint64 now, int leastBuildings, qint64 budgetNs);
    // How far the round refreshPart has under way is: buildings recomputed, and left.
    int partDone() const { return int(m_lastRecomputed.size()); }
    int partLeft() const { return m_partLeft; }

    const HomeFigures &home() const { return m_home; }
    // The figures of a building as of the last refresh, or nullptr.
    const BuildingFigures *building(const QString &buildingId) const;
    // How many buildings the last refresh recomputed, and which: the cards of the
    // others show what they showed.
    int lastRecomputed() const { return int(m_lastRecomputed.size()); }
    bool recomputedLastTime(const QString &buildingId) const { return m_lastRecomputed.contains(buildingId); }

private:
    struct Entry {
        quint64 stamp = 0;
        int monthKey = 0;
        BuildingFigures figures;
    };
    void assemble(const QList<Building> &buildings, qint64 now);

    const AppStore &m_store;
    QHash<QString, Entry> m_entries;
    int m_monthKey = 0;
    HomeFigures m_home;
    QSet<QString> m_lastRecomputed;
    bool m_assembled = true; // the last round ended with an assembly
    int m_partLeft = 0;
};

// The figures of one building at `now`, computed afresh.
BuildingFigures computeBuildingFigures(const AppStore &store, const Building &building, int monthKey);

} // namespace ravelto
