#include "platform/gui/GuiShapes.h"

#include <imgui.h>

#include <cstdint>

namespace gui {

namespace {

// The shapes of one ImGui frame: a new frame (or context) starts a new list.
struct Store {
    const ImGuiContext* context = nullptr;
    int frame = -1;
    std::vector<ShapeQuad> shapes;
};

Store& TheStore() {
    static Store store;
    return store;
}

// The marker's callback: nothing to do for a back end that calls it.
void ShapeMarker(const ImDrawList*, const ImDrawCmd*) {}

}  // namespace

void AddShape(ImDrawList& list, const ShapeQuad& shape) {
    Store& s = TheStore();
    const ImGuiContext* context = ImGui::GetCurrentContext();
    const int frame = context ? ImGui::GetFrameCount() : -1;
    if (s.context != context || s.frame != frame) {
        s.context = context;
        s.frame = frame;
        s.shapes.clear();
    }
    s.shapes.push_back(shape);
    list.AddCallback(ShapeMarker, reinterpret_cast<void*>(static_cast<std::uintptr_t>(s.shapes.size())));
}

const ShapeQuad* ShapeOf(const ImDrawCmd& command) {
    if (command.UserCallback != ShapeMarker) return nullptr;
    const Store& s = TheStore();
    const auto number = reinterpret_cast<std::uintptr_t>(command.UserCallbackData);
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || s.context != context || s.frame != ImGui::GetFrameCount() || number == 0 || number > s.shapes.size())
        return nullptr;
    return &s.shapes[number - 1];
}

}  // namespace gui
