// SPDX-License-Identifier: MIT
// A drawing helper for the tests, handed to the pack tool's library through its options: the
// tool's own loop (svgdraw_server.cpp), whose drawing processes do what the SVG's first word says
// instead of drawing: "flood" writes without end, "silent" never answers, "die" kills
// itself, "answer-then-hang" sends a whole 1 x 1 picture and then never ends, "stop-helper"
// stops the helper (which then neither kills it nor reports its end) and never ends,
// "descriptors" reports the descriptors it holds, "standard" what its standard output and
// error are. Two more, for SVG documents that must pass the tool's checks first, are named
// by a comment before the document: "<!--threads-->" draws the SVG and then reports how many
// threads the drawing process has; "<!--hold FOLDER-->" appends to FOLDER/at-once how many
// drawing processes of its helper there are as it starts, itself included, then waits for a
// byte from the FIFO FOLDER/tokens (or for its writers to close it) before it draws the SVG;
// "<!--sleep MS-->" sleeps for MS milliseconds first, as a source that takes that long.
// "<!--confined PARTS FOLDER-->" confines itself as a drawing process does (svgdraw_confine.h;
// PARTS: "all", "filter" or "files"), then tries what a drawing process may not and reports
// how each ended ("beside EACCES passwd ok ..."), then its own Seccomp and NoNewPrivs status;
// "<!--unconfined-->" draws the SVG with no confinement at all, to compare; "<!--one-size-->"
// sends a whole 2 x 2 picture without the same at twice the size, and ends.
// Any other SVG is drawn as the tool's own helper draws it. Built with
// STARSPAN_TESTDRAWER_THREADED, the helper runs a second thread all along, which must keep it
// from forking. With STARSPAN_TESTDRAWER_END=FILE in its environment, the helper writes to
// FILE how the run's end reached it, once the tool's end of the connection has ended its loop:
// "told" if the tool still listens (it shut its end for writing and waits for the helper to
// go), "cut off" if the tool has closed its end (it gave up waiting for the helper).

#include "svgdraw_confine.h"
#include "svgdraw_render.h"
#include "svgdraw_server.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace starspan::svgdraw;

namespace {

bool startsWith(const char *word)
{
    char head[32] = {};
    const ssize_t n = ::pread(0, head, sizeof head - 1, 0);
    return n >= 0 && std::strncmp(head, word, std::strlen(word)) == 0;
}

/// How many entries a folder of /proc lists (its threads, its processes).
int entriesOf(const char *folder, bool (*counts)(const dirent *))
{
    DIR *dir = ::opendir(folder);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir))
        count += counts(entry);
    ::closedir(dir);
    return count;
}

/// Whether /proc/<entry>/stat says that the process is a child of this one's parent (the
/// helper): running, or ended and not yet reaped, as the helper still counts it.
bool isSibling(const dirent *entry)
{
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
        return false;
    char path[sizeof entry->d_name + 16], line[512] = {};
    std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    // "pid (name) state ppid ...": the name may hold anything, so read from its end.
    const char *end = n > 0 ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    int parent = 0;
    return end && std::sscanf(end + 1, " %c %d", &state, &parent) == 2 && parent == ::getppid();
}

/// The text of the comment the SVG starts with ("<!--word ...-->"), or empty.
std::string leadingComment()
{
    char head[4096] = {};
    const ssize_t n = ::pread(0, head, sizeof head - 1, 0);
    const char *end
            = n > 4 && std::strncmp(head, "<!--", 4) == 0 ? std::strstr(head, "-->") : nullptr;
    return end ? std::string(head + 4, static_cast<std::size_t>(end - head - 4)) : std::string();
}

/// Writes a Reply that carries only a message.
void replyWith(int fd, const std::string &text)
{
    Reply reply;
    std::snprintf(reply.message, sizeof reply.message, "%s", text.c_str());
    writeAll(fd, &reply, sizeof reply);
}

/// How a call ended: "ok", or its errno's name.
std::string ended(bool ok)
{
    const char *name = ok ? "ok" : ::strerrorname_np(errno);
    return name ? name : std::to_string(errno);
}

/// What a confined drawing process may not do, tried: each word and how it ended.
std::string tryWhatIsRefused(const std::string &folder)
{
    std::string text;
    const auto note
            = [&](const char *what, bool ok) { text += ' ' + std::string(what) + ' ' + ended(ok); };
    const auto opens = [](const std::string &path, int flags) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        return fd >= 0;
    };
    note("beside", opens(folder + "/beside.txt", O_RDONLY));
    note("passwd", opens("/etc/passwd", O_RDONLY));
    note("write", opens(folder + "/written.txt", O_WRONLY | O_CREAT));
    const int unixSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    note("socket", unixSocket >= 0);
    const int inetSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    note("inet", inetSocket >= 0);
    for (const int fd : { unixSocket, inetSocket }) {
        if (fd >= 0)
            ::close(fd);
    }
    char program[] = "/bin/true";
    char *arguments[] = { program, nullptr };
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program, nullptr, nullptr, arguments, environ);
    errno = spawned;
    note("spawn", spawned == 0);
    if (spawned == 0)
        ::waitpid(child, nullptr, 0);
    child = ::fork();
    if (child == 0)
        ::_exit(0);
    note("fork", child > 0);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    note("signal", ::kill(::getppid(), 0) == 0);
    // Last, as it would end the tries should it work.
    note("exec", ::execve(program, arguments, environ) == 0);
    return text;
}

int misbehave(const Request &request)
{
    const std::string comment = leadingComment();
    if (comment == "threads") {
        // Drawn with nowhere to send the picture; then the threads are counted, librsvg's
        // pool among them (its threads stay for the life of the process). Their folder is
        // opened before, as the drawing process may open no such file once it draws.
        const int reply = ::fcntl(ReplyFd, F_DUPFD_CLOEXEC, ReplyFd + 1);
        const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        DIR *tasks = ::opendir("/proc/self/task");
        if (reply < 0 || nowhere < 0 || !tasks || ::dup2(nowhere, ReplyFd) != ReplyFd)
            return 1;
        render(request);
        ::rewinddir(tasks);
        int threads = 0;
        while (const dirent *entry = ::readdir(tasks))
            threads += entry->d_name[0] != '.';
        replyWith(reply, "threads " + std::to_string(threads));
        return 0;
    }
    if (comment.rfind("confined ", 0) == 0) {
        const std::string parts = comment.substr(9, comment.find(' ', 9) - 9);
        const std::string folder = comment.substr(comment.find(' ', 9) + 1);
        // Its status is read from a descriptor opened before, as the kernel has it after.
        const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        const std::string why = confine(parts == "all"              ? AllParts
                                                : parts == "filter" ? FilterCalls
                                                                    : RestrictFiles);
        if (status < 0 || !why.empty()) {
            replyWith(ReplyFd, "not confined: " + why);
            return 1;
        }
        std::string text = "confined" + tryWhatIsRefused(folder);
        char lines[4096] = {};
        if (::pread(status, lines, sizeof lines - 1, 0) > 0) {
            for (const char *key : { "Seccomp:", "NoNewPrivs:" }) {
                const char *line = std::strstr(lines, key);
                if (line)
                    text += ' ' + std::string(key) + ' '
                            + std::to_string(std::atoi(line + std::strlen(key)));
            }
        }
        replyWith(ReplyFd, text);
        return 0;
    }
    if (comment == "unconfined")
        return renderUnconfined(request);
    if (comment == "one-size") {
        Reply reply;
        reply.width = reply.height = 2;
        const unsigned char black[2 * 2 * 4]
                = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
        writeAll(ReplyFd, &reply, sizeof reply);
        writeAll(ReplyFd, black, sizeof black);
        return 0;
    }
    if (comment.rfind("hold ", 0) == 0) {
        const std::string folder = comment.substr(5);
        const std::string line = std::to_string(entriesOf("/proc", &isSibling)) + "\n";
        const int log = ::open((folder + "/at-once").c_str(),
                               O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (log < 0 || !writeAll(log, line.data(), line.size()))
            return 1;
        ::close(log);
        const int tokens = ::open((folder + "/tokens").c_str(), O_RDONLY | O_CLOEXEC);
        char token;
        while (tokens >= 0 && ::read(tokens, &token, 1) < 0 && errno == EINTR) { }
        return render(request);
    }
    if (comment.rfind("sleep ", 0) == 0) {
        const long milliseconds = std::atol(comment.c_str() + 6);
        timespec left { milliseconds / 1000, milliseconds % 1000 * 1000000 };
        while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
        return render(request);
    }
    if (startsWith("flood")) {
        static char junk[1 << 16];
        while (writeAll(ReplyFd, junk, sizeof junk)) { }
        return 0;
    }
    if (startsWith("silent")) {
        while (true)
            ::pause();
    }
    if (startsWith("die")) {
        ::raise(SIGKILL);
        return 1;
    }
    if (startsWith("answer-then-hang")) {
        Reply reply;
        reply.width = reply.height = 1;
        const unsigned char black[4] = { 0, 0, 0, 255 };
        writeAll(ReplyFd, &reply, sizeof reply);
        writeAll(ReplyFd, black, sizeof black);
        while (true)
            ::pause();
    }
    if (startsWith("stop-helper")) {
        // The helper, stopped, neither kills it nor reports its end.
        ::kill(::getppid(), SIGSTOP);
        while (true)
            ::pause();
    }
    if (startsWith("standard")) {
        // What its standard output and error are.
        std::string text = "standard";
        for (const char *fd : { "/proc/self/fd/1", "/proc/self/fd/2" }) {
            char target[256] = {};
            text += ' ';
            text += ::readlink(fd, target, sizeof target - 1) > 0 ? target : "closed";
        }
        replyWith(ReplyFd, text);
        return 0;
    }
    if (startsWith("descriptors")) {
        // Long enough for the other drawing processes of the test to be started meanwhile.
        ::usleep(400000);
        std::vector<int> open;
        if (DIR *dir = ::opendir("/proc/self/fd")) {
            while (const dirent *entry = ::readdir(dir)) {
                if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
                    open.push_back(std::atoi(entry->d_name));
            }
            ::closedir(dir);
        }
        std::sort(open.begin(), open.end());
        std::string text = "descriptors";
        for (const int fd : open)
            text += ' ' + std::to_string(fd);
        replyWith(ReplyFd, text);
        return 0;
    }
    return render(request);
}

} // namespace

int main(int argc, char **argv)
{
#if defined(STARSPAN_TESTDRAWER_THREADED)
    std::thread([] {
        while (true)
            ::pause();
    }).detach();
#endif
    // Opened before the loop, which may be kept from opening files.
    const char *file = std::getenv("STARSPAN_TESTDRAWER_END");
    const int end = file ? ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600) : -1;
    if (file && end < 0)
        return 1;
    const int status = serve(argc, argv, &misbehave);
    if (end >= 0) {
        // A report of no drawing, which the tool reads and drops: it goes through only while
        // the tool's end is open.
        const Report probe { ReportKind::Ended, ~std::uint32_t(0), 0 };
        const bool listened = ::send(0, &probe, sizeof probe, MSG_NOSIGNAL) == sizeof probe;
        const std::string said = listened ? "told" : "cut off";
        if (!writeAll(end, said.data(), said.size()))
            return 1;
        ::close(end);
    }
    return status;
}
