#pragma once

#include <QStackedWidget>
#include <QVariant>
#include <functional>

namespace ravelto::ui {

// The page stack of the one main window. The bottom page is the root (the splash,
// later the gate around the home screen); pages pushed above it are full pages
// that hand a result to the pusher when they close.
class Navigator : public QStackedWidget {
    Q_OBJECT
public:
    using ResultCallback = std::function<void(const QVariant &result)>;

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator of the main window (the latest one alive), or nullptr.
    static Navigator *instance();

    // Replaces the root page (every pushed page stays above it); the old root is deleted.
    // A root in sight takes the focus when nothing has it or the old root had it.
    void setRoot(QWidget *page);
    QWidget *root() const;

    // Shows page above the current one and takes ownership; onResult receives what
    // pop() is given when this page closes (an invalid QVariant when nothing). The page
    // takes the focus: the field it chose while it was built, else itself.
    void push(QWidget *page, ResultCallback onResult = {});
    // Closes the top page with a result; does nothing on the root page.
    void pop(const QVariant &result = {});
    // Closes a given page (a page whose record has gone pops itself), with no result.
    bool remove(QWidget *page);
    // Closes every page above the root.
    void popToRoot();
    bool canPop() const;
    int depth() const { return count(); }
    QWidget *top() const { return currentWidget(); }

Q_SIGNALS:
    void pagesChanged();

private:
    struct Pushed {
        QWidget *page;
        ResultCallback onResult;
    };
    void closeAt(int index, const QVariant &result);

    QList<Pushed> m_pushed; // parallel to the stack above the root
};

// Pushes a page onto the main window's navigator; with no window (a test
// without one) the page is dropped.
void pushPage(QWidget *page, Navigator::ResultCallback onResult = {});

} // namespace ravelto::ui
