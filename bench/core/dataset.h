#pragma once

// A large, realistic data set written straight into a database, for benchmarks.
//
//   QTemporaryDir dir;
//   AppDatabase db(dir.path());
//   DatasetSummary s = generateDataset(db, 1);
//
// Per scale step: 10 buildings × 40 units, 60 monthly invoices per building
// with 5 cost items each split over all 40 units (120,000 shares, 24,000
// payment records), 5 ledger entries and 2 residents-history rows per unit,
// 100 fund entries and 2 templates per building; plus 3 bank cards, 20 service
// contacts and 5 custom categories once. Scale 10 is the stress set (ten times
// the buildings). Deterministic: the same scale gives the same rows.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace ravelto {
class AppDatabase;
class AppStore;
struct BuildingOverview;
} // namespace ravelto

struct DatasetSummary {
    qint64 buildings = 0;
    qint64 units = 0;
    qint64 invoices = 0;
    qint64 items = 0;
    qint64 shares = 0;
    qint64 payments = 0;
    qint64 ledger = 0;
    qint64 fund = 0;
    qint64 history = 0;
    qint64 rows = 0; // every row written
    QStringList buildingIds;
    QStringList unitIds;    // of the first building
    QStringList invoiceIds; // of the first building, oldest first
};

DatasetSummary generateDataset(ravelto::AppDatabase &db, int scale);

// What the home overview and its building cards add up on a rebuild.
struct HomeFigures {
    qint64 overdue = 0;
    qint64 collected = 0;
    qint64 expected = 0;
    qint64 fund = 0;
    qsizetype debtors = 0;
    qsizetype actions = 0;
};

// Everything the home overview and the building cards compute on a rebuild:
// overdue totals, this month's collection, the charge test, debtors past the
// threshold (action cards) and all debtors (main debtors), invoices ready to
// settle, and each building's fund totals; one pass per building.
HomeFigures computeHomeFigures(const ravelto::AppStore &store, int monthKey);
// Adds one building's figures to the home's.
void addBuildingFigures(HomeFigures &home, const ravelto::BuildingOverview &figures, int minDays);

// The data set of `scale` in a temporary data folder, loaded into a store: built
// the first time a benchmark asks for that scale and kept until the process ends,
// so the benchmarks of one process share it.
//
//   LoadedDataset &d = loadedDataset(1);
//   toggleUnitPaid(*d.store, d.summary.invoiceIds.back(), d.summary.unitIds.front());
//
// What a benchmark writes stays for the benchmarks after it in the process: keep
// such writes small (a paid flag toggled), so they all time the same data.
struct LoadedDataset {
    LoadedDataset();
    ~LoadedDataset();
    QTemporaryDir dir;
    std::unique_ptr<ravelto::AppDatabase> db;
    std::unique_ptr<ravelto::AppStore> store;
    DatasetSummary summary;
};

LoadedDataset &loadedDataset(int scale);
