#pragma once

// The global search panel (Ctrl+K): a query field over the hits of searchAll,
// recomputed on every keystroke and store notification. One hit is highlighted
// (the first, after each keystroke); Up and Down move the highlight through the
// hits and wrap round at either end. A hit (a click, or Enter for the
// highlighted one) closes the panel and opens its page.

#include "core/search.h"
#include "kit/record_list_model.h"

#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QLineEdit;
class QListView;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class TextLabel;

// The hits of a typed text (none while it is blank); they follow the store.
class SearchHitModel : public RecordListModel<SearchHit> {
    Q_OBJECT
public:
    explicit SearchHitModel(const AppStore &store, QObject *parent = nullptr);
    // Searches for the text now.
    void setText(const QString &text);

protected:
    QVariant recordData(const SearchHit &hit, int role) const override;
};

class SearchHitDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The label of a kind on a hit row: "ساختمان", "واحد", "فاکتور", "سرویس‌کار".
QString searchKindLabel(SearchKind kind);

class SearchOverlay : public QWidget {
    Q_OBJECT
public:
    explicit SearchOverlay(AppStore &store, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    SearchHitModel *model() const { return m_model; }
    // "help", "none" or "hits": what the panel shows now.
    QString showing() const;
    // The row of the highlighted hit, -1 when there is none.
    int highlighted() const { return m_highlight; }
    // As wide as the panel may be (640): the window's room decides below that.
    QSize sizeHint() const override;

    // Opens the panel over the main window unless one is open or the store is
    // still loading; Ctrl+K of the frame calls it.
    static void open(AppStore &store);
    static bool isShowing();

Q_SIGNALS:
    void hitChosen(const SearchHit &hit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();
    void highlight(int row);
    void updateShowing();
    void choose(int row);

    AppStore &m_store;
    QLineEdit *m_field;
    TextLabel *m_help;
    TextLabel *m_none;
    QListView *m_list;
    SearchHitModel *m_model;
    int m_highlight = -1;
    // The highlighted hit, kept across the store's notifications while it is still found.
    std::optional<std::pair<SearchKind, QString>> m_highlightedHit;
};

// Opens what a chosen hit names: the building's, the unit's or the invoice's page, or
// the list of service contacts.
void openSearchHit(AppStore &store, const SearchHit &hit);

} // namespace ravelto::ui
