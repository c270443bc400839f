#pragma once

#include "room/state/room_event_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;

namespace tilmo {

class VoiceRoomState;
namespace ui {
class ElidedLabel;
}

// What the contest strip shows, from the room's contest record and my role.
struct ContestBannerLook
{
    enum class Kind { Hidden, Idle, Running, Won };
    Kind kind = Kind::Hidden;
    QString headline; // the first line (the title, or the winner)
    // The headline as drawn: the title and the winner isolated, so a Latin one keeps its order
    // and its punctuation in the right-to-left line.
    QString shownHeadline;
    QString prizeLine;
    QString button; // empty: no button
};
// Staff also get a slim strip in a room without a contest, so the first contest can be started.
ContestBannerLook contestBannerLook(const std::optional<ContestInfo> &contest, bool staff);

// The full-width contest strip: a trophy and the running contest, or the winner line in amber;
// staff get the button that opens the contest dialog. Both layouts place it; it hides itself
// while it has nothing to show.
class ContestBanner : public QWidget
{
    Q_OBJECT
public:
    explicit ContestBanner(VoiceRoomState *state, QWidget *parent = nullptr);

    void refresh();
    const ContestBannerLook &look() const { return look_; }
    QPushButton *button() const { return button_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    ContestBannerLook look_;
    ui::ElidedLabel *headline_;
    ui::ElidedLabel *prize_;
    QPushButton *button_;
};

} // namespace tilmo
