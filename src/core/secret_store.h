#pragma once

// Secrets that never enter the database (the cloud session token) are kept in
// a SecretStore: the system's credential store in the application
// (platform::Credentials), an in-memory one in tests.

#include <QHash>
#include <QString>
#include <optional>

namespace ravelto {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The secret kept under name; none when nothing is kept (or nothing answers).
    virtual std::optional<QString> read(const QString &name) = 0;
    // Keeps the secret; false when it could not be kept anywhere.
    virtual bool write(const QString &name, const QString &secret) = 0;
    // Forgets the secret; false when a copy of it could not be removed.
    virtual bool remove(const QString &name) = 0;
};

// Keeps secrets in memory only: the test double, and the store of last resort.
class MemorySecretStore : public SecretStore {
public:
    std::optional<QString> read(const QString &name) override
    {
        ++reads;
        const auto it = secrets.constFind(name);
        if (it == secrets.constEnd())
            return std::nullopt;
        return *it;
    }
    bool write(const QString &name, const QString &secret) override
    {
        ++writes;
        if (failWrites)
            return false;
        secrets.insert(name, secret);
        return true;
    }
    bool remove(const QString &name) override
    {
        ++removals;
        secrets.remove(name);
        return true;
    }

    QHash<QString, QString> secrets;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
    int removals = 0;
};

} // namespace ravelto
