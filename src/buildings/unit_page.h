#pragma once

// The page of one unit: its balance towards the building, its data, the call
// and message actions, the full settlement, the statement actions, the account
// history (invoices with a share or a credit and manual ledger entries, newest
// first, under one header per Jalali month) and the residents history. It keeps
// no figures of its own: every refresh recomputes them from the store, and the
// page closes itself when its unit is deleted or waits behind an undo.

#include "buildings/unit_account.h"
#include "kit/comp_unit.h"
#include "kit/page.h"
#include "kit/record_list_model.h"

#include <QStyledItemDelegate>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace ravelto::ui {

class FittedListView;
class GradientBand;
class IconLabel;
class TextLabel;
class UnitActionButton;

// The rows of the history: month headers, invoices and ledger entries.
class AccountHistoryModel : public RecordListModel<AccountRow> {
    Q_OBJECT
public:
    AccountHistoryModel(const AppStore &store, const QString &unitId, QObject *parent = nullptr);

protected:
    QVariant recordData(const AccountRow &row, int role) const override;
};

// Paints the history as one card: a month header, then its rows with a divider
// between them; an invoice row as tall as its badges need.
class AccountHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class UnitPage : public Page {
    Q_OBJECT
public:
    UnitPage(AppStore &store, QString unitId, QWidget *parent = nullptr);

    const QString &unitId() const { return m_unitId; }
    // The balance of the last refresh (unitBalance).
    qint64 balance() const { return m_balance; }

    // For tests and for screens that add to the page.
    TextLabel *balanceWording() const { return m_wording; }
    TextLabel *balanceAmount() const { return m_amount; }
    const QList<UnitInfoRow> &infoRows() const { return m_infoRows; }
    UnitActionButton *callButton() const { return m_call; }
    UnitActionButton *smsButton() const { return m_sms; }
    UnitActionButton *whatsAppButton() const { return m_whatsApp; }
    UnitActionButton *settleButton() const { return m_settle; }
    UnitActionButton *exportButton() const { return m_export; }
    UnitActionButton *moveOutButton() const { return m_moveOut; }
    QPushButton *addLedgerButton() const { return m_addLedger; }
    AccountHistoryModel *historyModel() const { return m_history; }
    FittedListView *historyView() const { return m_historyView; }
    TextLabel *emptyHistoryLabel() const { return m_emptyHistory; }
    const QList<ResidentRow> &residentRowsShown() const { return m_residents; }
    // The delete buttons of the residents history, in row order.
    QList<QAbstractButton *> residentDeleteButtons() const { return m_residentDeletes; }

    // A tap on a row of the history (an invoice or a ledger entry).
    void activateHistoryRow(const QString &id);

protected:
    void refresh() override;

private:
    const Unit *currentUnit() const;
    void buildHeader(QVBoxLayout *column);
    void buildHistory(QVBoxLayout *column);
    void showHistoryOrEmpty();
    void setInfoRows(const QList<UnitInfoRow> &rows);
    void setResidents(const QList<ResidentRow> &rows);
    void call();
    void sendSms();
    void sendWhatsApp();
    void settle();
    void shareStatement();

    QString m_unitId;
    qint64 m_balance = 0;
    QList<UnitInfoRow> m_infoRows;
    QList<ResidentRow> m_residents;

    GradientBand *m_band = nullptr;
    QHBoxLayout *m_tags = nullptr;
    QList<RoleTag> m_shownTags;
    TextLabel *m_wording = nullptr;
    TextLabel *m_amount = nullptr;
    IconLabel *m_bandIcon = nullptr;
    QVBoxLayout *m_info = nullptr;
    UnitActionButton *m_call = nullptr;
    UnitActionButton *m_sms = nullptr;
    UnitActionButton *m_whatsApp = nullptr;
    UnitActionButton *m_settle = nullptr;
    UnitActionButton *m_export = nullptr;
    UnitActionButton *m_moveOut = nullptr;
    QPushButton *m_addLedger = nullptr;
    AccountHistoryModel *m_history = nullptr;
    FittedListView *m_historyView = nullptr;
    QWidget *m_historyCard = nullptr;
    TextLabel *m_emptyHistory = nullptr;
    QWidget *m_emptyCard = nullptr;
    QWidget *m_residentsHeader = nullptr;
    QWidget *m_residentsCard = nullptr;
    QVBoxLayout *m_residentsColumn = nullptr;
    QList<QAbstractButton *> m_residentDeletes;
};

// Pushes the page of the unit.
void openUnitPage(AppStore &store, const QString &unitId);

} // namespace ravelto::ui
