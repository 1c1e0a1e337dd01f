/*
 * Drives the settings page by clicks, wheel and key events and checks both what reaches the store
 * and what the page shows. The SettingsTest cases build a SettingsPage on the fixture's store;
 * where layout, focus or navigation matter, the page is pushed on the window's navigator first.
 * Values written by the controls are read back through setting(). The last test starts a whole
 * RootApp on a temporary directory, so that a click has to change the application theme and
 * restyle the page that is already open. Images are written only when RAVELTO_TEST_OUTPUT names a
 * directory.
 */
#include "app/root_app.h"
#include "app/settings_page.h"
#include "buildings/bank_cards.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/entry_row.h"
#include "kit/icons.h"
#include "kit/messenger.h"
#include "kit/navigator.h"
#include "kit/segmented_choice.h"
#include "platform/url_launcher.h"
#include "shell_test_support.h"

#include <QComboBox>
#include <QDir>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <gtest/gtest.h>

using namespace ravelto;
using namespace ravelto::ui;

namespace {

class SettingsTest : public shell_test::WindowWithStore {
protected:
    QString setting(const char *key)
    {
        return store->setting(QString::fromLatin1(key), QStringLiteral("<none>"));
    }
};

TEST_F(SettingsTest, ControlsWriteTheStoredValues)
{
    // The store holds none of these settings yet, so the four checks below pin down the defaults.
    SettingsPage page(*store);
    EXPECT_EQ(page.themeChoice()->selected(), 0);
    EXPECT_EQ(page.textSizeChoice()->selected(), 0);
    EXPECT_EQ(page.overdueChoice()->currentText(), QStringLiteral("۱۵ روز"));
    EXPECT_TRUE(page.autoOpenSwitch()->isChecked());

    page.themeChoice()->buttons()[0]->click(); // already selected: nothing stored
    EXPECT_EQ(setting("themeMode"), "<none>");
    page.themeChoice()->buttons()[2]->click();
    EXPECT_EQ(setting("themeMode"), "dark");
    // The order of the three clicks matters: the middle size is chosen first so that the click on
    // index 0 is a real change and writes "1.0". On a fresh page index 0 is already selected, and
    // such a click stores nothing.
    page.textSizeChoice()->buttons()[1]->click();
    EXPECT_EQ(setting("ui.fontScale"), "1.15");
    page.textSizeChoice()->buttons()[0]->click();
    EXPECT_EQ(setting("ui.fontScale"), "1.0"); // normal is stored as "1.0"
    page.textSizeChoice()->buttons()[2]->click();
    EXPECT_EQ(setting("ui.fontScale"), "1.3");
    page.highContrastSwitch()->click();
    EXPECT_EQ(setting("ui.highContrast"), "1");
    // This switch starts on, so one click turns it off and stores "0", while the contrast switch
    // above starts off and stores "1".
    page.autoOpenSwitch()->click();
    EXPECT_EQ(setting("ui.autoOpenSingle"), "0");
    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the signal is sent by hand after the index is moved. Index 2 is the offer of 30 days.
    page.overdueChoice()->setCurrentIndex(2);
    Q_EMIT page.overdueChoice()->activated(2);
    EXPECT_EQ(setting("ui.overdueDays"), "30");
}

// Scrolling the page past the overdue drop-down must not pick another threshold.
TEST_F(SettingsTest, WheelOverTheOverdueChoiceWritesNothing)
{
    SettingsPage page(*store);
    QComboBox *overdue = page.overdueChoice();
    const QPointF at(overdue->rect().center());
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the user. A plain
    // QComboBox would step to its next entry on it.
    QWheelEvent wheel(at, overdue->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // sendEvent() delivers at once and leaves the event with the caller, so its accepted flag can
    // be read on the next line.
    QApplication::sendEvent(overdue, &wheel);
    EXPECT_FALSE(wheel.isAccepted()); // left to the page's scroll area
    EXPECT_EQ(overdue->currentText(), QStringLiteral("۱۵ روز"));
    EXPECT_EQ(setting("ui.overdueDays"), "<none>");
}

// The values are stored before the page is built, so its first reading is what is tested. A scale
// of 1.2 is 0.05 from 1.15 and 0.1 from 1.3, hence index 1; 20 days are 5 from 15 and 10 from 30,
// hence 15. "light" is an offer itself and selects index 1.
TEST_F(SettingsTest, StoredValuesOutsideTheOffersShowTheNearest)
{
    store->setSetting("ui.fontScale", "1.2");
    store->setSetting("ui.overdueDays", "20");
    store->setSetting("themeMode", "light");
    SettingsPage page(*store);
    EXPECT_EQ(page.textSizeChoice()->selected(), 1);
    EXPECT_EQ(page.overdueChoice()->currentText(), QStringLiteral("۱۵ روز"));
    EXPECT_EQ(page.themeChoice()->selected(), 1);
}

TEST_F(SettingsTest, CardsReplaceTheHintAndTheMailLink)
{
    SettingsPage page(*store);
    EXPECT_NE(page.findChild<QWidget *>("cardsHint"), nullptr);
    BankCard c;
    c.id = "k1";
    c.holderName = QStringLiteral("علی");
    c.cardNumber = QStringLiteral("6037991122334455");
    store->saveBankCard(c, true);
    // Refreshes the page directly, so the test need not run the event loop for the saved card to
    // appear.
    page.refreshNow();
    // A widget given to deleteLater() stays a child of its parent until this event is delivered.
    // Without the flush, findChild() below could still come upon a hint that is already on its way
    // out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page.findChildren<BankCardTile *>().size(), 1);
    EXPECT_EQ(page.findChild<QWidget *>("cardsHint"), nullptr);

    // The encoded form is compared because the space in the subject has to be "%20": a "+" stands
    // for itself in a mailto address.
    EXPECT_EQ(QString::fromLatin1(SettingsPage::supportMailLink().toEncoded()),
              QStringLiteral("mailto:") + QStringLiteral(RAVELTO_SUPPORT_EMAIL) +
                  QStringLiteral("?subject=Ravelto%20App"));
    platform::RecordingUrlLauncher launcher;
    // Declared after the launcher it refers to, so it is destroyed first, while that launcher
    // still exists.
    platform::ScopedUrlLauncher scoped(launcher);
    QWidget *row = page.findChild<QWidget *>("supportMailRow");
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].scheme(), QStringLiteral("mailto"));
    // No mail application: the address itself, with the offer to copy it.
    launcher.result = false;
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // The page was never put into the window, yet its snack arrives at the window's messenger. The
    // pointer is asserted before its fields are read.
    const SnackSpec *snack = window->messenger().current();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->message, QStringLiteral(RAVELTO_SUPPORT_EMAIL));
    EXPECT_EQ(snack->actionLabel, QStringLiteral("کپی نشانی"));
    window->messenger().closeAll();
}

// The account section comes first; the wipe sits alone in the danger zone after the
// exit card, and the data card holds only the routine rows.
TEST_F(SettingsTest, SectionsRunFromTheAccountToTheDangerZoneAndAbout)
{
    // The checks compare positions on screen, so the page needs a real size and a finished layout:
    // resize, push, then let the pending events run.
    window->resize(1100, 900);
    auto *page = new SettingsPage(*store);
    window->navigator().push(page);
    QApplication::processEvents();
    // Maps each widget's origin into the page's coordinates, which makes widgets inside different
    // cards comparable. It needs a widget that lies inside the page.
    auto top = [page](const QWidget *w) { return w->mapTo(page, QPoint()).y(); };

    QList<const SectionHeader *> headers;
    for (const SectionHeader *h : page->findChildren<SectionHeader *>())
        headers.append(h);
    // findChildren() follows the object tree, not the screen, so the headers are sorted by their
    // top edge before the titles are compared.
    std::sort(headers.begin(), headers.end(),
              [&](const SectionHeader *a, const SectionHeader *b) { return top(a) < top(b); });
    QStringList titles;
    for (const SectionHeader *h : headers)
        titles << h->titleLabel()->plainText();
    EXPECT_EQ(titles, QStringList({QStringLiteral("حساب"), QStringLiteral("ظاهر برنامه"),
                                   QStringLiteral("دسته‌بندی‌های سفارشی هزینه"),
                                   QStringLiteral("کارت‌های بانکی مدیریت"),
                                   QStringLiteral("پشتیبان‌گیری و انتقال داده"),
                                   QStringLiteral("منطقه خطر"), QStringLiteral("درباره")}));

    // Each card holds its own rows, in order, and no other.
    const struct {
        const char *card;
        QStringList rows;
    } cards[] = {
        {"accountCard", {"accountEntry", "cloudSyncEntry", "supportEntry"}},
        {"dataCard", {"backupRow", "restoreRow", "deviceSyncRow"}},
        {"dangerCard", {"wipeRow"}},
    };
    for (const auto &c : cards) {
        auto *card = page->findChild<QWidget *>(QString::fromLatin1(c.card));
        ASSERT_NE(card, nullptr) << c.card;
        QList<QWidget *> rows;
        // Only direct children with an object name count as rows; unnamed ones are passed over,
        // and so is whatever is nested within a row.
        for (QWidget *w : card->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (!w->objectName().isEmpty())
                rows.append(w);
        std::sort(rows.begin(), rows.end(), [&](QWidget *a, QWidget *b) { return top(a) < top(b); });
        QStringList names;
        for (QWidget *w : rows)
            names << w->objectName();
        EXPECT_EQ(names, c.rows) << c.card;
    }
    const int exitRow = top(page->findChild<QWidget *>(QStringLiteral("exitRow")));
    // The headers are sorted from top to bottom by now, so index 5 is the sixth title of the list
    // above, the danger zone.
    const int danger = top(headers[5]);
    EXPECT_LT(top(page->findChild<QWidget *>(QStringLiteral("dataCard"))), exitRow);
    EXPECT_LT(exitRow, danger);
    EXPECT_LT(danger, top(page->findChild<QWidget *>(QStringLiteral("wipeRow"))));

    // The account rows as they read: the cloud and support rows say what they are for.
    const struct {
        const char *row;
        QStringList texts;
    } rows[] = {
        {"accountEntry", {QStringLiteral("حساب کاربری")}},
        {"cloudSyncEntry",
         {QStringLiteral("همگام‌سازی ابری"),
          QStringLiteral("پشتیبان روی سرور و انتقال داده به کاربر دیگر")}},
        {"supportEntry",
         {QStringLiteral("پشتیبانی و تیکت"),
          QStringLiteral("ارسال سوال یا مشکل و پیگیری پاسخ‌ها")}},
    };
    for (const auto &r : rows) {
        QStringList texts;
        // The labels are taken in child order, without sorting, so each row must hold its title
        // before its description.
        for (TextLabel *label :
             page->findChild<QWidget *>(QString::fromLatin1(r.row))->findChildren<TextLabel *>())
            texts << label->plainText();
        EXPECT_EQ(texts, r.texts) << r.row;
    }
}

// The icons the rows are known by, and the sizes they are drawn at.
TEST_F(SettingsTest, RowsShowTheirIcons)
{
    SettingsPage page(*store);
    const auto *theme = page.findChild<SegmentedChoice *>(QStringLiteral("themeChoice"));
    ASSERT_NE(theme, nullptr);
    QStringList segments;
    // The icons also fix what the indexes mean in the other tests: 0 follows the system, 1 is
    // light, 2 is dark.
    for (const SegmentedChoice::Segment &s : theme->segments())
        segments << s.icon;
    EXPECT_EQ(segments, QStringList({QStringLiteral("brightness_auto"), QStringLiteral("light_mode"),
                                     QStringLiteral("dark_mode")}));
    EXPECT_EQ(theme->buttons()[0]->iconSize(), QSize(18, 18));
    const auto *overdue = page.findChild<QWidget *>(QStringLiteral("overdueRow"));
    ASSERT_NE(overdue, nullptr);
    ASSERT_NE(overdue->findChild<IconLabel *>(), nullptr);
    EXPECT_EQ(overdue->findChild<IconLabel *>()->iconName(), QStringLiteral("timer"));
    const struct {
        const char *row;
        const char *icon;
        double size;
    } rows[] = {{"supportMailRow", "code", 20}, {"wipeRow", "delete_forever", 22}};
    for (const auto &r : rows) {
        // A missing row and a row of another type both end as null here, since dynamic_cast of a
        // null pointer is null, so one assertion covers both.
        const auto *row = dynamic_cast<EntryRow *>(page.findChild<QWidget *>(QString::fromLatin1(r.row)));
        ASSERT_NE(row, nullptr) << r.row;
        EXPECT_EQ(row->iconName(), QString::fromLatin1(r.icon)) << r.row;
        EXPECT_EQ(row->iconSize(), r.size) << r.row;
    }
    // Needs no null check of its own: the loop above has already asserted that this row is an
    // EntryRow.
    const auto *mail = dynamic_cast<EntryRow *>(page.findChild<QWidget *>(QStringLiteral("supportMailRow")));
    ASSERT_NE(mail->subtitle(), nullptr);
    EXPECT_EQ(mail->subtitle()->plainText(), QStringLiteral(RAVELTO_SUPPORT_EMAIL));
    EXPECT_EQ(mail->subtitle()->baseSize(), 12);
}

// Tab reaches the rows of action and Enter runs them.
TEST_F(SettingsTest, EnterOnARowOfActionOpensItsPage)
{
    auto *page = new SettingsPage(*store);
    window->navigator().push(page);
    QApplication::processEvents();
    QWidget *sync = page->findChild<QWidget *>(QStringLiteral("cloudSyncEntry"));
    ASSERT_NE(sync, nullptr);
    // focusPolicy() is a set of bits, so a row that also takes focus by click passes too.
    EXPECT_TRUE(sync->focusPolicy() & Qt::TabFocus);
    shell_test::expectRingOnlyFromTheKeyboard(sync);
    // Focus is set anew after the helper has run, with the reason that a real Tab press would
    // give.
    sync->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sync, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_NE(window->navigator().top(), page);
    EXPECT_EQ(window->navigator().top()->objectName(), QStringLiteral("cloudSyncPage"));
}

// Saves ten pictures, five looks at two widths each, under names such as "light-360.png". Apart
// from the saving itself it asserts nothing, so the pictures are there to be looked at.
TEST_F(SettingsTest, Renders)
{
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (out.isEmpty())
        GTEST_SKIP() << "RAVELTO_TEST_OUTPUT not set";
    BankCard c;
    c.id = "k1";
    c.holderName = QStringLiteral("علی رضایی");
    c.bankName = QStringLiteral("ملت");
    c.cardNumber = QStringLiteral("6037991122334455");
    c.isDefault = true;
    store->saveBankCard(c, true);
    QDir().mkpath(out + QStringLiteral("/settings"));
    struct Look {
        const char *name;
        bool dark, contrast;
        double scale;
    } looks[] = {{"light", false, false, 1.0},
                 {"dark", true, false, 1.0},
                 {"contrast", false, true, 1.0},
                 {"dark-contrast", true, true, 1.0},
                 {"light-large", false, false, 1.3}};
    for (const Look &look : looks) {
        // The theme is applied before the page is built, so the page is constructed in the look it
        // is drawn in.
        applyThemeToApplication(buildTheme(look.dark, look.contrast, look.scale));
        for (int width : {360, 1100}) {
            window->resize(width, 1900);
            auto *page = new SettingsPage(*store);
            window->navigator().push(page);
            QApplication::processEvents();
            ASSERT_TRUE(
                window->grab().save(out + QStringLiteral("/settings/%1-%2.png").arg(look.name).arg(width)));
            // The page is popped before the next size, so each picture shows a newly built one.
            window->navigator().pop();
            QApplication::processEvents();
        }
    }
}

} // namespace

namespace {

// Through the real frame: each switch in the settings restyles the open page at once.
TEST(SettingsFrame, ThemeTextSizeAndContrastFollowAtOnce)
{
    // Declared before the RootApp, so the directory is removed only after the application working
    // in it is gone.
    QTemporaryDir dir;
    RootApp root(dir.path());
    root.start();
    // Start-up finishes through the event loop; the page below is built from the root's store only
    // once the home is showing.
    QTRY_VERIFY(root.showingHome());
    auto *page = new SettingsPage(*root.store());
    root.window().resize(1000, 900);
    root.window().navigator().push(page);
    QApplication::processEvents();
    EXPECT_FALSE(currentTheme().dark);

    page->themeChoice()->buttons()[2]->click(); // تیره
    // The click does not have to change the theme within the same call, so the new state is waited
    // for instead of read at once.
    QTRY_VERIFY(currentTheme().dark);
    QApplication::processEvents();
    EXPECT_EQ(page->themeChoice()->selected(), 2);
    // currentTheme() is read after the switch, so the colour looked for is the dark scheme's: a
    // button still painted in the light one would not do.
    EXPECT_TRUE(shell_test::drawsColour(page->themeChoice()->buttons()[2],
                                        currentTheme().scheme.secondaryContainer, 2));

    page->textSizeChoice()->buttons()[2]->click(); // خیلی بزرگ
    // The dark choice is left on, so size and contrast come on top of it and the picture below
    // shows all three together.
    QTRY_COMPARE(currentTheme().textScale, 1.3);
    page->highContrastSwitch()->click();
    QTRY_VERIFY(currentTheme().highContrast);
    QApplication::processEvents();
    EXPECT_TRUE(page->highContrastSwitch()->isChecked());
    const QString out = qEnvironmentVariable("RAVELTO_TEST_OUTPUT");
    if (!out.isEmpty()) {
        QDir().mkpath(out + QStringLiteral("/settings"));
        QTest::qWait(400); // the cross-fade of the theme switch
        root.window().grab().save(out + QStringLiteral("/settings/frame-after-switches.png"));
    }
    root.window().navigator().popToRoot();
    // The theme belongs to the whole application and would carry over into later tests of the same
    // process, so the plain light one is put back.
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

} // namespace
