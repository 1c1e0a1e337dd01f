#pragma once

// The cloud session token. It never enters the settings table or any other file
// of the application: the secret store holds it (the system's credential store
// in the application, see platform::Credentials), and one process-wide copy in
// memory is what every request reads.

#include <QString>

namespace ravelto {
class AppStore;
class SecretStore;
} // namespace ravelto

namespace ravelto::exchange {

// The name under which the token is kept in the secret store; also the settings
// key under which earlier versions kept it.
inline const QString kCloudTokenName = QStringLiteral("cloud.token");

// Where the token is kept (no ownership). Without one it lives in memory only.
void installSecretStore(SecretStore *store);
SecretStore *installedSecretStore();

// At start, once the settings are loaded: a token still found in the settings
// row of an earlier version is moved into the secret store and the row deleted;
// then the copy in memory is loaded from the secret store.
void loadSessionToken(AppStore &store);

// The copy in memory; empty when signed out.
QString sessionToken();

// Updates the copy, writes it through to the secret store (the empty text
// removes it there) and notifies the store's listeners, as a settings write does.
// Returns false when the secret store could not keep (or forget) it; the copy in
// memory holds the new value either way.
bool setSessionToken(AppStore &store, const QString &token);

// The empty token: what sign-out, a 401 reply and the full wipe do.
inline bool clearSessionToken(AppStore &store)
{
    return setSessionToken(store, QString());
}

// Tests: forget the copy in memory without touching any store.
void resetSessionTokenForTesting();

} // namespace ravelto::exchange
