/*
 * Adds picked image files to an invoice, draws its photos as a grid of square thumbnails and opens
 * one of them in a zoomable viewer. The grid looks up a file path for each attachment when its
 * list is set; painting and mouse hits then share one cell geometry, so the drawn cell is the one
 * that reacts. Thumbnails come from one cache shared by all grids. The viewer looks the file up
 * again and falls back to a notice when there is no readable image. The grid holds a copy of the
 * list, so a photo added or deleted in the store shows after the next setAttachments.
 */
#include "invoices/document_photos.h"

#include "core/store.h"
#include "invoices/invoice_paint.h"
#include "kit/components.h"
#include "kit/dialogs.h"
#include "kit/error_guard.h"
#include "kit/icons.h"
#include "kit/overlay.h"
#include "kit/painters.h"
#include "kit/text_cache.h"
#include "kit/theme.h"
#include "platform/file_picker.h"

#include <QCache>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ravelto::ui {

namespace {
constexpr double kCellRadius = 14;
// Upper bound of a cell's side before theme scaling; columns() rounds the count up so that cells
// shrink to fit and do not pass it.
constexpr double kMaxCell = 120;
constexpr double kGap = 8;
constexpr double kPlaceholderTextSize = 9.5;
constexpr double kNoticeSize = 13;

const QString kImageFilter =
    QStringLiteral("تصویرها (*.jpg *.jpeg *.png *.webp *.heic *.gif *.JPG *.JPEG *.PNG)");

// A picked location as a local path: a plain path, or a file URI; none for any other scheme.
std::optional<QString> localPathOf(const QString &picked)
{
    if (picked.contains(QStringLiteral("://"))) {
        const QUrl url(picked);
        if (url.scheme() != QStringLiteral("file"))
            return std::nullopt;
        return url.toLocalFile();
    }
    return picked;
}

// Decodes a photo no larger than needed to cover the given size, which saves memory on big camera
// files. The result is a null image when the file cannot be read.
QImage readImage(const QString &path, const QSize &cover)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Some formats do not tell their size before decoding; the photo is then read in full and the
    // caller does the scaling.
    if (size.isValid() && !cover.isEmpty()) {
        // A 4000x3000 photo with a 120x120 cover is read as 160x120. The scaling happens before
        // the automatic rotation, and as the cover is square, a turned photo (120x160) still
        // covers it.
        reader.setScaledSize(size.scaled(cover, Qt::KeepAspectRatioByExpanding));
    }
    return reader.read();
}

// A photo scaled and zoomed, panned with the mouse.
class ImageViewer : public QWidget {
public:
    // Decodes the full image at once, so hasImage() can be asked right after construction, before
    // the widget goes into a layout.
    ImageViewer(const QString &path, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("imageViewer"));
        QImageReader reader(path);
        reader.setAutoTransform(true);
        m_image = reader.read();
        setMinimumSize(240, 240);
        setCursor(Qt::OpenHandCursor);
    }
    QSize sizeHint() const override
    {
        if (m_image.isNull())
            return {320, 320};
        // A 4000x3000 photo asks for 640x480, a 3000x4000 one for 390x520; smaller photos are
        // enlarged to the same bounds.
        return m_image.size().scaled(640, 520, Qt::KeepAspectRatio);
    }
    bool hasImage() const { return !m_image.isNull(); }
    double zoom() const { return m_zoom; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_image.isNull())
            return;
        // The viewer is the top of its dialog: the photo keeps the dialog's round top corners.
        const double radius = currentTheme().dialogRadius;
        QPainterPath clip;
        // The rectangle runs one radius past the bottom edge, which puts its lower round corners
        // outside the widget and leaves the photo's bottom corners square.
        clip.addRoundedRect(QRectF(0, 0, width(), height() + radius), radius, radius);
        p.setClipPath(clip);
        // Zoom 1 shows the whole photo: 4000x3000 in a 640x520 widget gives 640x480, and zoom 2
        // gives 1280x960.
        const QSizeF fit = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio) * m_zoom;
        // The photo's centre lies at the widget's centre plus the pan. Zooming leaves the pan as
        // it is, so the photo grows around its own centre and not around the pointer.
        const QRectF target(
            QPointF((width() - fit.width()) / 2 + m_pan.x(), (height() - fit.height()) / 2 + m_pan.y()), fit);
        p.drawImage(target, m_image);
    }
    void wheelEvent(QWheelEvent *event) override
    {
        // 0.8 is 1/1.25, so one step in and one step out cancel each other unless a bound cut one
        // short.
        const double step = event->angleDelta().y() > 0 ? 1.25 : 0.8;
        m_zoom = qBound(1.0, m_zoom * step, 5.0);
        // qBound returns the bound itself, so the exact comparison holds when a step would go
        // below 1. Clearing the pan puts the fitted photo back in the centre.
        if (m_zoom == 1.0)
            m_pan = {};
        update();
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override { m_last = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // At the fitted size the photo is already whole, so a drag moves nothing.
        if (m_zoom > 1.0) {
            m_pan += event->position() - m_last;
            update();
        }
        // Kept up to date at zoom 1 too: if the wheel zooms in during a drag, the next move adds
        // just its own distance and the photo does not jump.
        m_last = event->position();
    }
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        // Any zoom above 1 returns to the fit, and the fit goes to 2; both start centred.
        m_zoom = m_zoom > 1.0 ? 1.0 : 2.0;
        m_pan = {};
        update();
    }

private:
    QImage m_image;
    double m_zoom = 1.0;
    // Offset of the photo's centre from the widget's centre, in widget coordinates and independent
    // of the zoom.
    QPointF m_pan;
    // Pointer position at the last press or move, from which the next drag step is measured.
    QPointF m_last;
};

} // namespace

void addInvoicePhotos(QWidget *context, AppStore &store, const QString &invoiceId)
{
    const QStringList picked = platform::FilePicker::instance().pickOpenFiles(
        context, QStringLiteral("افزودن مدرک"), kImageFilter, true);
    // Each photo is a separate store call: if one throws, the loop ends there and the earlier
    // calls are not undone here.
    for (const QString &location : picked) {
        if (const std::optional<QString> path = localPathOf(location))
            store.addAttachment(invoiceId, *path);
    }
}

// Must run on the GUI thread, as it builds a QPixmap and its cache has no lock. An unreadable file
// gives a null pixmap, which is not cached, so the next call tries the file again.
QPixmap attachmentThumbnail(const QString &path, int side, qreal dpr)
{
    // Entries have the default cost of 1, so up to 64 thumbnails stay and the least recently used
    // go first.
    static QCache<QString, QPixmap> cache(64);
    const QFileInfo info(path);
    // Modification time and file size make a file replaced under the same path miss the old entry.
    // The pixel side does the same for another cell size or screen: side 120 at ratio 1.5 is keyed
    // as 180.
    const QString key = path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                        QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
                        QString::number(int(side * dpr));
    if (QPixmap *hit = cache.object(key))
        return *hit;
    const int px = qMax(1, int(side * dpr));
    const QImage image = readImage(path, QSize(px, px));
    if (image.isNull())
        return {};
    // Crop the centre square.
    const QSize scaled = image.size().scaled(px, px, Qt::KeepAspectRatioByExpanding);
    // The first scaling may have been skipped or turned, so the size is settled here. With px 120,
    // a 160x120 image is cut from x = 20, y = 0, which drops 20 pixels on either side.
    const QImage cover = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .copy((scaled.width() - px) / 2, (scaled.height() - px) / 2, px, px);
    auto *pixmap = new QPixmap(QPixmap::fromImage(cover));
    pixmap->setDevicePixelRatio(dpr);
    // The cache owns the pixmap from here on. Its cost of 1 is below the limit of 64, so the
    // insert does not delete it and it can still be read for the return.
    cache.insert(key, pixmap);
    return *pixmap;
}

// ---- grid ----

AttachmentGrid::AttachmentGrid(AppStore &store, QWidget *parent) : QWidget(parent), m_store(store)
{
    // The store is held by reference and must outlive the grid.
    setObjectName(QStringLiteral("attachmentGrid"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
}

void AttachmentGrid::setAttachments(const QList<Attachment> &attachments)
{
    m_attachments = attachments;
    // m_files runs parallel to m_attachments, and paintEvent indexes both with the same number.
    // The lookup is done here and not while painting, so a file that arrives later needs another
    // call.
    m_files.clear();
    for (const Attachment &a : attachments)
        m_files.append(m_store.findAttachmentFile(a));
    // A new count can mean a new number of rows; a repaint alone would keep the old height.
    updateGeometry();
    update();
}

int AttachmentGrid::columns(int width) const
{
    const double gap = currentTheme().scaled(kGap);
    // n cells have n - 1 gaps, hence the gap added to the width. At scale 1, a width of 600 gives
    // 608 / 128 = 4.75, so 5 columns of 113.6 each; narrow grids keep at least 3.
    return qMax(3, int(std::ceil((width + gap) / (currentTheme().scaled(kMaxCell) + gap))));
}

double AttachmentGrid::cellSide(int width) const
{
    const double gap = currentTheme().scaled(kGap);
    const int n = columns(width);
    return (width - gap * (n - 1)) / n;
}

int AttachmentGrid::heightForWidth(int width) const
{
    // With no rows the formula below would give minus one gap.
    if (m_attachments.isEmpty() || width <= 0)
        return 0;
    const int n = columns(width);
    // Division rounded up: 7 photos in 3 columns are (7 + 2) / 3 = 3 rows.
    const int rows = int((m_attachments.size() + n - 1) / n);
    return qCeil(rows * cellSide(width) + (rows - 1) * currentTheme().scaled(kGap));
}

QSize AttachmentGrid::sizeHint() const
{
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

QRect AttachmentGrid::cellRect(int index) const
{
    const int n = columns(width());
    const double side = cellSide(width());
    const double gap = currentTheme().scaled(kGap);
    // Index 4 in 3 columns is row 1, column 1.
    const int row = index / n;
    const int col = index % n;
    const QRectF line(0, row * (side + gap), width(), side);
    return fromStart(line, col * (side + gap), side, layoutDirection() == Qt::RightToLeft).toRect();
}

void AttachmentGrid::paintEvent(QPaintEvent *)
{
    const Theme &t = currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < m_attachments.size(); ++i) {
        const QRectF cell = cellRect(i);
        QPainterPath clip;
        clip.addRoundedRect(cell, kCellRadius, kCellRadius);
        const QPixmap thumb = m_files[i]
                                  ? attachmentThumbnail(*m_files[i], qCeil(cell.width()), devicePixelRatioF())
                                  : QPixmap();
        if (!thumb.isNull()) {
            // The clip is undone after each photo, or it would cut off the cells drawn next.
            p.save();
            p.setClipPath(clip);
            // The source rectangle counts in the pixmap's own pixels, so the size is not divided
            // by the pixel ratio.
            p.drawPixmap(cell, thumb, QRectF(QPointF(0, 0), thumb.size()));
            p.restore();
            continue;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(t.onSurface(), 0.06));
        p.drawPath(clip);
        const double icon = t.scaled(22);
        // The icon ends 2 pixels above the cell's centre and the words start 2 below it.
        const QRectF iconRect(cell.center().x() - icon / 2, cell.center().y() - icon - 2, icon, icon);
        drawIcon(p, iconRect, QStringLiteral("cloud_off"), t.textColor(TextTone::muted), icon);
        const QFont font = t.font(kPlaceholderTextSize);
        const QRectF words(cell.left() + 6, cell.center().y() + 2, cell.width() - 12, cell.height() / 2 - 4);
        const text_cache::Wrapped lines = text_cache::wrapped(QStringLiteral("روی این دستگاه نیست"), font,
                                                              words.width(), 0, text_cache::Breaks::words);
        // This i counts text lines and hides the cell index of the outer loop.
        for (qsizetype i = 0; i < lines.lines.size(); ++i)
            paintTextLine(
                p, QRectF(words.left(), words.top() + lines.lineTop(i), words.width(), lines.lineHeight),
                lines.lines[i], font, t.textColor(TextTone::muted), Qt::AlignHCenter, rtl);
    }
}

void AttachmentGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The place of the release decides; one in a gap between cells matches nothing.
    for (int i = 0; i < m_attachments.size(); ++i) {
        if (cellRect(i).contains(event->position().toPoint())) {
            showAttachmentViewer(this, m_store, m_attachments[i]);
            return;
        }
    }
}

// ---- viewer ----

Overlay *showAttachmentViewer(QWidget *context, AppStore &store, const Attachment &attachment)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("attachmentViewer"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    // Asked anew and not taken from the grid, so a file that has arrived since then is shown.
    const std::optional<QString> file = store.findAttachmentFile(attachment);
    auto *viewer = file ? new ImageViewer(*file, content) : nullptr;
    if (viewer && viewer->hasImage()) {
        column->addWidget(viewer, 1);
    } else {
        // Reached with null when there is no file, which delete accepts, or with a viewer whose
        // file did not decode; both cases get the notice.
        delete viewer;
        auto *notice = new TextLabel(
            QStringLiteral(
                "این عکس روی این دستگاه ذخیره نشده است.\nهمگام‌سازی ابری فقط اطلاعات را منتقل می‌کند؛ "
                "برای دریافت فایل عکس‌ها از «همگام‌سازی بین دستگاه‌ها» (وای‌فای) استفاده کنید."),
            kNoticeSize, 400, content);
        notice->setObjectName(QStringLiteral("missingPhotoNotice"));
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setLineHeight(1.8);
        notice->setContentsMargins(32, 32, 32, 32);
        column->addWidget(notice);
    }
    auto *buttons = new QWidget(content);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(12, 4, 12, 0);
    auto *remove = new QPushButton(texts::kDelete, buttons);
    remove->setObjectName(QStringLiteral("deletePhotoButton"));
    setButtonVariant(remove, ButtonVariant::text);
    setThemedIcon(remove, QStringLiteral("delete_outline"), TextTone::error, 18);
    remove->setProperty("tone", QStringLiteral("error"));
    auto *close = new QPushButton(QStringLiteral("بستن"), buttons);
    close->setObjectName(QStringLiteral("closeViewerButton"));
    setButtonVariant(close, ButtonVariant::text);
    row->addWidget(remove);
    row->addStretch(1);
    row->addWidget(close);
    column->addWidget(buttons);

    OverlayOptions options;
    options.maxWidth = 720;
    options.inset = 24;
    // Enter closes the viewer; it opens with the focus there, never on "حذف".
    options.enterButton = close;
    Overlay *overlay = Overlay::open(content, context, {}, options);
    // The overlay can be gone by the time a button's answer arrives, so the handlers check this
    // pointer before they close it.
    QPointer<Overlay> open(overlay);
    QObject::connect(close, &QPushButton::clicked, content, [open] {
        if (open)
            open->finish();
    });
    QObject::connect(remove, &QPushButton::clicked, content,
                     guarded([open, content, &store, id = attachment.id] {
                         confirmDialog(
                             QStringLiteral("این تصویر حذف شود؟"), QStringLiteral("حذف مدرک"),
                             [open, &store, id](bool yes) {
                                 if (!yes)
                                     return;
                                 // Deleting comes before closing: if the store throws, the viewer
                                 // stays open. The deletion does not depend on the viewer still
                                 // existing.
                                 store.deleteAttachment(id);
                                 if (open)
                                     open->finish();
                             },
                             kDangerColor, texts::kDelete, content);
                     }));
    return overlay;
}

} // namespace ravelto::ui
