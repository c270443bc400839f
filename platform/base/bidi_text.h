#pragma once

#include <QString>

#include <initializer_list>

// Mixed Arabic and Latin lines. The bidirectional algorithm gives a line the direction of its
// first strong letter and lets neutral characters (spaces, digits, ':', '@', '#', '(') join
// whichever side stands next to them: a line that starts with a Latin nickname reads left to
// right, and a time or an id drifts to the wrong end. Every line the app builds from its own
// Arabic words and outside values (nicknames, titles, ids, addresses, times) goes through here.
namespace tilmo::bidi {

// An outside value as one unit that lays out by its own direction and leaves its neighbours
// alone. Direction controls inside the value are dropped, so no value can reorder the line.
QString isolated(const QString &value);

// A line of the app's own right-to-left reading: it orders right to left whatever its first
// letter and whatever direction the painter or widget has, and where a paragraph takes its
// direction from its text (a text field, a layout with automatic direction) it starts one
// that is right to left.
QString rtlLine(const QString &line);

// `pattern` with %1 … %9 replaced by the isolated values, in one pass (a value that holds
// "%2" stays as it is), as one right-to-left line: rtlArgs("%1 انضم إلى الغرفة", {nickname}).
QString rtlArgs(const QString &pattern, std::initializer_list<QString> values);

// The text without any direction controls (what a reader copies, what a test compares).
QString withoutControls(const QString &text);

} // namespace tilmo::bidi
