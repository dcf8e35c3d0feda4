// Stand-in child for the launcher tests. The first argument picks what it does:
//   echo ARGS...      prints each further argument as "[arg]\n" on standard output
//   mixed             writes "out\n" to standard output, then "err\n" to standard error
//   exit CODE         ends with that exit code
//   stdin             prints how many bytes standard input held before its end
//   flood BYTES       writes that many 'x' bytes to standard output
//   errflood BYTES    writes that many 'e' bytes to standard error, then "done\n" to standard output
//   signal            ends itself with SIGKILL
//   hang              writes "waiting\n" to standard output, then waits forever
//   write PATH TEXT   writes TEXT into PATH (a FIFO the test reads) and ends
//   forkhang          starts a copy of itself that waits forever, prints "child PID\n" with the
//                     copy's process id on standard output, then waits forever too
//   forkleave         as forkhang, but the copy closes its output first and this one ends at once
//   quiet SECONDS PATH  writes "waiting\n", closes standard output and error, writes "closed" into
//                     PATH (a FIFO the test reads), then waits SECONDS and ends with exit code 0
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    const std::string mode = argv[1];
    if (mode == "echo") {
        for (int i = 2; i < argc; ++i) {
            std::printf("[%s]\n", argv[i]);
        }
    } else if (mode == "mixed") {
        std::fputs("out\n", stdout);
        std::fflush(stdout);
        std::fputs("err\n", stderr);
    } else if (mode == "exit" && argc > 2) {
        return std::atoi(argv[2]);
    } else if (mode == "stdin") {
        size_t total = 0;
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
            total += n;
        }
        std::printf("%zu\n", total);
    } else if (mode == "flood" && argc > 2) {
        const std::string chunk(4096, 'x');
        for (long left = std::atol(argv[2]); left > 0; left -= long(chunk.size())) {
            std::fwrite(chunk.data(), 1, std::min<size_t>(chunk.size(), size_t(left)), stdout);
        }
    } else if (mode == "errflood" && argc > 2) {
        const std::string chunk(4096, 'e');
        for (long left = std::atol(argv[2]); left > 0; left -= long(chunk.size())) {
            std::fwrite(chunk.data(), 1, std::min<size_t>(chunk.size(), size_t(left)), stderr);
        }
        std::fputs("done\n", stdout);
    } else if (mode == "hang") {
        std::fputs("waiting\n", stdout);
        std::fflush(stdout);
        while (true) {
            pause();
        }
    } else if (mode == "forkhang" || mode == "forkleave") {
        const pid_t child = fork();
        if (child < 0) {
            return 4;
        }
        if (child == 0) {
            if (mode == "forkleave") {
                // The output pipe then ends with this program, not with its copy.
                close(STDOUT_FILENO);
                close(STDERR_FILENO);
            }
            while (true) {
                pause();
            }
        }
        std::printf("child %d\n", int(child));
        std::fflush(stdout);
        while (mode == "forkhang") {
            pause();
        }
    } else if (mode == "quiet" && argc > 3) {
        std::fputs("waiting\n", stdout);
        std::fflush(stdout);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        FILE* file = std::fopen(argv[3], "w");
        if (!file) {
            return 3;
        }
        std::fputs("closed", file);
        std::fclose(file);
        sleep(unsigned(std::atoi(argv[2])));
    } else if (mode == "signal") {
        std::raise(SIGKILL);
    } else if (mode == "write" && argc > 3) {
        FILE* file = std::fopen(argv[2], "w");
        if (!file) {
            return 3;
        }
        std::fputs(argv[3], file);
        std::fclose(file);
    } else {
        return 2;
    }
    return 0;
}
