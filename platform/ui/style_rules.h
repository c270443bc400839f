#pragma once

#include <QString>

namespace tilmo::ui {

// Screens of the layers above the shell keep their style-sheet rules beside their widgets and
// enter them here; the application style sheet appends every entered rule after its own. An
// entry is a namespace-scope object, so a screen that is linked in brings its rules along:
//     const ui::StyleRules kRules(&myScreenRules);
class StyleRules
{
public:
    explicit StyleRules(QString (*rules)());
    // Every entered screen's rules, in the order they were entered.
    static QString all();
};

} // namespace tilmo::ui
