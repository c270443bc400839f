#pragma once

#include <QString>

#include <exception>

namespace tilmo {

// The one failure type: its text is what the screens show (a server's "Exception: ..."
// text, a "TimeoutException ..." text, or the JSON parser's error).
class Failure : public std::exception
{
public:
    explicit Failure(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const QString &text() const { return text_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

} // namespace tilmo
