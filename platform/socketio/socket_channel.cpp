#include "platform/socketio/socket_channel.h"

#include "platform/base/async.h"
#include "platform/base/failure.h"

#include <optional>

namespace tilmo::socketio {

QString notConnectedText()
{
    return QStringLiteral("Exception: الشات غير متصل، انتظر إعادة الاتصال");
}

QString ackTimeoutText(std::chrono::milliseconds limit)
{
    const qint64 ms = limit.count();
    return QStringLiteral("TimeoutException after %1:%2:%3.%4: Future not completed")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

QCoro::Task<QJsonArray> SocketChannel::emitWithAck(QString event, QJsonArray args,
                                                   std::chrono::milliseconds timeout)
{
    // Shared with the callback, which may run after this channel is gone.
    struct Wait
    {
        std::optional<AckResult> result;
        SettleSignal signal;
    };
    auto wait = std::make_shared<Wait>();
    sendWithAck(event, args, timeout, [wait](const AckResult &result) {
        if (wait->result)
            return;
        wait->result = result;
        Q_EMIT wait->signal.settled();
    });
    if (!wait->result)
        co_await qCoro(&wait->signal, &SettleSignal::settled);
    if (!wait->result->acknowledged()) {
        const bool late = wait->result->status == AckResult::Status::TimedOut;
        throw Failure(wait->result->errorText, late ? FailureKind::Timeout : FailureKind::Network);
    }
    co_return wait->result->args;
}

} // namespace tilmo::socketio
