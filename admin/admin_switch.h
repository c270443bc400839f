#pragma once

#include <QAbstractButton>

namespace tilmo::admin {

// A switch with a gold thumb that does not move on its own: a click asks for the other
// value, and the switch shows a value only when told (after the server took it).
class AdminSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit AdminSwitch(QWidget *parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void changeRequested(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {}

private:
    bool on_ = false;
};

} // namespace tilmo::admin
