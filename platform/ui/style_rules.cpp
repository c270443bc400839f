#include "platform/ui/style_rules.h"

#include <vector>

namespace tilmo::ui {

namespace {
// Built on first use: entries are made during static initialisation, in no fixed order.
std::vector<QString (*)()> &entries()
{
    static std::vector<QString (*)()> list;
    return list;
}
} // namespace

StyleRules::StyleRules(QString (*rules)())
{
    entries().push_back(rules);
}

QString StyleRules::all()
{
    QString sheet;
    for (auto *rules : entries())
        sheet += rules();
    return sheet;
}

} // namespace tilmo::ui
