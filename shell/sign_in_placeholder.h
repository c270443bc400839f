#pragma once

#include "shell/lobby_routes.h"

#include <QWidget>

namespace tilmo {

// Stands where the room sign-in screen goes until that screen exists: it names the room,
// says that signing in is not available yet, and goes back without a result.
class SignInPlaceholder : public QWidget
{
    Q_OBJECT
public:
    SignInPlaceholder(RoomInfo room, QString server, SignInCallback login,
                      QWidget *parent = nullptr);
    const RoomInfo &room() const { return room_; }
    const SignInCallback &login() const { return login_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    RoomInfo room_;
    QString server_;
    SignInCallback login_;
};

} // namespace tilmo
