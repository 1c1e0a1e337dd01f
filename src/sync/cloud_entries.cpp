/*
 * Opens the cloud screens from the rest of the app and shows how automatic sync is doing. Each
 * entry row pushes its page on the navigator; the account row first asks the stored session
 * whether to show the account or the sign-in page. The status tile reads the session and the last
 * sync error from the store, and reads them again whenever its store listener fires. Rows and tile
 * keep a pointer or reference to the store, so the store must outlive them.
 */
#include "sync/cloud_entries.h"

#include "core/store.h"
#include "exchange/cloud_service.h"
#include "exchange/workspace_sync.h"
#include "kit/entry_row.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/store_listener.h"
#include "kit/theme_follow.h"
#include "sync/account_page.h"
#include "sync/cloud_page_kit.h"
#include "sync/cloud_sync_page.h"
#include "sync/sign_in_page.h"
#include "sync/support_tickets_page.h"

#include <QPointer>

namespace ravelto::ui {

namespace {
constexpr double kTileIconSize = 22;
const QColor kOkGreen(0x10, 0xB9, 0x81);
const QColor kCloudSyncColor(0x0E, 0xA5, 0xE9);
} // namespace

void openAccount(AppStore &store)
{
    if (exchange::CloudService(store).isSignedIn())
        return pushPage(new AccountPage(store));
    auto *signIn = new SignInPage(store);
    // The callback runs later, when the page may have been closed, so it holds the page weakly and
    // does nothing if the page or the navigator has gone.
    QPointer<SignInPage> page(signIn);
    AppStore *storePtr = &store;
    signIn->setOnSignedIn([page, storePtr] {
        Navigator *nav = Navigator::instance();
        if (!page || !nav)
            return;
        // The sign-in page is taken out before the account page goes in, so going back from the
        // account doesn't lead to a sign-in form that has done its work.
        nav->remove(page);
        nav->push(new AccountPage(*storePtr));
    });
    pushPage(signIn);
}

QList<QWidget *> makeCloudEntryRows(AppStore &store)
{
    AppStore *s = &store;
    QWidget *account = makeEntryRow(
        QStringLiteral("account_circle"), [] { return kCloudIndigoColor; }, QStringLiteral("حساب کاربری"), {},
        guarded([s] { openAccount(*s); }));
    account->setObjectName(QStringLiteral("accountEntry"));
    QWidget *sync = makeEntryRow(
        QStringLiteral("cloud_sync"), [] { return kCloudSyncColor; },
        QStringLiteral("همگام‌سازی ابری"),
        QStringLiteral("پشتیبان روی سرور و انتقال داده به کاربر دیگر"),
        guarded([s] { pushPage(new CloudSyncPage(*s)); }));
    sync->setObjectName(QStringLiteral("cloudSyncEntry"));
    QWidget *support = makeEntryRow(
        QStringLiteral("support_agent"), [] { return kOkGreen; }, QStringLiteral("پشتیبانی و تیکت"),
        QStringLiteral("ارسال سوال یا مشکل و پیگیری پاسخ‌ها"),
        guarded([s] { pushPage(new SupportTicketsPage(*s)); }));
    support->setObjectName(QStringLiteral("supportEntry"));
    return {account, sync, support};
}

AutoSyncStatusTile::AutoSyncStatusTile(AppStore &store, QWidget *parent) : QToolButton(parent), m_store(store)
{
    setObjectName(QStringLiteral("autoSyncStatusTile"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, guarded([this] { pushPage(new CloudSyncPage(m_store)); }));
    followTheme(this, [this] { applyIcon(); });
    // Set up before the first refresh() below, so a change of the session or of the sync error
    // reaches the tile without anyone calling it.
    new StoreListener(store, this, [this] { refresh(); });
    refresh();
}

void AutoSyncStatusTile::applyIcon()
{
    setIcon(makeIcon(m_ok ? QStringLiteral("cloud_done") : QStringLiteral("cloud_off"),
                     m_ok ? kOkGreen : kCloudWarnColor, kTileIconSize));
    setIconSize(QSize(kTileIconSize, kTileIconSize));
}

void AutoSyncStatusTile::refresh()
{
    const exchange::CloudService cloud(m_store);
    // Signed out nothing syncs, whatever workspace stays chosen.
    const bool enabled = cloud.isSignedIn() && exchange::isAutoSyncEnabled(cloud);
    setVisible(enabled);
    // A hidden tile keeps its old icon, tooltip and m_ok; they are worked out again on the refresh
    // that shows it.
    if (!enabled)
        return;
    const QString error = m_store.setting(exchange::kLastAutoSyncErrorKey);
    // An empty error setting counts as a good run, so a tile that has never seen a sync starts
    // green and says only that automatic sync is on.
    m_ok = error.isEmpty();
    applyIcon();
    QString tip;
    if (!m_ok)
        tip = QStringLiteral("همگام‌سازی ناموفق: ") + error;
    else if (const std::optional<qint64> last = exchange::lastAutoSyncTime(cloud))
        tip = QStringLiteral("آخرین همگام‌سازی: ") + exchange::relativeTimeText(*last);
    else
        tip = QStringLiteral("همگام‌سازی خودکار روشن است");
    setToolTip(tip);
    setAccessibleName(tip);
}

} // namespace ravelto::ui
