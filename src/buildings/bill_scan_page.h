#pragma once

// The full page that waits for the barcode printed at the foot of a bill and
// closes with its raw text. With a camera it shows the live preview under a
// frame and a hint; on a desktop without one it offers a picked photo of the
// bill instead (that choice is also in the app bar when a camera exists), and
// no hint about holding a camera.
// Other scan pages (the device-sync QR) are this page with texts, a frame and
// an acceptance of their own (ScanPageLook).

#include "kit/page.h"
#include "platform/barcode_scanner.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace ravelto::ui {

class TextLabel;

// What makes a scan page of one kind of code.
struct ScanPageLook {
    QString objectName;
    QString title;
    QString hint;       // in the dark box near the bottom
    QString pickLabel;  // the button that reads a picked picture
    QString pickTitle;  // the file picker's title
    QString pickAdvice; // after a camera failure: what to do instead
    QString noCodeInPicture;
    QString wrongCodeInPicture;
    QSizeF frame; // the white frame in the middle
    // The text to close with, from the codes of one frame or picture; none: go on.
    std::function<std::optional<QString>(const QList<platform::DetectedCode> &)> accept;
};

class BillScanPage : public Page {
    Q_OBJECT
public:
    explicit BillScanPage(AppStore &store, QWidget *parent = nullptr);
    BillScanPage(AppStore &store, ScanPageLook look, QWidget *parent = nullptr);
    ~BillScanPage() override;

    // The first of the codes whose text holds 26 digits or more (after the
    // digits of every script are read as ASCII), or none.
    static std::optional<QString> acceptableCode(const QList<platform::DetectedCode> &codes);

    platform::BarcodeScanner *scanner() const { return m_scanner.get(); }
    bool handled() const { return m_handled; }
    QPushButton *pickButton() const { return m_pick; }
    QString statusText() const;
    // The hint that asks to hold the camera over the code (empty while it is hidden:
    // without a camera, or after the camera failed).
    QString hintText() const;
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

private:
    void onDetected(const QList<platform::DetectedCode> &codes, bool fromFile);
    void showStatus(const QString &text);
    void layoutOverlays();
    QRectF bodyRect() const;

    ScanPageLook m_look;
    std::unique_ptr<platform::BarcodeScanner> m_scanner;
    bool m_handled = false;
    bool m_readingFile = false;
    QImage m_frame;
    TextLabel *m_hint;
    TextLabel *m_status;
    QPushButton *m_pick;
};

} // namespace ravelto::ui
