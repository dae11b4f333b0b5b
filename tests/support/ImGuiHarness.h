#pragma once
// A Dear ImGui context without a graphics card: frames are begun and ended, draw lists are
// filled, nothing is shown. Tests drive the pointer and typed characters between frames.

#include <imgui.h>

#include <functional>
#include <string>

namespace guitest {

class ImGuiHarness {
public:
    explicit ImGuiHarness(float width = 1280, float height = 720) {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ~ImGuiHarness() { ImGui::DestroyContext(m_context); }
    ImGuiHarness(const ImGuiHarness&) = delete;
    ImGuiHarness& operator=(const ImGuiHarness&) = delete;

    // One frame running `draw` between NewFrame and Render.
    void Frame(const std::function<void()>& draw) {
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }
    void MoveMouse(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }
    void SetMouseDown(bool down) { ImGui::GetIO().MouseDown[0] = down; }
    // A press and release at (x, y) over three frames of `draw`.
    void Click(float x, float y, const std::function<void()>& draw) {
        MoveMouse(x, y);
        Frame(draw);
        SetMouseDown(true);
        Frame(draw);
        SetMouseDown(false);
        Frame(draw);
    }
    void Type(const std::string& utf8) { ImGui::GetIO().AddInputCharactersUTF8(utf8.c_str()); }

private:
    ImGuiContext* m_context;
};

}  // namespace guitest
