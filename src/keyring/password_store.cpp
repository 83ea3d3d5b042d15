#include "keyring/password_store.h"

#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QThread>

#include <future>
#include <memory>
#include <stdexcept>

#include "keyring/keychain_thread.h"

namespace keyring {

namespace {

void check_calling_thread() {
    const QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        throw std::logic_error("The keyring needs a QCoreApplication");
    }
    if (QThread::currentThread() == application->thread()) {
        throw std::logic_error("The keyring blocks; it is not to be called on the GUI thread");
    }
}

void prepare(QKeychain::Job& job, const std::string& key) {
    job.setKey(QString::fromStdString(key));
    job.setAutoDelete(true);
    // Without a keyring the password is asked again, never written to a plain file.
    job.setInsecureFallback(false);
}

// What the person is told; QtKeychain's own text says which service failed and how.
std::string failure_of(const QKeychain::Job& job) {
    const char* what = "the keyring failed";
    switch (job.error()) {
        case QKeychain::AccessDeniedByUser:
            what = "access to the keyring was refused";
            break;
        case QKeychain::AccessDenied:
            what = "the keyring is locked or refused access";
            break;
        case QKeychain::NoBackendAvailable:
            what = "no keyring service is available";
            break;
        default:
            break;
    }
    const std::string detail = job.errorString().toStdString();
    return detail.empty() ? what : what + std::string(": ") + detail;
}

PasswordLookup lookup_of(const QKeychain::ReadPasswordJob& job) {
    PasswordLookup lookup;
    if (job.error() == QKeychain::NoError) {
        lookup.password = job.textData().toStdString();
        // An empty entry could never log in; the person is asked instead.
        lookup.state =
            lookup.password.empty() ? PasswordLookup::State::absent : PasswordLookup::State::found;
    } else if (job.error() == QKeychain::EntryNotFound) {
        lookup.state = PasswordLookup::State::absent;
    } else {
        lookup.state = PasswordLookup::State::unreachable;
        lookup.reason = failure_of(job);
    }
    return lookup;
}

// Starts the job that `make` builds on the keychain thread and waits for `finish` to read
// its end there. The promise is shared, so it outlives this call's return if need be.
template <typename Result, typename Job, typename Make, typename Finish>
Result run_job(Make make, Finish finish) {
    check_calling_thread();
    auto done = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = done->get_future();
    QMetaObject::invokeMethod(
        keychain_thread(),
        [done, make = std::move(make), finish = std::move(finish)] {
            Job* job = make();
            QObject::connect(job, &QKeychain::Job::finished, job,
                             [done, finish, job] { done->set_value(finish(*job)); });
            job->start();
        },
        Qt::QueuedConnection);
    return answer.get();
}

}  // namespace

std::string password_key(const std::string& username, const std::string& base) {
    return username + "@" + base + (base.ends_with('/') ? "" : "/");
}

PasswordLookup read_entry(const std::string& key) {
    return run_job<PasswordLookup, QKeychain::ReadPasswordJob>(
        [key] {
            auto* job = new QKeychain::ReadPasswordJob(password_service);
            prepare(*job, key);
            return job;
        },
        [](const QKeychain::ReadPasswordJob& job) { return lookup_of(job); });
}

PasswordLookup SystemKeyring::read(const std::string& username, const std::string& base) {
    return read_entry(password_key(username, base));
}

std::optional<std::string> SystemKeyring::store(const std::string& username,
                                                const std::string& base,
                                                const std::string& password) {
    const std::string key = password_key(username, base);
    const auto failure = [](const QKeychain::Job& job) -> std::optional<std::string> {
        if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound) {
            return std::nullopt;
        }
        return failure_of(job);
    };
    // An entry that secret-tool wrote has another schema, so writing would add a second entry
    // beside it instead of replacing it, and a read could still find the old password.
    if (auto removal = run_job<std::optional<std::string>, QKeychain::DeletePasswordJob>(
            [key] {
                auto* job = new QKeychain::DeletePasswordJob(password_service);
                prepare(*job, key);
                return job;
            },
            failure)) {
        return removal;
    }
    return run_job<std::optional<std::string>, QKeychain::WritePasswordJob>(
        [key, password] {
            auto* job = new QKeychain::WritePasswordJob(password_service);
            prepare(*job, key);
            job->setTextData(QString::fromStdString(password));
            return job;
        },
        failure);
}

}  // namespace keyring
