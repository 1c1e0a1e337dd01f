#pragma once

// The device-sync screen: two devices on one Wi-Fi network exchange their data.
// Host mode starts and stops the host and shows what the other device needs
// (its addresses, the connection code, a QR code, the host's log); receive mode
// takes the host's address and code, typed or read from its QR code, and runs
// the client, then shows what arrived in the result dialog.
//
//     Navigator::instance()->push(new DeviceSyncPage(store));
//
// A run goes on to its end when the page is closed meanwhile; only its
// snackbars, dialog and busy state are dropped. Leaving the page stops the host.

#include "exchange/sync_client.h"
#include "kit/page.h"
#include "kit/switch_row.h"

#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>

class QPushButton;
class QVBoxLayout;

namespace ravelto::exchange {
class SyncHost;
}

namespace ravelto::ui {

class FormField;
class Overlay;
class SegmentedChoice;
class SwitchButton;
class TextLabel;

class DeviceSyncPage : public Page {
    Q_OBJECT
public:
    enum class Mode { host, receive };

    explicit DeviceSyncPage(AppStore &store, QWidget *parent = nullptr);
    ~DeviceSyncPage() override;

    Mode mode() const { return m_mode; }
    // Switching to receive stops the host first; switching to host starts nothing.
    void setMode(Mode mode);

    // Starts hosting (a new code, port 8646 or one the system picks); a failure
    // shows "اجرای سرور ممکن نشد: " and why.
    void startHosting();
    void stopHosting();
    exchange::SyncHost &host() const { return *m_host; }
    // The addresses shown: the host's, or the listen address when that is a loopback one.
    QStringList shownAddresses() const;
    // What the QR code carries while hosting with an address, else empty.
    QString qrPayload() const;

    // Reads the fields and runs one exchange with the host they name.
    void runSyncClient();
    // Opens the QR scan page and runs the client on the host it names.
    void joinSyncFromQr();
    // The same with a scanned text (what the scan page closed with).
    void joinFromScannedText(const QString &text);
    bool isBusy() const { return m_busy; }

    // Where the host listens (the any-IPv4 address unless set). A loopback
    // address is also what the page shows and puts into its QR code, so a try
    // on one machine never leaves it.
    void setListenAddress(const QHostAddress &address, quint16 port = 8646);
    // The loopback address every page opened later listens on (the start-up probe's
    // tries on one machine); anything else leaves the any-IPv4 address.
    static void setDefaultListenAddress(const QHostAddress &address);
    void setClientLimits(const exchange::SyncClientLimits &limits) { m_limits = limits; }

    // ---- parts (tests) ----
    SegmentedChoice *modeChoice() const { return m_modeChoice; }
    FormField *addressField() const { return m_address; }
    FormField *codeField() const { return m_code; }
    SwitchButton *twoWaySwitch() const { return m_twoWay; }
    QPushButton *receiveButton() const { return m_receive; }
    QPushButton *scanButton() const { return m_scan; }
    QWidget *hostPanel() const { return m_hostPanel; }
    QWidget *receivePanel() const { return m_receivePanel; }
    // The result dialog of the last run, while it is open.
    Overlay *resultDialog() const;

Q_SIGNALS:
    // A run ended (after its dialog or snackbar was asked for).
    void runEnded();

protected:
    void themeChanged() override;

private:
    static QHostAddress &defaultListenAddress();
    void rebuildHostPanel();
    void setBusy(bool busy);
    void applyReceiveIcon();
    void showResult(const exchange::SyncRunResult &result);

    std::unique_ptr<exchange::SyncHost> m_host;
    QHostAddress m_listen = QHostAddress(QHostAddress::AnyIPv4);
    quint16 m_port = 8646;
    exchange::SyncClientLimits m_limits;
    Mode m_mode = Mode::host;
    bool m_busy = false;

    SegmentedChoice *m_modeChoice;
    QWidget *m_hostPanel;
    QVBoxLayout *m_hostColumn;
    QWidget *m_receivePanel;
    QPushButton *m_scan;
    FormField *m_address;
    FormField *m_code;
    SwitchButton *m_twoWay;
    QPushButton *m_receive;
    QPushButton *m_stop = nullptr;
    QPointer<Overlay> m_resultDialog;
};

// The result dialog of a run (title, the summary lines, "باشه").
Overlay *showSyncResultDialog(QObject *context, const exchange::SyncRunResult &result);

} // namespace ravelto::ui
