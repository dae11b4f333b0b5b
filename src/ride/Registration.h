#pragma once
// Registers the ride's components that level and vehicle data can carry, with readers of their
// public fields under their own names ("speed", "isFront", "body": {"ref": "Chassis"}, ...).

namespace engine {
class ComponentRegistry;
}

namespace ride {
void RegisterComponents(engine::ComponentRegistry& registry);
}
