#include "layout/layout_sweep.h"

#include "app/main_window.h"
#include "app/root_app.h"
#include "core/accounting.h"
#include "core/clock.h"
#include "core/database.h"
#include "core/store.h"
#include "kit/components.h"
#include "kit/fonts.h"
#include "kit/kit_style.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "support/text_recorder.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMetaEnum>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextItem>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <thread>

namespace layout_sweep {

using namespace ravelto;
using namespace ravelto::ui;

// ---- sizes ----

QList<int> sweepWidths()
{
    return {360, 400, 480, 600, 760, 999, 1000, 1100, 1280, 1440, 1600};
}

QList<int> sweepHeights()
{
    QList<int> heights;
    for (int h = 600; h <= 1000; h += 40)
        heights << h;
    return heights;
}

QList<QSize> clientSizes(const QList<int> &widths, const QList<int> &heights)
{
    QList<QSize> sizes;
    bool down = false;
    for (const int w : widths) {
        QList<int> column = heights;
        if (down)
            std::reverse(column.begin(), column.end());
        for (const int h : column)
            sizes << QSize(w, h);
        down = !down;
    }
    for (const QSize must : {QSize(1280, 880), QSize(1280, 860), QSize(1000, 880), QSize(360, 800)})
        if (!sizes.contains(must))
            sizes << must;
    return sizes;
}

// ---- the watchdog ----

namespace {

struct Watchdog {
    std::mutex mutex;
    std::condition_variable wake;
    std::string what = "starting";
    quint64 steps = 0;
    std::thread thread;

    Watchdog()
    {
        thread = std::thread([this] {
            std::unique_lock lock(mutex);
            for (;;) {
                const quint64 seen = steps;
                if (!wake.wait_for(lock, std::chrono::seconds(kStallSeconds),
                                   [&] { return steps != seen; })) {
                    std::fprintf(stderr, "\nlayout sweep froze (no step for %d s) at: %s\n", kStallSeconds,
                                 what.c_str());
                    std::fflush(stderr);
                    std::_Exit(3);
                }
            }
        });
        thread.detach();
    }
};

Watchdog &watchdog()
{
    static Watchdog *dog = new Watchdog; // lives as long as the process
    return *dog;
}

} // namespace

void watchdogStep(const QString &what)
{
    Watchdog &dog = watchdog();
    {
        std::lock_guard lock(dog.mutex);
        dog.what = what.toStdString();
        ++dog.steps;
    }
    dog.wake.notify_one();
}

// ---- settling ----

namespace {

// Counts every event the application delivers, by kind and receiver. Past the
// bound of one settle it lets no event through until the loop returns: a relayout
// that re-posts itself then starves, and the sweep goes on to report it.
class EventCounter : public QObject {
public:
    qint64 events = 0;
    qint64 stopAt = std::numeric_limits<qint64>::max();
    bool tripped = false;
    bool keepKinds = false;
    QHash<QString, int> kinds;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        ++events;
        if (events > stopAt)
            tripped = true;
        if (keepKinds || (tripped && events < stopAt + 4000)) {
            const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
            QString receiver = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                receiver += QLatin1Char('#') + watched->objectName();
            ++kinds[QString::fromLatin1(type ? type : "?") + QLatin1Char(' ') + receiver];
        }
        return tripped;
    }
};

EventCounter &counter()
{
    static EventCounter *c = [] {
        auto *made = new EventCounter;
        qApp->installEventFilter(made);
        return made;
    }();
    return *c;
}

SettleRecord g_record;

} // namespace

SettleRecord &settleRecord()
{
    return g_record;
}

Settled settle(int turns)
{
    EventCounter &c = counter();
    // The filter must see the events first: put it at the front again (the main
    // window installs one of its own).
    qApp->removeEventFilter(&c);
    qApp->installEventFilter(&c);
    Settled result;
    const qint64 start = c.events;
    c.stopAt = start + kMostEvents;
    c.tripped = false;
    for (int turn = 1; turn <= turns && !c.tripped; ++turn) {
        // The last turns keep what kept the loop busy.
        c.keepKinds = turn > turns - 4;
        const qint64 before = c.events;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        result.turns = turn;
        if (c.events == before) {
            result.idle = true;
            break;
        }
    }
    if (c.tripped) {
        // What the starved loop left posted goes now, with the filter open again.
        result.idle = false;
        c.tripped = false;
        c.stopAt = std::numeric_limits<qint64>::max();
    }
    c.keepKinds = false;
    c.stopAt = std::numeric_limits<qint64>::max();
    result.events = c.events - start;
    if (!result.idle) {
        QList<QPair<int, QString>> seen;
        for (auto it = c.kinds.cbegin(); it != c.kinds.cend(); ++it)
            seen.append({it.value(), it.key()});
        std::sort(seen.begin(), seen.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        QStringList most;
        for (int i = 0; i < seen.size() && i < 6; ++i)
            most << QStringLiteral("%1×%2").arg(seen[i].first).arg(seen[i].second);
        result.busiest =
            (result.events > kMostEvents ? QStringLiteral("more than %1 events: ").arg(kMostEvents)
                                         : QStringLiteral("%1 turns: ").arg(result.turns)) +
            most.join(QStringLiteral(", "));
    }
    c.kinds.clear();
    return result;
}

// ---- the application over a seeded store ----

struct SweepApp::Folder {
    QTemporaryDir dir;
    QStringList buildings;
    QStringList units;
    QStringList invoices;
};

namespace {

const char *const kNames[] = {"علی رضایی",  "مریم احمدی", "حسین کریمی",    "زهرا موسوی",
                              "نرگس صادقی", "رضا قاسمی",  "محمدحسین نوری", "فاطمه جعفری",
                              "امیر حسینی", "سارا محمدی", "مهدی کاظمی",    "لیلا رحیمی"};

void seed(AppStore &store, const Dataset &data, SweepApp::Folder &out)
{
    store.setSetting(QStringLiteral("ui.autoOpenSingle"), QStringLiteral("0"));
    const qint64 now = nowMillis();
    constexpr qint64 kDay = 86'400'000;
    AppStore::Batch batch(store);
    for (int b = 0; b < data.buildings; ++b) {
        Building building;
        building.id = QStringLiteral("b%1").arg(b + 1);
        building.name =
            b == 0 ? QStringLiteral("برج آفتاب") : QStringLiteral("مجتمع مسکونی شماره %1").arg(b + 1);
        building.address = QStringLiteral("تهران، خیابان ولیعصر، کوچه بهار، پلاک %1").arg(b + 10);
        building.monthlyCharge = 850000;
        building.createdAt = now - 400 * kDay;
        store.saveBuilding(building, true);
        out.buildings << building.id;
        QStringList unitIds;
        for (int u = 0; u < data.units; ++u) {
            Unit unit;
            unit.id = QStringLiteral("%1u%2").arg(building.id).arg(u + 1);
            unit.buildingId = building.id;
            unit.unitNumber = QString::number(u + 1);
            unit.name = QString::fromUtf8(kNames[u % std::size(kNames)]);
            unit.phone = QStringLiteral("0912%1").arg(1000000 + u * 7919, 7, 10, QLatin1Char('0'));
            unit.residents = 1 + u % 4;
            unit.area = 70 + (u % 5) * 12.5;
            unit.isOwner = u % 3 != 1;
            if (!unit.isOwner)
                unit.ownerName = QStringLiteral("کاظم نوری");
            unit.isManager = u == 0;
            unit.floor = QString::number(1 + u / 2);
            unit.createdAt = now - 390 * kDay;
            store.saveUnit(unit, true);
            unitIds << unit.id;
        }
        if (b == 0)
            out.units = unitIds;
        for (int i = 0; i < data.invoices && !unitIds.isEmpty(); ++i) {
            Invoice invoice;
            invoice.id = QStringLiteral("%1i%2").arg(building.id).arg(i + 1);
            invoice.buildingId = building.id;
            invoice.title =
                i % 2 ? QStringLiteral("شارژ ماهانه و هزینه‌های مشترک ماه %1")
                            .arg(i + 1)
                      : QStringLiteral("تعمیر آسانسور");
            invoice.date = now - (data.invoices - i) * 30 * kDay;
            invoice.createdAt = invoice.date;
            QList<InvoiceItem> items;
            const char *const titles[] = {"شارژ", "آب", "برق مشاعات", "نظافت راه‌پله"};
            const char *const categories[] = {"charge", "water", "electricity", "cleaning"};
            for (int k = 0; k < 1 + i % 4; ++k) {
                InvoiceItem item;
                item.id = invoice.id + QStringLiteral(":%1").arg(k + 1);
                item.invoiceId = invoice.id;
                item.title = QString::fromUtf8(titles[k]);
                item.category = QString::fromLatin1(categories[k]);
                item.amount = 1'200'000LL * (k + 1) * qMax(1, int(unitIds.size()));
                item.includedUnitIds = unitIds;
                item.splitMethod = k == 1 ? SplitMethod::perResidents : SplitMethod::perUnit;
                items << item;
            }
            saveInvoice(store, invoice, items, true);
            // The older invoices are paid by most, the newest by a few, one unit pays part.
            for (int u = 0; u < unitIds.size(); ++u) {
                if ((u + i) % 3 != 0)
                    toggleUnitPaid(store, invoice.id, unitIds[u]);
                else if (u == 1)
                    addPartialPayment(store, invoice.id, unitIds[u], 500'000);
            }
            if (b == 0)
                out.invoices << invoice.id;
        }
    }
    // Two of the manager's bank cards, the default one and another, for the settings page.
    for (int k = 0; k < 2 && data.buildings > 0; ++k) {
        BankCard card;
        card.id = QStringLiteral("k%1").arg(k + 1);
        card.holderName = k == 0 ? QStringLiteral("علی رضایی")
                                 : QStringLiteral("سیدمحمدحسین موسوی‌نژاد");
        card.bankName =
            k == 0 ? QStringLiteral("ملت") : QStringLiteral("قرض‌الحسنه مهر ایران");
        card.cardNumber = QStringLiteral("603799112233445%1").arg(k);
        card.isDefault = k == 0;
        store.saveBankCard(card, true);
    }
    batch.commit();
}

} // namespace

SweepApp::SweepApp(const Dataset &data) : m_folder(std::make_unique<Folder>())
{
    setAnimationsInstantForTesting(true);
    // No blinking caret: its timer would keep a turn of the loop busy now and then.
    QApplication::setCursorFlashTime(0);
    {
        AppDatabase db(m_folder->dir.path());
        AppStore store(db);
        store.loadAll();
        seed(store, data, *m_folder);
    }
    m_root = std::make_unique<RootApp>(m_folder->dir.path());
    m_root->start();
    const bool home = QTest::qWaitFor([this] { return m_root->showingHome(); }, 120000);
    EXPECT_TRUE(home) << "the frame never showed its home";
    settle();
}

SweepApp::~SweepApp()
{
    backToHome();
    m_root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    setAnimationsInstantForTesting(false);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QLocale::setDefault(QLocale::c());
    applyThemeToApplication(buildTheme(false, false, 1.0));
}

MainWindow &SweepApp::window() const
{
    return m_root->window();
}

AppStore &SweepApp::store() const
{
    return *m_root->store();
}

QStringList SweepApp::buildingIds() const
{
    return m_folder->buildings;
}

QStringList SweepApp::unitIds() const
{
    return m_folder->units;
}

QStringList SweepApp::invoiceIds() const
{
    return m_folder->invoices;
}

void SweepApp::setTextScale(double scale)
{
    store().setSetting(QStringLiteral("ui.fontScale"), QString::number(scale));
    settle();
}

void SweepApp::backToHome()
{
    while (Overlay::closeTop()) {
    }
    window().navigator().popToRoot();
    settle();
}

// ---- the sweep ----

QString Freeze::text() const
{
    return QStringLiteral("%1 at %2×%3, text %4: never idle (%5)")
        .arg(page)
        .arg(size.width())
        .arg(size.height())
        .arg(scale)
        .arg(detail);
}

QString Misfit::text() const
{
    return QStringLiteral("%1 at %2×%3, text %4: %5 %6 (%7)")
        .arg(page)
        .arg(size.width())
        .arg(size.height())
        .arg(scale)
        .arg(what, control, detail);
}

QList<Freeze> sweepPage(SweepApp &app, const SweepPage &page, const QList<QSize> &sizes,
                        const QList<double> &scales,
                        const std::function<void(QWidget *, double, QSize)> &check)
{
    QList<Freeze> freezes;
    MainWindow &window = app.window();
    int mostTurns = 0;
    qint64 mostEvents = 0;
    for (const double scale : scales) {
        app.backToHome();
        watchdogStep(QStringLiteral("%1, text %2: setting the text size").arg(page.name).arg(scale));
        app.setTextScale(scale);
        window.resize(sizes.value(0, QSize(1000, 800)));
        settle();
        watchdogStep(QStringLiteral("%1, text %2: opening").arg(page.name).arg(scale));
        if (!page.open(app)) {
            ADD_FAILURE() << page.name.toStdString() << " could not be opened";
            return freezes;
        }
        const Settled opened = settle();
        if (!opened.idle) {
            freezes.append(
                {page.name, scale, window.size(), QStringLiteral("as it opened: ") + opened.busiest});
            continue;
        }
        for (const QSize size : sizes) {
            watchdogStep(QStringLiteral("%1 at %2×%3, text %4")
                             .arg(page.name)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(scale));
            window.resize(size);
            const Settled settled = settle();
            SettleRecord &record = settleRecord();
            ++record.settles;
            if (settled.idle) {
                record.mostTurns = qMax(record.mostTurns, settled.turns);
                record.mostEvents = qMax(record.mostEvents, settled.events);
                mostTurns = qMax(mostTurns, settled.turns);
                mostEvents = qMax(mostEvents, settled.events);
            }
            if (!settled.idle) {
                freezes.append({page.name, scale, size, settled.busiest});
                // What is left of the loop settles at a size that holds.
                window.resize(size + QSize(0, 37));
                settle();
                continue;
            }
            if (check)
                check(&window, scale, size);
        }
    }
    app.backToHome();
    std::printf("  %s: %lld sizes × %lld text sizes, each settled within %d turns and %lld events\n",
                qPrintable(page.name), qsizetype(sizes.size()), qsizetype(scales.size()), mostTurns,
                mostEvents);
    std::fflush(stdout);
    return freezes;
}

// ---- fitting ----

namespace {

// The controls a manager reads or uses: buttons, fields, drop-downs, texts and the
// painted pieces (they derive from ThemedWidget or paint a control of their own).
bool isControl(const QWidget *w)
{
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return !label->text().isEmpty() || !label->pixmap().isNull();
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const ThemedWidget *>(w);
}

QString nameOf(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    if (const auto *label = qobject_cast<const QLabel *>(w))
        name += QStringLiteral(" «%1»").arg(label->text().left(24));
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w);
             button && !button->text().isEmpty())
        name += QStringLiteral(" «%1»").arg(button->text().left(24));
    return name;
}

// Whether a scroll area lets the manager reach what lies beyond its viewport that way.
bool scrollsThatWay(const QAbstractScrollArea *area, Qt::Orientation orientation)
{
    // A bar kept off may still be moved by the wheel or the keyboard (a chip strip): what
    // counts is whether its range covers the content. But a column that scrolls up and
    // down with its sideways bar off is not scrolled sideways by anyone: what it holds
    // wider than its viewport is cut.
    const QScrollBar *bar =
        orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    if (orientation == Qt::Horizontal && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff &&
        area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        return false;
    return bar->maximum() > bar->minimum();
}

// Where the control can be seen, in the window's coordinates, after any scroll area
// that holds it has scrolled to it; and the first widget that cuts it, if any.
struct Reach {
    QRect rect;
    const QWidget *cutBy = nullptr;
    QRect cutRect;
};

Reach reachOf(const QWidget *control, const QWidget *window)
{
    Reach reach;
    QRect r = control->geometry(); // in the parent's coordinates
    for (const QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget());
        const bool viewport = area && area->viewport() == parent;
        QRect room = parent->rect();
        if (viewport) {
            // Scrolled to it, it stands inside the viewport that way: the manager reaches it.
            // A piece taller (or wider) than the viewport (a panel of rows) is reached part
            // by part as it scrolls: it counts as seen whole that way.
            if (scrollsThatWay(area, Qt::Horizontal)) {
                if (r.width() <= room.width())
                    r.moveLeft(qBound(room.left(), r.left(), room.right() + 1 - r.width()));
                else
                    r = QRect(room.left(), r.top(), room.width(), r.height());
            }
            if (scrollsThatWay(area, Qt::Vertical)) {
                if (r.height() <= room.height())
                    r.moveTop(qBound(room.top(), r.top(), room.bottom() + 1 - r.height()));
                else
                    r = QRect(r.left(), room.top(), r.width(), room.height());
            }
        }
        const QRect inside = r.intersected(room);
        // One pixel of rounding is no cut.
        if (!reach.cutBy && (inside.width() < r.width() - 1 || inside.height() < r.height() - 1)) {
            reach.cutBy = parent;
            reach.cutRect = r;
        }
        r = inside;
        if (parent == window)
            break;
        r.translate(parent->pos());
    }
    reach.rect = r;
    return reach;
}

// ---- the legible floor ----

// The legible floor: no text is made smaller than 11 pixels at text scale 1 to fit
// (scaled with the text, in whole pixels); a text designed smaller (a tag, small
// print) is drawn at its design, never smaller.
constexpr double kFloorAtScaleOne = 11;

// The pixel size a font is drawn at on a device of that resolution.
double pixelsOf(const QFont &font, double dpi)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
}

// One text drawn below the floor: the widget that drew it, what and how large.
struct SmallText {
    const QWidget *widget = nullptr;
    QString text;
    double pixels = 0;
    double floor = 0;
};

// Paints nothing and keeps every text drawn below the floor, with the widget that
// drew it (the device the painter paints on as the window's widgets paint in turn).
// A QPaintEngine of its own is not one of Qt's extended engines, so every text, a
// QStaticText's too, reaches it as a text item with its font; a run of glyphs
// (tabular figures) has no font of its own there, and is read in the painter's font,
// which drawTabularNumber sets.
class TextFloorEngine : public QPaintEngine {
public:
    TextFloorEngine(double scale, double dpi)
        : QPaintEngine(QPaintEngine::AllFeatures), m_dpi(dpi), m_floor(std::round(kFloorAtScaleOne * scale))
    {
    }
    QList<SmallText> found;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &, const QTextItem &item) override
    {
        const QString text = item.text();
        const QFont font = text.isEmpty() && painter() ? painter()->font() : item.font();
        if (font.family() == kIconFontFamily || (!text.isEmpty() && text.trimmed().isEmpty()))
            return;
        // A painter scaled down to fit a text in makes it smaller as surely as a smaller font.
        const double shrink = painter() ? std::abs(painter()->combinedTransform().m22()) : 1.0;
        const double px = pixelsOf(font, m_dpi) * std::min(1.0, shrink);
        // A text is made smaller to fit in whole pixels (a pixel size) or by the painter; a
        // point size is the text's design (Theme::font), whatever it is. Half a pixel of
        // rounding is no fault.
        if ((font.pixelSize() <= 0 && shrink >= 0.999) || px >= m_floor - 0.5)
            return;
        const QPaintDevice *device = painter() ? painter()->device() : nullptr;
        const QWidget *widget =
            device && device->devType() == QInternal::Widget ? static_cast<const QWidget *>(device) : nullptr;
        found.append({widget, text, px, m_floor});
    }

private:
    double m_dpi;
    double m_floor;
};

class TextFloorDevice : public test_support::RecordingDevice {
public:
    TextFloorDevice(QSize size, double scale, double dpi) : RecordingDevice(size, dpi), m_engine(scale, dpi)
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QList<SmallText> found() const { return m_engine.found; }

private:
    mutable TextFloorEngine m_engine;
};

// The texts the window draws below the floor, as it stands on the screen.
QList<SmallText> smallTextsOf(QWidget *window, double scale)
{
    const double dpi = window->logicalDpiY();
    TextFloorDevice device(window->size(), scale, dpi);
    window->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.found();
}

} // namespace

QList<Misfit> misfitsOf(QWidget *window, const QString &page, double scale, QSize size)
{
    QList<Misfit> out;
    const auto add = [&](const char *what, const QWidget *w, const QString &detail) {
        out.append({page, scale, size, QString::fromLatin1(what), nameOf(w), detail});
    };
    const QList<QWidget *> all = window->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        if (!w->isVisible() || !isControl(w) || w->window() != window)
            continue;
        // Children of a control are its own business (a spin box's field, a combo's view).
        if (const QWidget *p = w->parentWidget(); p && isControl(p) && !qobject_cast<const QLabel *>(p))
            continue;
        const Reach reach = reachOf(w, window);
        if (reach.cutBy) {
            const QPoint at = reach.cutBy->mapTo(window, QPoint(0, 0));
            add(reach.cutBy == window ? "outside" : "cut", w,
                QStringLiteral("%1,%2 %3×%4 in %5 at %6,%7 %8×%9")
                    .arg(reach.cutRect.x())
                    .arg(reach.cutRect.y())
                    .arg(reach.cutRect.width())
                    .arg(reach.cutRect.height())
                    .arg(nameOf(reach.cutBy))
                    .arg(at.x())
                    .arg(at.y())
                    .arg(reach.cutBy->width())
                    .arg(reach.cutBy->height()));
            continue;
        }
        // A label of one line narrower than its text shows it cut at its edge.
        if (const auto *label = qobject_cast<const QLabel *>(w);
            label && !label->wordWrap() && label->textFormat() != Qt::RichText && label->pixmap().isNull() &&
            !label->text().isEmpty() && !Qt::mightBeRichText(label->text())) {
            const double need = text_cache::advance(label->text(), label->font());
            if (need > label->contentsRect().width() + 1)
                add("text cut", w,
                    QStringLiteral("%1 of %2 px").arg(label->contentsRect().width()).arg(need, 0, 'f', 1));
        }
        // A painted piece given less room than it needs draws past its edge.
        if (qobject_cast<const ThemedWidget *>(w)) {
            const QSize least = w->minimumSizeHint();
            if (least.isValid() && (w->width() < least.width() - 1 || w->height() < least.height() - 1))
                add("squeezed", w,
                    QStringLiteral("%1×%2 of %3×%4")
                        .arg(w->width())
                        .arg(w->height())
                        .arg(least.width())
                        .arg(least.height()));
        }
    }
    // Text below the floor, each widget's smallest once.
    QHash<const QWidget *, SmallText> smallest;
    QList<const QWidget *> order;
    for (const SmallText &small : smallTextsOf(window, scale)) {
        auto it = smallest.find(small.widget);
        if (it == smallest.end()) {
            smallest.insert(small.widget, small);
            order << small.widget;
        } else if (small.pixels < it->pixels) {
            *it = small;
        }
    }
    for (const QWidget *w : order) {
        const SmallText &small = smallest[w];
        out.append({page, scale, size, QStringLiteral("small text"),
                    w ? nameOf(w) : QStringLiteral("(a painter off the window)"),
                    QStringLiteral("«%1» in %2 px, floor %3")
                        .arg(small.text.left(32))
                        .arg(small.pixels, 0, 'f', 1)
                        .arg(small.floor)});
    }
    return out;
}

} // namespace layout_sweep
