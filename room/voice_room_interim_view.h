#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;

namespace tilmo {

class IncomingWarning;
class VoiceRoomState;
class InterimSeatStrip;

// A plain view of the room until its two layouts exist: the seats, who is present, the
// banner and the notice line, and buttons enough to drive the room by hand.
class VoiceRoomInterimView : public QWidget
{
    Q_OBJECT
public:
    VoiceRoomInterimView(VoiceRoomState *state, QWidget *parent = nullptr);

    // Reads the state again.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VoiceRoomState *state_;
    QLabel *title_;
    QLabel *who_;
    QPushButton *leaveButton_;
    QLabel *error_;
    QLabel *notice_;
    QLabel *voice_;
    InterimSeatStrip *seatStrip_;
    QLabel *hands_;
    QPushButton *clearHands_;
    QLabel *peopleTitle_;
    QListWidget *people_;
    QListWidget *lines_;
    QWidget *staffBox_;
    QLabel *requestsTitle_;
    QListWidget *requests_;
    QPushButton *accept_;
    QPushButton *reject_;
    QWidget *modeBox_;
    QList<QPushButton *> modeButtons_;
    QPushButton *seatButton_;
    QPushButton *leaveSeatButton_;
    QPushButton *handButton_;
    QPushButton *micButton_;
};

// The staff warning in a plain dialog that a tap outside does not close.
void showInterimWarningDialog(QWidget *anchor, const IncomingWarning &warning);

} // namespace tilmo
