/*
 * Keeps a stack of pages over a root at index 0, with a parallel list of result handlers for the
 * pushed ones: m_pushed[i] sits at stack index i + 1. Closing by pop, remove or popToRoot ends in
 * closeAt, which updates list and stack together before the handler runs.
 */
#include "kit/navigator.h"

#include "kit/error_guard.h"
#include "kit/live_instances.h"
#include "kit/page.h"

namespace ravelto::ui {

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("pageStack"));
    LiveInstances<Navigator>::add(this);
}

Navigator::~Navigator()
{
    LiveInstances<Navigator>::remove(this);
}

Navigator *Navigator::instance()
{
    return LiveInstances<Navigator>::newest();
}

void Navigator::setRoot(QWidget *page)
{
    QWidget *old = root();
    if (old == page)
        return;
    // The new root goes in before the old one leaves, so pushed pages keep their places above it.
    insertWidget(0, page);
    if (old) {
        removeWidget(old);
        old->deleteLater();
    }
    if (count() == 1)
        setCurrentIndex(0);
    Q_EMIT pagesChanged();
}

QWidget *Navigator::root() const
{
    return count() > 0 ? widget(0) : nullptr;
}

void Navigator::push(QWidget *page, ResultCallback onResult)
{
    addWidget(page);
    m_pushed.append({page, std::move(onResult)});
    setCurrentWidget(page);
    page->setFocus(Qt::OtherFocusReason);
    Q_EMIT pagesChanged();
}

bool Navigator::canPop() const
{
    return !m_pushed.isEmpty();
}

void Navigator::pop(const QVariant &result)
{
    if (!m_pushed.isEmpty())
        closeAt(int(m_pushed.size()) - 1, result);
}

bool Navigator::remove(QWidget *page)
{
    for (int i = 0; i < m_pushed.size(); ++i)
        if (m_pushed[i].page == page) {
            closeAt(i, QVariant());
            return true;
        }
    return false;
}

void Navigator::popToRoot()
{
    // Checked afresh each round, since one pop can close several pages and a result handler can
    // push another.
    while (canPop())
        pop();
}

void Navigator::closeAt(int index, const QVariant &result)
{
    if (index == m_pushed.size() - 1) {
        // The pages the top uncovers, while still hidden: one that waited for its
        // show takes its refresh now, and one whose record went meanwhile leaves
        // with the top rather than showing empty for a frame.
        QWidget *const top = m_pushed[index].page;
        while (index > 0) {
            auto *below = qobject_cast<Page *>(m_pushed[index - 1].page);
            if (!below || !below->isClosing())
                break;
            // The nested call runs a result handler that may change m_pushed, so the top is looked
            // up again. With three pushed pages, closing the middle one moves the top from 2 to 1.
            closeAt(index - 1, QVariant());
            index = -1;
            for (int i = 0; i < m_pushed.size(); ++i)
                if (m_pushed[i].page == top)
                    index = i;
            if (index < 0)
                return; // its result handler closed it meanwhile
        }
    }
    Pushed entry = m_pushed.takeAt(index);
    removeWidget(entry.page);
    entry.page->hide();
    entry.page->deleteLater();
    setCurrentIndex(count() - 1);
    Q_EMIT pagesChanged();
    // Runs last, from the local entry, so the handler finds the stack settled and may push or pop
    // itself.
    if (entry.onResult)
        runGuarded([&] { entry.onResult(result); });
}

void pushPage(QWidget *page, Navigator::ResultCallback onResult)
{
    if (Navigator *navigator = Navigator::instance())
        navigator->push(page, std::move(onResult));
    else
        delete page;
}

} // namespace ravelto::ui
