#pragma once

#include "room/state/effects_topic.h"
#include "room/state/room_event_records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <random>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tilmo {

class VoiceRoomState;

namespace contest {
inline constexpr int kDurations[] = {30, 60, 90, 120};
inline constexpr int kDefaultDuration = 60;
inline constexpr int kShownUsers = 10;
inline constexpr const char *kQuiz = "quiz";
inline constexpr const char *kRaffle = "raffle";
} // namespace contest

// The dialog's starting values, from the current record (each with its default).
struct ContestForm
{
    QString mode;
    QString title;
    QString prize;
    int seconds = contest::kDefaultDuration;
};
ContestForm contestFormFrom(const std::optional<ContestInfo> &contest);

// The random draw: one of all present users, each with the same chance; nothing for an empty
// room.
std::optional<PresenceUser> drawContestWinner(const QList<PresenceUser> &users,
                                              std::mt19937 &random);

// The staff dialog: the running contest with the draw, the winner chips and the end button
// (while the record is active), then the form that starts a new one. Each request waits for
// the server: on success the dialog closes, on a refusal it stays open with what was typed and
// the room shows the error.
class ContestDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ContestDialog(VoiceRoomState *state, QWidget *parent = nullptr);

    const ContestForm &form() const { return form_; }
    QLineEdit *titleField() const { return title_; }
    QLineEdit *prizeField() const { return prize_; }
    QLabel *titleLabel() const { return titleLabel_; }
    // The running box's chips: the draw first, then one per shown user (empty without a
    // running contest).
    QList<QPushButton *> winnerChips() const { return chips_; }
    QPushButton *endButton() const { return end_; }
    QPushButton *startButton() const { return start_; }
    QPushButton *closeButton() const { return close_; }
    QList<QPushButton *> modeChips() const { return modes_; }
    QList<QPushButton *> durationChips() const { return durations_; }
    bool busy() const { return busy_; }

    // The draw takes its numbers from here (tests give a seeded one).
    void setRandom(std::function<std::mt19937()> make) { makeRandom_ = std::move(make); }

Q_SIGNALS:
    void finished();

private:
    void setMode(const QString &mode);
    void setSeconds(int seconds);
    void syncChips();
    void setBusy(bool busy);
    void run(std::function<QCoro::Task<bool>()> request);
    QCoro::Task<> runPending();

    VoiceRoomState *state_;
    ContestForm form_;
    QLineEdit *title_;
    QLineEdit *prize_;
    QLabel *titleLabel_;
    QLabel *error_;
    QList<QPushButton *> chips_;
    QPushButton *end_ = nullptr;
    QPushButton *start_;
    QPushButton *close_;
    QList<QPushButton *> modes_;
    QList<QPushButton *> durations_;
    bool busy_ = false;
    std::function<std::mt19937()> makeRandom_;
    std::function<QCoro::Task<bool>()> pending_;
};

// Opens the dialog over `context` for staff; nothing for a visitor. Completes when it closes.
QCoro::Task<> openContestDialog(VoiceRoomState *state, QWidget *context);

} // namespace tilmo
