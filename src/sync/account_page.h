#pragma once

// The cloud account of this installation: who is signed in, whether the e-mail
// address is verified (with the six-digit code to verify it), the links to the
// profile, cloud sync and support, and sign-out. Everything it shows is read
// from the stored session on every refresh.

#include "kit/page.h"

class QLineEdit;
class QPushButton;

namespace ravelto::ui {

class CloudActionRunner;
class CloudListTile;
class GradientBadge;
class SectionHeader;
class StatusBadge;
class TextLabel;

class AccountPage : public Page {
    Q_OBJECT
public:
    explicit AccountPage(AppStore &store, QWidget *parent = nullptr);

    bool isBusy() const;
    QString avatarText() const;
    QString nameText() const;
    QString emailText() const;
    StatusBadge *verifiedBadge() const { return m_badge; }
    bool verificationShown() const;
    QLineEdit *codeField() const { return m_code; }
    QPushButton *verifyButton() const { return m_verify; }
    QPushButton *resendButton() const { return m_resend; }
    CloudListTile *signOutTile() const { return m_signOut; }

    void verify();
    void resend();
    void confirmSignOut();

protected:
    void refresh() override;

private:
    CloudActionRunner *m_runner;
    GradientBadge *m_avatar;
    TextLabel *m_name;
    TextLabel *m_email;
    StatusBadge *m_badge;
    SectionHeader *m_verifyHeader;
    QWidget *m_verifyCard;
    QLineEdit *m_code;
    QPushButton *m_verify;
    QPushButton *m_resend;
    CloudListTile *m_signOut;
};

} // namespace ravelto::ui
