// SPDX-License-Identifier: MIT
#pragma once

// Whether a file was opened: a check that refuses a file before opening it (a named pipe, a
// device) must leave no trace of an open, even where opening would not block.

#include <QFile>
#include <QString>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace starspan::testsupport {

/// Watches one file for being opened or read, with inotify, from its construction on.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0
            && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS)
                    < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    [[nodiscard]] bool isValid() const { return m_fd >= 0; }

    /// True when the file was opened or read since the watch began (or it cannot be told).
    [[nodiscard]] bool sawOpen() const
    {
        char events[4096];
        return m_fd < 0 || ::read(m_fd, events, sizeof events) >= 0 || errno != EAGAIN;
    }

private:
    int m_fd;
};

} // namespace starspan::testsupport
