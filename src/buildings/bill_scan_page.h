#pragma once

// The full page that waits for the barcode printed at the foot of a bill and
// closes with its raw text. With a camera it shows the live preview under a
// frame and a hint; on a desktop without one it offers a picked photo of the
// bill instead (that choice is also in the app bar when a camera exists).

#include "platform/barcode_scanner.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <memory>

class QPushButton;
class QToolButton;

namespace ravelto::ui {

class TextLabel;

class BillScanPage : public QWidget {
    Q_OBJECT
public:
    explicit BillScanPage(QWidget *parent = nullptr);
    ~BillScanPage() override;

    // The first of the codes whose text holds 26 digits or more (after the
    // digits of every script are read as ASCII), or none.
    static std::optional<QString> acceptableCode(const QList<platform::DetectedCode> &codes);

    platform::BarcodeScanner *scanner() const { return m_scanner.get(); }
    bool handled() const { return m_handled; }
    QPushButton *pickButton() const { return m_pick; }
    QString statusText() const;
    // Opens the file picker and reads the chosen picture.
    void pickImage();

Q_SIGNALS:
    // Once, with the raw text of the accepted code. The page also closes itself
    // through the navigator, which hands the text to whoever pushed it.
    void codeAccepted(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;
    void changeEvent(QEvent *event) override;

private:
    void onDetected(const QList<platform::DetectedCode> &codes, bool fromFile);
    void showStatus(const QString &text);
    void layoutOverlays();
    QRectF bodyRect() const;

    std::unique_ptr<platform::BarcodeScanner> m_scanner;
    bool m_handled = false;
    bool m_readingFile = false;
    QImage m_frame;
    QWidget *m_bar;
    QToolButton *m_back;
    TextLabel *m_title;
    TextLabel *m_hint;
    TextLabel *m_status;
    QPushButton *m_pick;
};

} // namespace ravelto::ui
