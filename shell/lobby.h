#pragma once

#include <QWidget>

namespace tilmo {

// The home screen with the room list.
class Lobby : public QWidget
{
    Q_OBJECT
public:
    explicit Lobby(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tilmo
