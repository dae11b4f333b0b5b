#pragma once
// Something drawn into the screen's immediate-mode GUI frame every frame: the retained screen UI,
// the portal window. The window service opens one Dear ImGui frame per engine frame, asks every
// engine service that implements GuiLayer to draw (lowest order first), then runs the components'
// OnGUI hooks, then renders.

struct ImDrawList;

namespace gui {

class GuiLayer {
public:
    virtual ~GuiLayer() = default;
    // Called inside the ImGui frame; `background` is drawn behind every ImGui window.
    virtual void DrawGui(ImDrawList& background) = 0;
    virtual int GuiOrder() const { return 0; }
};

}  // namespace gui
