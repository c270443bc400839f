#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace tilmo {

// The desktop keyring, where the protected store keeps its encryption key when one
// answers. Calls never fail by exception; they report what happened.
class Keyring
{
public:
    enum class Status {
        Found,      // read: the secret is in `secret`; write: stored
        NotFound,   // read: the keyring answered and holds no such entry
        Unavailable // no keyring, or it refused or failed
    };
    struct Result
    {
        Status status = Status::Unavailable;
        QByteArray secret;
        QString error;
    };

    virtual ~Keyring() = default;
    virtual QCoro::Task<Result> read(QString name) = 0;
    virtual QCoro::Task<Result> write(QString name, QByteArray secret) = 0;
};

// The keyring through QtKeychain (Secret Service, KWallet). The plaintext fallback of
// QtKeychain stays off. Calls can take as long as the keyring does: the store limits them.
class QtKeychainKeyring : public Keyring
{
public:
    explicit QtKeychainKeyring(QString service);

    QCoro::Task<Result> read(QString name) override;
    QCoro::Task<Result> write(QString name, QByteArray secret) override;

private:
    QString service_;
};

} // namespace tilmo
