// The figures of the three pictures on the small building of the reports
// fixture: what counts as paid (only a share marked paid), credits of a payer
// unit, ledger entries, the period bounds and the invoice's status.

#include "core/accounting.h"
#include "core/format.h"
#include "core/jalali.h"
#include "kit/theme.h"
#include "reports/building_report.h"
#include "reports/export_pipeline.h"
#include "reports/reports_fixture.h"
#include "reports/statement_figures.h"

#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::jalaliNoon;
using ravelto::testing_support::kDay;

namespace {

class StatementFiguresTest : public testing_support::ReportsFixture {
protected:
    LedgerEntry addLedger(const QString &id, const QString &unitId, LedgerType type, qint64 amount,
                          qint64 date, bool settled, const QString &title = {})
    {
        LedgerEntry e;
        e.id = id;
        e.buildingId = QStringLiteral("b1");
        e.unitId = unitId;
        e.type = type;
        e.amount = amount;
        e.date = date;
        e.settled = settled;
        e.title = title;
        return store->saveLedgerEntry(e, true);
    }
    static qint64 startOf(int y, int m, int d)
    {
        return fromJalali(y, m, d).startOfDay().toMSecsSinceEpoch();
    }
};

TEST_F(StatementFiguresTest, UnitStatementCountsInstallmentsOnlyOnceMarkedPaid)
{
    // u4 paid 100,000 towards its 400,000 on i1: the share stays open in full.
    UnitStatementFigures f = unitStatementFigures(*store, u4, {});
    ASSERT_EQ(f.shares.size(), 2);
    EXPECT_EQ(f.shares[0].invoice.id, i2.id); // invoice order: the newest first
    EXPECT_EQ(f.shares[1].amount, 400'000);
    EXPECT_FALSE(f.shares[1].done);
    EXPECT_EQ(f.openDebt, 650'000);
    EXPECT_EQ(f.balance, -650'000);
    EXPECT_NE(unitBalance(*store, u4.id), f.balance); // the balance deducts the installment
    EXPECT_EQ(unitStatementStatus(f.balance).words, QStringLiteral("بدهکار به ساختمان"));

    toggleUnitPaid(*store, i1.id, u4.id);
    toggleUnitPaid(*store, i2.id, u4.id);
    f = unitStatementFigures(*store, u4, {});
    EXPECT_TRUE(f.shares[0].done && f.shares[1].done);
    EXPECT_EQ(f.balance, 0);
    EXPECT_EQ(unitStatementStatus(0).words, QStringLiteral("تسویه کامل"));
}

TEST_F(StatementFiguresTest, PayerUnitGetsCreditRowBesideItsShareAndBreakdowns)
{
    const UnitStatementFigures f = unitStatementFigures(*store, u3, {});
    ASSERT_EQ(f.shares.size(), 1);
    EXPECT_EQ(f.shares[0].amount, 340'000); // water + pump; its own lift share is in neither row
    ASSERT_EQ(f.shares[0].details.size(), 2);
    EXPECT_EQ(f.shares[0].details[0].label, QStringLiteral("قبض آب"));
    ASSERT_EQ(f.credits.size(), 1);
    EXPECT_EQ(f.credits[0].amount, 240'000);
    ASSERT_EQ(f.credits[0].details.size(), 1);
    EXPECT_EQ(f.credits[0].details[0].label, QStringLiteral("سرویس آسانسور"));
    EXPECT_EQ(f.credits[0].details[0].amount, 240'000);
    EXPECT_EQ(f.balance, -100'000);

    // On a settled invoice the credit counts as received without a payment record.
    store->setInvoiceStatus(i1.id, InvoiceStatus::settled);
    EXPECT_TRUE(unitStatementFigures(*store, u3, {}).credits[0].done);
}

TEST_F(StatementFiguresTest, SubUnitBreakdownNamesTheCoveredApartments)
{
    const UnitStatementFigures f = unitStatementFigures(*store, u2, {});
    ASSERT_EQ(f.shares.size(), 2);
    const QList<StatementDetail> &i1Details = f.shares[1].details;
    ASSERT_EQ(i1Details.size(), 3);
    EXPECT_EQ(i1Details[0].label, QStringLiteral("قبض آب (واحد ۳،۴)"));
    EXPECT_EQ(i1Details[1].label, QStringLiteral("تعمیر پمپ (واحد ۳)"));
}

TEST_F(StatementFiguresTest, LedgerEntriesSettledOnesChangeNoTotal)
{
    addLedger(QStringLiteral("l1"), u1.id, LedgerType::debit, 50'000, jalaliNoon(1403, 7, 3), false);
    addLedger(QStringLiteral("l2"), u1.id, LedgerType::credit, 20'000, jalaliNoon(1403, 7, 4), false,
              QStringLiteral("تخفیف"));
    addLedger(QStringLiteral("l3"), u1.id, LedgerType::debit, 999'000, jalaliNoon(1403, 7, 5), true);
    const UnitStatementFigures f = unitStatementFigures(*store, u1, {});
    EXPECT_EQ(f.ledger.size(), 3);
    EXPECT_EQ(f.balance, -400'000 - 50'000 + 20'000);

    const UnitsStatementFigures all = unitsStatementFigures(*store, building.id, {});
    const UnitsStatementCard &card = all.cards[0];
    EXPECT_EQ(card.unit.id, u1.id);
    EXPECT_EQ(card.total, f.balance); // the card's total equals the unit statement's balance
    for (const UnitsStatementLine &line : card.lines) {
        if (line.amount == 999'000) {
            EXPECT_EQ(line.title, QStringLiteral("بدهکاری")); // an untitled debit
            EXPECT_TRUE(line.done);
            EXPECT_FALSE(line.isCredit);
        } else if (line.amount == 20'000) {
            EXPECT_EQ(line.title, QStringLiteral("تخفیف"));
            EXPECT_TRUE(line.isCredit);
        }
    }
}

TEST_F(StatementFiguresTest, AllUnitsTotalsAndPaidSharesOnly)
{
    UnitsStatementFigures f = unitsStatementFigures(*store, building.id, {});
    ASSERT_EQ(f.cards.size(), 4);
    EXPECT_EQ(f.paidTotal, 0);
    EXPECT_EQ(f.openDebtTotal, 400'000 + 950'000 + 100'000 + 650'000);
    EXPECT_EQ(f.openCreditTotal, 0);
    // u2's share lines name the apartments the invoice covers.
    EXPECT_EQ(f.cards[1].lines[0].title, QStringLiteral("نظافت راه‌پله (واحدهای ۳)"));
    // u3's credit line stands beside its share line of the same invoice.
    const QList<UnitsStatementLine> &u3Lines = f.cards[2].lines;
    ASSERT_EQ(u3Lines.size(), 2);
    EXPECT_FALSE(u3Lines[0].isCredit);
    EXPECT_TRUE(u3Lines[1].isCredit);
    EXPECT_EQ(
        u3Lines[1].title,
        QStringLiteral("هزینه‌های مهر (پرداخت هزینه توسط این واحد)"));

    toggleUnitPaid(*store, i1.id, u1.id);
    f = unitsStatementFigures(*store, building.id, {});
    EXPECT_EQ(f.paidTotal, 400'000);
    EXPECT_EQ(f.cards[0].total, 0);
    EXPECT_EQ(unitCardStatus(0).first, QStringLiteral("تسویه"));
    EXPECT_EQ(unitCardStatus(-950'000).first, QStringLiteral("بدهکار ۹۵۰،۰۰۰"));
    EXPECT_EQ(unitCardStatus(5).first, QStringLiteral("بستانکار ۵"));
}

TEST_F(StatementFiguresTest, InactiveInvoicesAndInvoicesOutsideThePeriodAreLeftOut)
{
    store->setInvoiceActive(i2.id, false);
    EXPECT_EQ(unitStatementFigures(*store, u4, {}).shares.size(), 1);

    // Custom range 1 … 5 Mehr: i1 (1 Mehr noon) in.
    PeriodChoice choice{ReportRange::custom, startOf(1403, 7, 1), startOf(1403, 7, 5)};
    const ReportPeriod period = statementPeriodBounds(choice, now);
    EXPECT_EQ(unitsStatementFigures(*store, building.id, period).cards[3].lines.size(), 1);
}

TEST(StatementPeriod, BoundsOfEachRange)
{
    const qint64 now = jalaliNoon(1403, 7, 15);
    const auto start = [](int y, int m, int d) {
        return fromJalali(y, m, d).startOfDay().toMSecsSinceEpoch();
    };
    EXPECT_EQ(statementPeriodBounds({ReportRange::all, {}, {}}, now), (ReportPeriod{}));
    EXPECT_EQ(statementPeriodBounds({ReportRange::month, {}, {}}, now),
              (ReportPeriod{start(1403, 7, 1), {}}));
    EXPECT_EQ(statementPeriodBounds({ReportRange::year, {}, {}}, now), (ReportPeriod{start(1403, 1, 1), {}}));
    EXPECT_EQ(statementPeriodBounds({ReportRange::custom, {}, {}}, now), (ReportPeriod{}));

    // The custom end day is whole: its last millisecond in, the next day's first out.
    const ReportPeriod custom =
        statementPeriodBounds({ReportRange::custom, start(1403, 7, 2), start(1403, 7, 9)}, now);
    EXPECT_TRUE(inPeriod(start(1403, 7, 10) - 1, custom));
    EXPECT_FALSE(inPeriod(start(1403, 7, 10), custom));
    EXPECT_TRUE(inPeriod(start(1403, 7, 2), custom));
    EXPECT_FALSE(inPeriod(start(1403, 7, 2) - 1, custom));
    // Month and year have no end: a later record is in.
    EXPECT_TRUE(inPeriod(start(1404, 2, 1), statementPeriodBounds({ReportRange::month, {}, {}}, now)));
}

// A custom range from 15 to 20 Mehr read by the three consumers of a period:
// each takes the first millisecond of the first day and the last of the last
// day, and leaves out the millisecond before and the one after.
TEST_F(StatementFiguresTest, CustomRangeEdgesAreTheSameInBothStatementsAndTheCsv)
{
    const struct {
        const char *id;
        const char *title;
        qint64 date;
        bool in;
    } edges[] = {
        {"before", "پیش از بازه", startOf(1403, 7, 15) - 1, false},
        {"first", "نخستین لحظه", startOf(1403, 7, 15), true},
        {"last", "واپسین لحظه", startOf(1403, 7, 21) - 1, true},
        {"after", "پس از بازه", startOf(1403, 7, 21), false},
    };
    QStringList inTitles;
    for (const auto &e : edges) {
        const QString id = QString::fromUtf8(e.id);
        addTitled(id, QString::fromUtf8(e.title), e.date,
                  {makeItem(id + QStringLiteral("-x"), id, 10'000, {u1.id})});
        if (e.in)
            inTitles.append(QString::fromUtf8(e.title));
    }
    // The picked days come back at any hour of the day.
    const PeriodChoice choice{ReportRange::custom, jalaliNoon(1403, 7, 15), jalaliNoon(1403, 7, 20)};
    const ReportPeriod period = statementPeriodBounds(choice, now);

    const UnitStatementFigures unitFigures = unitStatementFigures(*store, u1, period);
    QStringList statement; // newest first, the store's invoice order
    for (const StatementInvoiceRow &row : unitFigures.shares)
        statement.prepend(row.invoice.title);
    EXPECT_EQ(statement, inTitles);

    const UnitsStatementFigures all = unitsStatementFigures(*store, building.id, period);
    ASSERT_EQ(all.cards[0].unit.id, u1.id);
    QStringList card;
    for (const UnitsStatementLine &line : all.cards[0].lines)
        card.prepend(line.title);
    EXPECT_EQ(card, inTitles);

    QStringList csv; // oldest first, between the matrix header and the empty row
    const QList<CsvRow> rows = buildingReportTable(*store, building, period.from, period.to);
    for (qsizetype r = 5; r < rows.size() && !rows[r].isEmpty(); ++r)
        csv.append(std::get<QString>(rows[r][1]));
    EXPECT_EQ(csv, inTitles);
}

// The status words and colours by the sign of the balance: the unit statement's
// header (with its gradient) and the unit's card on the all-units statement.
TEST(StatementStatus, WordsColoursAndGradientFollowTheBalance)
{
    const QColor sky(0x0E, 0xA5, 0xE9), indigo(0x63, 0x66, 0xF1);
    const QColor rose(0xF4, 0x3F, 0x5E), orange(0xF9, 0x73, 0x16);
    const struct {
        qint64 balance;
        const char *words;
        QColor color;
        QColor from;
        QColor to;
        const char *cardWords;
    } cases[] = {
        {-950'000, "بدهکار به ساختمان", status::kDebt, rose, orange, "بدهکار ۹۵۰،۰۰۰"},
        {-1, "بدهکار به ساختمان", status::kDebt, rose, orange, "بدهکار ۱"},
        {0, "تسویه کامل", status::kSettled, sky, indigo, "تسویه"},
        {1, "بستانکار از ساختمان", status::kAllPaid, sky, indigo, "بستانکار ۱"},
        {240'000, "بستانکار از ساختمان", status::kAllPaid, sky, indigo, "بستانکار ۲۴۰،۰۰۰"},
    };
    for (const auto &c : cases) {
        const StatementStatus s = unitStatementStatus(c.balance);
        EXPECT_EQ(s.words, QString::fromUtf8(c.words)) << c.balance;
        EXPECT_EQ(s.color, c.color) << c.balance;
        EXPECT_EQ(s.gradientFrom, c.from) << c.balance;
        EXPECT_EQ(s.gradientTo, c.to) << c.balance;
        const auto [cardWords, cardColor] = unitCardStatus(c.balance);
        EXPECT_EQ(cardWords, QString::fromUtf8(c.cardWords)) << c.balance;
        EXPECT_EQ(cardColor, c.color) << c.balance;
    }
}

TEST(StatementPeriod, Labels)
{
    const qint64 day = jalaliNoon(1403, 7, 5);
    const struct {
        PeriodChoice choice;
        QString label;
    } cases[] = {
        {{ReportRange::all, {}, {}}, QStringLiteral("همه سوابق")},
        {{ReportRange::month, day, day}, QStringLiteral("ماه جاری")},
        {{ReportRange::year, {}, {}}, QStringLiteral("سال جاری")},
        {{ReportRange::custom, {}, {}}, QStringLiteral("از ابتدا تا امروز")},
        {{ReportRange::custom, {}, day}, QStringLiteral("از ابتدا تا ۱۴۰۳/۰۷/۰۵")},
        {{ReportRange::custom, day, {}}, QStringLiteral("از ۱۴۰۳/۰۷/۰۵ تا امروز")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(periodLabel(c.choice), c.label);
}

TEST_F(StatementFiguresTest, InvoiceImageFiguresAndStatus)
{
    InvoiceImageFigures f = invoiceImageFigures(*store, i1);
    ASSERT_EQ(f.rows.size(), 4);
    EXPECT_EQ(f.total, 1'900'000);
    EXPECT_EQ(f.paidCount, 0);
    EXPECT_EQ(f.remainingSum, 400'000 + 700'000 + 340'000 + 400'000); // u4's installment not deducted
    EXPECT_EQ(f.statusWords, QStringLiteral("پرداخت ۰ از ۴ واحد"));
    EXPECT_EQ(f.statusColor, status::kDebt);
    ASSERT_EQ(f.creditors.size(), 1);
    EXPECT_EQ(f.creditors[0].first.id, u3.id);
    EXPECT_EQ(f.creditors[0].second, 240'000);
    ASSERT_EQ(f.items.size(), 3);
    EXPECT_FALSE(f.items[0].payerLine);
    EXPECT_EQ(*f.items[2].payerLine, QStringLiteral("پرداخت توسط واحد ۵ — سارا"));

    toggleUnitPaid(*store, i1.id, u1.id);
    f = invoiceImageFigures(*store, i1);
    EXPECT_EQ(f.statusWords, QStringLiteral("پرداخت ۱ از ۴ واحد"));
    EXPECT_EQ(f.statusColor, status::kPartial);
    EXPECT_EQ(f.paidSum + f.remainingSum, 400'000 + 700'000 + 340'000 + 400'000);

    for (const Unit &u : {u2, u3, u4})
        toggleUnitPaid(*store, i1.id, u.id);
    f = invoiceImageFigures(*store, i1);
    EXPECT_EQ(f.statusWords, QStringLiteral("آماده تسویه"));
    EXPECT_EQ(f.statusColor, status::kAllPaid);

    // Settled reads settled even when a row says unpaid.
    toggleUnitPaid(*store, i1.id, u4.id);
    store->setInvoiceStatus(i1.id, InvoiceStatus::settled);
    f = invoiceImageFigures(*store, invoice(i1.id));
    EXPECT_EQ(f.statusWords, QStringLiteral("تسویه شده"));
    EXPECT_FALSE(f.rows[3].paid);
}

TEST_F(StatementFiguresTest, InvoiceImageOfAnInvoiceWithoutItems)
{
    const Invoice empty =
        addTitled(QStringLiteral("i3"), QStringLiteral("خالی"), jalaliNoon(1403, 7, 12), {});
    const InvoiceImageFigures f = invoiceImageFigures(*store, empty);
    EXPECT_TRUE(f.items.isEmpty());
    EXPECT_TRUE(f.rows.isEmpty());
    EXPECT_EQ(f.total, 0);
    EXPECT_EQ(f.statusWords, QStringLiteral("آماده تسویه"));
}

} // namespace
