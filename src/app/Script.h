#pragma once
// Scripted checks of the windowed game (`ravik --script FILE`): a list of steps run one after the
// other against the real window, as a player would act, for tests and screenshots.
//
// File format (text, one step per line, '#' starts a comment):
//   wait 1.5                 real seconds
//   waitfor Canvas/PlayButton [20]   until that object (a path from a root object) is active,
//                            at most the given seconds (default 30); the script fails after that
//   key RightArrow           press and release a key (names as in replay files and input::KeyName)
//   keydown UpArrow          press a key and keep it held (until its keyup, or the script ends)
//   keyup UpArrow            let a held key go
//   click Canvas/BikeCard/BuyButton  press and release the mouse at the centre of a screen object
//   size 800 600             resize the window
//   screenshot shot.png      save the frame as a PNG
//   quit                     end the game (also when the script runs out)

#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}
namespace render {
class Window;
}

namespace app {

struct ScriptStep {
    enum class Kind { Wait, WaitFor, Key, KeyDown, KeyUp, Click, Size, Screenshot, Quit };
    Kind kind = Kind::Wait;
    std::string text;  // path, key name or file
    double seconds = 0;
    int width = 0, height = 0;
    int line = 0;
};

// Nothing and `error` ("FILE:LINE: what") when the text is not a script.
std::optional<std::vector<ScriptStep>> ParseScript(const std::string& text, const std::string& file, std::string& error);
std::optional<std::vector<ScriptStep>> LoadScript(const std::string& file, std::string& error);

// Runs the steps, a little in every frame: call Advance after the window fed the frame's events
// and before the engine's Tick.
class ScriptPlayer {
public:
    ScriptPlayer(std::vector<ScriptStep> steps, std::string file) : m_steps(std::move(steps)), m_file(std::move(file)) {}
    void Advance(engine::Engine& engine, render::Window& window, double now);
    bool failed() const { return !m_failure.empty(); }
    // Why the script failed ("FILE:LINE: ..."), or empty.
    const std::string& failure() const { return m_failure; }

private:
    bool Run(const ScriptStep& step, engine::Engine& engine, render::Window& window, double now);
    void Fail(const ScriptStep& step, const std::string& what, engine::Engine& engine);

    std::vector<ScriptStep> m_steps;
    std::string m_file;
    std::size_t m_next = 0;
    double m_stepStarted = -1;  // when the current step began (waits)
    bool m_releasePending = false;
    int m_releaseKey = -1;      // key to release next frame; -1: the mouse button
    std::string m_failure;
};

}  // namespace app
