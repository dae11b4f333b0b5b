#pragma once
// Draws a mesh at its object's pose with a simple lit material.
//
// The mesh is shared (see Mesh.h); `size` and `center` place the unit mesh inside the object
// without scaling the object's children: the drawn model is
//   object's localToWorld * translate(center) * scale(size).
// A material whose colour has alpha below 1 is drawn after the opaque scene, blended, from the
// farthest to the nearest. Mirroring scales (an odd number of negative axes) are handled.

#include <memory>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace render {

struct Material {
    engine::Color color = engine::Color::White();  // base colour (sRGB); alpha < 1 blends
    float specular = 0.2f;                         // strength of the highlight, 0..1
    float shininess = 32;                          // size of the highlight: larger is tighter
    engine::Color emission = engine::Color::Black();  // added unlit, e.g. for glowing signs
    bool unlit = false;                            // colour as is, no lighting or fog
    // A surface texture, multiplied by the colour (see Texture.h for how it is laid on the faces).
    std::shared_ptr<const Texture> texture;
    float textureScale = 1;      // metres one tile of the texture spans
    engine::Vec2 textureOffset;  // in tiles, added to the coordinates (a belt scrolls by it)
};

class MeshRenderer : public engine::Component {
public:
    MeshRenderer() = default;
    explicit MeshRenderer(std::shared_ptr<const Mesh> m, engine::Color c = engine::Color::White())
        : mesh(std::move(m)) {
        material.color = c;
    }

    std::shared_ptr<const Mesh> mesh;
    Material material;
    engine::Vec3 size = engine::Vec3::One();
    engine::Vec3 center;

    // Model matrix of the drawn mesh.
    engine::Mat4 modelMatrix() const;

    bool WantsFrameCallbacks() const override { return false; }
    std::string TypeName() const override { return "MeshRenderer"; }
};

}  // namespace render
