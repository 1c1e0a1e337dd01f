#pragma once

// The "واحدها" tab of a building page: a search over resident name, unit number
// and mobile (Persian or ASCII digits), and the building's units as painted cards
// with their figures and balance, the statement SMS for a unit that owes or is
// owed. A building without units shows the invitation to add the first one.

#include "core/records.h"
#include "kit/record_list_model.h"
#include "kit/record_list_view.h"

#include <QHash>
#include <QWidget>

class QLineEdit;
class QStackedWidget;
class QAction;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class EmptyState;
class StoreListener;
class UnitsTab;

// The building's units that match the tab's query, in unit-number order.
class UnitListModel : public RecordListModel<Unit> {
public:
    UnitListModel(const AppStore &store, QString buildingId, QObject *parent = nullptr);
    // Filters by the query (unitSearchKey of it); runs at once.
    void setSearch(const QString &query);
    const QString &search() const { return m_query; }

protected:
    QVariant recordData(const Unit &unit, int role) const override;

private:
    QString m_buildingId;
    QString m_query;
};

class UnitRowDelegate : public CardRowDelegate {
    Q_OBJECT
public:
    explicit UnitRowDelegate(const UnitsTab *tab, QObject *parent = nullptr);
    // Where the SMS button of a row stands, within the row's rectangle (empty when the
    // row has none).
    QRectF smsButtonRect(const QRectF &row, const Unit &unit, bool rtl) const;
    // How many of the role tags (their widths, each with its gap) stand beside a name of
    // that width in the room of the title line: the name is what the row is read by, so
    // the tags give way from the last one on while the name would be shortened, and
    // a name shortened even so stands alone.
    static int roleTagsBesideName(double nameWidth, const QList<double> &tagWidths, double room);
    // Which parts of a figures line (their widths, the last the mobile number) stand in
    // the room, the separator between each two: the number is dialled, so it stands
    // whole whatever the room, and the others give way before it would be cut, in the
    // order given (indices of the parts); their order on the line is kept.
    static QList<qsizetype> figuresThatFit(const QList<double> &widths, double separator, double room,
                                           const QList<qsizetype> &giveWay);
    // Whether the rows stand their balance on a line of its own, under the avatar and
    // across the card: at a width where some row's balance is wider than the room
    // beside the avatar (an amount is never shrunk or cut), every row does.
    bool balanceBelowAt(double width) const;

protected:
    double rowHeight() const override;
    double rowHeightAt(double width) const override;
    double rowGap() const override { return 10; }
    double contentInset() const override { return 0; }
    void paintContent(QPainter &painter, const QRectF &content, const QModelIndex &index,
                      const RowState &state) const override;

private:
    // Where a row's pieces stand in its card.
    struct Arrangement {
        QRectF avatar;
        QRectF sms;    // empty when the row has no SMS button
        QRectF middle; // the name and the figures line
        QRectF badge;
        QString figures; // the parts that fit, joined
    };
    Arrangement arrange(const QRectF &card, const Unit &unit, bool balanceBelow, bool rtl) const;
    // The widest a row's middle is in a card of that width, and whether its balance fits
    // beside the avatar there.
    bool balanceFitsBeside(const Unit &unit, double cardWidth) const;

    const UnitsTab *m_tab;
    // balanceBelowAt's last answer, for the width, the building's store stamp, the rows
    // and the text size it was given at.
    struct Below {
        double width = -1;
        quint64 stamp = 0;
        int rows = -1;
        QString search;
        double scale = 0;
        bool below = false;
    };
    mutable Below m_below;
};

class UnitsTab : public QWidget {
    Q_OBJECT
public:
    UnitsTab(AppStore &store, QString buildingId, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QAction *clearAction() const { return m_clear; }
    UnitListModel *model() const { return m_model; }
    RecordListView *list() const { return m_list; }
    // "empty" (no unit), "none" (nothing matches) or "list".
    QString showing() const;

    // The unit's balance, computed once per store change for the rows that are painted.
    qint64 balanceOf(const Unit &unit) const;
    // The building's store stamp: it changes with any of its units or their balances.
    quint64 storeStamp() const;
    // What a tap on a unit does, and its SMS button (tests).
    void openUnit(const QString &unitId);
    void sendSms(const QString &unitId);

    void refreshNow();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void applyQuery(const QString &text);
    void applyPadding();

    AppStore &m_store;
    QString m_buildingId;
    StoreListener *m_listener;
    QStackedWidget *m_stack;
    EmptyState *m_empty;
    QWidget *m_content;
    QWidget *m_searchRow;
    QLineEdit *m_search;
    QAction *m_clear;
    EmptyState *m_none;
    UnitListModel *m_model;
    UnitRowDelegate *m_delegate;
    RecordListView *m_list;
    mutable QHash<QString, qint64> m_balances;
    mutable quint64 m_balancesStamp = 0;
};

} // namespace ravelto::ui
