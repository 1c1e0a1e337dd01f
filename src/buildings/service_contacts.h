#pragma once

// The tradespeople's numbers: the page "شماره سرویس‌کارها" (a list that can
// grow, as a model with a painted delegate), its search field from six
// contacts on, call and SMS buttons on every row, and the editor sheet.

#include "core/records.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QWidget>
#include <optional>

class QLineEdit;
class QListView;
class QPushButton;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class EmptyState;
class Overlay;

// "tel:" or "sms:" and the phone's digits (a leading "+" kept); no body.
QUrl contactCallLink(const QString &phone);
QUrl contactSmsLink(const QString &phone);

class ContactListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setContacts(QList<ServiceContact> contacts);
    const QList<ServiceContact> &contacts() const { return m_contacts; }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_contacts.size());
    }
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ServiceContact> m_contacts;
};

class ContactDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    enum class Part { card, call, sms };
    // Which part of a row of that rectangle a point falls on.
    static Part partAt(const QRect &row, const QPoint &pos, bool rtl);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

class ServiceContactsPage : public QWidget {
    Q_OBJECT
public:
    explicit ServiceContactsPage(AppStore &store, QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_search; }
    ContactListModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    EmptyState *emptyState() const { return m_empty; }
    void refreshNow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    AppStore &m_store;
    QLineEdit *m_search;
    QListView *m_list;
    ContactListModel *m_model;
    EmptyState *m_empty;
    QPushButton *m_new;
    QWidget *m_body;
};

Overlay *showServiceContactEditor(AppStore &store,
                                  const std::optional<ServiceContact> &contact = std::nullopt);

} // namespace ravelto::ui
