/*
 * Turns the text of a script into a list of steps and plays that list against a running engine and
 * window. Parsing checks verbs, numbers and key names for the whole text first, so a typing error
 * on the last line stops the script before its first step. Playing keeps its place between calls:
 * each Advance runs steps until one has to wait or has pressed something that must be let go
 * later. Failures while playing are stored with file and line, and end the game through the
 * engine's quit request.
 */
#include "app/Script.h"

#include <sstream>

#include "platform/engine/Engine.h"
#include "platform/engine/Files.h"
#include "platform/engine/Log.h"
#include "platform/render/Window.h"
#include "platform/ui/Rect.h"

namespace app {

namespace {

// The whole word must be a number: reading "1.5" runs to the end of the stream and passes, while
// "1.5s" stops at the "s" and is refused.
bool ParseNumber(const std::string& s, double& out) {
    std::istringstream in(s);
    in >> out;
    return in && in.eof();
}

}  // namespace

std::optional<std::vector<ScriptStep>> ParseScript(const std::string& text, const std::string& file, std::string& error) {
    std::vector<ScriptStep> steps;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Captures the line counter by reference, so the message names the line being read when it is
    // called.
    auto bad = [&](const std::string& what) {
        error = file + ":" + std::to_string(number) + ": " + what;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        // The cut is made at the first '#' anywhere in the line, so a path or file name cannot
        // contain one.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        ScriptStep s;
        s.line = number;
        const std::string& verb = w[0];
        if (verb == "wait" && w.size() == 2) {
            s.kind = ScriptStep::Kind::Wait;
            if (!ParseNumber(w[1], s.seconds) || s.seconds < 0) return bad("wait needs a number of seconds");
        } else if (verb == "waitfor" && (w.size() == 2 || w.size() == 3)) {
            s.kind = ScriptStep::Kind::WaitFor;
            s.text = w[1];
            s.seconds = 30;
            if (w.size() == 3 && (!ParseNumber(w[2], s.seconds) || s.seconds <= 0))
                return bad("waitfor's time-out must be a positive number of seconds");
        } else if ((verb == "key" || verb == "keydown" || verb == "keyup") && w.size() == 2) {
            s.kind = verb == "key" ? ScriptStep::Kind::Key : verb == "keydown" ? ScriptStep::Kind::KeyDown : ScriptStep::Kind::KeyUp;
            s.text = w[1];
            if (input::KeyFromName(s.text) == input::Key::Unknown) return bad("no key named '" + s.text + "'");
        } else if (verb == "click" && w.size() == 2) {
            s.kind = ScriptStep::Kind::Click;
            s.text = w[1];
        } else if (verb == "size" && w.size() == 3) {
            s.kind = ScriptStep::Kind::Size;
            double wd = 0, ht = 0;
            // The range is checked while the values are still doubles, which keeps the casts below
            // within int; a fraction is then dropped, so 800.9 becomes 800.
            if (!ParseNumber(w[1], wd) || !ParseNumber(w[2], ht) || wd < 320 || ht < 240 || wd > 8192 || ht > 8192)
                return bad("size needs a width and a height in pixels (320 x 240 or more)");
            s.width = static_cast<int>(wd);
            s.height = static_cast<int>(ht);
        } else if (verb == "screenshot" && w.size() == 2) {
            s.kind = ScriptStep::Kind::Screenshot;
            s.text = w[1];
        } else if (verb == "quit" && w.size() == 1) {
            s.kind = ScriptStep::Kind::Quit;
        } else {
            return bad("not a step: '" + line + "' (wait, waitfor, key, keydown, keyup, click, size, screenshot or quit)");
        }
        steps.push_back(std::move(s));
    }
    return steps;
}

std::optional<std::vector<ScriptStep>> LoadScript(const std::string& file, std::string& error) {
    std::optional<std::string> text = engine::ReadTextFile(file, error);
    if (!text) return std::nullopt;
    return ParseScript(*text, file, error);
}

// The stored text is never empty, since it starts with file and line, and that is what failed()
// tests.
void ScriptPlayer::Fail(const ScriptStep& step, const std::string& what, engine::Engine& engine) {
    m_failure = m_file + ":" + std::to_string(step.line) + ": " + what;
    engine::Log::Error("Script: " + m_failure);
    engine.Quit();
}

void ScriptPlayer::Advance(engine::Engine& engine, render::Window& window, double now) {
    if (m_releasePending) {
        // A press lasts one frame; it is let go before anything else happens.
        if (m_releaseKey < 0)
            engine.input().SetMouseButton(0, false);
        else
            engine.input().SetKey(static_cast<input::Key>(m_releaseKey), false);
        m_releasePending = false;
        return;
    }
    while (m_next < m_steps.size() && !engine.quitRequested()) {
        const ScriptStep& step = m_steps[m_next];
        // A negative value marks a step not yet tried; its clock starts at the first try, not when
        // the script starts.
        if (m_stepStarted < 0) m_stepStarted = now;
        if (!Run(step, engine, window, now)) return;  // waiting, or a press to let go next frame
        ++m_next;
        m_stepStarted = -1;
        // Ends the call with the key or button down, so that the frame's Tick sees the press
        // before the next call lifts it.
        if (m_releasePending) return;
    }
    // With a press as the last step, the first call presses, the second releases and the third
    // arrives here.
    if (m_next >= m_steps.size()) engine.Quit();
}

// True moves on to the next step; false keeps this one for the next call, unless a failure has
// asked the engine to quit.
bool ScriptPlayer::Run(const ScriptStep& step, engine::Engine& engine, render::Window& window, double now) {
    switch (step.kind) {
        case ScriptStep::Kind::Wait:
            return now - m_stepStarted >= step.seconds;
        case ScriptStep::Kind::WaitFor: {
            const engine::GameObject* o = engine.Find(step.text);
            // Looked up again on every call and tested before the time-out, so an object that
            // appears just as time runs out still counts.
            if (o && o->activeInHierarchy()) return true;
            if (now - m_stepStarted > step.seconds) Fail(step, "'" + step.text + "' did not appear", engine);
            return false;
        }
        case ScriptStep::Kind::Key: {
            const input::Key key = input::KeyFromName(step.text);
            engine.input().SetKey(key, true);
            m_releaseKey = static_cast<int>(key);
            m_releasePending = true;
            return true;
        }
        case ScriptStep::Kind::KeyDown:
        case ScriptStep::Kind::KeyUp:
            // Nothing is left pending, so following steps run in the same call; a keyup directly
            // after its keydown lifts the key before any Tick, and a wait between them holds it.
            engine.input().SetKey(input::KeyFromName(step.text), step.kind == ScriptStep::Kind::KeyDown);
            return true;
        case ScriptStep::Kind::Click: {
            const engine::GameObject* o = engine.Find(step.text);
            const ui::Rect* rect = o ? o->GetComponent<ui::Rect>() : nullptr;
            // A click does not wait for its target: an object that opens later needs a waitfor
            // first.
            if (!rect || !o->activeInHierarchy() || !rect->laidOut()) {
                Fail(step, "nothing to click at '" + step.text + "'", engine);
                return false;
            }
            engine.input().SetMousePosition(rect->screenCenter());
            engine.input().SetMouseButton(0, true);
            // Tells Advance to release the mouse button instead of a key.
            m_releaseKey = -1;
            m_releasePending = true;
            return true;
        }
        case ScriptStep::Kind::Size:
            window.SetSize(step.width, step.height);
            return true;
        case ScriptStep::Kind::Screenshot:
            if (!window.SaveScreenshot(step.text)) Fail(step, "cannot save the screenshot " + step.text, engine);
            return true;
        case ScriptStep::Kind::Quit:
            engine.Quit();
            return true;
    }
    return true;
}

}  // namespace app
