// SPDX-License-Identifier: MIT
// A drawing helper for the tests, handed to the pack tool's library through its options: the
// tool's own loop (serve.cpp), whose drawing processes do what the SVG's first word says
// instead of drawing: "flood" writes without end, "silent" never answers, "die" kills
// itself, "answer-then-hang" sends a whole 1 x 1 picture and then never ends, "stop-helper"
// stops the helper (which then neither kills it nor reports its end) and never ends,
// "descriptors" reports the descriptors it holds, "standard" what its standard output and
// error are. Any other SVG is drawn as the tool's own
// helper draws it. Built with STARSPAN_TESTDRAWER_THREADED, the helper runs a second thread
// all along, which must keep it from forking.

#include "drawsvg.h"
#include "serve.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <unistd.h>

using namespace starspan::svgdraw;

namespace {

bool startsWith(const char *word)
{
    char head[32] = {};
    const ssize_t n = ::pread(0, head, sizeof head - 1, 0);
    return n >= 0 && std::strncmp(head, word, std::strlen(word)) == 0;
}

int misbehave(const Request &request)
{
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
        Reply reply;
        std::snprintf(reply.message, sizeof reply.message, "%s", text.c_str());
        writeAll(ReplyFd, &reply, sizeof reply);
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
        Reply reply;
        std::snprintf(reply.message, sizeof reply.message, "%s", text.c_str());
        writeAll(ReplyFd, &reply, sizeof reply);
        return 0;
    }
    return drawSvg(request);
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
    return serve(argc, argv, &misbehave);
}
