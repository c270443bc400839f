#pragma once

#include "platform/base/failure.h"

#include <QString>

#include <optional>

// The app's own words for failures whose text is not the user's language: a time-out, a lost
// connection, a reply that could not be read and the server's English refusals the app knows.
// The room, the VIP profile and the administration panel all say them the same way.
namespace tilmo {

namespace failure_sentences {
inline constexpr const char *kTimeout = "تأخر الرد من السيرفر، حاول مرة أخرى";
inline constexpr const char *kNetwork = "تعذر الاتصال بالسيرفر، تحقق من الإنترنت وحاول مرة أخرى";
inline constexpr const char *kPermissionDenied = "ليس لديك صلاحية";
inline constexpr const char *kBadReply = "وصل من السيرفر رد غير مفهوم، حاول مرة أخرى";
} // namespace failure_sentences

// The sentence for a time-out, a network failure or a known English refusal; nothing when the
// failure's own text is what to show. A network failure already worded in Arabic (the
// channel's "not connected" text) keeps its words.
std::optional<QString> knownFailureSentence(const Failure &failure);

// What a screen outside the room shows for a failure: the known sentence, the bad-reply
// sentence for a reply that could not be read, or the failure's own text without its
// "Exception: " prefix (a server's Arabic refusal arrives as it was written).
QString failureTextForUser(const Failure &failure);

} // namespace tilmo
