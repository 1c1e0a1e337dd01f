#pragma once

// What the cloud screens share: the feedback colours of the account pages, one
// action at a time per page with its buttons disabled meanwhile and its failure
// shown as the Persian sentence, and the list tile of the account and settings
// screens.

#include "exchange/cloud_api.h"
#include "kit/components.h"

#include <QBoxLayout>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

namespace ravelto::ui {

inline const QColor kCloudWarnColor = QColor(0xF5, 0x9E, 0x0B);   // validation messages
inline const QColor kCloudNoticeColor = QColor(0x0E, 0xA5, 0xE9); // notices
inline const QColor kCloudVioletColor = QColor(0x8B, 0x5C, 0xF6); // cloud sync
inline const QColor kCloudIndigoColor = QColor(0x4F, 0x46, 0xE5); // owner, invite code
inline const QString kUnexpectedPrefix = QStringLiteral("خطای غیرمنتظره: ");

// Shows a failed request: an ApiException as its sentence in red, anything else
// behind the prefix, in red.
void showCloudFailure(std::exception_ptr error, const QString &unexpectedPrefix = kUnexpectedPrefix);

// One action at a time for a page. Controls added here are disabled while an
// action runs; the action calls done exactly once; its failure is shown unless
// the page has gone; busy is cleared last.
class CloudActionRunner : public QObject {
    Q_OBJECT
public:
    explicit CloudActionRunner(QWidget *page, QString unexpectedPrefix = kUnexpectedPrefix);
    void addControl(QWidget *control);
    bool isBusy() const { return m_busy; }
    // False (nothing started) while another action runs.
    bool run(std::function<void(exchange::ApiDone done)> action);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);
    QList<QPointer<QWidget>> m_controls;
    QString m_prefix;
    bool m_busy = false;
};

// A row of a card: an icon in its colour, a title, an optional subtitle and a
// chevron at the end; a click or Enter/Space runs it.
class CloudListTile : public QWidget {
    Q_OBJECT
public:
    CloudListTile(const QString &icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                  std::function<void()> onClick, QWidget *parent = nullptr);
    TextLabel *titleLabel() const { return m_title; }
    void setTitleColor(const QColor &color);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> m_onClick;
    TextLabel *m_title;
};

// A rounded square with the indigo-to-violet gradient and a white glyph or
// letter in its middle (the avatar, the logo, the update badge).
class GradientBadge : public ThemedWidget {
    Q_OBJECT
public:
    // icon: a Material icon name; or text: a letter (when icon is empty).
    GradientBadge(double size, double radius, const QString &icon, const QString &text, double glyphSize,
                  bool diagonal = false, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_size;
    double m_radius;
    QString m_icon;
    QString m_text;
    double m_glyph;
    bool m_diagonal;
};

// A card filled with a colour the theme gives when painting (a notice card).
class TintedCard : public ThemedWidget {
    Q_OBJECT
public:
    TintedCard(std::function<QColor()> fill, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<QColor()> m_fill;
};

// A small spinning ring (a busy button's icon), in its button's label colour.
class ButtonRing : public ThemedWidget {
    Q_OBJECT
public:
    ButtonRing(double size, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    double m_size;
    QColor m_color;
    int m_angle = 0;
    int m_timer = 0;
};

// A button that shows a small progress ring in place of its icon (or of its
// label) while busy, in the colour its label has.
void setButtonBusy(QPushButton *button, bool busy, bool replaceLabel = false);

// Adds the column to the layout in the middle, as wide as the room up to maxWidth. (An
// alignment flag would keep it at its size hint, narrower than the room, and cut its wrapped
// texts short.)
void addCentredColumn(QBoxLayout *layout, QWidget *column, int maxWidth);

} // namespace ravelto::ui
