// The debt reminder sheet: its day filters, the manager's unit never listed,
// the empty text, and the sent marks: set only when a message was handed over
// or copied, kept across chip changes.

#include "kit/components.h"
#include "kit/messenger.h"
#include "kit/overlay.h"
#include "platform/url_launcher.h"
#include "reports/debt_reminder_sheet.h"
#include "reports/message_texts.h"
#include "reports/reports_fixture.h"
#include "ui/shell_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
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

// A row is marked reminded only once its message is in the manager's hands: taken by
// the SMS application, or copied from the failure snackbar. A refusal alone marks
// nothing; the marks outlive chip changes.
TEST_F(DebtReminderSheetTest, ARowIsMarkedOnlyWhenItsMessageWasHandedOverOrCopied)
{
    platform::RecordingUrlLauncher launcher;
    launcher.result = false; // no SMS application takes the link
    platform::ScopedUrlLauncher scope(launcher);
    auto window = shell_test::makeWindow();
    Messenger &messenger = window->messenger();
    Overlay *overlay = showDebtReminderSheet(window.get(), *store, building.id);
    auto *sheet = qobject_cast<DebtReminderSheet *>(overlay->content());
    ASSERT_NE(sheet, nullptr);
    const auto buttonText = [&](const Unit &u) {
        QPushButton *b = sendButton(*sheet, u.id);
        return b ? b->text() : QStringLiteral("(none)");
    };

    ASSERT_NE(sendButton(*sheet, u4.id), nullptr);
    EXPECT_EQ(buttonText(u4), QStringLiteral("ارسال"));
    shell_test::click(sendButton(*sheet, u4.id));
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_TRUE(launcher.opened[0].toString().startsWith(QStringLiteral("sms:")));
    QCoreApplication::processEvents();
    ASSERT_TRUE(messenger.hasCurrent());
    EXPECT_EQ(messenger.current()->message, QStringLiteral("امکان باز کردن اپ پیامک نیست."));
    EXPECT_EQ(messenger.current()->actionLabel, QStringLiteral("کپی متن"));
    EXPECT_TRUE(sheet->sentUnitIds().isEmpty());
    EXPECT_EQ(buttonText(u4), QStringLiteral("ارسال"));

    // The snackbar goes without its copy: still nothing was sent.
    messenger.hideCurrent();
    QCoreApplication::processEvents();
    EXPECT_EQ(buttonText(u4), QStringLiteral("ارسال"));

    // Again, and the text is copied: now the manager holds the message.
    QGuiApplication::clipboard()->clear();
    shell_test::click(sendButton(*sheet, u4.id));
    ASSERT_TRUE(messenger.hasCurrent());
    messenger.triggerAction();
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), statementSmsText(*store, stored(u4)));
    EXPECT_EQ(sheet->sentUnitIds(), QSet<QString>{u4.id});
    EXPECT_EQ(buttonText(u4), QStringLiteral("ارسال مجدد"));
    messenger.closeAll();

    // An application that takes the link marks its row at once, and says nothing.
    launcher.result = true;
    shell_test::click(sendButton(*sheet, u2.id));
    QCoreApplication::processEvents();
    EXPECT_FALSE(messenger.hasCurrent());
    EXPECT_EQ(buttonText(u2), QStringLiteral("ارسال مجدد"));
    EXPECT_EQ(buttonText(u3), QStringLiteral("ارسال"));

    shell_test::click(sheet->chips()[3]); // u4 is hidden
    QCoreApplication::processEvents();
    EXPECT_EQ(sendButton(*sheet, u4.id), nullptr);
    shell_test::click(sheet->chips()[0]);
    QCoreApplication::processEvents();
    EXPECT_EQ(buttonText(u4), QStringLiteral("ارسال مجدد"));
    EXPECT_EQ(buttonText(u2), QStringLiteral("ارسال مجدد"));
    Overlay::closeTop();
}

// A copy taken from the snackbar after the sheet has closed marks nothing and
// leaves nothing behind.
TEST_F(DebtReminderSheetTest, ACopyAfterTheSheetClosedIsHarmless)
{
    platform::RecordingUrlLauncher launcher;
    launcher.result = false;
    platform::ScopedUrlLauncher scope(launcher);
    auto window = shell_test::makeWindow();
    Overlay *overlay = showDebtReminderSheet(window.get(), *store, building.id);
    auto *sheet = qobject_cast<DebtReminderSheet *>(overlay->content());
    ASSERT_NE(sheet, nullptr);
    sheet->send(u4.id);
    ASSERT_TRUE(window->messenger().hasCurrent());
    const QPointer<DebtReminderSheet> watched(sheet);
    Overlay::closeTop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watched) << "the sheet goes with its overlay";
    window->messenger().triggerAction();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), statementSmsText(*store, stored(u4)));
    window->messenger().closeAll();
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
    // No SMS application: the failure snackbar offers the text, and the row still reads «ارسال».
    launcher.result = false;
    shell_test::savePagePictures(
        QStringLiteral("reports"), QStringLiteral("debt-reminder-sheet-refused"), [] { return new QWidget; },
        [this](QWidget *page) {
            Overlay *o = showDebtReminderSheet(page, *store, building.id);
            static_cast<DebtReminderSheet *>(o->content())->send(u4.id);
        });
}

} // namespace
