#pragma once

#include "kit/page.h"

namespace ravelto::ui {

class TextLabel;

// The home page until the home screen arrives: the title, the logo and how many
// buildings the store holds. The smallest example of a page: its widgets are
// made once, refresh() puts the store's figures into them.
class HomePlaceholder : public Page {
    Q_OBJECT
public:
    explicit HomePlaceholder(AppStore &store, QWidget *parent = nullptr);
    QString countText() const;

    // "هنوز آپارتمانی ثبت نشده است." or "<n> آپارتمان ثبت شده است." in Persian digits.
    static QString buildingCountText(qsizetype count);

protected:
    void refresh() override;

private:
    TextLabel *m_count = nullptr;
};

} // namespace ravelto::ui
