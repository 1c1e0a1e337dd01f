#pragma once

// The cloud account's sign-in screen: sign in, create an account, or set a new
// password with a code the service mails. One page, three modes; every request
// is an account operation of CloudService.

#include "kit/page.h"

#include <functional>

class QPushButton;

namespace ravelto::ui {

class CloudActionRunner;
class FormField;
class TextLabel;

class SignInPage : public Page {
    Q_OBJECT
public:
    // signUp is the mode that creates an account.
    enum class AuthMode { login, signUp, forgot };

    explicit SignInPage(AppStore &store, QWidget *parent = nullptr);

    AuthMode mode() const { return m_mode; }
    bool codeSent() const { return m_codeSent; }
    bool isBusy() const;
    // Called once, after the frame, when a session is stored (the opener replaces the page).
    void setOnSignedIn(std::function<void()> onSignedIn) { m_onSignedIn = std::move(onSignedIn); }

    FormField *nameField() const { return m_name; }
    FormField *emailField() const { return m_email; }
    FormField *phoneField() const { return m_phone; }
    FormField *passwordField() const { return m_password; }
    FormField *codeField() const { return m_code; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *firstLink() const { return m_link1; }
    QPushButton *secondLink() const { return m_link2; }
    QString titleText() const;

    void setMode(AuthMode mode);
    void submit();

protected:
    void refresh() override;

private:
    void applyMode();

    AuthMode m_mode = AuthMode::login;
    bool m_codeSent = false;
    bool m_signedInReported = false;
    std::function<void()> m_onSignedIn;
    CloudActionRunner *m_runner;
    TextLabel *m_title;
    TextLabel *m_product;
    FormField *m_name;
    FormField *m_email;
    FormField *m_phone;
    FormField *m_code;
    FormField *m_password;
    QPushButton *m_submit;
    QPushButton *m_link1;
    QPushButton *m_link2;
};

} // namespace ravelto::ui
