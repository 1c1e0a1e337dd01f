// The keychain module (libravelto_keychain.so): the system's credential store through
// QtKeychain, loaded the first time a secret is read or kept.

#include "platform/late_modules.h"

#include <qt6keychain/keychain.h>

namespace ravelto::platform {
namespace {

// Folds every error but a missing entry into Unavailable, so a caller can tell "nothing stored
// under this name" from "the store gave no answer".
SecretStatus statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return SecretStatus::Ok;
    case QKeychain::EntryNotFound:
        return SecretStatus::NotFound;
    default:
        return SecretStatus::Unavailable;
    }
}

void startJob(KeychainBackend::Op op, const QString &service, const QString &name, const QString &secret,
              std::function<void(SecretAnswer)> done)
{
    QKeychain::Job *job = nullptr;
    switch (op) {
    case KeychainBackend::Op::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case KeychainBackend::Op::Write: {
        auto *write = new QKeychain::WritePasswordJob(service);
        write->setTextData(secret);
        job = write;
        break;
    }
    case KeychainBackend::Op::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    // The job deletes itself once it has finished, so it must come from new, and nothing here may
    // keep the pointer.
    job->setAutoDelete(true);
    // With no system store to use, the job fails instead of letting QtKeychain keep the secret in
    // plain form.
    job->setInsecureFallback(false);
    job->setKey(name);
    // The job finishes after this function has returned, so op and done are captured by value.
    QObject::connect(job, &QKeychain::Job::finished, [op, done = std::move(done)](QKeychain::Job *finished) {
        SecretAnswer answer;
        answer.status = statusOf(finished->error());
        // Only a ReadPasswordJob has textData, so the check on op is what makes the cast valid; a
        // write or a removal answers with its status alone.
        if (answer.status == SecretStatus::Ok && op == KeychainBackend::Op::Read)
            answer.value = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        done(answer);
    });
    job->start();
}

const KeychainModule kModule{startJob};

} // namespace
} // namespace ravelto::platform

extern "C" Q_DECL_EXPORT const ravelto::platform::KeychainModule *ravelto_keychain_module()
{
    return &ravelto::platform::kModule;
}
