// The user's chat text style: colour, size on this screen and weight, kept in the protected
// store, and the stored stereo mode read back when the room opens.

#include "platform/base/async.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"

namespace tilmo {

namespace chatprefs {
constexpr const char *kColorKey = "tilmo_chat_color";
constexpr const char *kSizeKey = "tilmo_chat_size";
constexpr const char *kBoldKey = "tilmo_chat_bold";
constexpr const char *kStereoKey = "tilmo_stereo_mode";
constexpr const char *kOn = "1";
constexpr const char *kOff = "0";
} // namespace chatprefs

using namespace chatprefs;

QCoro::Task<> VoiceRoomState::loadChatPrefs()
{
    QPointer<VoiceRoomState> self = this;
    const bool read = co_await applyStoredChatPrefs();
    // The what's-new notice is the last step of reading the stored preferences; a store that
    // failed before it ends the reading there.
    if (self && read)
        co_await offerWhatsNew();
}

QCoro::Task<bool> VoiceRoomState::applyStoredChatPrefs()
{
    if (!config_.storeRead)
        co_return false;
    QPointer<VoiceRoomState> self = this;
    auto read = [](QPointer<VoiceRoomState> self,
                   const char *key) -> QCoro::Task<std::optional<QString>> {
        co_return co_await self->config_.storeRead(QString::fromLatin1(key));
    };
    // Any failure of the store ends the loading; what was applied stays.
    const auto color = co_await attempt(read(self, kColorKey));
    if (!self || color.failed())
        co_return false;
    const auto size = co_await attempt(read(self, kSizeKey));
    if (!self || size.failed())
        co_return false;
    const auto bold = co_await attempt(read(self, kBoldKey));
    if (!self || bold.failed() || !mounted())
        co_return false;
    const std::optional<QColor> storedColor =
        color.value() ? storedChatColor(*color.value()) : std::nullopt;
    const std::optional<double> storedSize =
        size.value() ? storedChatFontSize(*size.value()) : std::nullopt;
    if (bold.value())
        chatBold = *bold.value() == QLatin1String(kOn);
    chat_.change([&](ChatData &d) {
        if (storedColor)
            d.chatColor = *storedColor;
        if (storedSize)
            d.chatFontSize = *storedSize;
    });

    const auto stereo = co_await attempt(read(self, kStereoKey));
    if (!self || stereo.failed())
        co_return false;
    if (!mounted() || !stereo.value())
        co_return true;
    const bool on = *stereo.value() == QLatin1String(kOn);
    voice_.change([&](VoiceData &d) { d.stereoMusicMode = on; });
    co_return true;
}

QCoro::Task<> VoiceRoomState::saveChatPrefs()
{
    // One save at a time: changes made while one runs are written once more after it, so a
    // slider drag never has two writers on the store at once.
    prefsSaveWanted_ = true;
    if (prefsSaving_ || !config_.storeWriteAll)
        co_return;
    prefsSaving_ = true;
    QPointer<VoiceRoomState> self = this;
    while (self && prefsSaveWanted_) {
        prefsSaveWanted_ = false;
        // The three in one write: a kill during a save leaves one style or the other, never
        // the colour of one with the size of the other.
        QList<std::pair<QString, QString>> values{
            {QString::fromLatin1(kColorKey), QString::number(chat_.chatColor().rgba())},
            {QString::fromLatin1(kSizeKey), QString::number(chat_.chatFontSize(), 'f', 1)},
            {QString::fromLatin1(kBoldKey), QString::fromLatin1(chatBold ? kOn : kOff)}};
        // A failure ends this save silently; the style holds for the run all the same.
        co_await ignoreFailure(config_.storeWriteAll(std::move(values)),
                               "chat style kept for this run only");
    }
    if (self)
        prefsSaving_ = false;
}

void VoiceRoomState::setChatColor(const QColor &color)
{
    if (!mounted())
        return;
    chat_.change([&](ChatData &d) { d.chatColor = color; });
    detach(saveChatPrefs());
}

void VoiceRoomState::setChatFontSize(double size)
{
    if (!mounted())
        return;
    chat_.change([&](ChatData &d) { d.chatFontSize = size; });
    detach(saveChatPrefs());
}

void VoiceRoomState::setChatBold(bool bold)
{
    if (!mounted())
        return;
    // The weight is the run's, not the room's; the chat's views hear of it all the same.
    chat_.change([&](ChatData &) { chatBold = bold; });
    detach(saveChatPrefs());
}

void VoiceRoomState::restoreDefaultChatStyle()
{
    if (!mounted())
        return;
    chat_.change([](ChatData &d) {
        d.chatColor = QColor::fromRgba(kDefaultColor);
        d.chatFontSize = kDefaultFontSize;
        chatBold = true;
    });
    detach(saveChatPrefs());
}

} // namespace tilmo
