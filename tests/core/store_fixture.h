#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"

// A store over a fresh data folder, a fixed clock and counted notifications.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ravelto::setClockForTesting([this] { return clock; });
        db = std::make_unique<ravelto::AppDatabase>(dir.path());
        store = std::make_unique<ravelto::AppStore>(*db);
        QObject::connect(store.get(), &ravelto::AppStore::changed, [this] { ++notifications; });
    }
    void TearDown() override
    {
        store.reset();
        db.reset();
        ravelto::setClockForTesting({});
    }

    // A second store over the same file, loaded: what the database really holds.
    std::unique_ptr<ravelto::AppStore> reloaded()
    {
        auto other = std::make_unique<ravelto::AppStore>(*db);
        other->loadAll();
        return other;
    }

    qint64 countRows(const QString &table, const QString &where = QString())
    {
        return db->select(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table +
                          (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where))
            .value(0)
            .value(QStringLiteral("n"))
            .toLongLong();
    }

    // entity of the tombstone with that id, or "" when there is none
    QString tombstone(const QString &id)
    {
        const auto rows = db->select(QStringLiteral("SELECT entity FROM tombstones WHERE id = ?"), {id});
        return rows.isEmpty() ? QString() : rows[0].value(QStringLiteral("entity")).toString();
    }

    QTemporaryDir dir;
    qint64 clock = 1700000000000;
    std::unique_ptr<ravelto::AppDatabase> db;
    std::unique_ptr<ravelto::AppStore> store;
    int notifications = 0;
};
