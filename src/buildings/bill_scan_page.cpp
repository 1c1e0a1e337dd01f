/*
 * Reads a code from live camera frames or from a picked picture and closes with its text. Both
 * sources report through the scanner's detected signal into onDetected, where the look's accept
 * function decides whether a code fits. The first accepted code sets m_handled, which blocks later
 * results and keeps the camera from starting again. The camera runs only while the page is shown.
 * Labels and the button are placed by hand, using the same body rectangle that the painting uses.
 */
#include "buildings/bill_scan_page.h"

#include "core/bill_barcode.h"
#include "kit/components.h"
#include "kit/icons.h"
#include "kit/navigator.h"
#include "kit/theme.h"
#include "platform/file_picker.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace ravelto::ui {
namespace {

const QColor kViewfinder(0x11, 0x11, 0x14);

// The values fill ScanPageLook by position, so their order must follow the struct's fields.
// Several neighbours are plain strings, and swapping two of them would still compile.
ScanPageLook billLook()
{
    return {QStringLiteral("billScanPage"),
            QStringLiteral("اسکن بارکد قبض"),
            QStringLiteral("بارکد پایین قبض آب/برق/گاز را داخل کادر بگیرید. شناسه قبض، شناسه پرداخت و مبلغ "
                           "خودکار پر می‌شود."),
            QStringLiteral("انتخاب تصویر قبض"),
            QStringLiteral("تصویر قبض"),
            QStringLiteral("تصویر قبض را از فایل انتخاب کنید."),
            QStringLiteral("بارکدی در این تصویر پیدا نشد."),
            QStringLiteral("بارکد قبض شناخته نشد (باید ۲۶ رقم باشد)."),
            QSizeF(300, 140),
            &BillScanPage::acceptableCode};
}

} // namespace

BillScanPage::BillScanPage(AppStore &store, QWidget *parent) : BillScanPage(store, billLook(), parent) {}

BillScanPage::BillScanPage(AppStore &store, ScanPageLook look, QWidget *parent)
    : Page(store, parent), m_look(std::move(look)), m_scanner(platform::BarcodeScanner::create())
{
    setObjectName(m_look.objectName);
    // The app bar in the theme's look above a viewfinder that is dark in every theme.
    setTitle(m_look.title);
    auto *viewfinder = new QWidget(this);
    viewfinder->setObjectName(QStringLiteral("viewfinder"));
    setBody(viewfinder);

    m_hint = new TextLabel(m_look.hint, 13, 400, this);
    m_hint->setColor(Qt::white);
    m_hint->setLineHeight(1.7);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);

    m_status = new TextLabel(QString(), 14, 600, this);
    m_status->setColor(Qt::white);
    m_status->setWordWrap(true);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->hide();

    m_pick = new QPushButton(m_look.pickLabel, this);
    m_pick->setObjectName(QStringLiteral("pickImageButton"));
    setButtonVariant(m_pick, ButtonVariant::filled);
    connect(m_pick, &QPushButton::clicked, this, &BillScanPage::pickImage);

    // Keeps only the latest frame and repaints just the body, so the app bar is not redrawn with
    // every camera image.
    connect(m_scanner.get(), &platform::BarcodeScanner::frameReady, this, [this](const QImage &frame) {
        m_frame = frame;
        update(bodyRect().toRect());
    });
    // Camera and picture results arrive through the same signal, so m_readingFile tells onDetected
    // which of the two it is handling.
    connect(m_scanner.get(), &platform::BarcodeScanner::detected, this,
            [this](const QList<platform::DetectedCode> &codes) { onDetected(codes, m_readingFile); });
    // Hiding the hint also removes its dark box, since paintEvent checks the label before drawing
    // it.
    connect(m_scanner.get(), &platform::BarcodeScanner::cameraFailed, this, [this](const QString &message) {
        m_hint->hide();
        showStatus(message + QLatin1Char('\n') + m_look.pickAdvice);
    });
    connect(m_scanner.get(), &platform::BarcodeScanner::fileFailed, this,
            [this](const QString &message) { showStatus(message); });

    // Without a camera nothing asks to hold one over the code: the status says to pick a picture.
    if (!m_scanner->hasCamera()) {
        m_hint->hide();
        showStatus(QStringLiteral("دوربینی در دسترس نیست.\n") + m_look.pickAdvice);
    }
}

// Stops the scanner while the labels and the frame its callbacks use still exist.
BillScanPage::~BillScanPage()
{
    m_scanner->stop();
}

std::optional<QString> BillScanPage::acceptableCode(const QList<platform::DetectedCode> &codes)
{
    for (const platform::DetectedCode &code : codes) {
        if (!code.text.isNull() && looksLikeBillBarcode(code.text))
            return code.text;
    }
    return std::nullopt;
}

// Asks whether the label was hidden, not whether it is on screen, so the text is available before
// the page is shown.
QString BillScanPage::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->plainText();
}

QString BillScanPage::statusText() const
{
    return m_status->isVisible() ? m_status->plainText() : QString();
}

// Cancelling the picker changes nothing. The flag covers only results delivered while scanFile()
// is running, and it is cleared afterwards so that camera frames without a code stay silent again.
void BillScanPage::pickImage()
{
    const QStringList paths = platform::FilePicker::instance().pickOpenFiles(
        this, m_look.pickTitle, QStringLiteral("تصویر (*.jpg *.jpeg *.png *.webp *.bmp *.gif)"), false);
    if (paths.isEmpty())
        return;
    m_readingFile = true;
    m_scanner->scanFile(paths.front());
    m_readingFile = false;
}

void BillScanPage::onDetected(const QList<platform::DetectedCode> &codes, bool fromFile)
{
    // Several frames may hold the code before the page is gone. Only the first gets past this
    // point, so codeAccepted is emitted once.
    if (m_handled)
        return;
    const std::optional<QString> text = m_look.accept(codes);
    if (!text) {
        // A live frame without a bill code just keeps the camera going; a picture is answered.
        if (fromFile)
            showStatus(codes.isEmpty() ? m_look.noCodeInPicture : m_look.wrongCodeInPicture);
        return;
    }
    m_handled = true;
    m_scanner->stop();
    Q_EMIT codeAccepted(*text);
    // Closed after the signal's receivers ran, from the event loop.
    QPointer<BillScanPage> self(this);
    const QString result = *text;
    // Popping right here could destroy the page while its own signal is still being delivered.
    QTimer::singleShot(0, this, [self, result] {
        if (!self)
            return;
        // Pops only if this page is still on top. If a receiver has already navigated elsewhere, a
        // pop would close the wrong page.
        if (Navigator *nav = Navigator::instance(); nav && nav->top() == self)
            nav->pop(result);
    });
}

// An empty text hides the label. The layout follows because the label's height depends on how its
// text wraps.
void BillScanPage::showStatus(const QString &text)
{
    m_status->setPlainText(text);
    m_status->setVisible(!text.isEmpty());
    layoutOverlays();
}

// The area below the app bar, or the whole page if there is none. The height never goes below zero
// in a very small window.
QRectF BillScanPage::bodyRect() const
{
    const int top = appBar() ? appBar()->height() : 0;
    return QRectF(0, top, width(), std::max(0, height() - top));
}

// Places the hint, button and status around the centred frame. With a body from 56 to 656 and a
// frame 140 high, the frame spans 286 to 426, the button starts at 446 and the status ends at 270.
void BillScanPage::layoutOverlays()
{
    const QRectF body = bodyRect();
    const int side = 20;
    // Leaves room for 20 outside and 16 of padding inside the hint's box on each side: a page 400
    // wide gives a label of 328 at x 36.
    const int hintWidth = std::max(0, width() - 2 * side - 32);
    const int hintHeight = m_hint->heightForWidth(hintWidth);
    m_hint->setGeometry(side + 16, int(body.bottom()) - 40 - 14 - hintHeight, hintWidth, hintHeight);
    const QSize pick = m_pick->sizeHint();
    const int frameBottom = int(body.center().y() + m_look.frame.height() / 2);
    m_pick->setGeometry((width() - std::max(pick.width(), 200)) / 2, frameBottom + 20,
                        std::max(pick.width(), 200), pick.height());
    if (m_status->isVisible()) {
        const int w = std::max(0, width() - 2 * side);
        const int h = m_status->heightForWidth(w);
        m_status->setGeometry(side, int(body.center().y() - m_look.frame.height() / 2) - 16 - h, w, h);
    }
}

void BillScanPage::resizeEvent(QResizeEvent *event)
{
    Page::resizeEvent(event);
    layoutOverlays();
}

// Starts the camera each time the page appears, unless a code was already accepted. The overlays
// are placed again because the status is positioned only while visible.
void BillScanPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    if (!m_handled && m_scanner->hasCamera())
        m_scanner->start();
    layoutOverlays();
}

void BillScanPage::hideEvent(QHideEvent *event)
{
    Page::hideEvent(event);
    m_scanner->stop();
}

void BillScanPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Below the app bar the page is dark whatever the theme, like a viewfinder.
    const QRectF body = bodyRect();
    p.fillRect(body, kViewfinder);
    if (!m_frame.isNull()) {
        // The preview covers the body, cut at the sides that do not fit.
        const QSizeF scaled = QSizeF(m_frame.size()).scaled(body.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(body.center().x() - scaled.width() / 2, body.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.save();
        p.setClipRect(body);
        p.drawImage(target, m_frame);
        p.restore();
    }
    const QRectF frame(body.center() - QPointF(m_look.frame.width(), m_look.frame.height()) / 2,
                       m_look.frame);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 18, 18);
    // The hint's box: black at 55 %, 20 from each side and 40 above the bottom.
    if (m_hint->isHidden())
        return;
    // Grows the label's rectangle by the padding that layoutOverlays left around it, so these
    // numbers must match the ones there.
    const QRect hint = m_hint->geometry().adjusted(-16, -14, 16, 14);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(hint, 14, 14);
}

} // namespace ravelto::ui
