#pragma once

class QApplication;
class QWidget;

// Text inputs start at the reading edge of their screen. A field takes the direction of what is
// typed into it, and an empty one takes the keyboard's, so in a right-to-left screen the caret
// of an empty field, a line that begins with a Latin word and the paragraphs of a multi-line
// box would sit at the left. Every line edit and text box of a right-to-left screen is aligned
// to its right instead, whatever its text; each line still reads in its own direction. An input
// that chose an alignment of its own (a centred code, a number at the end) keeps it.
namespace tilmo::ui {

// Once for the whole application: every input is placed as it is first shown and again when
// its direction changes.
void installReadingEdgeInputs(QApplication &app);

// One input now (a line edit, a plain or rich text box; anything else is left alone).
void placeAtReadingEdge(QWidget *input);

} // namespace tilmo::ui
