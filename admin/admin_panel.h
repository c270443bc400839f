#pragma once

#include "admin/admin_kit.h"
#include "admin/admin_panel_state.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace tilmo::admin {

class PanelBox;
class TabButton;

// The administration panel: the staff's control surface for the open room. It fills the
// overlay entry it is shown in and draws its dialog box inside; a tap outside the box closes
// it. Everything is loaded afresh at each opening and nothing is kept after it.
class AdminPanel : public QWidget
{
    Q_OBJECT
public:
    explicit AdminPanel(AdminPanelConfig config, QWidget *parent = nullptr);
    ~AdminPanel() override;

    AdminPanelState &state() { return *state_; }
    AdminPanelContext &context() { return context_; }
    // The window is wide enough for the side column.
    bool wide() const;
    // The dialog box inside the panel.
    QWidget *box() const;
    // The widget of the active tab body (for tests).
    QWidget *body() const { return body_; }

    static constexpr int kWideFrom = 760;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void rebuildTabs();
    void fitStripLabels();
    void rebuildBody();
    void placeBox();
    QWidget *activeTabBody(bool wide);

    AdminPanelState *state_;
    AdminPanelContext context_;
    PanelBox *box_;
    QLabel *roleIcon_;
    QLabel *roleLine_;
    QPushButton *refresh_;
    QLabel *notice_;
    QLabel *error_;
    QWidget *strip_;
    QHBoxLayout *stripRow_;
    QWidget *side_;
    QVBoxLayout *sideColumn_;
    QWidget *bodyHost_;
    QHBoxLayout *bodyRow_;
    QWidget *body_ = nullptr;
    QString bodyKey_;
    // Tab bodies built for this width, kept hidden when another tab is shown: a tab switch
    // shows one again instead of building it again.
    QHash<QString, QPointer<QWidget>> bodies_;
    bool bodiesWide_ = false;
    QString tabsKey_;
    QList<TabButton *> tabButtons_;
};

} // namespace tilmo::admin
