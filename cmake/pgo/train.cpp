// Training run of the profile-guided build: feeds a UCI session to an engine
// through its pipes, one command at a time, waiting for "bestmove" after each
// "go" (a running search reads its input itself, so the next commands must
// not be waiting in the pipe). Usage: tovrek_pgo_train ENGINE SESSION_FILE
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Whole lines from a descriptor.
class cLineInput {
public:
    explicit cLineInput(int fd) : fd_(fd) {}
    bool Next(std::string* line) {
        for (;;) {
            const std::size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                line->assign(buffer_, 0, end);
                buffer_.erase(0, end + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

bool WriteLine(int fd, std::string line) {
    line.push_back('\n');
    const char* p = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ENGINE SESSION_FILE\n", argv[0]);
        return 2;
    }
    std::ifstream session(argv[2]);
    if (!session) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    alarm(900);  // a hung engine must not hang the build

    int toEngine[2], fromEngine[2];
    if (pipe(toEngine) != 0 || pipe(fromEngine) != 0) return 1;
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
        dup2(toEngine[0], 0);
        dup2(fromEngine[1], 1);
        close(toEngine[0]);
        close(toEngine[1]);
        close(fromEngine[0]);
        close(fromEngine[1]);
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toEngine[0]);
    close(fromEngine[1]);

    cLineInput input(fromEngine[0]);
    std::string command, reply;
    int searches = 0;
    bool ok = true;
    while (ok && std::getline(session, command)) {
        if (command.empty() || command[0] == '#') continue;
        ok = WriteLine(toEngine[1], command);
        if (ok && command.rfind("go", 0) == 0) {
            ok = false;
            while (input.Next(&reply)) {
                if (reply.rfind("bestmove", 0) == 0) {
                    ok = true;
                    ++searches;
                    break;
                }
            }
        }
    }
    if (ok) ok = WriteLine(toEngine[1], "quit");
    close(toEngine[1]);
    while (input.Next(&reply)) {
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: the session with %s failed\n", argv[0], argv[1]);
        return 1;
    }
    std::printf("%d searches\n", searches);
    return 0;
}
