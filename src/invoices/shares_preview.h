#pragma once

// The editor's live share preview: one painted card with every unit that owes
// something or is owed for an item it paid, the sum of the dues, and the items
// that give nobody a share. The figures come from computeSharePreview, the very
// split the save stores; the card reads the theme whenever it paints.

#include "invoices/share_preview.h"
#include "kit/components.h"

#include <QList>
#include <QStringList>

class QFont;

namespace ravelto::ui {

// A unit's label in at most two lines of the width, the second cut with an
// ellipsis when the label needs more; each line is drawn as it stands.
QStringList previewLabelLines(const QString &label, const QFont &font, double width);

class SharesPreview : public ThemedWidget {
    Q_OBJECT
public:
    explicit SharesPreview(QWidget *parent = nullptr);

    // Recomputes the preview and repaints.
    void setData(const QList<InvoiceItem> &items, const QList<Unit> &units);
    const SharePreview &preview() const { return m_preview; }
    // The names of the items without shares, as the card lists them.
    const QStringList &notes() const { return m_notes; }

    struct RowText {
        QStringList lines;       // the label, in at most two lines of the laid-out width
        QString badge;           // "بستانکار …" or empty
        bool badgeBelow = false; // under the label: beside it the label had too little room
    };
    // Row i as it is drawn at the given width.
    RowText rowText(qsizetype row, double width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays the rows out for a width (cached) and returns the height.
    double layOut(double width) const;
    double paintOrMeasure(QPainter *painter, double width) const;

    SharePreview m_preview;
    QStringList m_notes;
    mutable double m_laidOutWidth = -1;
    mutable quint64 m_laidOutTheme = 0;
    mutable double m_height = 0;
    mutable QList<RowText> m_rowTexts;
};

} // namespace ravelto::ui
