// GLSL 3.30 sources of the front end's programs. Lighting is one directional sun with a sky and
// ground ambient; it is done per fragment so round shapes stay smooth on few vertices.
#pragma once

namespace engine::render::shaders {

// Shared by the shapes and the terrain; the terrain's painted colours come from uColorMap
// (uMapWeight 1), the shapes' from their instance colour alone (uMapWeight 0).
inline constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vNormal;
in vec4 vColor;
in vec2 vUv;
in float vGlow;
uniform sampler2D uColorMap;
uniform float uMapWeight;
uniform vec3 uSunDirection;  // towards the sun, normalised
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  vec3 light = ambient + uSunColor * max(dot(n, uSunDirection), 0.0);
  vec4 base = vColor * mix(vec4(1.0), texture(uColorMap, vUv), uMapWeight);
  // Glowing parts (and a hit's flash) keep their own colour whatever the light.
  fragColor = vec4(mix(base.rgb * light, base.rgb, vGlow), base.a);
}
)";

// One instance per shape; capsules stretch their hemispheres apart along local +y. iGlow 0 is lit,
// 1 shows the colour as it is.
inline constexpr const char* kShapeVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aStretch;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in float iStretch;
layout(location = 12) in float iGlow;
uniform mat4 uViewProjection;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out float vGlow;
void main() {
  vUv = vec2(0.0);
  vGlow = iGlow;
  vec3 local = aPosition + vec3(0.0, aStretch * iStretch, 0.0);
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vColor = iColor;
  gl_Position = uViewProjection * (iModel * vec4(local, 1.0));
}
)";

inline constexpr const char* kTerrainVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProjection;
uniform mat4 uModel;
out vec3 vNormal;
out vec4 vColor;
out vec2 vUv;
out float vGlow;
void main() {
  vGlow = 0.0;
  vNormal = mat3(uModel) * aNormal;
  vColor = vec4(1.0);
  vUv = aUv;
  gl_Position = uViewProjection * (uModel * vec4(aPosition, 1.0));
}
)";

// Unlit geometry built on the CPU each frame: particles, lines, blob shadows, and UI (screen
// canvases with a pixel projection, world canvases with the camera's). aShape picks the look:
// 0 flat colour, 1 glyph coverage from the atlas, 2 anti-aliased disc, 3 soft blob.
inline constexpr const char* kFlatVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aShape;
uniform mat4 uTransform;
out vec2 vUv;
out vec4 vColor;
flat out int vShape;
void main() {
  vUv = aUv;
  vColor = aColor;
  vShape = int(aShape + 0.5);
  gl_Position = uTransform * vec4(aPosition, 1.0);
}
)";

inline constexpr const char* kFlatFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in int vShape;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  float alpha = 1.0;
  if (vShape == 1) {
    alpha = texture(uAtlas, vUv).r;
  } else if (vShape == 2) {
    float r = length(vUv * 2.0 - 1.0);
    float edge = max(fwidth(r), 1e-4);
    alpha = 1.0 - smoothstep(1.0 - edge, 1.0, r);
  } else if (vShape == 3) {
    float r = length(vUv * 2.0 - 1.0);
    alpha = pow(clamp(1.0 - r, 0.0, 1.0), 1.5);
  }
  if (alpha <= 0.0) discard;
  fragColor = vec4(vColor.rgb, vColor.a * alpha);
}
)";

}  // namespace engine::render::shaders
