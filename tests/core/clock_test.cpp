/*
 * Checks that new ids are well-formed and distinct, and that a clock replaced for a test gives way
 * to the real one again.
 */
#include "core/clock.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace ravelto;

TEST(NewId, IsLowerCaseVersion4UuidAndUnique)
{
    static const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString id = newId();
        ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates, so 1000 entries mean no id came twice.
    EXPECT_EQ(seen.size(), 1000);
}

TEST(Clock, OverrideAndRestore)
{
    setClockForTesting([] { return qint64(42); });
    EXPECT_EQ(nowMillis(), 42);
    setClockForTesting({});
    EXPECT_GT(nowMillis(), qint64(1700000000000));
}
