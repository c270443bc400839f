#pragma once

// The tests' one way into the room state besides its actions: stage a topic, flip a guard,
// look at the loads in flight. Declared a friend by the state and its topics; nothing in the
// app includes it.

#include "room/state/voice_room_state.h"

#include <QTimer>

#include <utility>

namespace tilmo {

class RoomTestSeam
{
public:
    explicit RoomTestSeam(VoiceRoomState &state)
        : s_(state)
    {
    }

    // Changes a topic's data as the room's logic would; its views hear of it.
    template<typename F> void seats(F &&change) { s_.seats_.change(std::forward<F>(change)); }
    template<typename F> void presence(F &&change) { s_.presence_.change(std::forward<F>(change)); }
    template<typename F> void chat(F &&change) { s_.chat_.change(std::forward<F>(change)); }
    template<typename F> void privateChat(F &&change)
    {
        s_.private_.change(std::forward<F>(change));
    }
    template<typename F> void music(F &&change) { s_.music_.change(std::forward<F>(change)); }
    template<typename F> void effects(F &&change) { s_.effects_.change(std::forward<F>(change)); }
    template<typename F> void voice(F &&change) { s_.voice_.change(std::forward<F>(change)); }
    template<typename F> void banners(F &&change) { s_.banners_.change(std::forward<F>(change)); }
    void clearBanner()
    {
        banners([](BannersData &d) { d.errorText.clear(); });
    }
    void clearNotice()
    {
        banners([](BannersData &d) { d.notice.clear(); });
    }

    // A leave or forced exit under way, as far as every guard is concerned.
    void setLeaving(bool leaving) { s_.setLeaving(leaving); }

    // Loads in flight.
    bool refreshing() const { return s_.refreshing_; }
    bool presenceLoading() const { return s_.presenceLoading_; }
    bool stateLoading() const { return s_.stateLoading_; }
    // A seat-state load asked for while one ran: it follows when that one lands.
    bool stateReloadWanted() const { return s_.stateReloadWanted_; }

    socketio::SocketChannel *channel() const { return s_.socket_.get(); }
    audio::AudioPlayer *musicPlayer() const { return s_.musicPlayer_.get(); }
    audio::AudioPlayer *privateSfxPlayer() const { return s_.privateSfxPlayer_.get(); }
    audio::AudioPlayer *mentionSfxPlayer() const { return s_.mentionSfxPlayer_.get(); }
    QTimer *pollTimer() const { return s_.pollTimer_.get(); }
    // The room's voice attempt is over: joined, or its failure in the banner.
    bool voiceSettled() const
    {
        return s_.voice_.d().connected || !s_.banners_.d().voiceBanner.isEmpty();
    }
    // Stops the poll so what a test staged stays as staged.
    void holdStill() const
    {
        if (s_.pollTimer_)
            s_.pollTimer_->stop();
    }

private:
    VoiceRoomState &s_;
};

} // namespace tilmo
