/*
 * Holds the session token as one process-wide copy in memory and passes changes of it on to the
 * installed secret store; the store has to be installed before the load, or nothing is read from
 * it.
 */
#include "exchange/cloud_session.h"

#include "core/secret_store.h"
#include "core/store.h"

namespace ravelto::exchange {

namespace {
SecretStore *g_secrets = nullptr;
QString g_token;
} // namespace

void installSecretStore(SecretStore *store)
{
    g_secrets = store;
}

SecretStore *installedSecretStore()
{
    return g_secrets;
}

void loadSessionToken(AppStore &store)
{
    const QString legacy = store.setting(kCloudTokenName);
    if (store.settings().contains(kCloudTokenName)) {
        if (!legacy.isEmpty()) {
            g_token = legacy;
            if (g_secrets)
                g_secrets->write(kCloudTokenName, legacy);
        }
        store.removeSetting(kCloudTokenName);
        // An empty row is deleted as well, but then the load goes on to the secret store.
        if (!legacy.isEmpty())
            return;
    }
    if (g_secrets)
        g_token = g_secrets->read(kCloudTokenName).value_or(QString());
}

QString sessionToken()
{
    return g_token;
}

bool setSessionToken(AppStore &store, const QString &token)
{
    g_token = token;
    // Stays true without a secret store, as then no write can fail.
    bool kept = true;
    if (g_secrets)
        kept =
            token.isEmpty() ? g_secrets->remove(kCloudTokenName) : g_secrets->write(kCloudTokenName, token);
    store.notify();
    return kept;
}

void resetSessionTokenForTesting()
{
    g_token.clear();
}

} // namespace ravelto::exchange
