#pragma once

#include "core/database.h"

#include <QIcon>
#include <QImage>
#include <QWidget>

class QLabel;
class QVariantAnimation;

namespace ravelto::ui {

// A circular progress indicator: a turning arc in the primary colour.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 28, double stroke = 3, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    double m_stroke;
    QVariantAnimation *m_spin = nullptr;
};

// The logo file, and the logo for a square of `size` points at `dpr` device pixels
// each: the picture of that many pixels shipped beside the file ("logo-108.png",
// made once from it with the same smooth scaling), or, for a size none was made
// for, the file itself scaled down. Null when the file cannot be loaded.
inline constexpr char16_t kLogoFile[] = u":/assets/icon/logo.png";
QImage logoPicture(int size, qreal dpr, const QString &file = QString::fromUtf16(kLogoFile));
// The window's icon: the shipped pictures of 16 to 256 pixels (never the original).
QIcon logoIcon();

// The logo, rounded to radius 28 (a gradient box with a building icon when the
// picture cannot be loaded).
class LogoMark : public QWidget {
    Q_OBJECT
public:
    explicit LogoMark(int size = 108, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }
    bool hasPicture() const { return !m_logo.isNull(); }
    // Tests point it at a missing file to see the stand-in.
    void setSource(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QImage m_logo;
};

// What the start-up screen says about a file it could not open or load: one
// sentence of what happened, one with the file, one of what the user can do.
struct StartupMessage {
    QString icon; // an icon name (icons.h)
    QString headline;
    QString body; // the path kept left to right inside it
    QString advice;
};
StartupMessage startupFailureMessage(const OpenFailure &failure);

// The sentence said once when a file was opened read-only (empty for None).
QString readOnlyNotice(ReadOnlyReason reason, const QString &path, Damage damage = Damage::None,
                       const QString &detail = {});

// Shown while the store loads: logo, title "Ravelto" and a progress ring, centred.
// When the start fails, the failure takes the ring's place until the window closes.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);

    void showFailure(const StartupMessage &message);
    bool showsFailure() const;
    // The texts shown (headline, body, advice), for tests.
    QStringList failureTexts() const;

private:
    QWidget *m_ring = nullptr;
    QWidget *m_failure = nullptr;
};

} // namespace ravelto::ui
