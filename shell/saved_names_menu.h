#pragma once

#include <QStringList>
#include <QWidget>

class QListWidget;

namespace tilmo {

// The menu under the nickname field: one row per saved name, in list order, or one
// disabled row when there are none. It closes its overlay entry with the chosen row's
// index, or with nothing.
class SavedNamesMenu : public QWidget
{
    Q_OBJECT
public:
    SavedNamesMenu(const QStringList &names, const QString &emptyText, QWidget *parent = nullptr);
    // The menu's rules of the application style sheet.
    static QString styleRules();

    QListWidget *list() const { return list_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QListWidget *list_;
    int rows_;
};

} // namespace tilmo
