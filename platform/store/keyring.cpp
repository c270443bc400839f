#include "platform/store/keyring.h"

#include "platform/base/async.h"

#include <qt6keychain/keychain.h>

#include <memory>

namespace tilmo {

namespace {

struct JobOutcome
{
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QByteArray data;
    SettleSignal signal;
};

// Runs a job to its end. The outcome is recorded from the job's own signal, connected
// before the start, so a job that finishes at once is not missed; the job is released
// only after that, on the event loop, never from inside its own signal.
QCoro::Task<std::shared_ptr<JobOutcome>> run(QKeychain::Job *job, bool wantsData)
{
    auto outcome = std::make_shared<JobOutcome>();
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome, wantsData](QKeychain::Job *j) {
        outcome->error = j->error();
        outcome->errorText = j->errorString();
        if (wantsData)
            outcome->data = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
        outcome->done = true;
        j->deleteLater();
        Q_EMIT outcome->signal.settled();
    });
    job->start();
    if (!outcome->done)
        co_await qCoro(&outcome->signal, &SettleSignal::settled);
    co_return outcome;
}

Keyring::Status statusOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return Keyring::Status::Found;
    case QKeychain::EntryNotFound:
        return Keyring::Status::NotFound;
    default:
        return Keyring::Status::Unavailable;
    }
}

} // namespace

QtKeychainKeyring::QtKeychainKeyring(QString service)
    : service_(std::move(service))
{
}

QCoro::Task<Keyring::Result> QtKeychainKeyring::read(QString name)
{
    auto *job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(name);
    const auto outcome = co_await run(job, true);
    Result result;
    result.status = statusOf(outcome->error);
    result.error = outcome->errorText;
    if (result.status == Status::Found)
        result.secret = outcome->data;
    co_return result;
}

QCoro::Task<Keyring::Result> QtKeychainKeyring::write(QString name, QByteArray secret)
{
    auto *job = new QKeychain::WritePasswordJob(service_);
    job->setKey(name);
    job->setBinaryData(secret);
    const auto outcome = co_await run(job, false);
    Result result;
    result.status = outcome->error == QKeychain::NoError ? Status::Found : Status::Unavailable;
    result.error = outcome->errorText;
    co_return result;
}

} // namespace tilmo
