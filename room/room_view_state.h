#pragma once

#include "room/state/chat_composer.h"

#include <QObject>
#include <QString>

namespace tilmo {

// The body of the chat panel.
enum class ChatTab { Public, Private, Announcements, Log };

// What the room's layouts show around the room state: the chat tab, the open panels and the
// composer. It belongs to the screen, not to the room state, and both layouts share it, so
// what one layout opened stays open when the window crosses into the other.
class RoomViewState : public QObject, public ChatComposer
{
    Q_OBJECT
public:
    using QObject::QObject;

    ChatTab activeTab() const { return activeTab_; }
    void setActiveTab(ChatTab tab) { set(activeTab_, tab); }
    bool showPeoplePanel() const { return showPeoplePanel_; }
    void setShowPeoplePanel(bool shown) { set(showPeoplePanel_, shown); }
    bool showMusicPanel() const { return showMusicPanel_; }
    void setShowMusicPanel(bool shown) { set(showMusicPanel_, shown); }
    bool showReactionTray() const { return showReactionTray_; }
    void setShowReactionTray(bool shown) { set(showReactionTray_, shown); }
    bool showRequestPanel() const { return showRequestPanel_; }
    void setShowRequestPanel(bool shown) { set(showRequestPanel_, shown); }
    // The desktop users list's filter: trimmed, lower case. It outlives the sidebar, so the
    // filter survives hiding the list and crossing between the layouts.
    QString userSearchQuery() const { return userSearchQuery_; }
    void setUserSearchQuery(const QString &query)
    {
        set(userSearchQuery_, query.trimmed().toLower());
    }

    // The composer's text, shared by the layouts' composers.
    QString composerText() const override { return composerText_; }
    void setComposerText(const QString &text) override
    {
        if (text != composerText_) {
            composerText_ = text;
            Q_EMIT composerTextChanged(text);
        }
        Q_EMIT composerCaretToEnd();
    }
    // Asks the composer on screen for the keyboard focus.
    void focusComposer() override { Q_EMIT composerFocusRequested(); }
    void showPublicChat() override { setActiveTab(ChatTab::Public); }

Q_SIGNALS:
    // A tab or a panel changed (not the composer's text).
    void changed();
    void composerTextChanged(const QString &text);
    // The composer on screen puts its caret after the last character.
    void composerCaretToEnd();
    void composerFocusRequested();

private:
    template<typename T> void set(T &field, T value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    ChatTab activeTab_ = ChatTab::Public;
    bool showPeoplePanel_ = true;
    bool showMusicPanel_ = false;
    bool showReactionTray_ = false;
    bool showRequestPanel_ = false;
    QString userSearchQuery_;
    QString composerText_;
};

} // namespace tilmo
