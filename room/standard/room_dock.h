#pragma once

#include "platform/ui/animation_controller.h"

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace tilmo {

class RoomIconButton;
class RoomUnderlay;
class RoomViewState;
class VoiceRoomState;

// The look of one round dock control.
struct OrbSpec
{
    QString icon;
    QString tip;
    QColor col;
    bool active = false;
    int badgeCount = 0;
    bool tappable = false; // without a tap action the control is drawn disabled
    bool longPressable = false;

    bool operator==(const OrbSpec &) const = default;
};

// What the microphone control does now.
struct MicOrb
{
    enum class Tap { None, ToggleMic, RequestSeat };
    OrbSpec spec;
    Tap tap = Tap::None;
    bool longPressLeaves = false;
};
MicOrb micOrbFor(const VoiceRoomState &state);
OrbSpec handOrbFor(const VoiceRoomState &state);
OrbSpec speakerOrbFor(const VoiceRoomState &state);
// I sit on a seat, muted by staff or not.
bool isSeated(const VoiceRoomState &state);
// WCAG 2 relative luminance below 0.18.
bool isDarkChatColor(const QColor &color);

// The round 40 × 40 control of the dock; its look changes glide over 200 ms and its glow
// spills onto the room's underlay.
class SleekOrb : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SleekOrb(QWidget *parent = nullptr);

    void setSpec(const OrbSpec &spec, bool lightTheme);
    const OrbSpec &spec() const { return spec_; }
    void setUnderlay(RoomUnderlay *underlay);
    void setLongPressAction(std::function<void()> action);
    QSize sizeHint() const override;

    struct Look
    {
        QColor fill;
        QColor ring;
        qreal ringWidth;
        qreal glow; // 0 … 1 of the active glow
        QColor icon;
    };
    Look currentLook() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look targetLook() const;
    void paintGlow(QPainter &p);

    OrbSpec spec_;
    bool light_ = false;
    Look from_{};
    Look to_{};
    bool hasLook_ = false;
    ui::AnimationController fade_;
    QPointer<RoomUnderlay> underlay_;
    std::function<void()> longPress_;
    QTimer longPressTimer_;
    bool longPressed_ = false;
};

// The composer box: emoji, live reactions, the VIP image button, the text field and send.
// The composer's hint colour on the light box (a dark chat colour) or the dark one.
QColor composerHintColor(bool lightBox);

// The composer's line: its hint drawn at the hint's own size, whatever the text's size.
class ComposerField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    void setHintColor(const QColor &color);
    QColor hintColor() const { return hintColor_; }
    // The hint's size in pixels, smaller than the text's (the standard dock's 13 unless set).
    void setHintSize(qreal pixels);
    // The hint's font: the field's own at the hint's size.
    QFont hintFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor hintColor_;
    qreal hintSize_ = 13;
};

class ComposerBox : public QWidget
{
    Q_OBJECT
public:
    ComposerBox(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void refresh(bool compact);
    QLineEdit *field() const { return field_; }
    RoomIconButton *emojiButton() const { return emoji_; }
    RoomIconButton *reactionButton() const { return reaction_; }
    RoomIconButton *imageButton() const { return image_; }
    RoomIconButton *sendButton() const { return send_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    RoomIconButton *emoji_;
    RoomIconButton *reaction_;
    RoomIconButton *image_;
    QLineEdit *field_;
    RoomIconButton *send_;
    bool lightBox_ = false;
    bool privateRing_ = false;
    bool light_ = false;
    bool looked_ = false; // painted once with the room's look
};

// The standard layout's bottom row: the composer (or an empty stretch), then the hand,
// speaker and microphone controls.
class StandardDock : public QWidget
{
    Q_OBJECT
public:
    StandardDock(VoiceRoomState *state, RoomViewState *view, QWidget *parent = nullptr);
    void setUnderlay(RoomUnderlay *underlay);
    void setCompact(bool compact);
    void refresh();

    ComposerBox *composer() const { return composer_; }
    SleekOrb *handOrb() const { return hand_; }
    SleekOrb *speakerOrb() const { return speaker_; }
    SleekOrb *micOrb() const { return mic_; }

private:
    VoiceRoomState *state_;
    RoomViewState *view_;
    ComposerBox *composer_;
    QWidget *stretch_;
    SleekOrb *hand_;
    SleekOrb *speaker_;
    SleekOrb *mic_;
    bool compact_ = false;
};

} // namespace tilmo
