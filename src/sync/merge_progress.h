#pragma once

// MergeProgress: the line and bar that follow the store's running merge
// (MergeJob::running) on the page that shows it: the restore dialog of the
// settings screen, the device-sync page, the cloud page. Shown while a merge
// runs, hidden otherwise; it looks at the job about every 50 ms.
//
//   auto *progress = new MergeProgress(store, page);
//   layout->addWidget(progress);

#include <QWidget>

class QTimer;

namespace ravelto {
class AppStore;
}

namespace ravelto::ui {

class TextLabel;

class MergeProgress : public QWidget {
    Q_OBJECT
public:
    explicit MergeProgress(AppStore &store, QWidget *parent = nullptr);

    // How far the merge shown is, 0 to 1000 (1000 once it has ended).
    int permille() const { return m_permille; }
    // The line above the bar: "ادغام اطلاعات… ۴۵٪".
    static QString lineFor(int permille);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();

    AppStore &m_store;
    TextLabel *m_line;
    QWidget *m_bar;
    QTimer *m_timer;
    int m_permille = 0;
};

} // namespace ravelto::ui
