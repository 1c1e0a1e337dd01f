#pragma once

// The page of one building's fund: the balance, the four sums that make it up,
// and the manual deposits and withdrawals, each opened in the fund entry editor
// by a tap, new ones by "ثبت جدید" or the floating button. Every figure comes
// from the store on every refresh; the page closes itself when its building goes.

#include "buildings/fund_figures.h"
#include "kit/page.h"
#include "kit/record_list_model.h"

#include <QStyledItemDelegate>

class QPushButton;
class QVBoxLayout;

namespace ravelto::ui {

class FittedListView;
class FloatingButton;
class GradientBand;
class IconLabel;
class TextLabel;

class FundEntryModel : public RecordListModel<FundEntryRow> {
    Q_OBJECT
public:
    FundEntryModel(const AppStore &store, const QString &buildingId, QObject *parent = nullptr);

protected:
    QVariant recordData(const FundEntryRow &row, int role) const override;
};

// The entries as one card, a divider between rows.
class FundEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class FundPage : public Page {
    Q_OBJECT
public:
    FundPage(AppStore &store, QString buildingId, QWidget *parent = nullptr);

    const FundFigures &figures() const { return m_figures; }
    TextLabel *balanceLabel() const { return m_balance; }
    TextLabel *shortageLabel() const { return m_shortage; }
    GradientBand *band() const { return m_band; }
    // The four sum rows' amount texts, in their order.
    QList<TextLabel *> sumAmountLabels() const { return m_sumAmounts; }
    FundEntryModel *entryModel() const { return m_entries; }
    FittedListView *entryView() const { return m_entryView; }
    TextLabel *emptyLabel() const { return m_empty; }
    QPushButton *addButton() const { return m_add; }
    FloatingButton *floatingButton() const { return m_fab; }

    void openEntry(const QString &id);
    void openNewEntry();

protected:
    void refresh() override;

private:
    void showEntriesOrEmpty();

    QString m_buildingId;
    FundFigures m_figures;
    GradientBand *m_band = nullptr;
    TextLabel *m_balance = nullptr;
    TextLabel *m_shortage = nullptr;
    QList<TextLabel *> m_sumLabels;
    QList<TextLabel *> m_sumAmounts;
    QList<IconLabel *> m_sumIcons;
    FundEntryModel *m_entries = nullptr;
    FittedListView *m_entryView = nullptr;
    TextLabel *m_empty = nullptr;
    QWidget *m_emptyCard = nullptr;
    QPushButton *m_add = nullptr;
    FloatingButton *m_fab = nullptr;
};

// Pushes the fund page of the building.
void openFundPage(AppStore &store, const QString &buildingId);

} // namespace ravelto::ui
