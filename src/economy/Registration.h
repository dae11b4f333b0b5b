#pragma once
// The economy's components that content files can name.

namespace engine {
class ComponentRegistry;
}

namespace economy {

// "BikeStats" (in every garage vehicle's file).
void RegisterComponents(engine::ComponentRegistry& registry);

}  // namespace economy
