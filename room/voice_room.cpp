/*
 * Hosts two layouts over one room state and switches between them by width, carrying keyboard
 * focus and the chat's reading place across. The standard layout is built at once and the state
 * starts one event-loop pass later; resizeEvent() drives applyLayout(), which makes the desktop
 * layout on first need and keeps it. The room also follows the navigator it is parented to, and
 * once its route finishes gone_ turns mounted() false and stops new dialogs.
 */
#include "room/voice_room.h"

#include "platform/base/async.h"
#include "platform/ui/overlay.h"
#include "room/chat/chat_list_view.h"
#include "room/desktop/desktop_room.h"
#include "room/desktop/desktop_room_rules.h"
#include "room/standard/chat_area.h"
#include "room/standard/chat_panel.h"
#include "room/standard/leave_confirmation.h"
#include "room/standard/room_warning_dialog.h"
#include "room/standard/standard_room_view.h"
#include "room/state/voice_room_state.h"
#include "vip/whats_new_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tilmo {

namespace {
using namespace std::chrono_literals;
// How long the new layout's range must stay still before the reading place is left alone.
constexpr auto kReadingPlaceSettle = 400ms;
// Counted from the layout switch, while the settle time above restarts with each range change.
constexpr std::chrono::milliseconds kReadingPlaceLimit = 5s;
} // namespace

VoiceRoom::VoiceRoom(SessionInfo session, RoomInfo room, QWidget *parent)
    : QWidget(parent)
    , state_(std::make_unique<VoiceRoomState>(std::move(session), std::move(room), this))
    , viewState_(new RoomViewState(this))
{
    setObjectName(QStringLiteral("VoiceRoom"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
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
    // Set first, so mounted() is already false for anything the teardown calls back. The views
    // hold the state's raw pointer and must go before it; left to QWidget's own child cleanup they
    // would outlive state_, since members are destroyed before the base class.
    gone_ = true;
    delete desktop_;
    desktop_ = nullptr;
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
    // The desktop layout leaves at once; the standard one asks first.
    if (desktopShown_) {
        if (!state_->leaving())
            detach(state_->leave());
        return;
    }
    detach(confirmLeave());
}

void VoiceRoom::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void VoiceRoom::applyLayout()
{
    const bool desktop = desktoproom::usesDesktopLayout(width());
    if (desktop == desktopShown_ || !view_)
        return;
    // Read before desktopShown_ flips, because chatDistanceFromEnd() asks whichever layout that
    // flag names.
    const std::optional<double> distance = chatDistanceFromEnd();
    if (desktop && !desktop_) {
        desktop_ = new TilmoVeloraDesktopRoom(state_.get(), viewState_, this);
        layout()->addWidget(desktop_);
    }
    desktopShown_ = desktop;
    QWidget *shown = desktop ? static_cast<QWidget *>(desktop_) : view_;
    QWidget *hidden = desktop ? static_cast<QWidget *>(view_) : desktop_;
    // Taken before the hide, which moves focus away from the hidden layout.
    const bool hadFocus = hidden && hidden->isAncestorOf(QApplication::focusWidget());
    if (hidden)
        hidden->hide();
    shown->show();
    if (hadFocus)
        viewState_->focusComposer();
    // The reading place: the same distance from the newest message. The new layout lays its
    // rows out over the next passes, so the distance is applied again while its range settles
    // (on a busy machine that takes longer: the moment is counted from the last change).
    const int switchNo = ++layoutSwitches_;
    // Ends the hold of an earlier switch, which is tied to the other layout's scroll bar.
    stopKeepingReadingPlace();
    if (!distance || *distance <= 0) {
        // No distance, or already at the end: one scroll after the layout pass is enough. The
        // number drops this call if another switch came first.
        QTimer::singleShot(0, this, [this, switchNo] {
            if (switchNo == layoutSwitches_)
                scrollChatToEnd();
        });
        return;
    }
    QScrollBar *bar = desktop ? desktop_->chatScrollBar()
                              : view_->chatPanel()->chatArea()->list()->verticalScrollBar();
    const int d = int(std::lround(*distance));
    if (!readingPlaceSettled_) {
        readingPlaceSettled_ = new QTimer(this);
        readingPlaceSettled_->setSingleShot(true);
        readingPlaceSettled_->setInterval(kReadingPlaceSettle);
        connect(readingPlaceSettled_, &QTimer::timeout, this, &VoiceRoom::stopKeepingReadingPlace);
    }
    QElapsedTimer since;
    since.start();
    // The timer is captured by value after its start, so both copies of this lambda measure from
    // the same switch.
    auto apply = [this, bar, d, since] {
        // A chat that keeps changing (a flood) would hold the list forever: not past a limit.
        if (since.elapsed() > kReadingPlaceLimit.count()) {
            stopKeepingReadingPlace();
            return;
        }
        // With a maximum of 1000 and a distance of 200 the bar goes to 800; when more rows raise
        // the maximum to 1400 it goes to 1200, still 200 from the end. A range shorter than the
        // distance gives 0.
        bar->setValue(std::max(0, bar->maximum() - d));
        readingPlaceSettled_->start();
    };
    readingPlace_ = connect(bar, &QScrollBar::rangeChanged, this, apply);
    // setValue() does not emit actionTriggered, so the hold cannot end itself; a scroll by the
    // user does.
    readingPlaceMoved_ =
        connect(bar, &QAbstractSlider::actionTriggered, this, &VoiceRoom::stopKeepingReadingPlace);
    QTimer::singleShot(0, this, [this, switchNo, apply] {
        if (switchNo == layoutSwitches_ && readingPlace_)
            apply();
    });
    // Started here as well, so the hold ends even if the range never changes.
    readingPlaceSettled_->start();
}

void VoiceRoom::stopKeepingReadingPlace()
{
    // Disconnecting an empty handle does nothing, so this may run at any time. Emptying the
    // handles also tells the pending first apply() in applyLayout() that the hold is over.
    QObject::disconnect(readingPlace_);
    QObject::disconnect(readingPlaceMoved_);
    readingPlace_ = {};
    readingPlaceMoved_ = {};
    if (readingPlaceSettled_)
        readingPlaceSettled_->stop();
}

QCoro::Task<> VoiceRoom::confirmLeave()
{
    if (state_->leaving() || confirming_)
        co_return;
    confirming_ = true;
    // The room can be destroyed while the question is open, so this is tested before any member is
    // touched after the await.
    QPointer<VoiceRoom> self = this;
    const bool leave = co_await askLeaveConfirmation(this);
    if (!self)
        co_return;
    confirming_ = false;
    // A forced exit may have closed the route while the question was open; then there is nothing
    // left to leave.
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
    // The cast gives null while the parent is no navigator, so the constructor's call may do
    // nothing; event() calls again at each change of parent.
    auto *navigator = qobject_cast<ui::Navigator *>(parentWidget());
    if (!navigator || navigator == navigator_)
        return;
    // Otherwise the old navigator could still mark this room as gone.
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
    if (desktopShown_ && desktop_)
        return desktop_->chatDistanceFromEnd();
    return view_ ? view_->chatPanel()->chatArea()->distanceFromEnd() : std::nullopt;
}

void VoiceRoom::scrollChatToEnd()
{
    if (desktopShown_ && desktop_)
        desktop_->scrollChatToEnd();
    else if (view_)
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
    // Once the route is over the warning is dropped and `acknowledged` is not called.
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
    // Overlay entries go first, then the routes on top. An entry that refuses to close ends the
    // loop, which would otherwise meet the same top entry forever.
    if (auto *overlay = ui::Overlay::of(this)) {
        while (QWidget *entry = overlay->topEntry())
            if (!overlay->close(entry))
                break;
    }
    if (!navigator_)
        return;
    // The contains() test matters: a room that is no longer in the stack never becomes the top,
    // and the loop would pop other routes.
    while (navigator_->contains(this) && !navigator_->isTop(this))
        navigator_->pop();
}

void VoiceRoom::closeRoute(const QVariant &result)
{
    if (navigator_ && navigator_->contains(this))
        navigator_->remove(this, result);
    // Set even without a navigator, so mounted() turns false either way.
    gone_ = true;
}

} // namespace tilmo
