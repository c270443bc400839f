#pragma once

#include <QObject>
#include <QString>

// The room's composer and chat-list handles. The state owns them; the layouts bind their
// widgets to them, so the session logic can read and change the composer and ask for scrolls
// without knowing which layout is drawn.
namespace tilmo {

class TextEditController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    QString text() const { return text_; }
    void setText(const QString &text)
    {
        if (text_ == text)
            return;
        text_ = text;
        Q_EMIT textChanged(text_);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString &text);

private:
    QString text_;
};

class ScrollController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The chat list reports where it stands; nothing attached means no list is drawn.
    bool hasClients() const { return attached_; }
    double extentAfter() const { return extentAfter_; }
    void setAttached(bool attached) { attached_ = attached; }
    void setExtentAfter(double pixels) { extentAfter_ = pixels; }
    void jumpToEnd() { Q_EMIT endRequested(); }

Q_SIGNALS:
    void endRequested();

private:
    bool attached_ = false;
    double extentAfter_ = 0;
};

class FocusNode : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    void requestFocus() { Q_EMIT focusRequested(); }

Q_SIGNALS:
    void focusRequested();
};

} // namespace tilmo
