/*
 * Runs a search over the store as the user types and opens the page of the hit that is picked,
 * from one panel shown as a dialog near the top of the window. Text typed in the field becomes a
 * query on the model, the model's row signals bring the panel up to date, and the delegate paints
 * each row straight from the model's hits. Keyboard focus stays in the field, so arrow keys and
 * Enter act on a highlight that the panel tracks both by row and by the hit's kind and id. Picking
 * a hit announces it, closes the overlay and then opens the matching page. A file-wide flag keeps
 * a second panel from opening while one is up, and it has to be cleared again when the overlay
 * closes.
 */
#include "app/search_overlay.h"

#include "buildings/building_page.h"
#include "buildings/service_contacts.h"
#include "buildings/unit_page.h"
#include "core/format.h"
#include "core/store.h"
#include "core/texts.h"
#include "invoices/invoice_links.h"
#include "kit/comp_unit.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/layout.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "kit/theme_follow.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace ravelto::ui {
namespace {

// Shared by all callers of open(): set there just before the overlay is made, cleared by the
// overlay's closing callback or when no overlay came of it.
bool g_showing = false;

QString iconOf(SearchKind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later; a value outside the enum falls through to the empty name below.
    switch (kind) {
    case SearchKind::building:
        return QStringLiteral("location_city");
    case SearchKind::unit:
        return QStringLiteral("door_front");
    case SearchKind::invoice:
        return QStringLiteral("receipt_long");
    case SearchKind::contact:
        return QStringLiteral("engineering");
    }
    return {};
}

QColor colorOf(const AppStore *store, const SearchHit &hit)
{
    // A unit's colour is worked out from the unit as the store holds it at paint time. Without a
    // store, or when the unit is no longer found, the colour carried by the hit is used, as it is
    // for the other kinds.
    if (hit.kind == SearchKind::unit && store) {
        if (const Unit *u = store->unitIncludingPending(hit.id))
            return unitColor(*u);
    }
    return QColor::fromRgba(hit.color);
}

constexpr double kRowHeight = 64;
constexpr int kPanelMaxWidth = 640;
constexpr int kPanelMinWidth = 320;
constexpr int kPanelInset = 12;  // sides and bottom, and the top of a narrow window
constexpr int kRoomyWidth = 700; // a window at least this wide gives the panel more room above
constexpr int kRoomyTop = 60;
constexpr double kBarrierOpacity = 0.35;
constexpr int kFadeInMs = 160;

} // namespace

QString searchKindLabel(SearchKind kind)
{
    switch (kind) {
    case SearchKind::building:
        return QStringLiteral("ساختمان");
    case SearchKind::unit:
        return QStringLiteral("واحد");
    case SearchKind::invoice:
        return QStringLiteral("فاکتور");
    case SearchKind::contact:
        return QStringLiteral("سرویس‌کار");
    }
    return {};
}

// ---- model and delegate ----

SearchHitModel::SearchHitModel(const AppStore &store, QObject *parent) : RecordListModel(store, {}, parent) {}

void SearchHitModel::setText(const QString &text)
{
    // Trimming only decides whether there is a query at all; the text goes to searchAll as typed.
    // The lambda holds its own copy of the text, so the query can be run again later, after the
    // field has changed.
    if (text.trimmed().isEmpty())
        setQuery({});
    else
        setQuery([text](const AppStore &s) { return searchAll(text, s); });
}

QVariant SearchHitModel::recordData(const SearchHit &hit, int role) const
{
    return role == Qt::DisplayRole ? QVariant(hit.title) : QVariant();
}

QSize SearchHitDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height must be the same expression as rowH in updateShowing(), which sizes the list by
    // multiplying it with the row count. It does not depend on the index, which is what
    // setUniformItemSizes on the list relies on.
    return QSize(200, int(currentTheme().scaled(kRowHeight)));
}

void SearchHitDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The hit is read from the model itself rather than through item roles, so the view has to
    // hold a SearchHitModel directly; with a proxy in between, the cast gives null and the row
    // stays unpainted.
    const auto *model = qobject_cast<const SearchHitModel *>(index.model());
    if (!model)
        return;
    const SearchHit &hit = model->at(index.row());
    const Theme &t = currentTheme();
    // The delegate's parent is the panel, which publishes its store as a void pointer property
    // under this name. Without a parent or the property the pointer is null, and colorOf() copes
    // with that.
    const AppStore *store =
        static_cast<const AppStore *>(parent() ? parent()->property("store").value<void *>() : nullptr);
    const QColor color = colorOf(store, hit);
    const bool rtl = option.direction == Qt::RightToLeft;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(8, 0, -8, 0);
    if (option.state & QStyle::State_Selected) {
        // The highlighted hit, which Enter opens: a primary wash and, edged, the ring's line.
        const QRectF band = r.adjusted(0, 2, 0, -2);
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(t.primary(), t.dark ? 0.22 : 0.12));
        p->drawRoundedRect(band, 12, 12);
        paintFocusRing(*p, band, 12);
    } else if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(withOpacity(t.onSurface(), 0.06));
        p->drawRoundedRect(r.adjusted(0, 2, 0, -2), 12, 12);
    }
    const double box = 40;
    // Positions are mirrored by hand for right-to-left rows: the icon sits 12 in from the right
    // edge there, and 12 in from the left edge otherwise.
    const QRectF iconBox(rtl ? r.right() - 12 - box : r.left() + 12, r.center().y() - box / 2, box, box);
    p->setPen(Qt::NoPen);
    p->setBrush(withOpacity(color, 0.13));
    p->drawRoundedRect(iconBox, 12, 12);
    drawIcon(*p, iconBox, iconOf(hit.kind), color, 20);

    const QString kind = searchKindLabel(hit.kind);
    const QFont kindFont = t.font(11);
    // Measured before the texts are placed, because the kind label at the far end takes its full
    // width and the title and subtitle get what remains.
    const double kindW = text_cache::advance(kind, kindFont);
    // 12 + 40 + 12 = 64, the same indent the divider uses. The further 24 taken off the width
    // below is the label's 12 margin plus a 12 gap between label and texts.
    const double textStart = 12 + box + 12;
    const QRectF texts =
        rtl ? QRectF(r.left() + 12 + kindW + 12, r.top(), r.width() - textStart - kindW - 24, r.height())
            : QRectF(r.left() + textStart, r.top(), r.width() - textStart - kindW - 24, r.height());
    const QFont titleFont = t.font(13.5, 600);
    const QFont subFont = t.font(11.5);
    const double th = QFontMetricsF(titleFont).height();
    const double sh = QFontMetricsF(subFont).height();
    // Centres the two lines as one block: with heights of 20 and 16 in a row 64 high, the title
    // starts 32 - 18 = 14 below the row's top and the subtitle at 34.
    const double top = r.center().y() - (th + sh) / 2;
    paintTextLine(*p, QRectF(texts.left(), top, texts.width(), th),
                  text_cache::elided(toPersianDigits(hit.title), titleFont, texts.width()), titleFont,
                  t.onSurface(), Qt::AlignLeading, rtl);
    // A unit's or a contact's mobile and an invoice's amount end the subtitle: they stand
    // whole, the building or the job before them shortened.
    const QStringList parts = hit.subtitle.split(texts::kPartsSeparator);
    // A subtitle without the separator comes back from split() as a single part and is simply
    // shortened as a whole.
    const QString subtitle =
        parts.size() > 1 ? text_cache::elidedBeforeLast(parts, texts::kPartsSeparator, subFont, texts.width())
                         : text_cache::elided(hit.subtitle, subFont, texts.width());
    paintTextLine(*p, QRectF(texts.left(), top + th, texts.width(), sh), subtitle, subFont,
                  withOpacity(t.onSurface(), 0.6), Qt::AlignLeading, rtl);
    const QRectF kindRect(rtl ? r.left() + 12 : r.right() - 12 - kindW, r.top(), kindW, r.height());
    paintTextLine(*p, kindRect, kind, kindFont, withOpacity(t.onSurface(), 0.45), Qt::AlignHCenter, rtl);
    // The divider below, indented 64 at the start side.
    if (index.row() + 1 < model->rowCount()) {
        p->setPen(QPen(t.divider, 1));
        // QRect::bottom() is the last pixel row inside the rectangle, so adding 0.5 puts the
        // one-pixel line on that row's centre: for a row from 0 with height 64, y is 63.5 and the
        // line covers 63 to 64.
        const double y = option.rect.bottom() + 0.5;
        p->drawLine(QPointF(rtl ? r.left() : r.left() + 64, y), QPointF(rtl ? r.right() - 64 : r.right(), y));
    }
    p->restore();
}

// ---- the panel ----

SearchOverlay::SearchOverlay(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    setObjectName(QStringLiteral("searchOverlay"));
    // Read back by SearchHitDelegate::paint(); the name and the void pointer type must match on
    // both sides, since a mismatch gives a null store there without any error.
    setProperty("store", QVariant::fromValue<void *>(&store));
    setMinimumWidth(kPanelMinWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 6);
    column->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setPlaceholderText(
        QStringLiteral("جستجوی واحد، فاکتور، ساختمان یا سرویس‌کار…"));
    const ColorFn faint = [] { return withOpacity(currentTheme().onSurface(), 0.6); };
    QAction *searchIcon = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    setThemedIcon(searchIcon, m_field, QStringLiteral("search"), faint);
    QAction *close = m_field->addAction(QIcon(), QLineEdit::TrailingPosition);
    setThemedIcon(close, m_field, QStringLiteral("close"), faint);
    close->setToolTip(QStringLiteral("بستن (Esc)"));
    connect(close, &QAction::triggered, this, [this] {
        if (Overlay *o = Overlay::of(this))
            o->finish();
    });
    column->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, this, [this] { search(); });
    // Enter opens the highlighted hit; Up and Down move the highlight.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { choose(m_highlight); });
    // The filter sees key presses before the field does, which lets the panel take Up and Down
    // while typing goes on as usual.
    m_field->installEventFilter(this);

    m_help = new TextLabel(
        QStringLiteral(
            "نام ساکن، شماره واحد، موبایل، عنوان فاکتور یا نام سرویس‌کار را بنویسید."),
        12.5, 400, this);
    m_help->setOpacity(0.55);
    m_help->setLineHeight(1.7);
    m_help->setWordWrap(true);
    m_help->setContentsMargins(6, 8, 6, 20);
    column->addWidget(m_help);
    m_none = new TextLabel(QStringLiteral("چیزی پیدا نشد."), 13, 400, this);
    m_none->setAlignment(Qt::AlignCenter);
    m_none->setContentsMargins(24, 24, 24, 24);
    column->addWidget(m_none);

    m_model = new SearchHitModel(store, this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("searchHits"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchHitDelegate(this));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    keepScrollBarRoom(m_list);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The keys stay in the field, which moves the highlight through the list.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    column->addWidget(m_list, 1);

    // The model follows the store by itself; the panel follows the model.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] { updateShowing(); });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { updateShowing(); });
    // textChanged fires only on a change, so the empty start state has to be set here. It comes
    // last because it touches the field, both labels, the model and the list.
    search();
    m_field->setFocus();
}

QSize SearchOverlay::sizeHint() const
{
    return {kPanelMaxWidth, QWidget::sizeHint().height()};
}

QString SearchOverlay::showing() const
{
    // isVisible() also depends on the parents being shown, so the answer describes the panel only
    // while it is on screen.
    if (m_help->isVisible())
        return QStringLiteral("help");
    return m_none->isVisible() ? QStringLiteral("none") : QStringLiteral("hits");
}

void SearchOverlay::search()
{
    // A new query highlights its first hit.
    m_highlightedHit.reset();
    // Both marks are cleared before the model gets the new text, so an update that the model's
    // signals trigger cannot look for the old hit; -1 makes updateShowing() start at row 0.
    m_highlight = -1;
    m_model->setText(m_field->text());
    updateShowing();
}

bool SearchOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const int n = m_model->rowCount();
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && n > 0) {
            const int step = key->key() == Qt::Key_Down ? 1 : -1;
            // With no highlight, Down starts at the first row and Up at the last. Otherwise the
            // step wraps round; adding n keeps the remainder from going negative: with 5 hits, Up
            // from row 0 gives (0 - 1 + 5) % 5 = 4, and Down from row 4 gives 0.
            highlight(m_highlight < 0 ? (step > 0 ? 0 : n - 1) : (m_highlight + step + n) % n);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchOverlay::highlight(int row)
{
    // Keeps the row number, the remembered hit and the list's selection in step, so changes of
    // highlight should go through here. The row may be out of range: 7 among 5 hits becomes 4, and
    // an empty list gives -1 with nothing selected.
    const int n = m_model->rowCount();
    m_highlight = n > 0 ? std::clamp(row, 0, n - 1) : -1;
    if (m_highlight < 0) {
        m_highlightedHit.reset();
        m_list->selectionModel()->clear();
        return;
    }
    const SearchHit &hit = m_model->at(m_highlight);
    m_highlightedHit = std::make_pair(hit.kind, hit.id);
    const QModelIndex index = m_model->index(m_highlight, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

void SearchOverlay::updateShowing()
{
    const bool blank = m_field->text().trimmed().isEmpty();
    const int n = m_model->rowCount();
    m_help->setVisible(blank);
    m_none->setVisible(!blank && n == 0);
    m_list->setVisible(n > 0);
    // As tall as the hits, within the panel's limit.
    const int rowH = int(currentTheme().scaled(kRowHeight));
    const QWidget *host = Overlay::defaultHost();
    const int limit = host ? int(host->height() * 0.8) - 120 : 480;
    // The limit is 80% of the host's height less 120, but at least one row. With rows of 64 and a
    // host 800 high it is 520: 3 hits take 208, while 20 hits would need 1296, so the list stays
    // at 520 and scrolls.
    m_list->setFixedHeight(std::max(0, std::min(n * rowH + 16, std::max(rowH, limit))));
    // The highlight stays on its hit while the store changes under it, else on its row.
    int row = m_highlight < 0 ? 0 : m_highlight;
    // Kind and id are compared together, since the id is only looked up within its kind. If the
    // hit is gone, the old row number stands and highlight() clamps it: row 4 of a list that
    // shrank to 3 hits becomes row 2.
    if (m_highlightedHit)
        for (int i = 0; i < n; ++i)
            if (m_model->at(i).kind == m_highlightedHit->first &&
                m_model->at(i).id == m_highlightedHit->second) {
                row = i;
                break;
            }
    highlight(row);
}

void SearchOverlay::choose(int row)
{
    // Enter on an empty list arrives here as -1 and does nothing.
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Taken by value, so the same hit is announced and opened whatever the slots of hitChosen or
    // the closing do to the model.
    const SearchHit hit = m_model->at(row);
    Q_EMIT hitChosen(hit);
    if (Overlay *o = Overlay::of(this))
        o->finish();
    openSearchHit(m_store, hit);
}

void openSearchHit(AppStore &store, const SearchHit &hit)
{
    switch (hit.kind) {
    case SearchKind::building:
        openBuildingPage(store, hit.id);
        break;
    case SearchKind::unit:
        openUnitPage(store, hit.id);
        break;
    case SearchKind::invoice:
        pushInvoiceDetailPage(store, hit.id);
        break;
    case SearchKind::contact:
        // This page takes only the store, so the hit's id is not passed on.
        pushPage(new ServiceContactsPage(store));
        break;
    }
}

bool SearchOverlay::isShowing()
{
    return g_showing;
}

void SearchOverlay::open(AppStore &store)
{
    // Pressing the shortcut again while the panel is up leaves the typed query as it is.
    if (g_showing || !store.loaded())
        return;
    g_showing = true;
    OverlayOptions options;
    options.kind = OverlayKind::dialog;
    options.maxWidth = kPanelMaxWidth;
    options.inset = kPanelInset;
    // The page below stays in sight under a light veil; the panel fades in.
    options.barrierOpacity = kBarrierOpacity;
    options.openAnimationMs = kFadeInMs;
    options.openRises = false;
    // What is typed is a query, not an edit: Escape closes at once.
    options.asksBeforeDiscard = false;
    // Near the top, where the eye goes to type; close under it in a narrow window.
    options.topFor = [](const QSize &window) {
        // Given the window's size rather than a fixed number: a width of 700 puts the panel 60
        // from the top, 699 puts it 12 from the top.
        return window.width() >= kRoomyWidth ? kRoomyTop : kPanelInset;
    };
    auto *panel = new SearchOverlay(store);
    // The result is ignored, as picking a hit is handled in choose(); the callback is there to
    // clear the flag, without which the next open() would return at its first check.
    Overlay *overlay = Overlay::open(
        panel, [](const QVariant &) { g_showing = false; }, options);
    if (!overlay)
        g_showing = false;
    panel->field()->setFocus();
}

} // namespace ravelto::ui
