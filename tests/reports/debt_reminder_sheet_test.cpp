// The debt reminder sheet: its day filters, the manager's unit never listed,
// the empty text, and the sent marks kept across chip changes.

#include "kit/components.h"
#include "kit/overlay.h"
#include "platform/url_launcher.h"
#include "reports/debt_reminder_sheet.h"
#include "reports/reports_fixture.h"
#include "ui/shell_test_support.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;
using ravelto::testing_support::kDay;

namespace {

class DebtReminderSheetTest : public testing_support::ReportsFixture {
protected:
    void SetUp() override
    {
        ReportsFixture::SetUp();
        // u1 is the manager; its debt is never listed.
        Unit manager = stored(u1);
        manager.isManager = true;
        saveUnit(manager);
        // The invoices are dated 1 and 10 Mehr; now is 15 Mehr. A debit 40 days old for u3.
        LedgerEntry e;
        e.id = QStringLiteral("old");
        e.buildingId = building.id;
        e.unitId = u3.id;
        e.type = LedgerType::debit;
        e.amount = 1'000'000;
        e.date = now - 40 * kDay;
        store->saveLedgerEntry(e, true);
    }
    QPushButton *sendButton(DebtReminderSheet &sheet, const QString &unitId)
    {
        // Rows of an earlier rebuild go with the deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *row = sheet.findChild<QWidget *>(QStringLiteral("debtRow-") + unitId);
        return row ? row->findChild<QPushButton *>(QStringLiteral("sendButton")) : nullptr;
    }
};

TEST_F(DebtReminderSheetTest, DayChoicesFilterAndTheManagerIsNeverListed)
{
    DebtReminderSheet sheet(*store, building.id);
    const QStringList all = sheet.shownUnitIds();
    EXPECT_FALSE(all.contains(u1.id));
    EXPECT_EQ(all, (QStringList{u3.id, u2.id, u4.id})); // largest debt first
    EXPECT_TRUE(sheet.chips()[0]->isSelected());

    shell_test::click(sheet.chips()[3]); // 30 days
    EXPECT_EQ(sheet.minDays(), 30);
    EXPECT_TRUE(sheet.chips()[3]->isSelected());
    EXPECT_EQ(sheet.shownUnitIds(), QStringList{u3.id});

    shell_test::click(sheet.chips()[0]);
    EXPECT_EQ(sheet.shownUnitIds(), all);
}

TEST_F(DebtReminderSheetTest, NoDebtorForTheAgeShowsTheEmptyTextAndChipsStayUsable)
{
    store->deleteLedgerEntry(QStringLiteral("old"));
    DebtReminderSheet sheet(*store, building.id);
    sheet.setMinDays(30);
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet.shownUnitIds().isEmpty());
    bool emptyText = false;
    for (TextLabel *label : sheet.findChildren<TextLabel *>())
        emptyText = emptyText || label->plainText() == QStringLiteral("بدهکاری با این شرط وجود ندارد.");
    EXPECT_TRUE(emptyText);
    shell_test::click(sheet.chips()[0]);
    EXPECT_FALSE(sheet.shownUnitIds().isEmpty());
}

TEST_F(DebtReminderSheetTest, SentMarksSurviveChipChangesAndAFailedLaunch)
{
    platform::RecordingUrlLauncher launcher;
    launcher.result = false; // the SMS application does not open: marked all the same
    platform::ScopedUrlLauncher scope(launcher);
    auto window = shell_test::makeWindow();
    Overlay *overlay = showDebtReminderSheet(window.get(), *store, building.id);
    auto *sheet = qobject_cast<DebtReminderSheet *>(overlay->content());
    ASSERT_NE(sheet, nullptr);

    QPushButton *button = sendButton(*sheet, u4.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("ارسال"));
    shell_test::click(button);
    EXPECT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened[0].toString().startsWith(QStringLiteral("sms:")));
    QCoreApplication::processEvents();

    shell_test::click(sheet->chips()[3]); // u4 is hidden
    QCoreApplication::processEvents();
    EXPECT_EQ(sendButton(*sheet, u4.id), nullptr);
    shell_test::click(sheet->chips()[0]);
    QCoreApplication::processEvents();
    ASSERT_NE(sendButton(*sheet, u4.id), nullptr);
    EXPECT_EQ(sendButton(*sheet, u4.id)->text(), QStringLiteral("ارسال مجدد"));
    EXPECT_EQ(sendButton(*sheet, u2.id)->text(), QStringLiteral("ارسال"));
    Overlay::closeTop();
}

TEST_F(DebtReminderSheetTest, RowsOfANarrowSheetKeepTheHeightTheirButtonsNeed)
{
    // At 360 the hint and the chips wrap onto more lines; the rows below them
    // must still get their full height, their buttons whole inside them.
    DebtReminderSheet sheet(*store, building.id);
    sheet.resize(360, 560);
    sheet.show();
    QCoreApplication::processEvents();
    ASSERT_FALSE(sheet.shownUnitIds().isEmpty());
    for (const QString &id : sheet.shownUnitIds()) {
        QWidget *row = sheet.findChild<QWidget *>(QStringLiteral("debtRow-") + id);
        ASSERT_NE(row, nullptr);
        EXPECT_GE(row->height(), row->minimumSizeHint().height()) << id.toStdString();
        const QPushButton *button = sendButton(sheet, id);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(row->rect().contains(button->geometry())) << id.toStdString();
    }
}

TEST_F(DebtReminderSheetTest, Pictures)
{
    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher scope(launcher);
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("debt-reminder-sheet"), [] { return new QWidget; },
        [this](QWidget *page) {
            Overlay *o = showDebtReminderSheet(page, *store, building.id);
            static_cast<DebtReminderSheet *>(o->content())->send(u4.id);
        });
}

} // namespace
