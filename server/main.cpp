// kovra-standin: the local portal, tracking and score service. See StandinServer.h and --help.

#include "Options.h"
#include "StandinServer.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <thread>

// Exits with 0 after the help text or a successful run, 1 when Run reports failure, and 2 for bad
// options or a server that cannot be created or bound.
int main(int argc, char** argv) {
    standin::Options options;
    try {
        options = standin::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const standin::UsageError& e) {
        std::cerr << "kovra-standin: " << e.what() << '\n';
        return 2;
    }
    if (options.help) {
        std::cout << standin::UsageText();
        return 0;
    }

    // Signals are taken by one waiting thread; every other thread (the HTTP workers too) blocks them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so it has to be set before the server or the waiter starts
    // any.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<standin::StandinServer> server;
    int port = 0;
    try {
        server = std::make_unique<standin::StandinServer>(options);
        port = server->Bind();
    } catch (const std::exception& e) {
        std::cerr << "kovra-standin: " << e.what() << '\n';
        return 2;
    }

    std::atomic<bool> done{false};
    std::thread waiter([&] {
        // The wait gives up every 200 ms to look at done; without that, join would hang when Run
        // ends without a signal.
        timespec tick{0, 200 * 1000 * 1000};
        while (!done) {
            if (sigtimedwait(&signals, nullptr, &tick) > 0) {
                server->Stop();
                return;
            }
        }
    });

    std::cout << "listening on 127.0.0.1:" << port << std::endl;
    bool ok = server->Run();
    done = true;
    // The waiter may call Stop on the server, so it must end before the server is destroyed.
    waiter.join();
    server.reset();
    return ok ? 0 : 1;
}
