/*
 * Lets the user run a host that another device connects to, or run one exchange with a host named
 * by address and code. Both modes have a panel on the page and setMode shows one at a time. The
 * host panel is cleared and built anew from the state of m_host whenever hosting starts, stops or
 * logs something. On the receiving side, typed input goes straight to runSyncClient, while scanned
 * text is checked, written into the same two fields and then takes the same path. m_busy spans a
 * run from its start until the client reports its end, and keeps this page from starting a second
 * one.
 */
#include "sync/device_sync_page.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/store.h"
#include "exchange/device_sync.h"
#include "exchange/interchange.h"
#include "exchange/sync_host.h"
#include "kit/clear_layout.h"
#include "kit/components.h"
#include "kit/dialog_builder.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/form_sheet.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/segmented_choice.h"
#include "kit/switch_row.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"
#include "platform/barcodes.h"
#include "sync/cloud_page_kit.h"
#include "sync/merge_progress.h"
#include "sync/sync_qr_scan_page.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace ravelto::ui {
namespace {

constexpr int kQrSize = 190;
constexpr double kAddressSize = 20;
constexpr double kCodeSize = 30;

const QString kInfo = QStringLiteral(
    "هر دو دستگاه باید به یک وای‌فای وصل باشند. روی دستگاهی که اطلاعات کامل‌تری دارد «میزبان» را بزنید و روی "
    "دستگاه دیگر «دریافت». همه اطلاعات به‌همراه عکس مدارک منتقل می‌شود؛ از هر مورد، نسخه‌ای که تازه‌تر "
    "ویرایش شده می‌ماند و حذف‌هایی که در یک دستگاه انجام شده، در دیگری هم انجام می‌شود.");

// The QR code on a white box with a thin border (white whatever the theme, so every camera reads it).
class QrBox : public ThemedWidget {
public:
    // The image is made once, from the payload given here. A changed address, port or code
    // therefore needs a new box, which rebuildHostPanel makes.
    QrBox(const QString &payload, QWidget *parent)
        : ThemedWidget(parent), m_image(platform::qrImage(payload, 380))
    {
        setFixedSize(kQrSize, kQrSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pulled in by half a pixel because a pen is centred on its path: the 1-pixel border then
        // falls on whole pixels and is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(currentTheme().divider, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 12, 12);
        // Scaled without smoothing, so the edges between dark and light modules stay hard. The
        // image gets 190 - 2 * 8 = 174 pixels a side, and the white left around it adds to the
        // quiet margin a reader needs.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(rect()).adjusted(8, 8, -8, -8), m_image);
    }

private:
    QImage m_image;
};

// A box tinted with the primary colour (taken when painting).
class TintBox : public ThemedWidget {
public:
    using ThemedWidget::ThemedWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(currentTheme().primary(), 0.10));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
};

// The host's log, newest first, each line after a green check, or a red mark
// when it tells of a failure; painted, one widget for every line there is.
class LogLines : public ThemedWidget {
public:
    // The two lists run in parallel: failures[i] belongs to lines[i]. The widget holds its own
    // lists, so a later log line appears only through a new LogLines.
    LogLines(QStringList lines, QList<bool> failures, QWidget *parent)
        : ThemedWidget(parent), m_lines(std::move(lines)), m_failures(std::move(failures))
    {
        // The lines wrap, so the height depends on the width. A layout that sees this asks
        // heightForWidth for the width it is about to give.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Adds up the same row heights and gaps that paintEvent steps through. The two have to change
    // together, or the last rows no longer fit.
    int heightForWidth(int width) const override
    {
        double y = kPad;
        for (const QString &line : m_lines)
            y += lineHeight(line, width) + kGap;
        return int(std::ceil(y - kGap + kPad));
    }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Theme &theme = currentTheme();
        const QFont font = theme.font(TextRole::bodySmall);
        const double icon = theme.scaled(18);
        double y = kPad;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const QString &line = m_lines[i];
            const double h = lineHeight(line, width());
            // The icon stands at the start of the reading direction. With a width of 300 and an
            // icon of 18, right to left puts it at 300 - 14 - 18 = 268 and the text from 14 to
            // 260; left to right puts it at 14 and the text from 40 to 286.
            const QRectF iconRect(rtl ? width() - kPad - icon : kPad, y, icon, icon);
            // value() gives false for an index past the end, so a line without a flag gets the
            // green check.
            if (m_failures.value(i))
                drawIcon(p, iconRect, QStringLiteral("error"), status::kDebt, icon);
            else
                drawIcon(p, iconRect, QStringLiteral("check_circle"), status::kSettled, icon);
            const QRectF text(rtl ? kPad : kPad + icon + 8, y, textWidth(width()), h);
            // The lines the height was measured with.
            const text_cache::Wrapped lines = wrappedAt(line, width());
            for (qsizetype l = 0; l < lines.lines.size(); ++l)
                paintTextLine(p, QRectF(text.left(), y + lines.lineTop(l), text.width(), lines.lineHeight),
                              lines.lines[l], font, theme.textColor(TextTone::normal), Qt::AlignLeading, rtl);
            y += h + kGap;
        }
    }

private:
    static constexpr double kPad = 14;
    static constexpr double kGap = 10;
    double textWidth(int width) const
    {
        // Takes off both paddings, the icon and the 8 pixels beside it: 300 - 28 - 18 - 8 = 246.
        // The floor of 40 keeps the wrapping width positive when a very narrow width is asked
        // about.
        return std::max(40.0, width - 2 * kPad - currentTheme().scaled(18) - 8);
    }
    text_cache::Wrapped wrappedAt(const QString &line, int width) const
    {
        return text_cache::wrapped(line, currentTheme().font(TextRole::bodySmall), textWidth(width), 0,
                                   text_cache::Breaks::words);
    }
    double lineHeight(const QString &line, int width) const
    {
        // A row is at least as high as its icon: with an icon of 18, text 15 high still takes 18,
        // while text 45 high takes 45.
        return std::max(wrappedAt(line, width).height(), currentTheme().scaled(18));
    }
    QStringList m_lines;
    QList<bool> m_failures;
};

TextLabel *centredText(const QString &text, TextRole role, QWidget *parent)
{
    auto *label = new TextLabel(text, role, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Builds both panels whatever the mode, then brings them to their first state in the last three
// calls. Those have to stay at the end: setBusy uses m_scan and m_receive, rebuildHostPanel uses
// m_hostColumn and can reach m_receive through themeChanged, and setMode uses both panels.
DeviceSyncPage::DeviceSyncPage(AppStore &store, QWidget *parent)
    : Page(store, parent), m_host(std::make_unique<exchange::SyncHost>(store))
{
    setObjectName(QStringLiteral("deviceSyncPage"));
    setTitle(QStringLiteral("همگام‌سازی بین دستگاه‌ها"));
    // The shared default starts as a null address, which is not a loopback one, so m_listen
    // normally keeps its any-IPv4 value.
    if (defaultListenAddress().isLoopback())
        setListenAddress(defaultListenAddress());

    QVBoxLayout *column = scrollColumn();
    column->setSpacing(16);

    // What the two devices need, and what the exchange keeps.
    QWidget *info = makeCard(this);
    auto *infoRow = new QHBoxLayout(info);
    infoRow->setContentsMargins(16, 14, 16, 14);
    infoRow->setSpacing(12);
    infoRow->addWidget(new IconLabel(QStringLiteral("wifi"), 26, TextTone::primary, info), 0, Qt::AlignTop);
    auto *infoText = new TextLabel(kInfo, TextRole::bodySmall, info);
    infoText->setWordWrap(true);
    infoText->setLineHeight(1.7);
    infoRow->addWidget(infoText, 1);
    column->addWidget(info);

    m_modeChoice = new SegmentedChoice({{QStringLiteral("میزبان (ارسال)"), QStringLiteral("wifi_tethering")},
                                        {QStringLiteral("دریافت"), QStringLiteral("download")}},
                                       false, this);
    m_modeChoice->setObjectName(QStringLiteral("modeChoice"));
    m_modeChoice->setSelected(0);
    connect(m_modeChoice, &SegmentedChoice::chosen, this,
            guarded([this](int index) { setMode(index == 0 ? Mode::host : Mode::receive); }));
    column->addWidget(m_modeChoice);
    // How far a merge is: the host's document here, or another device's posted to the host.
    column->addWidget(new MergeProgress(store, this));

    // Host.
    m_hostPanel = new QWidget(this);
    m_hostPanel->setObjectName(QStringLiteral("hostPanel"));
    m_hostColumn = new QVBoxLayout(m_hostPanel);
    m_hostColumn->setContentsMargins(0, 0, 0, 0);
    m_hostColumn->setSpacing(16);
    column->addWidget(m_hostPanel);

    // Receive.
    m_receivePanel = new QWidget(this);
    m_receivePanel->setObjectName(QStringLiteral("receivePanel"));
    auto *receive = new QVBoxLayout(m_receivePanel);
    receive->setContentsMargins(0, 0, 0, 0);
    receive->setSpacing(14);
    m_scan = new QPushButton(QStringLiteral("اسکن QR کد دستگاه میزبان"), m_receivePanel);
    m_scan->setObjectName(QStringLiteral("scanButton"));
    setButtonVariant(m_scan, ButtonVariant::tonal);
    setThemedIcon(
        m_scan, QStringLiteral("qr_code_scanner"), [] { return currentTheme().scheme.onSecondaryContainer; },
        20);
    connect(m_scan, &QPushButton::clicked, this, guarded([this] { joinSyncFromQr(); }));
    receive->addWidget(m_scan);

    auto *manual = new QWidget(m_receivePanel);
    auto *manualRow = new QHBoxLayout(manual);
    manualRow->setContentsMargins(0, 4, 0, 4);
    manualRow->setSpacing(12);
    manualRow->addWidget(makeDivider(manual), 1, Qt::AlignVCenter);
    auto *manualText =
        new TextLabel(QStringLiteral("یا به‌صورت دستی"), TextRole::caption, manual);
    manualText->setTone(TextTone::muted);
    manualRow->addWidget(manualText);
    manualRow->addWidget(makeDivider(manual), 1, Qt::AlignVCenter);
    receive->addWidget(manual);

    m_address = new FormField(QStringLiteral("آدرس دستگاه میزبان"), QStringLiteral("lan"), 1, m_receivePanel);
    m_address->setObjectName(QStringLiteral("addressField"));
    m_address->setHint(QStringLiteral("192.168.1.5"));
    m_address->setLeftToRight();
    m_address->lineEdit()->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoAutoUppercase);
    // The stored address is shown with Persian digits, so the text that runSyncClient later hands
    // to parseSyncAddress can hold them too.
    m_address->setText(toPersianDigits(store.setting(QStringLiteral("lastSyncIp"))));
    receive->addWidget(m_address);

    m_code = new FormField(QStringLiteral("کد اتصال ۶ رقمی"), QStringLiteral("pin"), 1, m_receivePanel);
    m_code->setObjectName(QStringLiteral("codeField"));
    m_code->setLeftToRight();
    m_code->lineEdit()->setMaxLength(6);
    m_code->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Return in the code field starts the run, while in the address field it only moves on to the
    // code, since a run needs both.
    connect(m_code->lineEdit(), &QLineEdit::returnPressed, this, guarded([this] { runSyncClient(); }));
    connect(m_address->lineEdit(), &QLineEdit::returnPressed, m_code->lineEdit(),
            qOverload<>(&QWidget::setFocus));
    receive->addWidget(m_code);

    QWidget *twoWayCard = makeCard(m_receivePanel);
    auto *twoWayColumn = new QVBoxLayout(twoWayCard);
    // The row's words and switch stand inside the card, as in the settings' cards.
    twoWayColumn->setContentsMargins(16, 4, 16, 4);
    twoWayColumn->addWidget(
        makeSwitchRow(QStringLiteral("همگام‌سازی دوطرفه"),
                      QStringLiteral("اطلاعات این دستگاه هم با دستگاه میزبان ادغام شود تا "
                                     "هر دو یکسان شوند"),
                      &m_twoWay, twoWayCard));
    m_twoWay->setObjectName(QStringLiteral("twoWaySwitch"));
    m_twoWay->setChecked(true);
    receive->addWidget(twoWayCard);

    // Made without words or icon; setBusy(false) at the end of the constructor supplies them.
    m_receive = new QPushButton(m_receivePanel);
    m_receive->setObjectName(QStringLiteral("receiveButton"));
    setButtonVariant(m_receive, ButtonVariant::filled);
    connect(m_receive, &QPushButton::clicked, this, guarded([this] { runSyncClient(); }));
    receive->addWidget(m_receive);
    column->addWidget(m_receivePanel);
    column->addStretch(1);

    // The host can change without a click on this page, as when it stops by itself, so the panel
    // follows its signals. With the page as context, the connections end with the page.
    connect(m_host.get(), &exchange::SyncHost::logChanged, this, [this] { rebuildHostPanel(); });
    connect(m_host.get(), &exchange::SyncHost::stoppedByItself, this, [this] { rebuildHostPanel(); });
    setBusy(false);
    rebuildHostPanel();
    setMode(Mode::host);
}

DeviceSyncPage::~DeviceSyncPage()
{
    // Done in the destructor's body, while the members and child widgets still exist: a signal the
    // host sends while stopping can still run rebuildHostPanel.
    m_host->stop();
}

QHostAddress &DeviceSyncPage::defaultListenAddress()
{
    // One address for the whole process, made at the first call and returned by reference so that
    // setDefaultListenAddress can assign to it. Pages already open keep the m_listen they were
    // built with.
    static QHostAddress address;
    return address;
}

void DeviceSyncPage::setDefaultListenAddress(const QHostAddress &address)
{
    defaultListenAddress() = address;
}

void DeviceSyncPage::setListenAddress(const QHostAddress &address, quint16 port)
{
    // Only stored here: a running host is not moved to the new address, yet shownAddresses looks
    // at m_listen at once. Set it before startHosting, so that what is shown and what is listened
    // on agree.
    m_listen = address;
    m_port = port;
}

void DeviceSyncPage::setMode(Mode mode)
{
    // Stopped before the panel is hidden, so that no host runs on with its code and stop button
    // out of sight. A client run is not cancelled by a change of mode in either direction.
    if (mode == Mode::receive)
        stopHosting();
    m_mode = mode;
    m_modeChoice->setSelected(mode == Mode::host ? 0 : 1);
    m_hostPanel->setVisible(mode == Mode::host);
    m_receivePanel->setVisible(mode == Mode::receive);
}

void DeviceSyncPage::startHosting()
{
    try {
        // A failed start ends in a snackbar, not in an exception for the caller. The panel is
        // rebuilt either way from what isRunning says, so the start button is there again if the
        // host did not come up.
        m_host->start(m_listen, m_port);
    } catch (const std::exception &e) {
        showSnack(QStringLiteral("اجرای سرور ممکن نشد: ") + errorText(e), kDangerColor);
    }
    rebuildHostPanel();
}

void DeviceSyncPage::stopHosting()
{
    // With no host running there is nothing to do, so setMode can call this in any state without a
    // needless rebuild.
    if (!m_host->isRunning())
        return;
    m_host->stop();
    rebuildHostPanel();
}

QStringList DeviceSyncPage::shownAddresses() const
{
    // A host bound to loopback cannot be reached at the machine's network addresses, so the
    // loopback one is the only one listed.
    if (m_listen.isLoopback())
        return {m_listen.toString()};
    return m_host->addresses();
}

QString DeviceSyncPage::qrPayload() const
{
    const QStringList addresses = shownAddresses();
    if (!m_host->isRunning() || addresses.isEmpty())
        return {};
    // Only the first address goes into the QR code, although the panel lists every one. The port
    // is passed along even when it is the usual one.
    return exchange::syncQrPayload(addresses.front(), m_host->port(), m_host->code());
}

// Starts from an empty column each time, so nothing outside may hold on to a widget made here;
// m_stop is the one pointer kept, and it is reset along with the layout. The column gets either
// the start button or the card with the stop button, and the log below it in both cases.
void DeviceSyncPage::rebuildHostPanel()
{
    clearLayout(m_hostColumn);
    // themeChanged uses m_stop whenever it is set, so it must not go on pointing to a button that
    // was just cleared away.
    m_stop = nullptr;
    if (!m_host->isRunning()) {
        auto *start = new QPushButton(QStringLiteral("شروع میزبانی"), m_hostPanel);
        start->setObjectName(QStringLiteral("startHostButton"));
        setButtonVariant(start, ButtonVariant::filled);
        setThemedIcon(start, QStringLiteral("play_arrow"), TextTone::onPrimary, 20);
        connect(start, &QPushButton::clicked, this, guarded([this] { startHosting(); }));
        m_hostColumn->addWidget(start);
    } else {
        const QStringList addresses = shownAddresses();
        QWidget *card = makeCard(m_hostPanel);
        card->setObjectName(QStringLiteral("hostCard"));
        auto *inner = new QVBoxLayout(card);
        inner->setContentsMargins(18, 18, 18, 18);
        inner->setSpacing(12);
        auto *lead = centredText(QStringLiteral("روی دستگاه دیگر، حالت «دریافت» را انتخاب و این مشخصات را "
                                                "وارد کنید:"),
                                 TextRole::bodySmall, card);
        lead->setTone(TextTone::muted);
        inner->addWidget(lead);
        // Hosting goes on without a known address: the code is still shown, but the QR box and its
        // hint are left out further down.
        if (addresses.isEmpty()) {
            auto *none = centredText(
                QStringLiteral(
                    "آدرس شبکه پیدا نشد — اتصال وای‌فای را بررسی کنید."),
                TextRole::bodyStrong, card);
            none->setObjectName(QStringLiteral("noAddressText"));
            none->setTone(TextTone::error);
            inner->addWidget(none);
        }
        for (const QString &address : addresses) {
            // The isolate keeps the parts of the address in left-to-right order within
            // right-to-left text.
            auto *line = new TextLabel(ltrIsolate(address), kAddressSize, 800, card);
            line->setObjectName(QStringLiteral("addressText"));
            line->setAlignment(Qt::AlignCenter);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            inner->addWidget(line);
        }
        auto *codeBox = new TintBox(card);
        auto *codeColumn = new QVBoxLayout(codeBox);
        codeColumn->setContentsMargins(12, 10, 12, 12);
        codeColumn->setSpacing(4);
        auto *codeLabel = centredText(QStringLiteral("کد اتصال"), TextRole::caption, codeBox);
        codeLabel->setTone(TextTone::muted);
        codeColumn->addWidget(codeLabel);
        auto *code = new TextLabel(ltrIsolate(toPersianDigits(m_host->code())), kCodeSize, 800, codeBox);
        code->setObjectName(QStringLiteral("codeText"));
        code->setAlignment(Qt::AlignCenter);
        code->setTone(TextTone::primary);
        // font() gives the label's present font, so the size and weight set above are kept; only
        // the spacing between the digits is added before it is set back.
        QFont spaced = code->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 8);
        code->setFont(spaced);
        codeColumn->addWidget(code);
        inner->addWidget(codeBox);
        // Without an address qrPayload returns an empty text, and there would be nothing to scan.
        if (!addresses.isEmpty()) {
            auto *qr = new QrBox(qrPayload(), card);
            qr->setObjectName(QStringLiteral("qrBox"));
            inner->addWidget(qr, 0, Qt::AlignHCenter);
            auto *scanHint =
                centredText(QStringLiteral("یا در دستگاه دیگر «اسکن QR کد» را بزنید و این کد را اسکن "
                                           "کنید."),
                            TextRole::caption, card);
            scanHint->setTone(TextTone::muted);
            inner->addWidget(scanHint);
        }
        if (m_host->port() != exchange::kDeviceSyncPort) {
            const QString where = (addresses.isEmpty() ? QStringLiteral("IP") : addresses.front()) +
                                  QLatin1Char(':') + QString::number(m_host->port());
            auto *portHint = centredText(QStringLiteral("در دستگاه گیرنده، آدرس را به شکل ") +
                                             ltrIsolate(where) + QStringLiteral(" وارد کنید."),
                                         TextRole::bodySmall, card);
            portHint->setObjectName(QStringLiteral("portHint"));
            inner->addWidget(portHint);
        }
        m_hostColumn->addWidget(card);

        m_stop = new QPushButton(QStringLiteral("توقف میزبانی"), m_hostPanel);
        m_stop->setObjectName(QStringLiteral("stopHostButton"));
        connect(m_stop, &QPushButton::clicked, this, guarded([this] { stopHosting(); }));
        m_hostColumn->addWidget(m_stop);
        // The new stop button has neither colours nor an icon yet. themeChanged supplies them here
        // just as it does after a change of theme.
        themeChanged();
    }
    // Stands outside the branch above, so the log can still be read after hosting has stopped, as
    // long as the host holds its lines.
    if (!m_host->log().isEmpty()) {
        m_hostColumn->addWidget(new SectionHeader(QStringLiteral("گزارش"), nullptr, m_hostPanel));
        QWidget *logCard = makeCard(m_hostPanel);
        auto *logColumn = new QVBoxLayout(logCard);
        logColumn->setContentsMargins(0, 0, 0, 0);
        QList<bool> failures;
        // Asked by index, so the flags come out in the same order and number as the lines, which
        // is what LogLines expects.
        for (qsizetype i = 0; i < m_host->log().size(); ++i)
            failures.append(m_host->isFailureLine(i));
        auto *lines = new LogLines(m_host->log(), failures, logCard);
        lines->setObjectName(QStringLiteral("hostLog"));
        logColumn->addWidget(lines);
        m_hostColumn->addWidget(logCard);
    }
}

void DeviceSyncPage::themeChanged()
{
    // During a run the progress ring has the icon's place, and a new icon would disturb it.
    // Nothing is lost by waiting, since setBusy(false) applies the icon again in the theme of that
    // moment.
    if (!m_busy)
        applyReceiveIcon();
    if (m_stop) {
        setFilledButtonColor(m_stop, currentTheme().scheme.error, currentTheme().scheme.onError);
        m_stop->setIcon(
            makeIcon(QStringLiteral("stop"), currentTheme().scheme.onError, currentTheme().scaled(20)));
    }
}

// The order of the steps matters: the ring is taken off first, then the words and the plain icon
// are set, and the ring goes on last, so the icon does not replace it. The scan button is locked
// as well, because a scan leads to a run.
void DeviceSyncPage::setBusy(bool busy)
{
    m_busy = busy;
    m_scan->setEnabled(!busy);
    m_receive->setEnabled(!busy);
    // While a run goes on, a small white progress ring stands where the sync icon was.
    setButtonBusy(m_receive, false);
    m_receive->setText(busy ? QStringLiteral("در حال همگام‌سازی…")
                            : QStringLiteral("شروع دریافت"));
    applyReceiveIcon();
    setButtonBusy(m_receive, busy);
}

void DeviceSyncPage::applyReceiveIcon()
{
    const Theme &t = currentTheme();
    m_receive->setIcon(makeIcon(QStringLiteral("sync"), t.textColor(TextTone::onPrimary), t.scaled(20)));
    // An icon size takes whole pixels, so a scaled size such as 22.6 becomes 23 and the icon is
    // not squeezed.
    m_receive->setIconSize(QSize(qCeil(t.scaled(20)), qCeil(t.scaled(20))));
}

// Typed and scanned input both end up here, and everything is read from the fields at this moment.
// Input that does not pass the check leaves the page idle with a snackbar, and no client is made.
void DeviceSyncPage::runSyncClient()
{
    // The disabled button alone does not rule out a second run, because Return in the code field
    // and a scanned text call this directly.
    if (m_busy)
        return;
    const exchange::SyncAddress address = exchange::parseSyncAddress(m_address->text());
    const QString code = digitsOnly(m_code->text());
    // The length is checked on what digitsOnly leaves, not on the typed text, so six characters
    // that include a space do not pass.
    if (address.host.isEmpty() || code.size() != 6) {
        showSnack(QStringLiteral("آدرس دستگاه میزبان و کد ۶ رقمی را وارد کنید."));
        return;
    }
    setBusy(true);
    // The run belongs to no page: it goes on when this one closes, and only
    // what it would show here is dropped with the page.
    auto *client = new exchange::SyncClient(store());
    client->setLimits(m_limits);
    // The client goes away after either ending. deleteLater waits for the event loop, so the
    // page's handlers for the same signals, connected below, still run first.
    connect(client, &exchange::SyncClient::finished, client, &QObject::deleteLater);
    connect(client, &exchange::SyncClient::failed, client, &QObject::deleteLater);
    // Here the page is the context, so Qt drops both handlers once it is destroyed. Busy is lifted
    // before the dialog or snackbar appears, so the page can take a new run while either is
    // showing.
    connect(client, &exchange::SyncClient::finished, this,
            guarded([this](const exchange::SyncRunResult &result) {
                setBusy(false);
                showResult(result);
                Q_EMIT runEnded();
            }));
    connect(client, &exchange::SyncClient::failed, this, guarded([this](const QString &message) {
                setBusy(false);
                showSnack(message, kDangerColor);
                Q_EMIT runEnded();
            }));
    // Called after the connections are made and m_busy is set, so that even an ending reported at
    // once is handled. The two-way switch is read now; flipping it during the run has no effect on
    // it.
    client->run(address.host, address.port, code, m_twoWay->isChecked());
}

void DeviceSyncPage::joinSyncFromQr()
{
    if (m_busy)
        return;
    Navigator *nav = Navigator::instance();
    if (!nav)
        return;
    // The scan page may close after this page is gone, so the handler holds a guarded pointer and
    // checks it first.
    QPointer<DeviceSyncPage> self(this);
    nav->push(new SyncQrScanPage(store()), guarded([self](const QVariant &result) {
                  // A scan page closed without a text gives no non-empty string, and then nothing
                  // happens: no snackbar and no run.
                  if (self && result.typeId() == QMetaType::QString && !result.toString().isEmpty())
                      self->joinFromScannedText(result.toString());
              }));
}

// Nothing is written into the fields until the text has parsed and its host has passed the network
// check, so a refused code leaves what the user typed as it was.
void DeviceSyncPage::joinFromScannedText(const QString &text)
{
    const std::optional<exchange::SyncQrTarget> target = exchange::parseSyncQrPayload(text);
    if (!target) {
        showSnack(QStringLiteral("این QR کد مربوط به همگام‌سازی اپ نیست."));
        return;
    }
    // Only a device on this network: a code shown by a stranger cannot send the data elsewhere.
    if (!exchange::isLocalNetworkAddress(target->host)) {
        showSnack(
            QStringLiteral(
                "آدرس این QR کد در شبکه محلی نیست؛ اطلاعات به آن فرستاده نمی‌شود."),
            kDangerColor);
        return;
    }
    m_address->setText(target->port == exchange::kDeviceSyncPort
                           ? target->host
                           : target->host + QLatin1Char(':') + QString::number(target->port));
    m_code->setText(toPersianDigits(target->code));
    // Starts at once, with no further question, and reads back the fields just filled. The two-way
    // switch counts as it stands.
    runSyncClient();
}

void DeviceSyncPage::showResult(const exchange::SyncRunResult &result)
{
    // Held in a QPointer, which turns null when the dialog is destroyed, so resultDialog never
    // returns a dangling pointer.
    m_resultDialog = showSyncResultDialog(this, result);
}

Overlay *DeviceSyncPage::resultDialog() const
{
    return m_resultDialog;
}

// Takes a context object instead of the page, so it can be used without a DeviceSyncPage.
Overlay *showSyncResultDialog(QObject *context, const exchange::SyncRunResult &result)
{
    return DialogBuilder()
        .objectName(QStringLiteral("syncResultDialog"))
        .icon(QStringLiteral("check_circle"), 40, TextTone::primary)
        .title(QStringLiteral("همگام‌سازی انجام شد"))
        .message(exchange::syncResultText(result))
        .confirmButton(QStringLiteral("باشه"))
        .open(context, {});
}

} // namespace ravelto::ui
