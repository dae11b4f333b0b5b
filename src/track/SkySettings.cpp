/*
 * Copies the component's sky and fog values into the engine's RenderSettings when enabled; later
 * changes to the fields are not passed on until the next OnEnable.
 */
#include "track/SkySettings.h"

#include "platform/engine/Engine.h"
#include "platform/render/RenderSettings.h"

namespace track {

void SkySettings::OnEnable() {
    auto& settings = engine().Service<render::RenderSettings>();
    settings.sky.topColor = topColor;
    settings.sky.horizonColor = horizonColor;
    settings.sky.groundColor = groundColor;
    settings.sky.sunSize = sunSize;
    settings.fog = fog;
}

}  // namespace track
