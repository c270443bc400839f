/*
 * Builds a centred column of labels and one button, painted on the theme's scaffold colour; the
 * button and outside callers both exit through leave(), which hands the result to the enclosing
 * navigator.
 */
#include "room/voice_room_placeholder.h"

#include "platform/ui/navigator.h"
#include "shell/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tilmo {

namespace {
constexpr int kSpacing = 16;
constexpr const char *kNotYet = "الغرفة الصوتية غير متوفرة بعد";
constexpr const char *kLeave = "مغادرة";
} // namespace

VoiceRoomPlaceholder::VoiceRoomPlaceholder(SessionInfo session, RoomInfo room, QWidget *parent)
    : QWidget(parent)
    , session_(std::move(session))
    , room_(std::move(room))
{
    setObjectName(QStringLiteral("VoiceRoomPlaceholder"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(kSpacing);
    column->addStretch(1);
    // Read from the members, because the parameters were already moved from in the initialiser
    // list.
    auto *name = new QLabel(room_.name(), this);
    // Keeps markup in a name literal; QLabel's default format would detect and render it as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    name->setFont(theme::cairo(24, 900));
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    auto *who = new QLabel(session_.nickname(), this);
    who->setTextFormat(Qt::PlainText);
    who->setFont(theme::cairo(16, 700));
    who->setAlignment(Qt::AlignCenter);
    column->addWidget(who);
    auto *note = new QLabel(QString::fromUtf8(kNotYet), this);
    note->setFont(theme::cairo(15, 600));
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    auto *leaveButton = new QPushButton(QString::fromUtf8(kLeave), this);
    leaveButton->setProperty("tilmoButton", QStringLiteral("filled"));
    // The lambda drops the signal's checked flag, so a click leaves with no reason.
    connect(leaveButton, &QPushButton::clicked, this, [this] { leave(); });
    column->addWidget(leaveButton, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void VoiceRoomPlaceholder::leave(std::optional<QString> reason)
{
    // Does nothing when no navigator is found. An absent reason becomes an invalid QVariant, while
    // an empty string still arrives as a valid one.
    if (ui::Navigator *nav = ui::Navigator::of(this))
        nav->remove(this, reason ? QVariant(*reason) : QVariant());
}

void VoiceRoomPlaceholder::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), theme::c(theme::kScaffold));
}

} // namespace tilmo
