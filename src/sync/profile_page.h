#pragma once

// The signed-in user's display name and password. The e-mail address is shown
// and cannot be changed. Each of the two forms is validated alone, and each
// button is disabled while its own request runs.

#include "kit/page.h"

class QPushButton;
class QAction;

namespace ravelto::ui {

class CloudActionRunner;
class FormField;
class TextLabel;

class ProfilePage : public Page {
    Q_OBJECT
public:
    explicit ProfilePage(AppStore &store, QWidget *parent = nullptr);

    FormField *nameField() const { return m_name; }
    FormField *emailField() const { return m_email; }
    FormField *currentPasswordField() const { return m_current; }
    FormField *newPasswordField() const { return m_new; }
    FormField *repeatPasswordField() const { return m_repeat; }
    QPushButton *saveNameButton() const { return m_saveName; }
    QPushButton *changePasswordButton() const { return m_change; }
    QAction *revealAction() const { return m_reveal; }
    QString passwordNote() const;
    bool passwordsShown() const { return m_showPasswords; }
    bool savingName() const;
    bool changingPassword() const;

    void saveProfileName();
    void submitPasswordChange();
    void setPasswordsShown(bool shown);

protected:
    void refresh() override;

private:
    void applyRevealIcon();
    CloudActionRunner *m_nameRunner;
    CloudActionRunner *m_passwordRunner;
    FormField *m_name;
    FormField *m_email;
    FormField *m_current;
    FormField *m_new;
    FormField *m_repeat;
    QPushButton *m_saveName;
    QPushButton *m_change;
    QAction *m_reveal;
    TextLabel *m_note;
    bool m_showPasswords = false;
};

} // namespace ravelto::ui
