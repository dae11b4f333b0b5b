// ravik: the game window, the headless simulator and the save tool.
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/PortalCommands.h"
#include "app/Runners.h"
#include "platform/services/AnalyticsLog.h"
#include "platform/services/LocalNotifications.h"
#include "platform/storage/PrefsCommand.h"

// The exit status is 2 when the command line does not parse, 0 for help, and otherwise whatever
// the chosen runner returns. Parsing fills `error` only for the caller to print, so nothing runs
// after a failed parse.
int main(int argc, char** argv) {
    // argv[0] is the program name and is left out, so the parser sees only the words that follow
    // it.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto parsed = app::ParseCommandLine(args, error);
    if (!parsed) {
        std::cerr << error << "\n";
        return 2;
    }
    switch (parsed->command) {
        case app::Command::Help:
            std::cout << app::UsageText();
            return 0;
        case app::Command::Prefs:
            return storage::RunPrefsCommand(parsed->rest, std::cout, std::cerr);
        case app::Command::Analytics:
            return services::RunAnalyticsCommand(parsed->rest, std::cout, std::cerr);
        case app::Command::Reminders:
            // The waiter takes no arguments from the command line; it works on the file of the
            // shared notifications object.
            return services::LocalNotifications::RunWaiter(services::LocalNotifications::Shared().file());
        case app::Command::Login:
            return app::RunLogin(parsed->rest, std::cin, std::cout, std::cerr);
        case app::Command::Levels:
            return app::RunLevels(parsed->rest, std::cout, std::cerr);
        case app::Command::Achievements:
            return app::RunAchievements(parsed->rest, std::cout, std::cerr);
        case app::Command::Sim:
            return app::RunSim(parsed->sim, std::cout, std::cerr);
        case app::Command::Benchmark:
            return app::RunBenchmark(parsed->play, std::cout, std::cerr);
        case app::Command::Play:
            return app::RunWindow(parsed->play, std::cerr);
    }
    // Every case above returns, so this is reached only by a command value without a case.
    return 0;
}
