#pragma once

#include "room/state/room_topic.h"

#include <QString>

namespace tilmo {

struct BannersData
{
    QString errorText; // empty: no banner
    QString notice;    // empty: no notice line
    // The banner the channel itself put up (a lost connection, a refused attempt); a
    // reconnection clears only that one, so another part's failure stays readable.
    QString channelBanner;
    // The same for the voice connection's failures, which its next success clears.
    QString voiceBanner;
};

// The error banner and the notice line.
class BannersTopic : public RoomTopicOf<BannersData>
{
    Q_OBJECT
public:
    using RoomTopicOf::RoomTopicOf;

    QString errorText() const { return d().errorText; }
    QString micNotice() const { return d().notice; }
};

} // namespace tilmo
