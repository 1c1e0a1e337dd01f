#pragma once

// Dialogs and bottom sheets put together from named parts, for every screen:
//
//     DialogBuilder()
//         .title(QStringLiteral("حذف کارت"))
//         .message(QStringLiteral("کارت «…» حذف شود؟"))
//         .cancelButton()
//         .confirmButton(QStringLiteral("حذف"), status::kDebt)
//         .ask(this, [this](bool yes) { if (yes) … });
//
// Every button answers through the overlay: it closes the dialog with its value,
// and the callback receives it after the dialog has gone. A tap outside or
// Escape closes with no value (ask() reads that as false); with a field in the
// body that was changed, they ask first. Enter presses the filled button (the one
// that looks primary), and a dialog without fields opens with the focus on it, so
// its focus ring and Enter agree (form_keys.h). The callback is bound
// to the context object: when the context (the page that asked) is destroyed
// first, the dialog closes and nothing is called. Colours, fonts and the panel
// come from the current theme and follow a theme switch while the dialog is open.
//
// The panel fits the window and its texts wrap, down to the narrowest window.

#include "core/texts.h"
#include "kit/overlay.h"
#include "kit/theme.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

namespace ravelto::ui {

// A row of dialog buttons at the end of the row (or centred) that becomes a
// column, each button as wide as the panel, when the row does not fit.
class ActionRow : public QWidget {
    Q_OBJECT
public:
    explicit ActionRow(QWidget *parent = nullptr);
    void addButton(QPushButton *button);
    void setCentred(bool centred);
    QList<QPushButton *> buttons() const { return m_buttons; }
    bool isStacked() const { return m_stacked; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int gap() const;
    int rowWidth() const;
    void arrange(int width);
    QList<QPushButton *> m_buttons;
    bool m_centred = false;
    bool m_stacked = false;
};

class DialogBuilder {
public:
    explicit DialogBuilder(OverlayKind kind = OverlayKind::dialog);
    DialogBuilder(const DialogBuilder &) = delete;
    DialogBuilder &operator=(const DialogBuilder &) = delete;
    // Body widgets of a builder that never built are deleted with it.
    ~DialogBuilder();

    // The content's object name (tests find dialogs by it).
    DialogBuilder &objectName(const QString &name);
    // An icon above the title, in a tone of the theme.
    DialogBuilder &icon(const QString &name, double size = 34, TextTone tone = TextTone::primary);
    DialogBuilder &title(const QString &text, TextRole role = TextRole::dialogTitle);
    // The message: muted, lines lineHeight times the size apart; "\n" breaks a line.
    DialogBuilder &message(const QString &text, double size = 14, double lineHeight = 1.8);
    // Any widget after the message (the dialog takes it over).
    DialogBuilder &body(QWidget *widget);
    // Icon, title, message and buttons centred (the exit dialog).
    DialogBuilder &centred(bool on = true);
    // The gap between the parts (16 unless given) and extra room above the buttons.
    DialogBuilder &spacing(Space gap, double extraBeforeButtons = 0);
    // The width the dialog asks for when the window has room (340 unless given).
    DialogBuilder &preferredWidth(double width);

    // A button that closes the dialog with `answer`. ButtonVariant::filled may
    // take a colour of its own (a red delete, a green restore).
    DialogBuilder &button(const QString &label, const QVariant &answer, ButtonVariant variant,
                          std::optional<QColor> color = std::nullopt, const QString &objectName = {},
                          const QString &icon = {});
    // "انصراف": answers false (object name "cancelButton").
    DialogBuilder &cancelButton(const QString &label = texts::kCancel);
    // A filled button that answers true (object name "confirmButton").
    DialogBuilder &confirmButton(const QString &label, std::optional<QColor> color = std::nullopt,
                                 const QString &icon = {});

    // Overlay options (a tap outside closing it, the widest width, the inset).
    DialogBuilder &options(const OverlayOptions &options);

    // The content without opening it (renders, tests).
    QWidget *build();
    // Opens it; onClosed receives the answer or an invalid QVariant.
    Overlay *open(QObject *context, std::function<void(const QVariant &)> onClosed);
    // Opens it; onAnswer receives true only when a button answered true.
    Overlay *ask(QObject *context, std::function<void(bool)> onAnswer);

private:
    enum class PartKind { icon, title, message, body };
    struct Part {
        PartKind kind;
        QString text;
        double size = 0;
        double lineHeight = 0;
        TextRole role = TextRole::body;
        TextTone tone = TextTone::normal;
        QWidget *widget = nullptr;
    };
    struct Button {
        QString label;
        QVariant answer;
        ButtonVariant variant;
        std::optional<QColor> color;
        QString objectName;
        QString icon;
    };
    OverlayOptions m_options;
    QString m_objectName;
    QList<Part> m_parts;
    QList<Button> m_buttons;
    bool m_centred = false;
    bool m_built = false;
    Space m_spacing = Space::xl;
    double m_extraBeforeButtons = 0;
    double m_preferredWidth = 340;
};

} // namespace ravelto::ui
