// SPDX-License-Identifier: MIT
#include "answerlist.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeySequence>
#include <QLineEdit>

namespace starspan {

namespace {

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
using SelectionBase = QAccessibleSelectionInterface;
#else
// Qt before 6.5 has no selection for an interface to give.
struct SelectionBase
{
};
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
using AttributesBase = QAccessibleAttributesInterface;
#else
// Qt before 6.8 has no attributes for an interface to give.
struct AttributesBase
{
};
#endif

/// The list as assistive technology reads it: Qt's own combo box interface, but named by its
/// caption (the buddy label, or an accessible name set on it) whatever the text, and with the
/// text as its value. Screen readers find the same children as in Qt's: the opened list and
/// the edit part.
class AnswerListAccessible : public QAccessibleWidget, public SelectionBase, public AttributesBase
{
public:
    explicit AnswerListAccessible(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox)
    { }

    int childCount() const override { return list()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->isEditable())
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == list()->view())
            return 0;
        if (list()->isEditable() && child->object() == list()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QLineEdit *edit = list()->isEditable() ? list()->lineEdit() : nullptr;
        if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
            return child(1);
        return nullptr;
    }

    // The list is the focus proxy of its edit part, which never has the focus itself; the
    // edit part is where typing goes.
    QAccessibleInterface *focusChild() const override
    {
        return list()->isEditable() ? child(1) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return QAccessibleWidget::text(t);
        case QAccessible::Value:
            return list()->isEditable() ? list()->lineEdit()->text() : list()->currentText();
        case QAccessible::Accelerator:
            // Down opens the list, as in every combo box.
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        s.editable = list()->isEditable();
        return s;
    }

    QStringList actionNames() const override { return { showMenuAction(), pressAction() }; }

    QString localizedActionDescription(const QString &action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return QComboBox::tr("Open the combo box selection popup");
        return QString();
    }

    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction())
            return;
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        if (type == QAccessible::SelectionInterface)
            return static_cast<QAccessibleSelectionInterface *>(this);
#endif
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        if (type == QAccessible::AttributesInterface)
            return static_cast<QAccessibleAttributesInterface *>(this);
#endif
        return QAccessibleWidget::interface_cast(type);
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // An entry chosen in the closed list, while the text shows it, is the list's selection, as
    // in other toolkits' combo boxes: a screen reader that does not read the edit part (Orca
    // 48) hears the choice made with Down through the selection's change, and the name no
    // longer changes with it. An entry chosen in the opened list is that list's selection,
    // heard there; were it the list's selection too, a screen reader could take the change for
    // a new one and say the choice again after the focus is back.
    int selectedItemCount() const override
    {
        // One entry at most.
        return shownRow() >= 0 ? 1 : 0;
    }

    QList<QAccessibleInterface *> selectedItems() const override
    {
        QAccessibleInterface *entry = entryInterface(shownRow());
        return entry ? QList<QAccessibleInterface *> { entry } : QList<QAccessibleInterface *> {};
    }

    bool isSelected(QAccessibleInterface *item) const override
    {
        return item && rowOf(item) >= 0 && rowOf(item) == shownRow();
    }

    bool select(QAccessibleInterface *item) override
    {
        const int row = rowOf(item);
        if (row < 0)
            return false;
        list()->setCurrentIndex(row);
        return true;
    }

    bool unselect(QAccessibleInterface *item) override
    {
        if (!isSelected(item))
            return false;
        return clear();
    }

    bool selectAll() override
    {
        // One entry at most is chosen.
        return false;
    }

    bool clear() override
    {
        list()->setCurrentIndex(-1);
        return true;
    }
#endif

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The text as the value's text ("valuetext" on AT-SPI), empty too: a screen reader that
    // finds no edit part it knows (Orca 48 looks for a single-line one, which Qt does not
    // mark) reads the name as the value otherwise, and says the caption twice.
    QList<QAccessible::Attribute> attributeKeys() const override
    {
        return { QAccessible::Attribute::Custom };
    }

    QVariant attributeValue(QAccessible::Attribute key) const override
    {
        if (key != QAccessible::Attribute::Custom)
            return QVariant();
        return QVariant::fromValue(QHash<QString, QString> {
                { QStringLiteral("valuetext"),
                  text(QAccessible::Value) } });
    }
#endif

private:
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    /// The row of the entry chosen in the closed list that the text shows, or -1.
    int shownRow() const
    {
        const int row = list()->currentIndex();
        if (row < 0 || !list()->choiceMadeClosed())
            return -1;
        return list()->itemText(row) == text(QAccessible::Value) ? row : -1;
    }

    /// The entry's interface in the opened list, or none.
    QAccessibleInterface *entryInterface(int row) const
    {
        QAccessibleInterface *view = row >= 0 ? child(0) : nullptr;
        QAccessibleTableInterface *table = view ? view->tableInterface() : nullptr;
        return table ? table->cellAt(row, 0) : nullptr;
    }

    /// The row of an entry of this list's opened list, or -1.
    int rowOf(QAccessibleInterface *item) const
    {
        QAccessibleTableCellInterface *cell = item ? item->tableCellInterface() : nullptr;
        QAccessibleInterface *view = item ? item->parent() : nullptr;
        if (!cell || !view || view->object() != list()->view())
            return -1;
        return cell->rowIndex();
    }
#endif

    AnswerList *list() const
    {
        // Made for an AnswerList only; Qt removes the interface with its widget.
        return static_cast<AnswerList *>(object());
    }
};

QAccessibleInterface *answerListInterface(const QString &className, QObject *object)
{
    if (className == QLatin1String(AnswerList::staticMetaObject.className()))
        return new AnswerListAccessible(static_cast<AnswerList *>(object));
    return nullptr;
}

} // namespace

AnswerList::AnswerList(QWidget *parent) : QComboBox(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(answerListInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    connect(this, &QComboBox::currentIndexChanged, this,
            [this] { m_choiceMadeClosed = !view()->isVisible(); });
}

} // namespace starspan
