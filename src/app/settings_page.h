#pragma once

// The settings screen: appearance (theme mode, text size, high contrast),
// opening the only building by itself, the overdue threshold, the custom
// expense categories, the manager's bank cards, a section for the data
// entries (backup, restore, device sync, cloud: added by their pages), exit,
// and the About card with the support e-mail link. Every control shows the
// stored value and writes its setting at once.

#include "kit/page.h"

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

// A row of connected segments, exactly one selected.
class SegmentedChoice : public QWidget {
    Q_OBJECT
public:
    struct Segment {
        QString label;
        QString icon; // empty: none
    };
    SegmentedChoice(const QList<Segment> &segments, bool checkMark, QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    QList<QAbstractButton *> buttons() const { return m_buttons; }

Q_SIGNALS:
    // A segment other than the selected one was chosen.
    void chosen(int index);

protected:
    // A theme switch restyles the segments.
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    QList<Segment> m_segments;
    QList<QAbstractButton *> m_buttons;
    bool m_checkMark;
    int m_selected = -1;
};

class SettingsPage : public Page {
    Q_OBJECT
public:
    explicit SettingsPage(AppStore &store, QWidget *parent = nullptr);

    // Where the data entries go (backup, restore, device sync, account, cloud):
    // their pages add rows here; the section stays hidden while it is empty.
    void addDataEntry(QWidget *row);
    // A row in the look of the screen's other entries: the icon in a tinted box
    // of the colour (taken when painting), the title, the subtitle; a click runs it.
    static QWidget *makeEntryRow(const QString &icon, std::function<QColor()> color, const QString &title,
                                 const QString &subtitle, std::function<void()> onClick);
    // Adds the rows of an area to every settings screen made from now on (in the
    // order the areas were installed); the application installs them at start.
    using DataEntries = std::function<void(SettingsPage &page, AppStore &store)>;
    static void installDataEntries(DataEntries entries);
    // The category editor of the invoice screens; the buttons do nothing until it is set.
    using CategoryEditor = std::function<void(AppStore &, const CustomCategory *)>;
    static void setCategoryEditor(CategoryEditor editor);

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
    QWidget *m_dataHeader;
    QWidget *m_dataCard;
    QVBoxLayout *m_dataRows;
};

} // namespace ravelto::ui
