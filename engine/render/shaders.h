// Sources of the front end's programs, written in the common subset of GLSL 3.30 and GLSL ES 3.00:
// BuildProgram puts the version line and precision in front (desktop or ES, chosen at load) and
// the defines a variant asks for ("SHADOWS" when the key light's shadow map is bound).
//
// Lighting: one directional key light with a sky and ground ambient, the glow of nearby lava and
// a rim on characters, per fragment so round shapes stay smooth on few vertices. Every lit colour
// then gets distance fog, a tone-mapping shoulder and the scene's colour grade (Finish). A lit
// program's alpha output is its glow, which the bloom pass spreads: opaque surfaces write it
// directly, and blended ones leave it alone or add their coverage, as the scene pass sets.
//
// A software rasteriser runs both sides of every branch that is not the same for the whole draw,
// so each kind of surface gets its own variant (defines LAVA, MATERIAL, EMBERS) holding only the
// work that surface needs.
#pragma once

namespace engine::render::shaders {

// [SECTION] shared by every lit program

inline constexpr const char* kLightingChunk = R"(
uniform vec3 uSunDirection;  // towards the key light, normalised
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uRimColor;
uniform vec3 uCameraPosition;
uniform vec3 uFogColor;
// The grade: exposure before the tone curve, then saturation, contrast and tint as one matrix.
uniform float uExposure;
uniform mat3 uGradeMatrix;
uniform vec3 uGradeOffset;
uniform float uLavaFlicker;
uniform float uTime;
// The light of glowing surfaces on the ground, worked out once on the CPU: R its strength, G and
// B the horizontal direction towards it (0.5 is none), over the rectangle uLavaMapArea (min x,
// min z, 1 / width, 1 / depth).
uniform sampler2D uLavaMap;
uniform vec4 uLavaMapArea;
uniform vec3 uLavaColor;
// Procedural material textures, one layer each; uLavaLayer is the lava's.
uniform mediump sampler2DArray uMaterials;
uniform float uLavaLayer;

#ifdef SHADOWS
uniform highp sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;  // one texel in map units, and in world units
in vec3 vShadow;            // the fragment in the map's [0, 1] cube (ShadowCoordinates)
float KeyVisibility() {
  vec3 s = vShadow;
  if (s.x <= 0.0 || s.y <= 0.0 || s.x >= 1.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  // Two filtered taps half a texel apart, each a 2x2 comparison: soft edges for little work.
  vec2 t = vec2(0.5, -0.5) * uShadowTexel.x;
  return 0.5 * (texture(uShadowMap, vec3(s.xy + t, s.z)) + texture(uShadowMap, vec3(s.xy - t, s.z)));
}
#else
float KeyVisibility() { return 1.0; }
#endif

// Light from glowing surfaces, brightest beside them, on what faces them.
vec3 LavaLight(vec3 p, vec3 n) {
  vec4 m = texture(uLavaMap, (p.xz - uLavaMapArea.xy) * uLavaMapArea.zw);
  vec3 to = vec3(m.g * 2.0 - 1.0, -0.35, m.b * 2.0 - 1.0);
  float facing = max(dot(n, to), 0.0) * 0.75 + 0.35;
  return uLavaColor * (m.r * m.r * 2.0 * facing * uLavaFlicker);
}

// Flowing lava at a point of the ground: two layers of noise drifting apart, bright where the
// crust breaks. `heat` (0..1) says how much of it glows.
vec3 LavaColor(vec2 xz, out float heat) {
  vec2 uv = xz * 0.08;
  vec4 a = texture(uMaterials, vec3(uv + vec2(0.021, 0.013) * uTime, uLavaLayer));
  vec4 b = texture(uMaterials, vec3(uv * 1.6 + vec2(-0.017, 0.026) * uTime, uLavaLayer));
  float flow = a.r * 0.6 + b.g * 0.4;
  // Cracks show only in the cooler crust; in hot flows everything glows.
  float cracks = a.b * (1.0 - smoothstep(0.45, 0.65, flow));
  heat = clamp((flow - 0.3) * 1.6 + cracks * 0.55, 0.0, 1.0);
  vec3 crust = vec3(0.22, 0.05, 0.02);
  vec3 red = vec3(0.95, 0.22, 0.03);
  vec3 orange = vec3(1.15, 0.55, 0.08);
  vec3 white = vec3(1.4, 1.05, 0.45);
  vec3 c = mix(crust, red, smoothstep(0.1, 0.45, heat));
  c = mix(c, orange, smoothstep(0.45, 0.75, heat));
  return mix(c, white, smoothstep(0.8, 1.0, heat));
}

// Linear below the knee, rolling off smoothly to 1 above it: authored colours keep their value,
// only highlights are compressed.
vec3 ToneMap(vec3 c) {
  const float k = 0.7;
  vec3 over = max(c - k, 0.0);
  return min(c, vec3(k)) + over / (1.0 + over / (1.0 - k));
}

vec3 Grade(vec3 c) {
  return clamp(uGradeMatrix * ToneMap(c * uExposure) + uGradeOffset, 0.0, 1.0);
}

// Fog towards the horizon (its amount worked out per vertex), then the grade: what every lit
// fragment ends with.
vec3 Finish(vec3 c, float fog) { return Grade(mix(c, uFogColor, fog)); }

vec3 KeyAndAmbient(vec3 world, vec3 n) {
  vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
  float key = max(dot(n, uSunDirection), 0.0);
  key *= KeyVisibility();
  return ambient + uSunColor * key + LavaLight(world, n);
}
)";

// Where a vertex falls in the key light's shadow map, pushed out along its normal by about a
// texel so surfaces do not shadow themselves. The map's projection is affine, so this
// interpolates exactly and the fragments need not do it.
inline constexpr const char* kShadowVertexChunk = R"(
#ifdef SHADOWS
uniform mat4 uShadowMatrix;  // world to the map's [0, 1] cube
uniform vec2 uShadowTexel;
out vec3 vShadow;
void ShadowCoordinates(vec3 world, vec3 n) {
  vShadow = (uShadowMatrix * vec4(world + n * (1.5 * uShadowTexel.y), 1.0)).xyz;
}
#else
void ShadowCoordinates(vec3 world, vec3 n) {}
#endif
)";

// [SECTION] shapes

// One instance per shape; capsules stretch their hemispheres apart along local +y. iParams:
// capsule stretch, glow (0 lit, 1 shows the colour as it is), material texture layer + 1 (0
// plain; the lava layer flows), rim light amount.
inline constexpr const char* kShapeVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in float aStretch;
layout(location = 3) in mat4 iModel;
layout(location = 7) in vec3 iNormal0;
layout(location = 8) in vec3 iNormal1;
layout(location = 9) in vec3 iNormal2;
layout(location = 10) in vec4 iColor;
layout(location = 11) in vec4 iParams;
uniform mat4 uViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uFog;  // start, 1 / (end - start), strongest
out vec3 vNormal;
out vec3 vWorld;
out vec3 vLocal;
out float vFog;
out vec4 vColor;
flat out vec3 vParams;
void main() {
  vec3 local = aPosition + vec3(0.0, aStretch * iParams.x, 0.0);
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vColor = iColor;
  vParams = iParams.yzw;
  vLocal = aPosition;
  vec4 world = iModel * vec4(local, 1.0);
  vWorld = world.xyz;
  vFog = clamp((distance(vWorld, uCameraPosition) - uFog.x) * uFog.y, 0.0, 1.0) * uFog.z;
  ShadowCoordinates(vWorld, normalize(vNormal));
  gl_Position = uViewProjection * world;
}
)";

// Variants: LAVA (flowing, unlit), MATERIAL (textured and lit), neither (lit colour with the
// rim light).
inline constexpr const char* kShapeFragment = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec3 vLocal;
in vec4 vColor;
flat in vec3 vParams;
in float vFog;
out vec4 fragColor;
void main() {
#ifdef LAVA
  float heat;
  vec3 lava = LavaColor(vWorld.xz, heat);
  // The edge of a pool: a darker cooled lip, and inside it a band that shimmers with heat.
  float edge = max(abs(vLocal.x), abs(vLocal.z)) * 2.0;
  float band = smoothstep(0.72, 0.93, edge) * (1.0 - smoothstep(0.95, 1.0, edge));
  float shimmer = 0.5 + 0.5 * sin(uTime * 8.0 + vWorld.x * 2.7 + vWorld.z * 3.1);
  lava += vec3(0.3, 0.18, 0.05) * band * shimmer;
  lava *= 1.0 - 0.55 * smoothstep(0.95, 1.0, edge);
  fragColor = vec4(Finish(lava, vFog), 0.55 + 0.45 * heat);
#else
  vec3 n = normalize(vNormal);
  float glow = vParams.x;
  vec3 base = vColor.rgb;
#ifdef MATERIAL
  // The material's texture, projected along the axis the surface faces most.
  vec3 an = abs(n);
  vec2 uv = an.y > max(an.x, an.z) ? vWorld.xz : (an.x > an.z ? vWorld.zy : vWorld.xy);
  base *= texture(uMaterials, vec3(uv * 0.3, vParams.y - 1.0)).rgb * 2.0;
  vec3 c = base * KeyAndAmbient(vWorld, n);
#else
  vec3 c = base * KeyAndAmbient(vWorld, n);
  vec3 toEye = normalize(uCameraPosition - vWorld);
  float rim = 1.0 - max(dot(n, toEye), 0.0);
  c += uRimColor * (vParams.z * rim * rim * rim);
#endif
  // Glowing parts (and a hit's flash) keep their own colour whatever the light.
  c = mix(c, base, glow);
  fragColor = vec4(Finish(c, vFog), glow < 1.0 ? glow * 0.6 : 1.0);
  // See-through shapes blend by their colour's alpha (the scene pass keeps the glow channel).
  if (vColor.a < 1.0) fragColor.a = vColor.a;
#endif
}
)";

// [SECTION] terrain

inline constexpr const char* kTerrainVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProjection;
uniform mat4 uModel;
uniform vec3 uCameraPosition;
uniform vec3 uFog;  // start, 1 / (end - start), strongest
out vec3 vNormal;
out vec3 vWorld;
out vec2 vUv;
out float vFog;
void main() {
  vNormal = mat3(uModel) * aNormal;
  vUv = aUv;
  vec4 world = uModel * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vFog = clamp((distance(vWorld, uCameraPosition) - uFog.x) * uFog.y, 0.0, 1.0) * uFog.z;
  ShadowCoordinates(vWorld, vNormal);
  gl_Position = uViewProjection * world;
}
)";

// Layer blending, shared by the bake below: adds layer i's share at weight w.
inline constexpr const char* kLayerChunk = R"(
uniform int uLayerCount;
uniform vec3 uLayerColor[4];
uniform float uLayerMaterial[4];
uniform float uTileScale;
void AddLayer(int i, float w, vec2 tile, inout vec3 albedo, inout float lava, inout float embers) {
  float layer = uLayerMaterial[i];
  if (layer > uLavaLayer - 0.5 && layer < uLavaLayer + 0.5) {
    lava += w;
  } else if (layer >= 0.0) {
    vec4 t = texture(uMaterials, vec3(tile, layer));
    albedo += w * uLayerColor[i] * t.rgb * 2.0;
    embers += w * t.a;
  } else {
    albedo += w * uLayerColor[i];
  }
}
)";

// Bakes a terrain's look into one texture, once: up to four painted layers (their weights in
// uWeights' channels), each a colour detailed by its material. Alpha: below 0.5 twice the glow
// of hot cracks, above it the painted lava's weight (0.5 + half of it).
inline constexpr const char* kBakeFragment = R"(
in vec2 vUv;
uniform sampler2D uWeights;
uniform vec2 uCorner;
uniform vec2 uSize;
out vec4 fragColor;
void main() {
  vec4 w = texture(uWeights, vUv);
  vec2 tile = (uCorner + vUv * uSize) * uTileScale;
  vec3 albedo = vec3(0.0);
  float lava = 0.0;
  float embers = 0.0;
  // Spelled out with constant indices (a loop would index the weights at run time).
  AddLayer(0, w.x, tile, albedo, lava, embers);
  if (uLayerCount > 1) AddLayer(1, w.y, tile, albedo, lava, embers);
  if (uLayerCount > 2) AddLayer(2, w.z, tile, albedo, lava, embers);
  if (uLayerCount > 3) AddLayer(3, w.w, tile, albedo, lava, embers);
  fragColor = vec4(albedo, lava > 0.01 ? 0.5 + 0.5 * lava : 0.5 * min(embers, 1.0));
}
)";

// The terrain as drawn each frame: its baked look, lit. Variants: EMBERS where the stone has hot
// cracks, LAVA where painted lava flows and glows instead.
inline constexpr const char* kTerrainFragment = R"(
in vec3 vNormal;
in vec3 vWorld;
in vec2 vUv;
in float vFog;
uniform sampler2D uAlbedo;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  vec4 t = texture(uAlbedo, vUv);
  vec3 c = t.rgb * KeyAndAmbient(vWorld, n);
  float glow = 0.0;
#ifdef EMBERS
  float embers = t.a < 0.5 ? t.a * 2.0 : 0.0;
  // Hot cracks in the stone breathe slowly, each patch on its own beat.
  float breathe = 0.65 + 0.35 * sin(uTime * 1.7 + vWorld.x * 0.37 + vWorld.z * 0.23);
  c += uLavaColor * (embers * breathe * 1.2);
  glow = embers * breathe * 0.6;
#endif
#ifdef LAVA
  float lavaWeight = max(t.a - 0.5, 0.0) * 2.0;
  float heat;
  vec3 lava = LavaColor(vWorld.xz, heat);
  // Squared, so the weight map's soft edge fades out instead of ringing the lava in light.
  lavaWeight *= lavaWeight;
  c = mix(c, lava, lavaWeight);
  glow = max(glow, lavaWeight * (0.55 + 0.45 * heat));
#endif
  fragColor = vec4(Finish(c, vFog), glow);
}
)";

// [SECTION] backdrop

// Drawn where nothing else is (at the far plane): the sky from the horizon to the zenith, the
// key light's glow, and a ring of distant cliffs in haze. The view ray through a point of the far
// plane is affine in the screen, so the vertices work it out and the fragments only normalise it.
inline constexpr const char* kBackdropVertex = R"(
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
out vec3 vRay;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vec4 far = uInverseViewProjection * vec4(p, 1.0, 1.0);
  vRay = far.xyz / far.w - uCameraPosition;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// uRidges: the two ridges' heights around the horizon (R the far one, G the near one, as
// fractions of uCliffHeight), one texel per step of azimuth, repeating.
inline constexpr const char* kBackdropFragment = R"(
in vec3 vRay;
uniform vec3 uSkyZenith;
uniform vec3 uSkyHorizon;
uniform vec3 uCliffColor;
uniform float uCliffHeight;  // the sine of the highest cliff's angle above the horizon
uniform sampler2D uRidges;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(vRay);
  float up = dir.y;
  vec3 sky = mix(uSkyHorizon, uSkyZenith, smoothstep(0.0, 0.65, up));
  float sun = max(dot(dir, uSunDirection), 0.0);
  // Powers by squaring: a broad glow (8th power) and a small disc (256th).
  float s2 = sun * sun;
  float s8 = s2 * s2 * s2 * s2;
  float s32 = s8 * s8 * s8 * s8;
  float s256 = s32 * s32 * s32 * s32 * s32 * s32 * s32 * s32;
  sky += uSunColor * (0.35 * s8 + 0.6 * s256);
  float a = atan(dir.z, dir.x);
  vec2 ridges = texture(uRidges, vec2(a * 0.15915494, 0.5)).rg * uCliffHeight;
  vec3 c = sky;
  if (up < ridges.r) c = mix(uCliffColor, uSkyHorizon, 0.55);
  if (up < ridges.g) {
    float shade = 0.8 + 0.2 * sin(a * 60.0 + up * 40.0);
    c = mix(uCliffColor * shade, uSkyHorizon, 0.3);
  }
  fragColor = vec4(Grade(c), 0.0);
}
)";

// [SECTION] shadow map

inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in float aStretch;
layout(location = 3) in mat4 iModel;
layout(location = 11) in vec4 iParams;
uniform mat4 uViewProjection;
void main() {
  vec3 local = aPosition + vec3(0.0, aStretch * iParams.x, 0.0);
  gl_Position = uViewProjection * (iModel * vec4(local, 1.0));
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {}
)";

// [SECTION] bloom

// A full-screen triangle with texture coordinates, for the passes over whole images.
inline constexpr const char* kScreenVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Downsamples the frame by four, keeping only what glows: colour times the glow in alpha, from
// four filtered taps that together cover the 4x4 block.
inline constexpr const char* kBrightFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uSourceTexel;
out vec4 fragColor;
void main() {
  vec4 a = texture(uSource, vUv + uSourceTexel * vec2(-1.0, -1.0));
  vec4 b = texture(uSource, vUv + uSourceTexel * vec2(1.0, -1.0));
  vec4 c = texture(uSource, vUv + uSourceTexel * vec2(-1.0, 1.0));
  vec4 d = texture(uSource, vUv + uSourceTexel * vec2(1.0, 1.0));
  vec3 glow = a.rgb * a.a + b.rgb * b.a + c.rgb * c.a + d.rgb * d.a;
  fragColor = vec4(glow * 0.25, 1.0);
}
)";

// Nine-tap Gaussian along uStep, as five filtered fetches.
inline constexpr const char* kBlurFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uStep;
out vec4 fragColor;
void main() {
  vec3 c = texture(uSource, vUv).rgb * 0.227027;
  vec2 o1 = uStep * 1.3846154;
  vec2 o2 = uStep * 3.2307692;
  c += (texture(uSource, vUv + o1).rgb + texture(uSource, vUv - o1).rgb) * 0.3162162;
  c += (texture(uSource, vUv + o2).rgb + texture(uSource, vUv - o2).rgb) * 0.0702703;
  fragColor = vec4(c, 1.0);
}
)";

inline constexpr const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform float uBloomStrength;
out vec4 fragColor;
void main() {
  // The scene pixel for pixel: a fetch without filtering costs a software rasteriser less.
  vec3 c = texelFetch(uScene, ivec2(gl_FragCoord.xy), 0).rgb +
           texture(uBloom, vUv).rgb * uBloomStrength;
  fragColor = vec4(min(c, vec3(1.0)), 1.0);
}
)";

// [SECTION] unlit

// Unlit geometry built on the CPU each frame: particles, lines, blob shadows, and UI (screen
// canvases with a pixel projection, world canvases with the camera's). aShape picks the look:
// 0 flat colour, 1 glyph coverage from the atlas, 2 anti-aliased disc, 3 soft blob.
inline constexpr const char* kFlatVertex = R"(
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

inline constexpr const char* kFlatFragment = R"(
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
