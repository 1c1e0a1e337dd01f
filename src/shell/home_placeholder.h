#pragma once

#include "shell/theme.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

// The home page until the home screen arrives: the title, the logo and how many
// buildings the store holds.
class HomePlaceholder : public QWidget {
    Q_OBJECT
public:
    explicit HomePlaceholder(const AppStore &store, QWidget *parent = nullptr);
    QString countText() const;

    // "هنوز آپارتمانی ثبت نشده است." or "<n> آپارتمان ثبت شده است." in Persian digits.
    static QString buildingCountText(qsizetype count);

private:
    void refresh();

    const AppStore &m_store;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_count = nullptr;
    std::optional<Theme> m_look; // the look the labels were last styled for
};

} // namespace ravelto::ui
