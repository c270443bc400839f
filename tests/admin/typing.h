#pragma once

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

namespace tilmo::test {

// Types `text` as key presses to `widget`; letters QTest has no key for (Arabic, Arabic-Indic
// digits) go as key events that carry their text, the way an Arabic keyboard sends them.
inline void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Types into whatever holds the keyboard focus now, as a user who starts typing does.
inline bool typeIntoFocus(const QString &text)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return false;
    typeInto(focused, text);
    return true;
}

} // namespace tilmo::test
