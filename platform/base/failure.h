#pragma once

#include <QString>

#include <exception>

namespace tilmo {

// What went wrong, so callers decide by kind instead of by searching the text.
enum class FailureKind {
    Other,
    InvalidSession, // the server no longer knows the session: the room must end
    Timeout,        // no answer within the limit
    Network,        // no connection, refused, dropped
    ServerRefusal,  // the server answered with an error of its own
    BadReply,       // an answer that could not be read
};

// The one failure type: its text is what the screens show (a server's "Exception: ..."
// text, a "TimeoutException ..." text, or the JSON parser's error).
class Failure : public std::exception
{
public:
    explicit Failure(QString text, FailureKind kind = FailureKind::Other)
        : text_(std::move(text))
        , utf8_(text_.toUtf8())
        , kind_(kind)
    {
    }
    const QString &text() const { return text_; }
    FailureKind kind() const { return kind_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
    FailureKind kind_;
};

// The server's own refusal ("Exception: " + its text); "invalid session" anywhere in it means
// the session is gone, which the room treats apart from every other refusal.
Failure serverFailure(const QString &serverText);

// A failure's text as a screen shows it: a leading "Exception: " is dropped (only there, so
// "ClientException: …" keeps its own words).
QString shownFailureText(const QString &text);

// Any caught exception as a Failure: a Failure as it is, another exception by its text.
Failure failureOf(std::exception_ptr error);

} // namespace tilmo
