#include "platform/base/bidi_text.h"

#include <vector>

namespace tilmo::bidi {

namespace {
constexpr char16_t kRightToLeftMark = 0x200F;
constexpr char16_t kRightToLeftIsolate = 0x2067;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Embeddings, overrides and isolates: the controls that open or close a level. Marks (LRM,
// RLM, ALM) only act as a letter of their direction and stay.
bool isLevelControl(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool isDirectionControl(QChar ch)
{
    const char16_t u = ch.unicode();
    return isLevelControl(ch) || u == 0x200E || u == 0x200F || u == 0x061C;
}
} // namespace

QString isolated(const QString &value)
{
    QString out;
    out.reserve(value.size() + 2);
    out.append(QChar(kFirstStrongIsolate));
    for (const QChar ch : value) {
        if (!isLevelControl(ch))
            out.append(ch);
    }
    out.append(QChar(kPopDirectionalIsolate));
    return out;
}

QString rtlLine(const QString &line)
{
    // The mark gives an automatic paragraph its direction (the isolate's content is skipped
    // when the paragraph looks for its first letter); the isolate orders the line inside a
    // paragraph that is left to right.
    QString out;
    out.reserve(line.size() + 3);
    out.append(QChar(kRightToLeftMark));
    out.append(QChar(kRightToLeftIsolate));
    out.append(line);
    out.append(QChar(kPopDirectionalIsolate));
    return out;
}

QString rtlArgs(const QString &pattern, std::initializer_list<QString> values)
{
    const std::vector<QString> shown(values.begin(), values.end());
    QString out;
    out.reserve(pattern.size() + 16 * int(shown.size()));
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar ch = pattern.at(i);
        if (ch == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int n = pattern.at(i + 1).unicode() - u'0';
            if (n >= 1 && n <= 9 && size_t(n) <= shown.size()) {
                out.append(isolated(shown[size_t(n - 1)]));
                ++i;
                continue;
            }
        }
        out.append(ch);
    }
    return rtlLine(out);
}

QString withoutControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        if (!isDirectionControl(ch))
            out.append(ch);
    }
    return out;
}

} // namespace tilmo::bidi
