#pragma once

#include <QWidget>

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

// Shown while the store loads: logo, title "Ravelto" and a progress ring, centred.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget *parent = nullptr);
};

} // namespace ravelto::ui
