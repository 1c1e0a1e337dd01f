#pragma once

// The system's credential store for the application's secrets (the cloud
// session token): QtKeychain (Secret Service on Linux, Keychain on macOS), and,
// where no credential store answers, a file readable only by the user in the
// application's configuration folder (never the documents folder).
//
//   Credentials &creds = Credentials::system();
//   creds.write("cloud.token", token);
//   std::optional<QString> token = creds.read("cloud.token");
//
// Every call returns within a bounded time: a keychain job that does not answer
// in time counts as no keychain, and from then on the process goes straight to
// the file.

#include "core/secret_store.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace ravelto::platform {

// What one place of keeping answered.
enum class SecretStatus { Ok, NotFound, Unavailable };

struct SecretAnswer {
    SecretStatus status = SecretStatus::Unavailable;
    QString value;
};

// One place where secrets can be kept.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual SecretAnswer read(const QString &name) = 0;
    virtual SecretStatus write(const QString &name, const QString &secret) = 0;
    // NotFound when nothing was kept under the name.
    virtual SecretStatus remove(const QString &name) = 0;
};

// The system credential store through QtKeychain. The jobs run on a thread of
// their own, so the caller waits without running a nested event loop, and at
// most timeoutMs for each answer.
class KeychainBackend : public SecretBackend {
public:
    enum class Op { Read, Write, Remove };
    // Starts one keychain job on the keychain thread and reports its answer
    // there, once. Tests replace it to play a keychain that is slow or absent.
    using JobStarter = std::function<void(Op op, const QString &service, const QString &name,
                                          const QString &secret, std::function<void(SecretAnswer)> done)>;

    static constexpr int kDefaultTimeoutMs = 2000;

    explicit KeychainBackend(QString service, int timeoutMs = kDefaultTimeoutMs, JobStarter starter = {});
    ~KeychainBackend() override;

    SecretAnswer read(const QString &name) override;
    SecretStatus write(const QString &name, const QString &secret) override;
    SecretStatus remove(const QString &name) override;

private:
    SecretAnswer run(Op op, const QString &name, const QString &secret);

    QString m_service;
    int m_timeoutMs;
    JobStarter m_starter;
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

// A JSON object of name → secret in one file, mode 0600 inside a folder of mode
// 0700, replaced whole on every change (a failed write leaves the old file).
class FileBackend : public SecretBackend {
public:
    explicit FileBackend(QString path);

    SecretAnswer read(const QString &name) override;
    SecretStatus write(const QString &name, const QString &secret) override;
    SecretStatus remove(const QString &name) override;

    const QString &path() const { return m_path; }

private:
    // Unavailable when the file exists but cannot be read as our object.
    std::optional<QHash<QString, QString>> load() const;
    bool save(const QHash<QString, QString> &secrets) const;

    QString m_path;
};

// The application's credential store: the keychain while it answers, the file
// when it does not. What had to go to the file while the keychain was away (a
// secret, or the mark of one forgotten) is handed to the keychain the next time
// the secret is read and the keychain answers.
class Credentials : public SecretStore {
public:
    Credentials(std::unique_ptr<SecretBackend> keychain, std::unique_ptr<SecretBackend> file);
    ~Credentials() override;

    std::optional<QString> read(const QString &name) override;
    bool write(const QString &name, const QString &secret) override;
    bool remove(const QString &name) override;

    // False once the keychain has failed to answer; the file serves from then on.
    bool keychainAnswers() const { return m_keychainAnswers; }

    // The process-wide store: QtKeychain under the service "Ravelto" and the file
    // "credentials.json" in the application's configuration folder. Made on first
    // use (a QCoreApplication must exist), released with the application.
    static Credentials &system();
    static QString defaultFallbackPath();

private:
    bool useKeychain() const { return m_keychainAnswers && m_keychain; }

    std::unique_ptr<SecretBackend> m_keychain;
    std::unique_ptr<SecretBackend> m_file;
    bool m_keychainAnswers = true;
};

} // namespace ravelto::platform
