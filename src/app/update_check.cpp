/*
 * Carries an update offer from the start-up check to the user. A reply from the service arrives
 * asynchronously in runUpdateCheck, which drops it when the check failed, when it holds no info or
 * when the gate is gone. A forced version then replaces the gate's content with UpdateGate, while
 * an optional one passes the skipped-version test and opens a dialog one event-loop turn later.
 * Both ways end in openUpdateLink, whose errors reach the user through the guarded callbacks
 * around it. The skipped version lives in the store's settings, where the dialog writes it and the
 * next check reads it.
 */
#include "app/update_check.h"

#include "app/app_gate.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/theme.h"
#include "reports/message_senders.h"
#include "sync/cloud_page_kit.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace ravelto::ui {

namespace {
constexpr int kGateWidth = 420;
constexpr double kBadgeSize = 84;
constexpr double kBadgeRadius = 24;
constexpr double kGateTitleSize = 20;
constexpr double kGateTextSize = 13.5;
constexpr double kChangesTitleSize = 13;
constexpr double kChangesSize = 12.5;

QString trimmedChangelog(const exchange::UpdateInfo &info)
{
    // A missing changelog and one of blanks alone both come out empty, so callers need a single
    // test to leave out the heading and the card.
    return info.changelog.value_or(QString()).trimmed();
}
} // namespace

bool isSkippedVersion(const exchange::CloudService &cloud, const QString &version)
{
    const auto &settings = cloud.store().settings();
    const auto it = settings.constFind(kSkippedVersionKey);
    // With no stored key nothing counts as skipped. The match is on the whole string: after
    // skipping "2.1.0", a version "2.1.1" is offered again.
    return it != settings.constEnd() && *it == version;
}

void openUpdateLink(const QString &url)
{
    const QUrl link(url, QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QStringLiteral("https") || link.host().isEmpty())
        throw Error(QStringLiteral("پیوند دانلود نسخه جدید معتبر نیست."));
    // No browser takes it (a bare desktop): the link itself, to copy into one.
    const QString failed = QStringLiteral("پیوند دانلود باز نشد.");
    openLinkOrOfferCopy(nullptr, link, failed, failed, copyLinkOffer(url));
}

void runUpdateCheck(AppGate &gate)
{
    // The reply comes after this function has returned, and the gate may have been destroyed by
    // then; the QPointer turns null in that case, which a plain pointer or reference would not
    // show.
    QPointer<AppGate> alive(&gate);
    exchange::CloudService(gate.store())
        .fetchUpdateInfo(guarded([alive](exchange::ApiResult<std::optional<exchange::UpdateInfo>> r) {
            std::optional<exchange::UpdateInfo> info;
            try {
                // get() throws for a failed result. Catching it here keeps the error from reaching
                // guarded, which would show it.
                info = r.get();
            } catch (...) {
                return; // nothing is said of a failed check
            }
            if (!alive || !info)
                return;
            // Tested before the skipped version, so a version the user once skipped still blocks
            // the application when it is later marked as forced.
            if (info->force) {
                alive->showForcedUpdate(new UpdateGate(*info));
                return;
            }
            if (isSkippedVersion(exchange::CloudService(alive->store()), info->version))
                return;
            // After the next frame, and only while the gate is still in a shown window: a page
            // opened over the home (the only building, opened at start) hides the gate but
            // leaves it there, and the dialog opens over the whole window.
            QTimer::singleShot(0, alive, guarded([alive, info = *info] {
                                   // These conditions are tested when the timer fires, since the
                                   // window may have closed or a forced page may have appeared
                                   // after it was set. The info is captured by value because the
                                   // reply's own copy ends with the outer callback.
                                   if (alive && alive->window()->isVisible() && !alive->forcedUpdateShown())
                                       showUpdateDialog(*alive, info);
                               }));
        }));
}

void showUpdateDialog(AppGate &gate, const exchange::UpdateInfo &info)
{
    QString body = QStringLiteral("نسخه ") + info.version + QStringLiteral(" منتشر شده است.");
    const QString changes = trimmedChangelog(info);
    if (!changes.isEmpty())
        body += QStringLiteral("\n\nتغییرات:\n") + changes;
    // The answer comes after this function has returned, so the callback keeps a pointer, and the
    // store must outlive the dialog.
    AppStore *store = &gate.store();
    // The second argument of each button is the answer the callback compares. Another answer
    // matches neither branch and stores nothing, and choosing the download does not mark the
    // version as skipped either.
    DialogBuilder()
        .objectName(QStringLiteral("updateDialog"))
        .title(QStringLiteral("نسخه جدید در دسترس است"))
        .message(body, 13, 1.9)
        .button(QStringLiteral("بعدا"), QStringLiteral("later"), ButtonVariant::text, std::nullopt,
                QStringLiteral("laterButton"))
        .button(QStringLiteral("دانلود"), QStringLiteral("download"), ButtonVariant::filled, std::nullopt,
                QStringLiteral("downloadButton"), QStringLiteral("download"))
        .open(&gate, guarded([store, info](const QVariant &answer) {
            if (answer.toString() == QStringLiteral("later"))
                store->setSetting(kSkippedVersionKey, info.version);
            else if (answer.toString() == QStringLiteral("download"))
                openUpdateLink(info.url);
        }));
}

UpdateGate::UpdateGate(const exchange::UpdateInfo &info, QWidget *parent) : QWidget(parent), m_info(info)
{
    setObjectName(QStringLiteral("updateGate"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page grow to the viewport, which gives the stretches above and below the column
    // room to centre it. Content taller than the window scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keepScrollBarRoom(scroll);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("updateGateContent"));
    auto *centre = new QVBoxLayout(page);
    centre->setContentsMargins(besideScrollBar(QMargins(24, 24, 24, 24), scroll));
    centre->addStretch(1);
    auto *column = new QWidget(page);
    auto *col = new QVBoxLayout(column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(
        new GradientBadge(kBadgeSize, kBadgeRadius, QStringLiteral("system_update"), {}, 40, true, column), 0,
        Qt::AlignHCenter);
    col->addSpacing(20);
    auto *title =
        new TextLabel(QStringLiteral("به‌روزرسانی لازم است"), kGateTitleSize, 700, column);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(10);
    // The version is isolated so that its digits and dots keep their left-to-right order inside
    // the Persian sentence.
    auto *text = new TextLabel(
        QStringLiteral("نسخه جدید ") + ltrIsolate(info.version) +
            QStringLiteral(
                " منتشر شده و برای ادامه استفاده از اپ، به‌روزرسانی الزامی است. "
                "داده‌های شما دست‌نخورده باقی می‌ماند."),
        kGateTextSize, 400, column);
    text->setObjectName(QStringLiteral("updateGateText"));
    text->setTone(TextTone::muted);
    text->setLineHeight(1.9);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text);
    const QString changes = trimmedChangelog(info);
    if (!changes.isEmpty()) {
        col->addSpacing(16);
        QWidget *card = makeCard(column);
        card->setObjectName(QStringLiteral("changelogCard"));
        auto *cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(16, 16, 16, 16);
        cardCol->setSpacing(6);
        cardCol->addWidget(new TextLabel(QStringLiteral("تغییرات این نسخه:"), kChangesTitleSize, 700, card));
        auto *log = new TextLabel(changes, kChangesSize, 400, card);
        log->setTone(TextTone::muted);
        log->setLineHeight(1.9);
        log->setWordWrap(true);
        cardCol->addWidget(log);
        col->addWidget(card);
    }
    col->addSpacing(20);
    auto *download = new QPushButton(QStringLiteral("دانلود نسخه جدید"), column);
    download->setObjectName(QStringLiteral("downloadButton"));
    setButtonVariant(download, ButtonVariant::filled);
    setThemedIcon(download, QStringLiteral("download"), TextTone::onPrimary, 20);
    download->setMinimumHeight(50);
    // The link is copied into the callback because the info passed in may end soon after
    // construction, as it does in runUpdateCheck. An invalid link throws from openUpdateLink, and
    // guarded handles that with this page still in place.
    connect(download, &QPushButton::clicked, this, guarded([url = info.url] { openUpdateLink(url); }));
    col->addWidget(download);
    col->addSpacing(10);
    auto *close = new QPushButton(QStringLiteral("بستن برنامه"), column);
    close->setObjectName(QStringLiteral("closeAppButton"));
    setButtonVariant(close, ButtonVariant::outlined);
    close->setMinimumHeight(50);
    connect(close, &QPushButton::clicked, this, guarded([] { exitApp(); }));
    col->addWidget(close);
    addCentredColumn(centre, column, kGateWidth);
    centre->addStretch(1);
    // Comes last because QScrollArea expects the widget's layout to be set beforehand. It also
    // takes ownership of the page, which was created without a parent.
    scroll->setWidget(page);
}

} // namespace ravelto::ui
