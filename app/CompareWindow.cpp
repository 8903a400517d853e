/*
 * Lists setting differences so the user can resolve them, one tree row per entry of the
 * differences list at the same index. Show fills both from scratch. TakeSelected, TakeAll and
 * SendAll each hand entries outward, through the TakeValues signal or the SendToUnit callback.
 * Each then calls Remove, which drops the handled rows from both the tree and the list and
 * refreshes the summary and buttons.
 */
#include "CompareWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

CompareWindow::CompareWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), list(new QTreeWidget(this)), summary(new QLabel(this)),
      takeSelected(new QPushButton(tr("取用所选"), this)),
      takeAll(new QPushButton(tr("全部取用"), this)),
      sendAll(new QPushButton(tr("全部发送到机器"), this))
{
    setWindowTitle(tr("比较"));
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list->header()->setMinimumSectionSize(110);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(takeSelected);
    buttons->addWidget(takeAll);
    buttons->addStretch();
    buttons->addWidget(sendAll);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(list);
    layout->addLayout(buttons);
    connect(takeSelected, &QPushButton::clicked, this, &CompareWindow::TakeSelected);
    connect(takeAll, &QPushButton::clicked, this, &CompareWindow::TakeAll);
    connect(sendAll, &QPushButton::clicked, this, &CompareWindow::SendAll);
    resize(460, 360);
}

void CompareWindow::Show(const QList<SettingDifference> &found, const QString &otherSide, bool otherIsUnit,
                         const QString &agreementText)
{
    differences = found;
    agreement = agreementText;
    list->clear();
    // The third column is titled with the other side's name the caller gives.
    list->setHeaderLabels({tr("设置"), tr("编辑器"), otherSide});
    for (const SettingDifference &d : found)
        list->addTopLevelItem(new QTreeWidgetItem(
            {d.setting->Name(), d.setting->ShownWithRaw(d.first), d.setting->ShownWithRaw(d.second)}));
    // Sending is offered only when the other side is the unit.
    sendAll->setVisible(otherIsUnit);
    // Removing nothing just sets the summary and button states for the new list.
    Remove({});
    show();
    raise();
    activateWindow();
}

void CompareWindow::Remove(const QList<int> &rows)
{
    QList<int> sorted = rows;
    // Rows are removed from the highest down, so each removal keeps the indices still to come
    // valid; for rows {1, 3}, row 3 goes first, then row 1.
    std::sort(sorted.rbegin(), sorted.rend());
    for (int row : sorted) {
        delete list->takeTopLevelItem(row);
        differences.removeAt(row);
    }
    // When nothing is left, the caller's agreement text replaces the count.
    summary->setText(differences.isEmpty() ? agreement : tr("%n 项不同", nullptr, int(differences.size())));
    for (QPushButton *button : {takeSelected, takeAll, sendAll})
        button->setEnabled(!differences.isEmpty());
}

void CompareWindow::TakeSelected()
{
    QList<int> rows;
    QList<SettingDifference> taken;
    for (QTreeWidgetItem *item : list->selectedItems()) {
        const int row = list->indexOfTopLevelItem(item);
        rows << row;
        // Tree rows and list entries share indices because both are filled and trimmed together.
        taken << differences.at(row);
    }
    // With no selection, nothing is emitted or removed.
    if (taken.isEmpty())
        return;
    emit TakeValues(taken);
    Remove(rows);
}

void CompareWindow::TakeAll()
{
    list->selectAll();
    TakeSelected();
}

void CompareWindow::SendAll()
{
    // Without a callback, nothing is sent. The unit acknowledges settings in order, so that many
    // leading rows are removed: 3 acknowledged out of 5 removes rows 0 to 2 and keeps the rest.
    const int acknowledged = SendToUnit ? SendToUnit(differences) : 0;
    QList<int> rows;
    for (int i = 0; i < acknowledged; ++i)
        rows << i;
    Remove(rows);
}
