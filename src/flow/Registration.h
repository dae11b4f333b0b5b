#pragma once
// Registers the level-flow components that level data can carry (checkpoints, the finish) and the
// level button, with readers of their public fields under their own names.

namespace engine {
class ComponentRegistry;
}

namespace flow {
void RegisterComponents(engine::ComponentRegistry& registry);
}
