#include "buildings/service_contacts.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/form_sheet.h"
#include "kit/navigator.h"
#include "platform/url_launcher.h"
#include "shell_test_support.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class Contacts : public shell_test::WindowWithStore {
protected:
    void add(const QString &name, const QString &job, const QString &phone)
    {
        ServiceContact c;
        c.id = newId();
        c.name = name;
        c.job = job;
        c.phone = phone;
        store->saveServiceContact(c, true);
    }
    FormField *field(const char *name) { return Overlay::top()->findChild<FormField *>(name); }
};

TEST_F(Contacts, SearchFieldFromSixAndFilter)
{
    ServiceContactsPage page(*store);
    QAbstractItemModelTester tester(page.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    page.resize(400, 700);
    page.show();
    EXPECT_TRUE(page.emptyState()->isVisible());
    for (int i = 0; i < 5; ++i)
        add(QStringLiteral("سرویس‌کار %1").arg(i), QStringLiteral("برق‌کار"),
            QStringLiteral("0912000000%1").arg(i));
    page.refreshNow();
    EXPECT_FALSE(page.searchField()->isVisible());
    add(QStringLiteral("حسن"), QStringLiteral("لوله‌کش"), QStringLiteral("09197654321"));
    page.refreshNow();
    EXPECT_TRUE(page.searchField()->isVisible());
    page.searchField()->setText(QStringLiteral("۷۶۵ ۴"));
    ASSERT_EQ(page.model()->rowCount(), 1);
    EXPECT_EQ(page.model()->at(0).name, QStringLiteral("حسن"));
    page.searchField()->setText(QStringLiteral("نقاش"));
    EXPECT_TRUE(page.emptyState()->isVisible());
    EXPECT_EQ(page.emptyState()->titleLabel()->plainText(),
              QStringLiteral("نتیجه‌ای پیدا نشد"));
}

TEST_F(Contacts, CallAndSmsOpenDigitOnlyLinks)
{
    EXPECT_EQ(contactCallLink(QStringLiteral("۰۹۱۲ ۱۲۳-۴۵۶۷")).toString(), QStringLiteral("tel:09121234567"));
    EXPECT_EQ(contactSmsLink(QStringLiteral("+98 912")).toString(), QStringLiteral("sms:+98912"));
    add(QStringLiteral("حسن"), QStringLiteral("لوله‌کش"), QStringLiteral("09197654321"));
    ServiceContactsPage page(*store);
    page.resize(400, 700);
    page.show();
    QApplication::processEvents();
    platform::RecordingUrlLauncher launcher;
    platform::ScopedUrlLauncher scoped(launcher);
    const QRect row = page.list()->visualRect(page.model()->index(0));
    // Right to left: the SMS button at the far left, the call button beside it.
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 28, row.top() + 33));
    QTest::mouseClick(page.list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 68, row.top() + 33));
    ASSERT_EQ(launcher.opened.size(), 2);
    EXPECT_EQ(launcher.opened[0].toString(), QStringLiteral("sms:09197654321"));
    EXPECT_EQ(launcher.opened[1].toString(), QStringLiteral("tel:09197654321"));
}

TEST_F(Contacts, EditorValidatesSuggestsAndSavesDigits)
{
    showServiceContactEditor(*store);
    field("phoneField")->setText(QStringLiteral("تلفن"));
    shell_test::click(shell_test::overlayButton("mainButton"));
    EXPECT_EQ(field("nameField")->error(), QStringLiteral("نام الزامی است"));
    EXPECT_EQ(field("phoneField")->error(), QStringLiteral("شماره تماس الزامی است"));
    field("nameField")->setText(QStringLiteral("رضا"));
    field("jobField")->setText(QStringLiteral("چیزی"));
    shell_test::click(Overlay::top()->findChild<ChoiceChip *>("job2"));
    EXPECT_EQ(field("jobField")->text(), QStringLiteral("سرویس آسانسور"));
    field("phoneField")->setText(QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷"));
    shell_test::click(shell_test::overlayButton("mainButton"));
    QApplication::processEvents();
    ASSERT_EQ(store->serviceContacts().size(), 1);
    EXPECT_EQ(store->serviceContacts()[0].phone, QStringLiteral("09121234567"));
}

TEST_F(Contacts, JobSuggestionsWrapSixApart)
{
    for (const int width : {360, 1000}) {
        window->resize(width, 900);
        showServiceContactEditor(*store);
        QApplication::processEvents();
        auto *box = Overlay::top()->findChild<QWidget *>("jobChips");
        ASSERT_NE(box, nullptr);
        EXPECT_GE(shell_test::expectChipsWrap(box, 6), width == 360 ? 2 : 1) << width;
        Overlay::closeTop();
        QApplication::processEvents();
    }
}

TEST_F(Contacts, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    add(QStringLiteral("حسن رضایی"), QStringLiteral("لوله‌کش"), QStringLiteral("09197654321"));
    add(QStringLiteral("علی برقی"), QStringLiteral("برق‌کار"), QStringLiteral("09121112233"));
    add(QStringLiteral("آسانسور پارس"), QStringLiteral("سرویس آسانسور"), QStringLiteral("02188776655"));
    QDir().mkpath(out + QStringLiteral("/contacts"));
    struct Look {
        const char *name;
        bool dark, contrast;
    } looks[] = {{"light", false, false}, {"dark", true, false}, {"contrast", false, true}};
    for (const Look &look : looks) {
        applyThemeToApplication(buildTheme(look.dark, look.contrast, 1.0));
        for (int width : {360, 1000}) {
            window->resize(width, 720);
            window->navigator().push(new ServiceContactsPage(*store));
            QApplication::processEvents();
            ASSERT_TRUE(window->grab().save(
                out + QStringLiteral("/contacts/page-%1-%2.png").arg(look.name).arg(width)));
            showServiceContactEditor(*store, store->serviceContacts()[0]);
            QTest::qWait(350);
            ASSERT_TRUE(window->grab().save(
                out + QStringLiteral("/contacts/editor-%1-%2.png").arg(look.name).arg(width)));
            Overlay::closeTop();
            window->navigator().popToRoot();
            QTest::qWait(50);
        }
    }
}

} // namespace
