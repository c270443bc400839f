#pragma once

#include <QString>

namespace tilmo {

// The chat composer on screen as the chat's logic reaches it. Both layouts show the one text
// the room's view state holds; the logic reads it, replaces it and asks for the keyboard
// focus, and a mention brings the public chat tab back.
class ChatComposer
{
public:
    virtual ~ChatComposer() = default;

    virtual QString composerText() const = 0;
    // The caret goes after the last character.
    virtual void setComposerText(const QString &text) = 0;
    virtual void focusComposer() = 0;
    virtual void showPublicChat() = 0;
};

} // namespace tilmo
