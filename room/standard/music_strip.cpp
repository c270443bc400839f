/*
 * Shows the room's music as a thin strip with title, play, ducking, volume, mute and add controls,
 * and passes what the user does on to the room state. Clicks and slider moves go to the state or
 * the room entry points without changing the strip's look here. That look comes from refresh(),
 * which copies the state into the widgets. Nothing here calls refresh(), not even the constructor,
 * so the strip's user must do so after building it and after each change.
 */
#include "room/standard/music_strip.h"

#include "platform/base/async.h"
#include "platform/ui/paint.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"
#include "room/room_widgets.h"
#include "room/state/voice_room_state.h"
#include "shell/theme.h"
#include "platform/ui/palette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>

#include <cmath>

namespace tilmo {

namespace strip {
constexpr int kHeight = 36;
constexpr int kPadSide = 8;
constexpr int kGap = 2;
constexpr int kButton = 30;
constexpr int kIcon = 18;
constexpr int kSliderWidth = 62;
// The slider counts in whole steps while the volume is a fraction: 0 to 1000 stands for 0.0 to
// 1.0.
constexpr int kSliderSteps = 1000;
// Colours are written alpha first: 0x66 is 40 percent opaque, so the room shows through the fill.
constexpr quint32 kFill = 0x66140B29;
constexpr quint32 kEdge = 0x33FF66D9;
constexpr qreal kRadius = 14;
constexpr quint32 kNote = palette::kPink;
constexpr quint32 kPlay = 0xE6FFFFFF;
constexpr quint32 kDuckOn = palette::kSuccess;
constexpr quint32 kDuckOff = 0x61FFFFFF;
constexpr quint32 kMuted = palette::kDanger;
constexpr quint32 kUnmuted = palette::kAccent;
constexpr quint32 kAdd = palette::kSuccess;
constexpr qreal kTitleSize = 13;
constexpr const char *kDefaultTitle = "TILMO Music";
constexpr const char *kDuckOnTip = "الخفض التلقائي عند الكلام: مفعل";
constexpr const char *kDuckOffTip = "الخفض التلقائي: متوقف";
constexpr const char *kUnmuteTip = "تشغيل صوت الأغاني";
constexpr const char *kMuteTip = "كتم صوت الأغاني";
constexpr const char *kAddTip = "إضافة أغنية";
} // namespace strip

using namespace strip;

// Staff see the strip while the music panel is on; anyone sees it once there is a title. A missing
// title and one of spaces both count as none, so a visitor then sees no strip.
bool musicStripShown(const VoiceRoomState &s, const RoomViewState &view)
{
    return (view.showMusicPanel() && s.presence().myRole() != RoomRole::Visitor) ||
           !s.music().title().value_or(QString()).trimmed().isEmpty();
}

MusicStrip::MusicStrip(VoiceRoomState *state, QWidget *parent)
    : QWidget(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("musicStrip"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadSide, 0, kPadSide, 0);
    row->setSpacing(kGap);
    auto button = [this](const char *icon, quint32 color) {
        auto *b = new RoomIconButton(QString::fromLatin1(icon), RoomIconButton::Look::Flat, kButton,
                                     kIcon, this);
        b->setColor(ui::argb(color));
        return b;
    };
    auto *note = button("music_note", kNote);
    // The note is built like a button but is only decoration; clicks pass through it to the strip.
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = new ElidedLabel(this);
    title_->setLook(theme::cairo(kTitleSize, 700), Qt::white);
    play_ = button("play_arrow", kPlay);
    play_->setObjectName(QStringLiteral("musicPlay"));
    duck_ = button("spatial_audio_off", kDuckOn);
    duck_->setObjectName(QStringLiteral("musicDuck"));
    volume_ = new QSlider(Qt::Horizontal, this);
    volume_->setObjectName(QStringLiteral("musicVolume"));
    volume_->setRange(0, kSliderSteps);
    volume_->setFixedWidth(kSliderWidth);
    volume_->setFocusPolicy(Qt::NoFocus);
    mute_ = button("volume_up", kUnmuted);
    mute_->setObjectName(QStringLiteral("musicMute"));
    add_ = button("link", kAdd);
    add_->setObjectName(QStringLiteral("musicAdd"));
    add_->setToolTip(QString::fromUtf8(kAddTip));
    row->addWidget(note);
    // The title alone stretches, so it takes the width left over when buttons are hidden.
    row->addWidget(title_, 1);
    row->addWidget(play_);
    row->addWidget(duck_);
    row->addWidget(volume_);
    row->addWidget(mute_);
    row->addWidget(add_);

    connect(play_, &QAbstractButton::clicked, this, [this] { detach(playOrPause()); });
    connect(duck_, &QAbstractButton::clicked, this, [this] { state_->toggleAutoDuckMusic(); });
    // Sends each new position at once, also during a drag: step 250 becomes volume 0.25.
    connect(volume_, &QSlider::valueChanged, this,
            [this](int v) { state_->setMusicVolume(double(v) / kSliderSteps); });
    connect(mute_, &QAbstractButton::clicked, this,
            [this] { detach(state_->toggleMusicMutedForMe()); });
    // window() is looked up at the click, when the strip sits in its final window.
    connect(add_, &QAbstractButton::clicked, this,
            [this] { roomentry::pickLocalSongs(*state_, window()); });
}

QString MusicStrip::titleText() const
{
    return title_->text();
}

// Visitors lose the play and add buttons but keep ducking, volume and mute.
void MusicStrip::refresh()
{
    const VoiceRoomState &s = *state_;
    const MusicTopic &music = s.music();
    const bool staff = s.presence().myRole() != RoomRole::Visitor;
    // The default stands in only when no title is set at all.
    title_->setText(music.title().value_or(QString::fromLatin1(kDefaultTitle)));
    play_->setVisible(staff);
    play_->setIconName(music.playing() ? QStringLiteral("pause") : QStringLiteral("play_arrow"));
    duck_->setColor(ui::argb(music.autoDuck() ? kDuckOn : kDuckOff));
    duck_->setToolTip(QString::fromUtf8(music.autoDuck() ? kDuckOnTip : kDuckOffTip));
    {
        // Without the blocker, setValue() would emit valueChanged and write the rounded figure
        // back to the state: 0.3337 would become step 334 and return as 0.334. The inner braces
        // end the block right after the update, so the user's own moves are heard again.
        const QSignalBlocker quiet(volume_);
        volume_->setValue(int(std::lround(music.volume() * kSliderSteps)));
    }
    mute_->setIconName(music.mutedForMe() ? QStringLiteral("volume_off")
                                          : QStringLiteral("volume_up"));
    mute_->setColor(ui::argb(music.mutedForMe() ? kMuted : kUnmuted));
    mute_->setToolTip(QString::fromUtf8(music.mutedForMe() ? kUnmuteTip : kMuteTip));
    add_->setVisible(staff);
}

// Decides from the state at the moment of the click, not from the icon, which may be older.
// Playback starts at the current track index, through the room entry point; pausing goes to the
// state directly.
QCoro::Task<> MusicStrip::playOrPause()
{
    QPointer<VoiceRoomState> s = state_;
    if (!s)
        co_return;
    if (!s->music().playing())
        co_await roomentry::playMusicAt(*s, s->music().trackIndex());
    else
        co_await s->pauseMusic();
}

void MusicStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ui::argb(kEdge), 1));
    p.setBrush(ui::argb(kFill));
    // The 1 px outline is centred on its path, so the half pixel inset keeps it whole: at height
    // 36 the path runs from 0.5 to 35.5 and the line covers 0 to 36.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace tilmo
