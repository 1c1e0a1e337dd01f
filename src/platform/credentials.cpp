#include "platform/credentials.h"

#include "platform/late_modules.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>
#include <chrono>
#include <future>
#include <thread>

namespace ravelto::platform {

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// The job through the keychain module; without the module there is no keychain.
void startKeychainJob(KeychainBackend::Op op, const QString &service, const QString &name,
                      const QString &secret, std::function<void(SecretAnswer)> done)
{
    if (const KeychainModule *module = keychainModule())
        module->startJob(op, service, name, secret, std::move(done));
    else
        done(SecretAnswer{});
}

// One call's answer, shared between the waiting caller and the keychain thread;
// an answer that comes after the caller gave up lands here harmlessly.
struct PendingAnswer {
    QSemaphore ready;
    SecretAnswer answer;
};

} // namespace

KeychainBackend::KeychainBackend(QString service, int timeoutMs, JobStarter starter)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs),
      m_starter(starter ? std::move(starter) : JobStarter(startKeychainJob))
{
}

// The keychain's thread: a thread of the standard library with an event loop of
// its own, joined when the backend goes, so that what the system's libraries
// keep for that thread (the loader's error text of a module that did not load,
// D-Bus's state) is freed as it ends, before main returns. (A QThread's wait()
// returns before its thread has ended.)
struct KeychainBackend::Worker {
    std::thread thread;
    QEventLoop *loop = nullptr;
    QObject *context = nullptr;
    std::future<void> loopEnded;
};

KeychainBackend::~KeychainBackend()
{
    if (!m_worker)
        return;
    QEventLoop *loop = m_worker->loop;
    QMetaObject::invokeMethod(
        m_worker->context, [loop] { loop->quit(); }, Qt::QueuedConnection);
    // A job stuck in the system's service must not hold the application's exit;
    // a thread that does not stop in time is left to the process's end.
    if (m_worker->loopEnded.wait_for(std::chrono::milliseconds(m_timeoutMs)) == std::future_status::ready) {
        m_worker->thread.join();
    } else {
        m_worker->thread.detach();
        (void)m_worker.release();
    }
}

SecretAnswer KeychainBackend::read(const QString &name)
{
    return run(Op::Read, name, QString());
}

SecretStatus KeychainBackend::write(const QString &name, const QString &secret)
{
    return run(Op::Write, name, secret).status;
}

SecretStatus KeychainBackend::remove(const QString &name)
{
    return run(Op::Remove, name, QString()).status;
}

SecretAnswer KeychainBackend::run(Op op, const QString &name, const QString &secret)
{
    if (!m_worker) {
        m_worker = std::make_unique<Worker>();
        Worker *worker = m_worker.get();
        std::promise<void> ready;
        std::promise<void> loopEnded;
        worker->loopEnded = loopEnded.get_future();
        worker->thread = std::thread([worker, &ready, loopEnded = std::move(loopEnded)]() mutable {
            {
                QThread::currentThread()->setObjectName(QStringLiteral("keychain"));
                QEventLoop loop;
                QObject context;
                worker->loop = &loop;
                worker->context = &context;
                ready.set_value();
                loop.exec();
            }
            loopEnded.set_value();
        });
        ready.get_future().wait();
    }
    auto pending = std::make_shared<PendingAnswer>();
    const bool queued = QMetaObject::invokeMethod(
        m_worker->context,
        [starter = m_starter, op, service = m_service, name, secret, pending] {
            starter(op, service, name, secret, [pending](SecretAnswer answer) {
                if (pending->ready.available() == 0) {
                    pending->answer = std::move(answer);
                    pending->ready.release();
                }
            });
        },
        Qt::QueuedConnection);
    if (!queued || !pending->ready.tryAcquire(1, m_timeoutMs))
        return SecretAnswer{};
    return pending->answer;
}

FileBackend::FileBackend(QString path) : m_path(std::move(path)) {}

std::optional<QHash<QString, QString>> FileBackend::load() const
{
    QHash<QString, QString> secrets;
    QFile file(m_path);
    if (!file.exists())
        return secrets;
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            secrets.insert(it.key(), it.value().toString());
    }
    return secrets;
}

bool FileBackend::save(const QHash<QString, QString> &secrets) const
{
    const QFileInfo info(m_path);
    QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        if (!folder.mkpath(QStringLiteral(".")))
            return false;
        QFile::setPermissions(folder.absolutePath(), kOwnerOnlyFolder);
    }
    if (secrets.isEmpty()) {
        return !QFile::exists(m_path) || QFile::remove(m_path);
    }
    QJsonObject object;
    for (auto it = secrets.begin(); it != secrets.end(); ++it)
        object.insert(it.key(), it.value());
    // The new file is made owner-only before a byte of it is written, and takes
    // the old one's place only when it is complete.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(kOwnerOnlyFile)) {
        file.cancelWriting();
        return false;
    }
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

SecretAnswer FileBackend::read(const QString &name)
{
    const auto secrets = load();
    if (!secrets)
        return SecretAnswer{};
    const auto it = secrets->constFind(name);
    if (it == secrets->constEnd())
        return SecretAnswer{SecretStatus::NotFound, QString()};
    return SecretAnswer{SecretStatus::Ok, *it};
}

SecretStatus FileBackend::write(const QString &name, const QString &secret)
{
    auto secrets = load();
    // A file we cannot read is replaced rather than kept: it holds nothing usable.
    if (!secrets)
        secrets.emplace();
    secrets->insert(name, secret);
    return save(*secrets) ? SecretStatus::Ok : SecretStatus::Unavailable;
}

SecretStatus FileBackend::remove(const QString &name)
{
    auto secrets = load();
    if (!secrets) {
        // Unreadable: removing the whole file is the only way to forget what is in it.
        return QFile::remove(m_path) ? SecretStatus::Ok : SecretStatus::Unavailable;
    }
    if (!secrets->remove(name))
        return SecretStatus::NotFound;
    return save(*secrets) ? SecretStatus::Ok : SecretStatus::Unavailable;
}

Credentials::Credentials(std::unique_ptr<SecretBackend> keychain, std::unique_ptr<SecretBackend> file)
    : m_keychain(std::move(keychain)), m_file(std::move(file))
{
}

Credentials::~Credentials() = default;

// The file holds a secret only while the keychain was away, so what it holds is
// newer than the keychain's copy; an empty value there marks a secret forgotten
// meanwhile. Either is handed to the keychain as soon as it answers again.
std::optional<QString> Credentials::read(const QString &name)
{
    const SecretAnswer fromFile = m_file ? m_file->read(name) : SecretAnswer{};
    if (fromFile.status == SecretStatus::Ok) {
        if (useKeychain()) {
            const SecretStatus handed =
                fromFile.value.isEmpty() ? m_keychain->remove(name) : m_keychain->write(name, fromFile.value);
            if (handed == SecretStatus::Unavailable)
                m_keychainAnswers = false;
            else
                m_file->remove(name);
        }
        if (fromFile.value.isEmpty())
            return std::nullopt;
        return fromFile.value;
    }
    if (useKeychain()) {
        const SecretAnswer answer = m_keychain->read(name);
        if (answer.status == SecretStatus::Ok)
            return answer.value;
        if (answer.status == SecretStatus::Unavailable)
            m_keychainAnswers = false;
    }
    return std::nullopt;
}

bool Credentials::write(const QString &name, const QString &secret)
{
    if (useKeychain()) {
        if (m_keychain->write(name, secret) == SecretStatus::Ok) {
            // No older copy may linger in the file.
            if (m_file)
                m_file->remove(name);
            return true;
        }
        m_keychainAnswers = false;
    }
    return m_file && m_file->write(name, secret) == SecretStatus::Ok;
}

bool Credentials::remove(const QString &name)
{
    if (useKeychain()) {
        if (m_keychain->remove(name) != SecretStatus::Unavailable)
            return !m_file || m_file->remove(name) != SecretStatus::Unavailable;
        m_keychainAnswers = false;
    }
    if (!m_file)
        return false;
    // The keychain may still hold a copy: the empty mark has it dropped there later.
    return m_file->write(name, QString()) == SecretStatus::Ok;
}

QString Credentials::defaultFallbackPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/credentials.json");
}

namespace {
Credentials *g_system = nullptr;
}

Credentials &Credentials::system()
{
    if (!g_system) {
        g_system = new Credentials(std::make_unique<KeychainBackend>(QStringLiteral("Ravelto")),
                                   std::make_unique<FileBackend>(defaultFallbackPath()));
        // The keychain thread stops with the application, not at static destruction.
        qAddPostRoutine([] {
            delete g_system;
            g_system = nullptr;
        });
    }
    return *g_system;
}

} // namespace ravelto::platform
