#pragma once

// The skeleton of every screen: a full page with its app bar and body, that
// reads the store and refreshes itself once per event-loop turn however many
// notifications came, follows theme switches and the wide/narrow window, and
// closes itself after the frame when its record has gone.
//
//     class FundPage : public Page {
//     public:
//         FundPage(AppStore &store, QString buildingId) : Page(store), m_buildingId(std::move(buildingId))
//         {
//             setTitle(QStringLiteral("صندوق ساختمان"));
//             QVBoxLayout *column = scrollColumn();
//             column->addWidget(m_total = new MoneyText(0, 22, std::nullopt, 800));
//         }
//     protected:
//         void refresh() override
//         {
//             const Building *building = store().building(m_buildingId);
//             if (!building)
//                 return closeBecauseRecordIsGone();
//             m_total->setAmount(fundTotals(store(), m_buildingId).balance());
//         }
//     };
//
// refresh() runs before the page is first shown and after every (coalesced)
// store notification; it recomputes every figure and keeps the page's own state
// (filters, selection, scroll position, typed text). A page under another one
// (or otherwise hidden in the shown window) refreshes when it shows again,
// before its frame is painted, however many notifications came meanwhile.

#include <QKeySequence>
#include <QMargins>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class StoreListener;
class TextLabel;

// The key sequence and, when it holds Ctrl, the same with Qt's META in place of
// CTRL: the shortcuts named "Ctrl+X and Command+X" take both keys (on macOS Qt's
// CTRL is Command and META is Control; elsewhere META is the logo key).
QList<QKeySequence> shortcutVariants(const QKeySequence &keys);
// A shortcut of `owner` for each of those variants, in `context`, that runs
// `onActivated` (guarded) while `receiver` lives.
void addShortcuts(QWidget *owner, const QKeySequence &keys, Qt::ShortcutContext context, QObject *receiver,
                  std::function<void()> onActivated);

// The bar at the top of a page: a back button at the start when the page can
// go back, the title centred, the actions at the end.
class PageAppBar : public QWidget {
    Q_OBJECT
public:
    explicit PageAppBar(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const;
    QToolButton *backButton() const { return m_back; }
    QToolButton *addAction(const QString &icon, const QString &tooltip, std::function<void()> onClick);
    QList<QToolButton *> actions() const { return m_actionButtons; }
    void setBackVisible(bool visible);
    // An icon button at the start, where the back arrow stands (a page in a side
    // pane closes there: it has no way back); shown whatever the back arrow does.
    QToolButton *setLeadingAction(const QString &icon, const QString &tooltip, std::function<void()> onClick);
    QToolButton *leadingAction() const { return m_leading; }

Q_SIGNALS:
    void backClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeTitle();
    QHBoxLayout *m_row;
    QHBoxLayout *m_actionRow;
    QToolButton *m_back;
    QToolButton *m_leading = nullptr;
    QWidget *m_actions;
    TextLabel *m_title;
    QString m_fullTitle; // m_title shows it elided when the bar is too narrow
    QList<QToolButton *> m_actionButtons;
};

class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(AppStore &store, QWidget *parent = nullptr);
    ~Page() override;

    AppStore &store() const { return m_store; }

    // ---- app bar ----
    // Shows the app bar with this title (a page without a title has none).
    void setTitle(const QString &title);
    QString title() const;
    PageAppBar *appBar() const { return m_appBar; }
    // An icon button at the end of the app bar.
    QToolButton *addAppBarAction(const QString &icon, const QString &tooltip, std::function<void()> onClick);
    // A key combination that acts while the focus is on this page (Ctrl+N …). One
    // with Ctrl answers Qt's META in its place too, so on macOS both Command (Qt's
    // CTRL) and Control do it (see shortcutVariants).
    void addShortcut(const QKeySequence &keys, std::function<void()> onActivated);

    // ---- body ----
    // A scrolling column with the page padding (content at most 880 wide and
    // centred, sides at least 20, top 12 and bottom 100 unless set).
    QVBoxLayout *scrollColumn();
    QScrollArea *scrollArea() const { return m_scroll; }
    void setBodyPadding(int top, int bottom);
    // A body that scrolls itself (a list view): it takes the rest of the page;
    // a RecordListView gets the page padding.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    // A bar kept below the body, outside its scrolling (an export page's buttons).
    // Snackbars float above it while the page is on top.
    void setBottomBar(QWidget *bar);
    QWidget *bottomBar() const { return m_bottomBar; }

    // ---- layout ----
    // The window is at least 1000 wide.
    bool isWide() const;
    // The page padding for the window that holds the page.
    QMargins padding(int top = 12, int bottom = 100) const;

    // ---- refresh ----
    // Runs refresh() now (tests that render a page without showing it).
    void refreshNow();
    // Runs the refresh that waits for the page's show, if one does: what a query of
    // a hidden page's state calls first, so that it answers for the store as it is.
    void refreshIfStale() const;
    int refreshCount() const { return m_refreshes; }

    // ---- an editor page ----
    // While check answers true, back, Escape and the window's close ask
    // "تغییرات ذخیره نشده کنار گذاشته شود؟" first; an untouched page goes at once.
    void setUnsavedCheck(std::function<bool()> check) { m_unsaved = std::move(check); }
    bool hasUnsavedChanges() const { return m_unsaved && !m_closing && m_unsaved(); }
    // What the back button and Escape do: leaves the page, after asking when its
    // edits would be lost.
    void requestBack();
    // The button Enter presses from the page's one-line fields (Ctrl+Enter or
    // Shift+Enter from a field of several lines), made once the form is built.
    void setEnterButton(QAbstractButton *button);

    // ---- a page whose record has gone ----
    // Empties the page and closes it after the frame (a pushed page leaves the
    // navigator; any other emits gone()). Later notifications refresh nothing.
    void closeBecauseRecordIsGone();
    // Whether it closes (asked of a hidden page, it first takes the refresh it waits for).
    bool isClosing() const;

Q_SIGNALS:
    // The page closed itself because its record has gone (after the frame).
    void gone();
    // The window crossed the wide/narrow line.
    void wideChanged(bool wide);

protected:
    // Recomputes every figure from the store and updates the widgets.
    virtual void refresh() {}
    // The look changed (theme, contrast, text size): rebuild what was made from
    // theme colours (icons, pixmaps). Painted pieces need nothing.
    virtual void themeChanged() {}
    // The page got its first size, or the window crossed the wide/narrow line.
    virtual void layoutChanged(bool wide) { Q_UNUSED(wide); }

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class PageArranger;
    void runRefresh();
    void applyPadding();
    // The padding and the arrangement of the page's new width, decided before its layout
    // lays it out at that width: decided after, the layout would first lay the parts of
    // the old arrangement out at the new width, their texts with them.
    void arrangeForWidth();
    void goBack();
    // The window lost its focus widget: the page on top takes the focus.
    void takeLostFocus();

    AppStore &m_store;
    StoreListener *m_listener = nullptr;
    QVBoxLayout *m_layout;
    PageAppBar *m_appBar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_scrollContent = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_bottomBar = nullptr;
    int m_padTop = 12;
    int m_padBottom = 100;
    int m_refreshes = 0;
    int m_wide = -1; // unknown until the first resize
    bool m_closing = false;
    bool m_takesLostFocus = false;
    bool m_askingDiscard = false;
    std::function<bool()> m_unsaved;
};

} // namespace ravelto::ui
