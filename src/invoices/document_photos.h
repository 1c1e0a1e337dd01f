#pragma once

// Document photos of an invoice: adding them from the file picker (each copied
// into the attachments folder by the store), the grid of thumbnails, and the
// viewer with its delete action. A photo whose file is not on this device
// shows a placeholder and can still be deleted.

#include "core/records.h"

#include <QList>
#include <QPixmap>
#include <QWidget>
#include <optional>

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

// "افزودن": picks image files and adds each local one, one after another.
void addInvoicePhotos(QWidget *context, AppStore &store, const QString &invoiceId);

// The image of a photo file scaled to cover a square cell, cached per file and size.
QPixmap attachmentThumbnail(const QString &path, int side, qreal dpr);

// The thumbnails in rows of square, rounded cells; a tap opens the viewer.
class AttachmentGrid : public QWidget {
    Q_OBJECT
public:
    AttachmentGrid(AppStore &store, QWidget *parent = nullptr);
    void setAttachments(const QList<Attachment> &attachments);
    const QList<Attachment> &attachments() const { return m_attachments; }
    // The cell of the attachment at a position (tests).
    QRect cellRect(int index) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int columns(int width) const;
    double cellSide(int width) const;
    AppStore &m_store;
    QList<Attachment> m_attachments;
    QList<std::optional<QString>> m_files;
};

// The photo at its proportions with zoom (wheel, 1 to 5 times) and pan, or the
// notice that it is not on this device; "حذف" (asks first) and "بستن".
Overlay *showAttachmentViewer(QWidget *context, AppStore &store, const Attachment &attachment);

} // namespace ravelto::ui
