#pragma once
// The screen UI's components for object trees written in JSON (screen templates such as a list
// button), registered under their class names: "Canvas", "Rect", "RectMask", "Image", "Text",
// "Button", "CanvasGroup", "ScrollRect", "HorizontalLayout", "VerticalLayout", "GridLayout",
// "LayoutElement", "Animator", "ParticleEmitter".
//
// Members are the public fields under their C++ names; vectors and colours are arrays
// ([x, y], [r, g, b, a]); enumerations are their names ("MiddleCenter", "Radial360",
// "RoundedRectangle"). Exceptions: Image's type is "imageType" (the member "type" names the
// component). References use {"ref": "path"}: ScrollRect "content"/"viewport", Button
// "targetGraphic". An Animator reads "parameters", "states" (each with its clip's "tracks" of
// "keys" [[time, value], ...]) and "transitions". Event listeners (onClick ...) are bound in code.
//
// Unknown enumeration names and malformed members are reported with the file and member path;
// the field keeps its default.

namespace engine {
class ComponentRegistry;
}

namespace ui {

void RegisterUiComponents(engine::ComponentRegistry& registry);

}  // namespace ui
