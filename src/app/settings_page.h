#pragma once

// The settings screen: the account section (account, cloud sync, support),
// appearance (theme mode, text size, high contrast), opening the only building
// by itself, the overdue threshold, the custom expense categories, the
// manager's bank cards, backup, restore and device sync, exit, the danger zone
// with the full wipe, and the About card with the support e-mail link. Every
// control shows the stored value and writes its setting at once.

#include "kit/page.h"
#include "kit/segmented_choice.h"
#include "kit/switch_row.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace ravelto {
class AppStore;
struct CustomCategory;
} // namespace ravelto

namespace ravelto::ui {

class SwitchButton;
class TextLabel;

class SettingsPage : public Page {
    Q_OBJECT
public:
    explicit SettingsPage(AppStore &store, QWidget *parent = nullptr);

    SegmentedChoice *themeChoice() const { return m_theme; }
    SegmentedChoice *textSizeChoice() const { return m_textSize; }
    SwitchButton *highContrastSwitch() const { return m_contrast; }
    SwitchButton *autoOpenSwitch() const { return m_autoOpen; }
    QComboBox *overdueChoice() const { return m_overdue; }
    // The mailto link the support row opens.
    static QUrl supportMailLink();

protected:
    void refresh() override;

private:
    void rebuildCategories();
    void rebuildCards();
    void openSupportMail();

    QVBoxLayout *m_column;
    SegmentedChoice *m_theme;
    SegmentedChoice *m_textSize;
    SwitchButton *m_contrast;
    SwitchButton *m_autoOpen;
    QComboBox *m_overdue;
    QVBoxLayout *m_categories;
    QVBoxLayout *m_cards;
};

} // namespace ravelto::ui
