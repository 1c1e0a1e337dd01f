/*
 * Tests RecordList, an ordered list of records that also answers lookups by id, by one key and by
 * a pair of keys. The main test applies random mutations and after each one compares the lookups
 * with a plain scan, which needs no index and so can't share an index's mistake. Two smaller tests
 * fix exact results for replacing all records of a key and for table rows that share an id. Keys
 * come from functions registered with the list before it is filled, and lookups name an index by
 * its number.
 */
#include "core/store_lists.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace ravelto;

namespace {

// A minimal record: parent feeds the single-key index, parent and other together feed the pair
// index, and value drives sorting and conditional removal.
struct Rec {
    QString id;
    QString parent;
    QString other = {};
    int value = 0;
    // Compares all four fields, so comparing whole lists also notices a stale value under the
    // right id.
    bool operator==(const Rec &) const = default;
};

const QString &parentOf(const Rec &r)
{
    return r.parent;
}
const QString &otherOf(const Rec &r)
{
    return r.other;
}

// What the indexes must answer, computed the slow way from the list itself.
void expectConsistent(const RecordList<Rec> &list, int step)
{
    const QList<Rec> &items = list.items();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Two records with the same id can't both be found at their own position, so this also
        // catches duplicates. A failed assertion leaves only this helper; the caller has to check
        // for it.
        ASSERT_EQ(list.indexOf(items[i].id), i) << "step " << step;
    }
    // Includes parents that no record has at the moment; their lookup must come back empty.
    for (const char *p : {"p0", "p1", "p2", "p3"}) {
        QStringList expected;
        for (const Rec &r : items)
            if (r.parent == p)
                expected << r.id;
        QStringList actual;
        // The 0 is the number of the index. Matches must come in list order, because the expected
        // ids are collected by walking the list.
        for (const Rec *r : list.byKey(0, p))
            actual << r->id;
        ASSERT_EQ(actual, expected) << "step " << step << " parent " << p;
        for (const char *o : {"o0", "o1"}) {
            QStringList pairExpected;
            for (const Rec &r : items)
                if (r.parent == p && r.other == o)
                    pairExpected << r.id;
            QStringList pairActual;
            // Pair indexes have their own numbering, so 0 is the first pair index here, not the
            // single-key one.
            for (const Rec *r : list.byPair(0, p, o))
                pairActual << r->id;
            ASSERT_EQ(pairActual, pairExpected) << "step " << step;
        }
    }
}

} // namespace

// Random mixes of every mutation, each followed by a check of every index
// against a plain scan of the list: catches a slot that was not moved along.
TEST(RecordList, IndexesFollowEveryMutation)
{
    for (quint32 seed = 1; seed <= 20; ++seed) {
        // Fixed seeds make each run repeat the same steps, so a failure that reports a seed and
        // step can be replayed.
        QRandomGenerator rng(seed);
        RecordList<Rec> list;
        list.addIndex(parentOf);
        list.addPairIndex(parentOf, otherOf);
        // The pools are small on purpose of the test: 30 ids, 4 parents and 2 others make repeated
        // ids and crowded keys common. Braces evaluate their values from left to right, so the
        // random sequence is the same with every compiler.
        auto randomRec = [&] {
            return Rec{QStringLiteral("r%1").arg(rng.bounded(30)), QStringLiteral("p%1").arg(rng.bounded(4)),
                       QStringLiteral("o%1").arg(rng.bounded(2)), int(rng.bounded(100))};
        };
        list.reset({});
        for (int step = 0; step < 300; ++step) {
            switch (rng.bounded(11)) {
            case 10:
                if (!list.isEmpty()) {
                    // One record of a sorted list changes its key: it moves to where
                    // a stable sort would put it.
                    const auto byValue = [](const Rec &a, const Rec &b) { return a.value < b.value; };
                    // resortOne moves a single record, so the rest of the list has to be in order
                    // already.
                    list.sort(byValue);
                    const qsizetype i = rng.bounded(int(list.size()));
                    Rec r = list.at(i);
                    r.value = int(rng.bounded(100));
                    list.replaceAt(i, r);
                    // Copied after the value changed but before the record moves, since a stable
                    // sort decides ties by the current position. With values 1, 5, 5, 9, changing
                    // the 1 to 5 leaves it ahead of the other fives, and changing the 9 to 5
                    // leaves it behind them.
                    QList<Rec> expected = list.items();
                    std::stable_sort(expected.begin(), expected.end(), byValue);
                    list.resortOne(r.id, byValue);
                    ASSERT_EQ(list.items(), expected) << "seed " << seed << " step " << step;
                }
                break;
            case 9: {
                // A reload: the id index is then built on first use only.
                QList<Rec> copy = list.items();
                // Reversing changes nearly every position, so an id index left over from before
                // the reload would give wrong answers.
                std::reverse(copy.begin(), copy.end());
                list.resetFromTable(copy);
                break;
            }
            case 0:
                // The random id may already be in the list. That is intended: this and the other
                // inserting steps must cope with a known id.
                list.prepend(randomRec());
                break;
            case 1:
                list.append(randomRec());
                break;
            case 2:
                list.replace(randomRec());
                break;
            case 3:
                // The id may be absent, in which case nothing should change.
                list.removeId(QStringLiteral("r%1").arg(rng.bounded(30)));
                break;
            case 4:
                list.removeIf([&](const Rec &r) { return r.value < 10; });
                break;
            case 5:
                list.sort([](const Rec &a, const Rec &b) { return a.value < b.value; });
                break;
            case 6: {
                QList<Rec> fresh;
                const QString parent = QStringLiteral("p%1").arg(rng.bounded(4));
                // Takes 0 to 4 records; with 0 the call just removes every record of that parent.
                for (quint32 k = rng.bounded(5); k > 0; --k) {
                    Rec r = randomRec();
                    // All records must carry the key being replaced. Their ids stay random, so one
                    // may belong to a record under another parent.
                    r.parent = parent;
                    fresh.append(r);
                }
                list.replaceByKey(0, parent, fresh);
                break;
            }
            case 7:
                // Both flags are drawn at random, so all four combinations come up.
                list.save(randomRec(), rng.bounded(2) == 0, rng.bounded(2) == 0);
                break;
            case 8:
                if (!list.isEmpty()) {
                    const qsizetype i = rng.bounded(int(list.size()));
                    Rec r = list.at(i);
                    r.parent = QStringLiteral("p%1").arg(rng.bounded(4));
                    // The id and position stay while the key changes, so the record has to leave
                    // one key's answer and enter another's at the right place.
                    list.replaceAt(i, r);
                }
                break;
            }
            // No id twice, ever.
            QSet<QString> seen;
            for (const Rec &r : list.items())
                ASSERT_FALSE(seen.contains(r.id)) << "seed " << seed << " step " << step;
            for (const Rec &r : list.items())
                seen.insert(r.id);
            expectConsistent(list, step);
            // Stops at the first broken step, as later ones would only repeat the failure.
            if (testing::Test::HasFatalFailure())
                return;
        }
    }
}

TEST(RecordList, ReplaceByKeyReusesPositionsAndRemovesLeftovers)
{
    RecordList<Rec> list;
    list.addIndex(parentOf);
    list.addPairIndex(parentOf, otherOf);
    list.reset({{"a", "p"}, {"x", "q"}, {"b", "p"}, {"c", "p"}});
    // Three records have key p and two replace them: n1 takes the place of a, n2 that of b, and
    // the leftover c is removed. x keeps its place between them.
    list.replaceByKey(0, "p", {{"n1", "p"}, {"n2", "p"}});
    QStringList order;
    for (const Rec &r : list.items())
        order << r.id;
    EXPECT_EQ(order, (QStringList{"n1", "x", "n2"}));
    // Here there are more new records than places: x is updated where it stands and y is added, so
    // the size goes from 3 to 4.
    list.replaceByKey(0, "q", {{"x", "q", "", 1}, {"y", "q"}});
    EXPECT_EQ(list.find("x")->value, 1);
    EXPECT_EQ(list.size(), 4);
    expectConsistent(list, 0);
}

TEST(RecordList, TableRowsWithoutIdKeepTheFirst)
{
    RecordList<Rec> list;
    list.addIndex(parentOf);
    list.addPairIndex(parentOf, otherOf);
    list.resetFromTable({{"", "p", "", 1}, {"a", "p"}, {"", "p", "", 2}, {"b", "q"}});
    // Four rows become three: the second row with the empty id is dropped, leaving the first one,
    // a, and b at position 2.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.find("")->value, 1);
    EXPECT_EQ(list.indexOf("b"), 2);
    EXPECT_EQ(list.byKey(0, "p").size(), 2);
    // The lookup above has already used the id index, so the insert at the front must shift its
    // positions, moving b from 2 to 3.
    list.prepend({"c", "q"});
    EXPECT_EQ(list.indexOf("b"), 3);
    expectConsistent(list, 0);
}
