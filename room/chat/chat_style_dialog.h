#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QRectF>

class QWidget;

namespace tilmo {

class VoiceRoomState;

// The dialog's 18 quick colours, in order.
const QList<QColor> &chatPalette();
// A hue slider move: the hue at the current saturation and value, brought up to a vivid
// colour when the current one is grey (saturation under 0.2) or dark (value under 0.5).
QColor chatColorWithHue(const QColor &current, int hue);
// "#" and the colour's red, green and blue as six upper-case hexadecimal digits.
QString chatColorLabel(const QColor &color);

// The gold pill of the desktop look (room/gold_pill.h) as a button, with room for its glow
// around it.
class GoldPill : public QAbstractButton
{
    Q_OBJECT
public:
    explicit GoldPill(const QString &text, qreal radius, QWidget *parent = nullptr);
    void setActive(bool active);
    bool active() const { return active_; }
    // The inside filled with the gold gradient and the text dark, instead of the dark fill.
    void setGoldFill(bool on);
    bool goldFill() const { return goldFill_; }
    // Where the pill is drawn, inside the room its glow takes.
    QRectF pillRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal radius_;
    bool active_ = false;
    bool goldFill_ = false;
};

// The text-style dialog: colour, size on this screen and weight of the user's chat text.
// Every change is in force and stored at once; it returns without waiting.
void openChatStyleDialog(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
