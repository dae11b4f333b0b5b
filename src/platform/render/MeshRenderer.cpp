/*
 * Builds the drawn mesh's matrix: size first, then centre, then the object's pose.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/engine/Transform.h"

namespace render {

engine::Mat4 MeshRenderer::modelMatrix() const {
    return transform().localToWorldMatrix() * engine::Mat4::TRS(center, engine::Quat::Identity(), size);
}

}  // namespace render
