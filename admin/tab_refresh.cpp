/*
 * Runs a tab's refresh at once when the state changes while the tab is visible, and otherwise
 * marks the tab stale and refreshes it on its next show event.
 */
#include "admin/tab_refresh.h"

#include "admin/admin_panel_state.h"

#include <QEvent>
#include <QWidget>

namespace tilmo::admin {

namespace {
class ShownRefresh : public QObject
{
public:
    // Being a child of the tab, this object dies with it, so tab_ stays valid and the connection
    // to the state ends too.
    ShownRefresh(QWidget *tab, std::function<void()> refresh)
        : QObject(tab)
        , tab_(tab)
        , refresh_(std::move(refresh))
    {
        tab->installEventFilter(this);
    }
    void changed()
    {
        if (tab_->isVisible()) {
            refresh_();
            return;
        }
        stale_ = true;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == tab_ && event->type() == QEvent::Show && stale_) {
            // Cleared first, so a mark set while the refresh runs is not lost.
            stale_ = false;
            refresh_();
        }
        return false;
    }

private:
    QWidget *tab_;
    std::function<void()> refresh_;
    bool stale_ = false;
};
} // namespace

void refreshWhileShown(QWidget *tab, AdminPanelState *state, std::function<void()> refresh)
{
    auto *follower = new ShownRefresh(tab, std::move(refresh));
    QObject::connect(state, &AdminPanelState::changed, follower,
                     [follower] { follower->changed(); });
}

} // namespace tilmo::admin
