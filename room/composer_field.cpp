/*
 * Ties a composer's line edit to the view's composer text in both directions, routes Return and
 * the view's caret and focus requests, and styles the field's text.
 */
#include "room/composer_field.h"

#include "platform/base/async.h"
#include "platform/ui/palette.h"
#include "room/room_entry_points.h"
#include "room/room_view_state.h"

#include <QLineEdit>

namespace tilmo {

void bindComposerField(QLineEdit *field, VoiceRoomState *state, RoomViewState *view,
                       HiddenFocus hiddenFocus)
{
    QObject::connect(field, &QLineEdit::returnPressed, field,
                     [state, view] { detach(roomentry::send(*state, *view)); });
    // textEdited fires for the user's typing and not for setText(), so a text coming from the view
    // is not sent back to it.
    QObject::connect(field, &QLineEdit::textEdited, field,
                     [view](const QString &text) { view->setComposerText(text); });
    QObject::connect(view, &RoomViewState::composerTextChanged, field,
                     [field](const QString &text) {
                         // Setting an equal text would still move the caret to the end, so typing
                         // in the middle of a line relies on this check.
                         if (field->text() != text)
                             field->setText(text);
                     });
    QObject::connect(view, &RoomViewState::composerCaretToEnd, field,
                     [field] { field->end(false); });
    QObject::connect(view, &RoomViewState::composerFocusRequested, field, [field, hiddenFocus] {
        // A hidden field that takes focus gets it when it is shown again.
        if (hiddenFocus == HiddenFocus::Keep || field->isVisible())
            field->setFocus();
    });
    // Signals carry only later changes; this copies the text that is already there.
    field->setText(view->composerText());
}

// The rule matches by object name, so the field must be called composerField or it keeps its old
// look.
void setComposerFieldLook(QLineEdit *field, const QColor &color, double pixelSize, int weight)
{
    const QString style =
        QStringLiteral("QLineEdit#composerField { background: transparent; border: none; "
                       "padding: 0 6px; color: %1; font-size: %2px; font-weight: %3; }")
            .arg(ui::css(color))
            .arg(pixelSize)
            .arg(weight);
    if (field->styleSheet() != style)
        field->setStyleSheet(style);
}

} // namespace tilmo
