#include "room/voice_room.h"

#include "platform/base/async.h"
#include "platform/ui/overlay.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/leave_confirmation.h"
#include "room/standard/room_warning_dialog.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "vip/whats_new_dialog.h"

#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QTimer>
#include <QVBoxLayout>

namespace tilmo {

VoiceRoom::VoiceRoom(SessionInfo session, RoomInfo room, QWidget *parent)
    : QWidget(parent)
    , state_(std::make_unique<VoiceRoomState>(std::move(session), std::move(room), this))
    , viewState_(new RoomViewState(this))
{
    setObjectName(QStringLiteral("VoiceRoom"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The standard layout draws at every width until the desktop layout exists.
    view_ = new StandardRoomView(state_.get(), viewState_, this);
    column->addWidget(view_);
    if (QInputMethod *input = QGuiApplication::inputMethod())
        connect(input, &QInputMethod::keyboardRectangleChanged, this, [this, input] {
            if (view_)
                view_->setBottomInset(int(input->keyboardRectangle().height()));
        });
    watchNavigator();
    // The start-up runs once the route is in place.
    QTimer::singleShot(0, this, [this] {
        if (state_)
            state_->initState();
    });
}

VoiceRoom::~VoiceRoom()
{
    gone_ = true;
    delete view_;
    view_ = nullptr;
    state_.reset();
}

const SessionInfo &VoiceRoom::session() const
{
    return state_->session();
}

const RoomInfo &VoiceRoom::room() const
{
    return state_->room();
}

bool VoiceRoom::allowPop() const
{
    return state_->allowPop();
}

void VoiceRoom::onPopRefused()
{
    detach(confirmLeave());
}

QCoro::Task<> VoiceRoom::confirmLeave()
{
    if (state_->leaving() || confirming_)
        co_return;
    confirming_ = true;
    QPointer<VoiceRoom> self = this;
    const bool leave = co_await askLeaveConfirmation(this);
    if (!self)
        co_return;
    confirming_ = false;
    if (leave && mounted())
        co_await state_->leave();
}

bool VoiceRoom::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange)
        watchNavigator();
    return QWidget::event(e);
}

void VoiceRoom::watchNavigator()
{
    auto *navigator = qobject_cast<ui::Navigator *>(parentWidget());
    if (!navigator || navigator == navigator_)
        return;
    if (navigator_)
        navigator_->disconnect(this);
    navigator_ = navigator;
    connect(navigator, &ui::Navigator::routeFinished, this, [this](QWidget *route) {
        if (route == this)
            gone_ = true;
    });
}

std::optional<double> VoiceRoom::chatDistanceFromEnd() const
{
    return view_ ? view_->chatPanel()->chatArea()->distanceFromEnd() : std::nullopt;
}

void VoiceRoom::scrollChatToEnd()
{
    if (view_)
        view_->chatPanel()->chatArea()->scrollToEnd();
}

void VoiceRoom::showPrivateTab()
{
    viewState_->setActiveTab(ChatTab::Private);
}

void VoiceRoom::focusComposer()
{
    viewState_->focusComposer();
}

void VoiceRoom::showSnackBar(const QString &text, std::chrono::milliseconds duration)
{
    if (auto *overlay = ui::Overlay::of(this))
        overlay->showSnackBar(text, duration);
}

void VoiceRoom::showIncomingWarning(const IncomingWarning &warning,
                                    std::function<void()> acknowledged)
{
    if (!gone_)
        showWarningDialog(this, warning, std::move(acknowledged));
}

void VoiceRoom::showWhatsNew()
{
    if (!gone_)
        detach(showTilmoWhatsNewV250(this));
}

bool VoiceRoom::routeKnown() const
{
    return navigator_ && navigator_->contains(this);
}

bool VoiceRoom::isCurrentRoute() const
{
    return navigator_ && navigator_->isTop(this);
}

void VoiceRoom::closeAbove()
{
    if (auto *overlay = ui::Overlay::of(this)) {
        while (QWidget *entry = overlay->topEntry())
            if (!overlay->close(entry))
                break;
    }
    if (!navigator_)
        return;
    while (navigator_->contains(this) && !navigator_->isTop(this))
        navigator_->pop();
}

void VoiceRoom::closeRoute(const QVariant &result)
{
    if (navigator_ && navigator_->contains(this))
        navigator_->remove(this, result);
    gone_ = true;
}

} // namespace tilmo
