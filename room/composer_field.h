#pragma once

class QColor;
class QLineEdit;

namespace tilmo {

class RoomViewState;
class VoiceRoomState;

// How a composer's field takes a focus request while its composer is hidden.
enum class HiddenFocus { Keep, Ignore };

// What both layouts' composers do with their text field: the field and the layouts' one
// composer text follow each other, Return sends, and the view's caret and focus requests
// reach the field.
void bindComposerField(QLineEdit *field, VoiceRoomState *state, RoomViewState *view,
                       HiddenFocus hiddenFocus);

// The field's text in the user's chat colour, size and weight: the colour is the user's own
// choice, so this is the one style rule set on the widget itself (set again only on a change).
void setComposerFieldLook(QLineEdit *field, const QColor &color, double pixelSize, int weight);

} // namespace tilmo
