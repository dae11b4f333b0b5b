#include "platform/render/Shaders.h"

#include <string>

namespace render::shaders {

// What both mesh vertex shaders read, written once so that their layouts cannot drift apart.
static const std::string kMeshVertexInputs = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
// Where the texture is taken from: the unit mesh's own position and normal (the same data as
// above), or for merged static meshes each object's before merging.
layout(location = 2) in vec3 aTexturePosition;
layout(location = 3) in vec3 aTextureNormal;
// Per instance, or one value for all vertices of a draw (identity for merged meshes).
layout(location = 4) in mat4 iModel;
layout(location = 8) in mat3 iNormalMatrix;
layout(location = 11) in vec3 iMeshSize;
layout(location = 12) in vec3 iMeshCenter;
// The material's colour (sRGB, alpha): per instance, so that meshes differing only in colour
// share a draw, and per vertex in merged meshes.
layout(location = 13) in vec4 iColor;
uniform mat4 uViewProjection;
)";

// Lit meshes. Colours arrive as sRGB and are lit in linear light; the result goes back to sRGB.
static const std::string kMeshVertexSource = kMeshVertexInputs + R"(out vec3 vWorldPosition;
out vec3 vNormal;
out vec3 vObjectPosition;
out vec3 vObjectNormal;
flat out vec4 vColor;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    vColor = iColor;
    vWorldPosition = world.xyz;
    vNormal = iNormalMatrix * aNormal;
    vObjectPosition = iMeshCenter + aTexturePosition * iMeshSize;
    vObjectNormal = aTextureNormal;
    gl_Position = uViewProjection * world;
}
)";
const char* const kMeshVertex = kMeshVertexSource.c_str();

// The lights, fog and colour conversion both mesh pictures use, lit per pixel or per vertex.
static const std::string kMeshLighting = R"(uniform vec3 uEmission;  // linear
uniform float uSpecular;
uniform float uShininess;
uniform bool uUnlit;
uniform vec3 uAmbient;
uniform int uDirectionalCount;
uniform vec3 uDirectionalDirection[4];
uniform vec3 uDirectionalColor[4];
uniform int uPointCount;
uniform vec3 uPointPosition[4];
uniform vec3 uPointColor[4];
uniform float uPointRange[4];
uniform vec3 uCameraPosition;
uniform bool uFog;
uniform float uFogStart;
uniform float uFogEnd;

vec3 toLinear(vec3 c) { return pow(max(c, vec3(0.0)), vec3(2.2)); }
)";

// Whether a mesh fragment program samples the material's texture is fixed when it is built (with
// kTexturedDefine after the version line or without): a software rasteriser runs both sides of a
// branch, so a uniform switch would make untextured surfaces pay for the texture too.
static const std::string kTexturedSwitch = R"(#ifdef TEXTURED
const bool kTextured = true;
#else
const bool kTextured = false;
#endif
)";

static const std::string kMeshFragmentSource = R"(#version 330 core
in vec3 vWorldPosition;
in vec3 vNormal;
in vec3 vObjectPosition;
in vec3 vObjectNormal;
flat in vec4 vColor;
)" + kTexturedSwitch + R"(uniform sampler2D uTexture;
uniform float uTextureScale;
uniform vec2 uTextureOffset;
uniform vec3 uFogColor;  // linear
out vec4 fragColor;
)" + kMeshLighting + R"(

vec3 shade(vec3 albedo, vec3 n, vec3 v, vec3 l, vec3 radiance) {
    float diffuse = max(dot(n, l), 0.0);
    vec3 h = normalize(l + v);
    float highlight = diffuse > 0.0 ? pow(max(dot(n, h), 0.0), uShininess) * uSpecular : 0.0;
    return (albedo * diffuse + vec3(highlight)) * radiance;
}

// Each face takes the texture along the two object axes across its normal, blended where the
// normal turns between them; u runs along x on the top and the front, along z on the ends.
vec3 surfaceTexture() {
    vec3 w = pow(abs(normalize(vObjectNormal)), vec3(4.0));
    w /= max(w.x + w.y + w.z, 1e-5);
    vec3 p = vObjectPosition / max(uTextureScale, 1e-4);
    vec3 x = texture(uTexture, p.zy + uTextureOffset).rgb;
    vec3 y = texture(uTexture, p.xz + uTextureOffset).rgb;
    vec3 z = texture(uTexture, p.xy + uTextureOffset).rgb;
    return x * w.x + y * w.y + z * w.z;
}

void main() {
    vec3 base = kTextured ? vColor.rgb * surfaceTexture() : vColor.rgb;
    vec3 albedo = toLinear(base);
    if (uUnlit) {
        fragColor = vec4(base, vColor.a);
        return;
    }
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCameraPosition - vWorldPosition);
    // A touch of sky-versus-ground in the ambient term keeps unlit sides readable.
    vec3 color = albedo * uAmbient * (0.8 + 0.2 * n.y);
    for (int i = 0; i < uDirectionalCount; ++i)
        color += shade(albedo, n, v, -uDirectionalDirection[i], uDirectionalColor[i]);
    for (int i = 0; i < uPointCount; ++i) {
        vec3 d = uPointPosition[i] - vWorldPosition;
        float dist = length(d);
        float fade = clamp(1.0 - dist / max(uPointRange[i], 0.001), 0.0, 1.0);
        color += shade(albedo, n, v, d / max(dist, 0.0001), uPointColor[i] * fade * fade);
    }
    color += uEmission;
    if (uFog) {
        float f = smoothstep(uFogStart, uFogEnd, distance(uCameraPosition, vWorldPosition));
        color = mix(color, uFogColor, f);
    }
    fragColor = vec4(pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2)), vColor.a);
}
)";
const char* const kMeshFragment = kMeshFragmentSource.c_str();

// The plain picture for slow graphics: lighting and fog per vertex, so a pixel costs one texture
// sample and a multiply. Diffuse and ambient light multiply the surface colour, so lighting the
// untextured colour per vertex and multiplying the sRGB texture in afterwards gives what the full
// shader gives for them; highlights and fog are approximated. It is built for the scene's light
// counts (LightCountDefines): a software rasteriser runs a loop up to a uniform as a masked loop
// with indexed uniform reads, at every vertex. For meshes with flat faces the texture coordinate
// is the same wherever it is taken on a face, so with kTexturePerVertexDefine it is taken at the
// corners: two values to interpolate per pixel in place of six, and no choosing.
static const std::string kPlainTextureCoordinate = R"(uniform float uTextureScale;
uniform vec2 uTextureOffset;

// Along the axes across the strongest component of the normal.
vec2 textureCoordinate(vec3 position, vec3 normal) {
    vec3 p = position / max(uTextureScale, 1e-4);
    vec3 a = abs(normal);
    return (a.x >= a.y && a.x >= a.z ? p.zy : (a.y >= a.z ? p.xz : p.xy)) + uTextureOffset;
}
)";

static const std::string kPlainMeshVertexSource = kMeshVertexInputs + kMeshLighting + kPlainTextureCoordinate +
                                                  R"(out vec3 vLit;  // sRGB
out float vFog;
flat out float vAlpha;
#ifdef TEXTURE_PER_VERTEX
out vec2 vTextureCoordinate;
#else
out vec3 vObjectPosition;
out vec3 vObjectNormal;
#endif

void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
#ifdef TEXTURE_PER_VERTEX
    vTextureCoordinate = textureCoordinate(iMeshCenter + aTexturePosition * iMeshSize, aTextureNormal);
#else
    vObjectPosition = iMeshCenter + aTexturePosition * iMeshSize;
    vObjectNormal = aTextureNormal;
#endif
    gl_Position = uViewProjection * world;
    vFog = 0.0;
    vAlpha = iColor.a;
    if (uUnlit) {
        vLit = iColor.rgb;
        return;
    }
    vec3 albedo = toLinear(iColor.rgb);
    vec3 n = normalize(iNormalMatrix * aNormal);
    vec3 v = normalize(uCameraPosition - world.xyz);
    vec3 color = albedo * uAmbient * (0.8 + 0.2 * n.y);
    for (int i = 0; i < DIRECTIONAL_LIGHTS; ++i) {
        vec3 l = -uDirectionalDirection[i];
        float diffuse = max(dot(n, l), 0.0);
        float highlight = diffuse > 0.0 ? pow(max(dot(n, normalize(l + v)), 0.0), uShininess) * uSpecular : 0.0;
        color += (albedo * diffuse + vec3(highlight)) * uDirectionalColor[i];
    }
    for (int i = 0; i < POINT_LIGHTS; ++i) {
        vec3 d = uPointPosition[i] - world.xyz;
        float dist = length(d);
        float fade = clamp(1.0 - dist / max(uPointRange[i], 0.001), 0.0, 1.0);
        color += albedo * max(dot(n, d / max(dist, 0.0001)), 0.0) * uPointColor[i] * fade * fade;
    }
    color += uEmission;
    vLit = pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2));
    if (uFog) vFog = smoothstep(uFogStart, uFogEnd, distance(uCameraPosition, world.xyz));
}
)";
const char* const kPlainMeshVertex = kPlainMeshVertexSource.c_str();

static const std::string kPlainMeshFragmentSource = R"(#version 330 core
in vec3 vLit;
in float vFog;
flat in float vAlpha;
#ifdef TEXTURE_PER_VERTEX
in vec2 vTextureCoordinate;
#else
in vec3 vObjectPosition;
in vec3 vObjectNormal;
#endif
)" + kTexturedSwitch + R"(uniform sampler2D uTexture;
uniform vec3 uFogColorSrgb;
out vec4 fragColor;
)" + kPlainTextureCoordinate + R"(
void main() {
    vec3 color = vLit;
#ifdef TEXTURE_PER_VERTEX
    color *= texture(uTexture, vTextureCoordinate).rgb;
#else
    if (kTextured) color *= texture(uTexture, textureCoordinate(vObjectPosition, vObjectNormal)).rgb;
#endif
    fragColor = vec4(mix(color, uFogColorSrgb, vFog), vAlpha);
}
)";
const char* const kPlainMeshFragment = kPlainMeshFragmentSource.c_str();

const char* const kTexturedDefine = "#define TEXTURED\n";
const char* const kTexturePerVertexDefine = "#define TEXTURE_PER_VERTEX\n";

std::string LightCountDefines(int directional, int point) {
    return "#define DIRECTIONAL_LIGHTS " + std::to_string(directional) + "\n#define POINT_LIGHTS " + std::to_string(point) + "\n";
}

// The sky: one triangle covering the screen at the far plane, drawn after the opaque meshes so
// that only uncovered pixels run it; each pixel's view direction picks its colour from the gradient.
const char* const kSkyVertex = R"(#version 330 core
out vec2 vNdc;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vNdc = p;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// The sky's gradient, shared by both skies. Keep it in step with Sky::Evaluate.
static const std::string kSkyGradient = R"(uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec2 uTanHalf;
// Colours in linear light.
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uTint;
uniform float uGain;
uniform float uThickness;

// The view direction through a point of the screen (-1..1 on both axes).
vec3 skyDirection(vec2 ndc) { return normalize(uForward + uRight * ndc.x * uTanHalf.x + uUp * ndc.y * uTanHalf.y); }

vec3 skyGradient(vec3 d) {
    float y = clamp(d.y, -1.0, 1.0);
    return y >= 0.0 ? mix(uHorizon, uTop, pow(y, 0.35 + 0.35 * uThickness)) : mix(uHorizon, uGround, pow(-y, 0.4));
}
)";

static const std::string kSkyFragmentSource = R"(#version 330 core
in vec2 vNdc;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform float uSunSize;
out vec4 fragColor;
)" + kSkyGradient + R"(
void main() {
    vec3 d = skyDirection(vNdc);
    vec3 color = skyGradient(d);
    if (uSunSize > 0.0) {
        float c = max(dot(d, uSunDirection), 0.0);
        float glow = pow(c, mix(400.0, 8.0, clamp(uSunSize * 4.0, 0.0, 1.0))) * 0.6;
        float disc = smoothstep(1.0 - uSunSize * 0.025, 1.0 - uSunSize * 0.02, c);
        color += uSunColor * (glow + disc);
    }
    color *= uTint * uGain;
    fragColor = vec4(pow(clamp(color, 0.0, 1.0), vec3(1.0 / 2.2)), 1.0);
}
)";
const char* const kSkyFragment = kSkyFragmentSource.c_str();

// The plain sky: the view direction per pixel (interpolated exactly, as it is affine across the
// screen) looks its colour up in a table of the gradient that the renderer fills from
// Sky::Evaluate, without the sun glow. One triangle and one texture read a pixel, in place of the
// gradient's powers. The table is indexed by the square root of the height, so that its entries
// crowd where the gradient turns fastest, at the horizon.
const char* const kPlainSkyVertex = R"(#version 330 core
uniform vec3 uForward;
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec2 uTanHalf;
out vec3 vDirection;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vDirection = uForward + uRight * p.x * uTanHalf.x + uUp * p.y * uTanHalf.y;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* const kPlainSkyFragment = R"(#version 330 core
in vec3 vDirection;
uniform sampler1D uGradient;
out vec4 fragColor;
void main() {
    float y = vDirection.y * inversesqrt(dot(vDirection, vDirection));
    fragColor = vec4(texture(uGradient, 0.5 + 0.5 * sign(y) * sqrt(abs(y))).rgb, 1.0);
}
)";

}  // namespace render::shaders
