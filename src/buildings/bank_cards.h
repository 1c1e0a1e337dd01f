#pragma once

// The manager's bank cards: the tile the settings screen lists (with its
// default badge or the button that makes it the default) and the editor sheet.

#include "core/records.h"

#include <QFrame>
#include <optional>

class QPushButton;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class Overlay;

class BankCardTile : public QFrame {
    Q_OBJECT
public:
    BankCardTile(AppStore &store, const BankCard &card, QWidget *parent = nullptr);
    const BankCard &card() const { return m_card; }
    // The "انتخاب پیش‌فرض" button, none on the default card's tile.
    QPushButton *makeDefaultButton() const { return m_makeDefault; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    AppStore &m_store;
    BankCard m_card;
    QPushButton *m_makeDefault = nullptr;
};

// Opens the editor of a card, or of a new one when none is given.
Overlay *showBankCardEditor(AppStore &store, const std::optional<BankCard> &card = std::nullopt);

} // namespace ravelto::ui
