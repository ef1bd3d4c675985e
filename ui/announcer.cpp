// SPDX-License-Identifier: MIT
#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace starspan {

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
namespace {

/// An item of no size that paints nothing: it exists only for screen readers, which speak a
/// notification when it appears.
class NotificationItem : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationItem(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("announcement"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(0, 0, 1, 1);
    }
};

class NotificationAccessible : public QAccessibleWidget
{
public:
    explicit NotificationAccessible(QWidget *item)
        : QAccessibleWidget(item, QAccessible::Notification)
    { }
};

QAccessibleInterface *notificationFactory(const QString &key, QObject *object)
{
    if (key == QLatin1String(NotificationItem::staticMetaObject.className())
        && object->isWidgetType())
        return new NotificationAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace
#endif

Announcer::Announcer(QWidget *window) : m_window(window) { }

QString Announcer::spoken(const QString &text)
{
    QString plain = text.simplified();
    if (plain.size() > MaxLength) {
        plain.truncate(MaxLength - 1);
        plain += QChar(0x2026);
    }
    return plain;
}

QString Announcer::sentences(std::initializer_list<QString> parts)
{
    QStringList out;
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        const QChar last = trimmed.back();
        out.append(last == u'.' || last == u'!' || last == u'?' ? trimmed
                                                                : trimmed + QLatin1Char('.'));
    }
    return out.join(QLatin1Char(' '));
}

void Announcer::announce(const QString &text)
{
    if (!QAccessible::isActive() || text.isEmpty())
        return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(m_window, spoken(text));
    event.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&event);
#else
    if (!m_item) {
        static const bool installed = [] {
            QAccessible::installFactory(notificationFactory);
            return true;
        }();
        Q_UNUSED(installed);
        m_item = new NotificationItem(m_window);
    }
    // Screen readers speak a notification as it appears; hidden first, it appears again.
    m_item->hide();
    m_item->setAccessibleName(spoken(text));
    m_item->show();
#endif
}

} // namespace starspan

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
#include "announcer.moc"
#endif
