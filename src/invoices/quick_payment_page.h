#pragma once

// "تیک سریع پرداخت": one compact row per unit of an invoice, ticked paid or
// unpaid with a tap or its switch, for the day the charge is collected.

#include "core/records.h"
#include "kit/page.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"

#include <QTimer>

namespace ravelto::ui {

class TextLabel;

struct QuickPaymentRow {
    QString id; // the unit's
    Unit unit;
    QString label;
    qint64 share = 0;
    qint64 paidAmount = 0;
    bool paid = false;
    bool partial = false;
    bool operator==(const QuickPaymentRow &o) const
    {
        return id == o.id && label == o.label && share == o.share && paidAmount == o.paidAmount &&
               paid == o.paid && partial == o.partial && unit.unitNumber == o.unit.unitNumber &&
               unit.name == o.unit.name;
    }
};

class QuickPaymentModel : public RecordListModel<QuickPaymentRow> {
public:
    QuickPaymentModel(const AppStore &store, const QString &invoiceId, QObject *parent = nullptr);

protected:
    QVariant recordData(const QuickPaymentRow &row, int role) const override;
};

class QuickPaymentDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    using CardRowDelegate::CardRowDelegate;
    // The partial-payment button and the switch of a row of that rectangle.
    static QRect partialRect(const QRect &row, bool rtl);
    static QRect switchRect(const QRect &row, bool rtl);
    // The label and the share line of a row whose content (inside the card's inset) is that rectangle.
    static QRectF textRect(const QRectF &content, bool rtl);

protected:
    double rowHeight() const override { return 64; }
    double rowGap() const override { return 6; }
    double contentInset() const override { return 12; }
    void paintContent(QPainter &painter, const QRectF &content, const QModelIndex &index,
                      const RowState &state) const override;
};

class QuickPaymentPage : public Page {
    Q_OBJECT
public:
    QuickPaymentPage(AppStore &store, QString invoiceId, QWidget *parent = nullptr);
    QuickPaymentModel *model() const { return m_model; }
    RecordListView *list() const { return m_list; }
    TextLabel *countLine() const { return m_count; }
    TextLabel *sumLine() const { return m_sums; }

protected:
    void refresh() override;
    void layoutChanged(bool wide) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void partialFor(const QString &unitId);
    QString m_invoiceId;
    QuickPaymentModel *m_model;
    RecordListView *m_list;
    QWidget *m_card;
    TextLabel *m_title;
    QWidget *m_bar;
    TextLabel *m_count;
    TextLabel *m_sums;
    double m_ratio = 0;
    QColor m_color;
    QTimer m_press;
    QString m_pressedId;
    bool m_longPressed = false;
};

} // namespace ravelto::ui
