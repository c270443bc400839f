/*
 * Builds the error texts for failed emits and turns the callback form of an acknowledged emit into
 * a coroutine. The task calls sendWithAck(), suspends until the callback stores a result, then
 * returns the answer's arguments or throws a Failure with the error text.
 */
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
    // Hours are unpadded and the milliseconds are widened to six digits: 1500 ms gives
    // 0:00:01.500000.
    return QStringLiteral("TimeoutException after %1:%2:%3.%4: Future not completed")
        .arg(ms / 3600000)
        .arg((ms / 60000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

QString tooLargeText(qint64 bytes, qint64 limit)
{
    return QStringLiteral("Exception: الرسالة أكبر مما يقبله الخادم (%1 بايت، والحد %2)")
        .arg(bytes)
        .arg(limit);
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
    // If the callback already ran inside sendWithAck(), settled() has been emitted and waiting for
    // it here would never end.
    if (!wait->result)
        co_await qCoro(&wait->signal, &SettleSignal::settled);
    if (!wait->result->acknowledged()) {
        // NotConnected, ConnectionLost and Closed all stay Network.
        FailureKind kind = FailureKind::Network;
        if (wait->result->status == AckResult::Status::TimedOut)
            kind = FailureKind::Timeout;
        else if (wait->result->status == AckResult::Status::TooLarge)
            kind = FailureKind::Other;
        throw Failure(wait->result->errorText, kind);
    }
    co_return wait->result->args;
}

} // namespace tilmo::socketio
