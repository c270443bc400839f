/*
 * Chooses the sentence a user reads for a failure, first by its kind, then by words in its text,
 * and last from the text itself.
 */
#include "platform/base/failure_text.h"

#include <algorithm>

namespace tilmo {

using namespace failure_sentences;

namespace {
bool hasArabicLetters(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar ch) {
        return ch.script() == QChar::Script_Arabic && ch.isLetter();
    });
}
} // namespace

std::optional<QString> knownFailureSentence(const Failure &failure)
{
    switch (failure.kind()) {
    case FailureKind::Timeout:
        return QString::fromUtf8(kTimeout);
    case FailureKind::Network:
        // Arabic text here is already readable, so it is left to the caller instead of the general
        // network sentence.
        if (hasArabicLetters(failure.text()))
            return std::nullopt;
        return QString::fromUtf8(kNetwork);
    default:
        break;
    }
    if (failure.text().contains(QLatin1String("permission denied")))
        return QString::fromUtf8(kPermissionDenied);
    return std::nullopt;
}

QString failureTextForUser(const Failure &failure)
{
    if (auto sentence = knownFailureSentence(failure))
        return *sentence;
    // Checked after the known sentences, so a bad reply that mentions "permission denied" gets the
    // permission sentence.
    if (failure.kind() == FailureKind::BadReply)
        return QString::fromUtf8(kBadReply);
    return shownFailureText(failure.text());
}

} // namespace tilmo
