// Sending chat: the composer's text, mentions, pictures, and the deletes and clears of the
// message menus. Nothing is added to the chat here: a reload after each brings it.

#include "platform/base/async.h"
#include "platform/base/failure.h"
#include "platform/io/image_picker.h"
#include "platform/io/platform_io_native.h"
#include "room/state/chat_composer.h"
#include "room/state/chat_rules.h"
#include "room/state/room_screen.h"
#include "room/state/voice_room_state.h"
#include "shell/api.h"

#include <QJsonArray>
#include <QTimer>

namespace tilmo {

namespace chatsend {
constexpr const char *kPickPartner = "اضغط على رسالة خاصة لاختيار الشخص اللي هترد عليه";
constexpr const char *kPicturesVipOnly =
    "إرسال الصور في الشات ميزة حصرية لمشتركي VIP ومالك التطبيق";
constexpr const char *kPictureTooLarge = "حجم الصورة أكبر من 5 ميجا — اختر صورة أصغر";
constexpr const char *kNotAPicture = "الملف المختار ليس صورة (PNG أو JPG أو GIF أو WEBP أو BMP)";
constexpr const char *kUploading = "📤 جاري رفع الصورة إلى الشات...";
constexpr const char *kUploadFailed = "تعذر رفع الصورة";
constexpr const char *kUploadPath = "/profile/upload";
constexpr const char *kPictureKind = "chat";
// A send whose answer is late is not a failure: the server may have stored it.
constexpr const char *kSendUnconfirmed = "لم يتأكد وصول رسالتك بعد، جارٍ التحقق من الشات…";
constexpr const char *kSendStillUnconfirmed =
    "رسالتك السابقة لم يتأكد وصولها بعد، ولن تُرسل مرة ثانية";
constexpr const char *kSendUndecided =
    "تعذر التأكد من وصول رسالتك، راجع الشات قبل إرسالها مرة أخرى";
} // namespace chatsend

using namespace chatsend;

namespace {
// Clears a flag of the chat topic when the routine that set it ends, however it ends.
template<typename Clear> struct AtEnd
{
    Clear clear;
    ~AtEnd() { clear(); }
};
template<typename Clear> AtEnd(Clear) -> AtEnd<Clear>;

// One text send as it goes: the emit runs on past the wait for it, so a late answer is heard.
struct PendingSend
{
    SettleSignal signal;
    bool done = false;
    bool late = false; // the wait for it gave up
    std::optional<Failure> failure;
};

std::optional<QString> recipientOf(const QJsonObject &payload)
{
    const QJsonValue id = payload.value(QStringLiteral("recipientId"));
    if (id.isUndefined())
        return std::nullopt;
    return jsonText(id);
}

bool isMySend(const RoomChatMessage &m, const QString &me, const QString &text,
              const std::optional<QString> &recipientId)
{
    if (m.senderId() != me || m.kind() != QLatin1String("text"))
        return false;
    if (trimUnicode(m.body()) != trimUnicode(text))
        return false;
    return m.recipientId() == recipientId.value_or(QString());
}
} // namespace

QJsonObject VoiceRoomState::textSendPayload(const QString &text) const
{
    QJsonObject payload;
    payload.insert(QStringLiteral("body"), text);
    payload.insert(QStringLiteral("kind"), QStringLiteral("text"));
    payload.insert(QStringLiteral("textColor"), chatTextColorCode(chat_.chatColor()));
    payload.insert(QStringLiteral("textBold"), chatBold);
    if (const auto &reply = chat_.replyTo())
        payload.insert(QStringLiteral("replyId"), reply->idValue());
    // A partner chosen earlier is kept while the public chat is shown: only a message written
    // in the private conversation goes to the partner.
    const bool toPartner = private_.privateMode() && private_.peerId().has_value();
    if (toPartner) {
        payload.insert(QStringLiteral("recipientId"), *private_.peerId());
    } else {
        // Only the mentions whose token is still in the text: one deleted again notifies no one.
        QJsonArray mentions;
        const OrderedMap<QString> &pending = chat_.pendingMentions();
        for (const QString &id : pending.keys())
            if (hasMentionToken(text, pending.value(id)))
                mentions.append(id);
        if (!mentions.isEmpty())
            payload.insert(QStringLiteral("mentions"), mentions);
    }
    return payload;
}

QCoro::Task<> VoiceRoomState::send(ChatComposer &composer)
{
    if (chat_.sending())
        co_return;
    const QString text = composer.composerText();
    if (trimUnicode(text).isEmpty())
        co_return;
    if (private_.privateMode() && !private_.peerId()) {
        report(QString::fromUtf8(kPickPartner));
        co_return;
    }
    if (!mounted() || leaving_)
        co_return;
    QPointer<VoiceRoomState> self = this;
    const QJsonObject payload = textSendPayload(text);
    const std::optional<QString> recipientId = recipientOf(payload);
    if (const auto &unconfirmed = chat_.unconfirmedSend();
        unconfirmed && unconfirmed->text == text && unconfirmed->recipientId == recipientId) {
        // The first one may still arrive: look at the chat again instead of posting a copy.
        showMicNotice(QString::fromUtf8(kSendStillUnconfirmed));
        co_await refresh();
        co_return;
    }
    chat_.change([](ChatData &d) { d.sending = true; });
    AtEnd done{[self] {
        if (self)
            self->chat_.change([](ChatData &d) { d.sending = false; });
    }};
    composer.focusComposer();

    UnconfirmedSend record{++sendAttempts_, text, recipientId, {}};
    for (const RoomChatMessage &m : chat_.messages())
        if (isMySend(m, session_.id(), text, recipientId))
            record.knownIds.insert(m.id());
    // The emit listens for its answer longer than the user waits for it: past the wait the
    // outcome is unknown, and the late answer or the message in the chat settles it.
    auto pending = std::make_shared<PendingSend>();
    auto run = [](QPointer<VoiceRoomState> self, QJsonObject payload,
                  std::shared_ptr<PendingSend> pending, quint64 attempt) -> QCoro::Task<> {
        const auto sent = co_await tilmo::attempt(self->event(
            QStringLiteral("chat:send"), std::move(payload), self->config_.unconfirmedSendLimit));
        pending->done = true;
        if (sent.failed())
            pending->failure = sent.failure();
        Q_EMIT pending->signal.settled();
        if (pending->late && self)
            self->settleLateSend(attempt, pending->failure);
    };
    detach(run(self, payload, pending, record.attempt));
    if (!pending->done)
        co_await signalWithin(&pending->signal, &SettleSignal::settled, config_.eventLimit);
    if (!self || !mounted() || leaving_) {
        pending->late = true;
        co_return;
    }
    if (!pending->done) {
        pending->late = true;
        awaitUnconfirmedSend(std::move(record), &composer);
        co_return;
    }
    if (pending->failure) {
        // The text, the answer and the mentions stay for another try.
        report(*pending->failure);
        co_return;
    }
    // Text typed meanwhile stays.
    if (composer.composerText() == text)
        composer.setComposerText(QString());
    chat_.change([](ChatData &d) {
        d.replyTo.reset();
        d.pendingMentions.clear();
    });
    co_await refresh();
    if (!self)
        co_return;
    scrollToLatest();
}

void VoiceRoomState::awaitUnconfirmedSend(UnconfirmedSend send, ChatComposer *composer)
{
    endUnconfirmedSend();
    chat_.change([&](ChatData &d) { d.unconfirmedSend = std::move(send); });
    unconfirmedComposer_ = composer;
    // Every reload of the chat may bring the message (one may have brought it already);
    // settling waits for the change to end.
    auto check = [this] {
        if (unconfirmedSendArrived())
            QTimer::singleShot(0, this, [this] {
                if (mounted() && !leaving_ && unconfirmedSendArrived())
                    confirmUnconfirmedSend(false);
            });
    };
    unconfirmedWatch_ = connect(&chat_, &RoomTopic::changed, this, check);
    showMicNotice(QString::fromUtf8(kSendUnconfirmed));
    check();
    detach(refresh());
}

bool VoiceRoomState::unconfirmedSendArrived() const
{
    const auto &u = chat_.unconfirmedSend();
    if (!u)
        return false;
    const QList<RoomChatMessage> &messages = chat_.messages();
    // Newest last: the message is near the end.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        if (isMySend(*it, session_.id(), u->text, u->recipientId) &&
            !u->knownIds.contains(it->id()))
            return true;
    return false;
}

void VoiceRoomState::settleLateSend(quint64 attempt, std::optional<Failure> failure)
{
    const auto &u = chat_.unconfirmedSend();
    if (!mounted() || leaving_ || !u || u->attempt != attempt)
        return; // settled by the chat already, or a newer send took its place
    if (!failure) {
        confirmUnconfirmedSend(true);
        return;
    }
    endUnconfirmedSend();
    const FailureKind kind = failure->kind();
    if (kind != FailureKind::Timeout && kind != FailureKind::Network) {
        // A plain answer after all: it was refused, and the text is there for another try.
        report(*failure);
        return;
    }
    // No answer ever came: only the chat can tell, and the user decides.
    showMicNotice(QString::fromUtf8(kSendUndecided));
    detach(refresh());
}

void VoiceRoomState::confirmUnconfirmedSend(bool reload)
{
    const std::optional<UnconfirmedSend> sent = chat_.unconfirmedSend();
    ChatComposer *composer = unconfirmedComposer_;
    endUnconfirmedSend();
    if (!sent)
        return;
    // As after a success; a text typed meanwhile, with its answer and mentions, stays.
    if (composer && composer->composerText() == sent->text) {
        composer->setComposerText(QString());
        chat_.change([](ChatData &d) {
            d.replyTo.reset();
            d.pendingMentions.clear();
        });
    }
    if (!reload) {
        scrollToLatest();
        return;
    }
    QPointer<VoiceRoomState> self = this;
    auto reloadAndScroll = [](QPointer<VoiceRoomState> self) -> QCoro::Task<> {
        co_await self->refresh();
        if (self)
            self->scrollToLatest();
    };
    detach(reloadAndScroll(self));
}

void VoiceRoomState::endUnconfirmedSend()
{
    disconnect(unconfirmedWatch_);
    unconfirmedComposer_ = nullptr;
    if (chat_.unconfirmedSend())
        chat_.change([](ChatData &d) { d.unconfirmedSend.reset(); });
}

void VoiceRoomState::mentionUser(const QJsonValue &userId, const QJsonValue &nickname,
                                 ChatComposer &composer)
{
    const QString name = jsonText(nickname).trimmed();
    if (name.isEmpty() || !mounted())
        return;
    private_.change([](PrivateChatData &d) {
        d.privateMode = false;
        d.peerId.reset();
        d.peerNickname.reset();
    });
    composer.showPublicChat();
    const QString id = jsonText(userId);
    // My own name goes into the text, never my id to the server.
    if (!userId.isNull() && !userId.isUndefined() && id != session_.id())
        chat_.change([&](ChatData &d) { d.pendingMentions.insert(id, name); });
    composer.setComposerText(composerWithMention(composer.composerText(), name));
    composer.focusComposer();
}

QCoro::Task<> VoiceRoomState::pickAndSendChatImage(std::optional<QString> toRecipientId)
{
    if (myVipTier() == QLatin1String("none")) {
        report(QString::fromUtf8(kPicturesVipOnly));
        co_return;
    }
    // One picture at a time: a second press while one is on its way does nothing.
    if (chat_.sendingImage() || !mounted() || leaving_)
        co_return;
    QPointer<VoiceRoomState> self = this;
    chat_.change([](ChatData &d) { d.sendingImage = true; });
    AtEnd done{[self] {
        if (self)
            self->chat_.change([](ChatData &d) { d.sendingImage = false; });
    }};

    auto run = [](QPointer<VoiceRoomState> self,
                  std::optional<QString> toRecipientId) -> QCoro::Task<> {
        auto live = [&] {
            return self && self->mounted() && !self->leaving_;
        };
        const std::optional<QString> path = co_await platformPickImageFile();
        if (!live() || !path || path->isEmpty())
            co_return;
        const LocalFileRead file =
            co_await platformReadLocalFile(*path, chatrules::kMaxPictureBytes);
        if (!live())
            co_return;
        if (!file.bytes) {
            self->report(QString::fromUtf8(kPictureTooLarge));
            co_return;
        }
        if (file.bytes->isEmpty())
            co_return;
        const std::optional<QString> ext = pictureExtension(*file.bytes);
        if (!ext) {
            self->report(QString::fromUtf8(kNotAPicture));
            co_return;
        }
        self->showMicNotice(QString::fromUtf8(kUploading));

        // The picture's own type, whatever the file is called.
        const QJsonObject upload = jsonMap(
            QStringLiteral("kind"), QString::fromLatin1(kPictureKind), QStringLiteral("ext"), *ext,
            QStringLiteral("base64"), QString::fromLatin1(file.bytes->toBase64()));
        const QJsonValue reply = co_await api(QString::fromLatin1(kUploadPath), upload,
                                              self->token(), self->config_.uploadLimit);
        if (!live())
            co_return;
        const QString url =
            reply.isObject() ? jsonText(reply.toObject().value(QStringLiteral("url"))) : QString();
        if (url.isEmpty()) {
            self->report(QString::fromUtf8(kUploadFailed));
            co_return;
        }
        QJsonObject payload;
        payload.insert(QStringLiteral("kind"), QStringLiteral("image"));
        payload.insert(QStringLiteral("body"), url);
        const PrivateChatTopic &p = self->private_;
        if (toRecipientId)
            payload.insert(QStringLiteral("recipientId"), *toRecipientId);
        else if (p.privateMode() && p.peerId())
            payload.insert(QStringLiteral("recipientId"), *p.peerId());
        co_await self->event(QStringLiteral("chat:send"), payload);
        if (!live())
            co_return;
        co_await self->refresh();
        if (self)
            self->scrollToLatest();
    };
    const auto outcome = co_await attempt(run(self, std::move(toRecipientId)));
    if (self && outcome.failed())
        report(outcome.failure());
}

QCoro::Task<> VoiceRoomState::deleteMessage(RoomChatMessage message)
{
    QPointer<VoiceRoomState> self = this;
    const auto deleted = co_await attempt(
        event(QStringLiteral("chat:delete"), jsonMap(QStringLiteral("id"), message.idValue())));
    if (!self)
        co_return;
    if (deleted.failed()) {
        report(deleted.failure());
        co_return;
    }
    co_await refresh();
}

QCoro::Task<> VoiceRoomState::clearPublicChat()
{
    QPointer<VoiceRoomState> self = this;
    const auto cleared = co_await attempt(event(QStringLiteral("chat:clear")));
    if (!self)
        co_return;
    if (cleared.failed()) {
        report(cleared.failure());
        co_return;
    }
    co_await refresh();
}

} // namespace tilmo
