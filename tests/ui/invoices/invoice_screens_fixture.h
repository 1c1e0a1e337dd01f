/*
 * Set-up puts a window on top of the base fixture's store; tests push pages on its navigator, send
 * clicks, let events run, then read the latest snackbar or the topmost overlay. Instant animations
 * and the theme are application-wide, so tear-down resets both once the window is gone.
 */
#pragma once

// The invoice fixture with a main window, its navigator and snackbars, and a
// record of the snackbars shown.

#include "app/main_window.h"
#include "kit/dialogs.h"
#include "kit/messenger.h"
#include "kit/motion.h"
#include "kit/navigator.h"
#include "kit/overlay.h"
#include "kit/theme.h"
#include "ui/invoices/invoice_fixture.h"
#include "ui/shell_test_support.h"

#include <QApplication>
#include <QTest>
#include <memory>

class InvoiceScreens : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        store->loadAll();
        QApplication::setLayoutDirection(Qt::RightToLeft);
        ravelto::ui::setAnimationsInstantForTesting(true);
        window = shell_test::makeWindow();
        window->setLayoutDirection(Qt::RightToLeft);
        window->navigator().setRoot(new QWidget);
        // Messages are copied as they appear, because the current one may be gone when a test
        // asks.
        QObject::connect(&window->messenger(), &ravelto::ui::Messenger::shown, [this](int) {
            if (const ravelto::ui::SnackSpec *s = window->messenger().current())
                snacks.append(s->message);
        });
    }
    void TearDown() override
    {
        while (ravelto::ui::Overlay::closeTop()) {
        }
        window->navigator().popToRoot();
        QApplication::processEvents();
        // Pages are built on the store, so the window goes before the base tear-down.
        window.reset();
        ravelto::ui::setAnimationsInstantForTesting(false);
        // A test may have applied another text scale, such as 1.3.
        ravelto::ui::applyThemeToApplication(ravelto::ui::buildTheme(false, false, 1.0));
        InvoiceTest::TearDown();
    }
    static void settle()
    {
        // Handling one event can post another, hence several passes.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
    }
    // The latest snackbar asked for: those queued before it are closed.
    QString snack()
    {
        // Each hide lets the next queued message appear and be recorded.
        while (window->messenger().queuedCount() > 0)
            window->messenger().hideCurrent();
        return snacks.isEmpty() ? QString() : snacks.last();
    }
    void clickAt(QWidget *w, const QPoint &pos)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, pos);
        settle();
    }
    template <class T> T *overlayChild(const char *name)
    {
        // Null when no overlay is open or the topmost has no match.
        ravelto::ui::Overlay *top = ravelto::ui::Overlay::top();
        return top ? top->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    std::unique_ptr<ravelto::ui::MainWindow> window;
    QStringList snacks;
};
