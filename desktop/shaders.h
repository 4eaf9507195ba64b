/*
 * Holds the GLSL text for lit geometry, depth-only draws, the sky dome and its disc, particles and
 * lamp pools. The lit and dome bodies have no #version line, so whoever builds them puts that and
 * the feature #defines in front, the same set for both stages, or their varyings no longer match.
 * The other strings carry their own #version and compile as they stand. Instance rows sit at
 * locations 5 to 7 in both the lit and the depth shader, so one instance layout serves both.
 * Distance fog runs linearly from uFog.x to uFog.y, while the sky fogs by elevation instead.
 */
#pragma once
// GLSL 3.30 sources of the renderer.

namespace bl::desktop {

// The lit vertex shader, built with the same feature #defines as its fragment shader.
// VERTEXLIT (quality 0 and 1): the sun, the ambient and the point and spot lights are summed per
// vertex, so a software rasteriser shades each pixel with a texture fetch and a few multiplies.
inline constexpr const char* kLitVertexShaderBody = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in uvec4 aFlags;   // paint, glow, bits, -
layout(location = 5) in vec4 iRow0;
layout(location = 6) in vec4 iRow1;
layout(location = 7) in vec4 iRow2;
layout(location = 8) in vec4 iScaleEm;  // scale, emission
layout(location = 9) in vec4 iColor0;
layout(location = 10) in vec4 iColor1;
layout(location = 11) in vec4 iUv;      // scale, offset
layout(location = 12) in vec4 iGlow;    // lamps, left, right, brake
layout(location = 13) in uvec2 iLights; // lights that reach it: count, indices (3 bits each)
uniform mat4 uViewProj;
uniform mat4 uShadowVP;
uniform float uTileM;
uniform vec2 uUvSpan;
uniform float uNight;
uniform vec3 uSunDir;
uniform vec3 uAmbient;
uniform vec3 uGroundAmbient;
out vec2 vUv;
flat out uint vBits;
#ifdef VERTEXLIT
// As few varyings as will do: a software rasteriser interpolates each of them for every pixel,
// so the vertex colour comes multiplied by its light.
uniform vec3 uSunColor;
uniform vec4 uLightPos[8];
uniform vec4 uLightColor[8];
uniform vec4 uLightDir[8];
out vec4 vTint;    // colour × all but the shadowed sun (emission included), alpha
out float vDepth;  // along the view, for the fog
#ifdef SNOW
out vec3 vSnowTint;  // what the snow on upper faces adds, lit the same
#endif
#ifdef SHADOW
out vec3 vSunTint;  // colour × the sun, which the shadow map may take away
out vec4 vShadowPos;
#ifdef SNOW
out vec3 vSnowSunTint;
#endif
#endif
#ifdef GLOWMASK
out float vMatEmit;
#endif
#else
out vec4 vColor;
out vec3 vWorld;
flat out uvec2 vLights;
out vec3 vNormal;
out vec3 vAmbient;
out float vSun;
out float vEmit;
out float vMatEmit;
out vec4 vShadowPos;
#endif

// Face coordinates of a unit box vertex: metric (metres on the drawn box) or 0..1 with v along
// the longer side of the face.
vec2 BoxUv(vec3 p, vec3 n, vec3 s) {
  vec3 an = abs(n);
  vec3 ps = p * s;
  vec3 pu = p + 0.5;
  vec2 metric, unit, size;
  if (an.x > 0.5) { metric = vec2(ps.z, ps.y); unit = vec2(pu.z, pu.y); size = vec2(s.z, s.y); }
  else if (an.y > 0.5) { metric = vec2(ps.x, ps.z); unit = vec2(pu.x, pu.z); size = vec2(s.x, s.z); }
  else { metric = vec2(ps.x, ps.y); unit = vec2(pu.x, pu.y); size = vec2(s.x, s.y); }
  if (uTileM > 0.0) return metric / uTileM;
  return size.x > size.y ? unit.yx : unit;
}

void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 w = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
  vec3 s = iScaleEm.xyz;
  vec3 nn = aNormal / max(s * s, vec3(1e-8));
  vec3 n = normalize(vec3(dot(iRow0.xyz, nn), dot(iRow1.xyz, nn), dot(iRow2.xyz, nn)));
  // Faces are flat, so the sun's diffuse term and the ambient are as good per vertex.
  float sun = max(dot(n, -uSunDir), 0.0);
  // Sky light from above, light thrown back by the ground from below.
  vec3 ambient = mix(uGroundAmbient, uAmbient, 0.5 + 0.5 * n.y);
#ifdef VERTEXLIT
  vec3 lit = ambient;
#ifdef SHADOW
  vec3 sunLight = uSunColor * sun;
  vShadowPos = uShadowVP * vec4(w, 1.0);
#else
  lit += uSunColor * sun;
#endif
#ifdef LIGHTS
  for (uint k = 0u; k < iLights.x; ++k) {
    uint i = (iLights.y >> (3u * k)) & 7u;
    vec3 d = uLightPos[i].xyz - w;
    float len2 = max(dot(d, d), 1e-6);
    float inv = inversesqrt(len2);
    vec3 ld = d * inv;
    float att = max(1.0 - len2 * inv * uLightPos[i].w, 0.0);
    float c = dot(-ld, uLightDir[i].xyz);
    float spot = smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.3), c);
    // Half wrap: faces turned a little away still catch some of a lamp's light.
    lit += uLightColor[i].rgb * (att * att * mix(1.0, spot, uLightColor[i].w) *
                                 clamp(dot(n, ld) * 0.7 + 0.3, 0.0, 1.0));
  }
#endif
#else
  vNormal = n;
  vSun = sun;
  vAmbient = ambient;
  vWorld = w;
  vLights = iLights;
  vShadowPos = uShadowVP * vec4(w, 1.0);
#endif
  vec4 base = aColor;
  float matEmit = 0.0;
  if (aFlags.x == 1u) { base *= iColor0; matEmit = iScaleEm.w; }
  else if (aFlags.x == 2u) base *= iColor1;
  // A see-through first material fades the whole model (the ghost bus), not its paint alone.
  if (aFlags.x != 1u) base.a *= iColor0.a;
#ifndef VERTEXLIT
  vColor = base;
#endif
  vec2 uv;
  if ((aFlags.z & 1u) != 0u) uv = BoxUv(aPos, aNormal, s);
  else if (uTileM > 0.0) uv = aUv / uTileM;
  else uv = aUv / uUvSpan;
  vUv = uv * iUv.xy + iUv.zw;
  uint g = aFlags.y;
  float e = 0.0;
  if (g == 1u) e = iGlow.x;
  else if (g == 2u) e = 1.0;
  else if (g == 3u) e = iGlow.y * 1.5;
  else if (g == 4u) e = iGlow.z * 1.5;
  else if (g == 5u) e = max(iGlow.x * 0.5, iGlow.w * 1.4);
  vBits = aFlags.z;
  gl_Position = uViewProj * vec4(w, 1.0);
#ifdef VERTEXLIT
  vDepth = gl_Position.w;
#ifdef GLOWMASK
  // The material's emission lights the masked parts (the windows) of textured faces only.
  vMatEmit = matEmit;
  if ((aFlags.z & 4u) != 0u) matEmit = 0.0;
#endif
  vec3 light = lit + vec3(e * 1.3 + matEmit);
#ifdef SNOW
  float snow = (aFlags.z & 2u) != 0u ? smoothstep(0.55, 0.85, n.y) : 0.0;
  vec3 paint = base.rgb * (1.0 - snow), white = vec3(0.95, 0.96, 1.0) * snow;
  vSnowTint = white * light;
#else
  vec3 paint = base.rgb;
#endif
  vTint = vec4(paint * light, base.a);
#ifdef SHADOW
  vSunTint = paint * sunLight;
#ifdef SNOW
  vSnowSunTint = white * sunLight;
#endif
#endif
#else
  vEmit = e;
  vMatEmit = matEmit;
#endif
}
)";

// Built per feature set (the renderer prepends #defines): a software rasteriser runs both sides
// of every branch, so features a draw does not use are compiled out rather than switched off.
//   TEXTURED  samples the material texture      CUTOUT   discards clear texels
//   GLOWMASK  texture alpha lights windows      SHADOW   sun shadow map
//   LIGHTS    point and spot lights             SPECULAR sun highlights
//   SNOW      white on the upper side of snow-cap vertices
inline constexpr const char* kLitFragmentShaderBody = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec3 vAmbient;
in float vSun;
in vec2 vUv;
in vec4 vColor;
in float vEmit;
in float vMatEmit;
flat in uint vBits;
flat in uvec2 vLights;
in vec4 vShadowPos;
#ifdef VERTEXLIT
in vec3 vLight;
#ifdef SHADOW
in vec3 vSunLight;
#endif
#endif
uniform sampler2D uTex;
uniform sampler2DShadow uShadow;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform vec4 uLightPos[8];
uniform vec4 uLightColor[8];
uniform vec4 uLightDir[8];
uniform float uNight;
out vec4 fragColor;

// Integer multiplies: a software rasteriser's sine is a long polynomial.
float Hash(vec2 c) {
  uvec2 q = uvec2(ivec2(c)) * uvec2(1597334673u, 3812015801u);
  return float(((q.x ^ q.y) * 1597334673u) >> 8) * (1.0 / 16777216.0);
}

void main() {
  vec4 base = vColor;
  float glowMask = 0.0;
  float matEmit = vMatEmit;
#ifdef TEXTURED
  if ((vBits & 4u) != 0u) {
    vec4 t = texture(uTex, vUv);
#ifdef CUTOUT
    if (t.a < 0.5) discard;
#endif
    base.rgb *= t.rgb;
#ifdef GLOWMASK
    // The material's emission lights the masked parts only (the windows).
    glowMask = t.a;
    matEmit = 0.0;
#endif
  }
#endif
#ifdef SNOW
  if ((vBits & 2u) != 0u) base.rgb = mix(base.rgb, vec3(0.95, 0.96, 1.0), smoothstep(0.55, 0.85, vNormal.y));
#endif
  vec3 toCam = uCamPos - vWorld;
  float dist = length(toCam);
  float sh = 1.0;
#ifdef SHADOW
  // One comparison: the map's own filter (nearest, or linear = 2×2 at the best quality) does the
  // softening; every extra tap costs a software rasteriser dearly.
  vec3 sp = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
  if (vSun > 0.0 && sp.x > 0.0 && sp.x < 1.0 && sp.y > 0.0 && sp.y < 1.0 && sp.z < 1.0)
    sh = texture(uShadow, vec3(sp.xy, sp.z - 0.0015));
#endif
#ifdef VERTEXLIT
  vec3 light = vLight;
#ifdef SHADOW
  light += vSunLight * sh;
#endif
#else
  vec3 light = vAmbient + uSunColor * (vSun * sh);
#endif
#if !defined(VERTEXLIT) && (defined(SPECULAR) || defined(LIGHTS))
  vec3 n = normalize(vNormal);
#endif
  vec3 color = vec3(0.0);
#if defined(SPECULAR) && !defined(VERTEXLIT)
  vec3 h = normalize(toCam / max(dist, 1e-4) - uSunDir);
  color += uSunColor * (pow(max(dot(n, h), 0.0), 32.0) * 0.25 * sh);
#endif
#if defined(LIGHTS) && !defined(VERTEXLIT)
  // uLightPos.w is 1 / range, uLightColor.w 1 for a spot, uLightDir a unit vector with the
  // cosine of the cone's half angle.
  // Only the lights that reach this object: the loop ends once every pixel of a block is done.
  for (uint k = 0u; k < vLights.x; ++k) {
    uint i = (vLights.y >> (3u * k)) & 7u;
    vec3 d = uLightPos[i].xyz - vWorld;
    float len2 = max(dot(d, d), 1e-6);
    float inv = inversesqrt(len2);
    vec3 ld = d * inv;
    float att = max(1.0 - len2 * inv * uLightPos[i].w, 0.0);
    float c = dot(-ld, uLightDir[i].xyz);
    float spot = smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.3), c);
    light += uLightColor[i].rgb * (att * att * mix(1.0, spot, uLightColor[i].w) * max(dot(n, ld), 0.0));
  }
#endif
  color += base.rgb * (light + vEmit * 1.3 + matEmit);
#ifdef GLOWMASK
  if (glowMask > 0.5) {
    // Lit windows: about a third of the bays, warm, at night or with emission.
    float lit = step(0.62, Hash(floor(vUv)));
    float on = max(uNight, clamp(vMatEmit, 0.0, 1.0));
    color = mix(color, vec3(1.0, 0.82, 0.45) * 1.1, lit * on);
  }
#endif
  float fog = clamp((dist - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  fragColor = vec4(mix(color, uFogColor, fog), base.a);
}
)";

// The fragment shader of VERTEXLIT programs (same #defines, bar LIGHTS and SPECULAR, which the
// vertex shader took care of).
inline constexpr const char* kLitVertexLitFragmentBody = R"(
in vec2 vUv;
flat in uint vBits;
in vec4 vTint;
in float vDepth;
#ifdef SNOW
in vec3 vSnowTint;
#endif
#ifdef SHADOW
in vec3 vSunTint;
in vec4 vShadowPos;
#ifdef SNOW
in vec3 vSnowSunTint;
#endif
uniform sampler2DShadow uShadow;
#endif
#ifdef GLOWMASK
in float vMatEmit;
uniform float uNight;
#endif
uniform sampler2D uTex;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 fragColor;

#ifdef GLOWMASK
float Hash(vec2 c) {
  uvec2 q = uvec2(ivec2(c)) * uvec2(1597334673u, 3812015801u);
  return float(((q.x ^ q.y) * 1597334673u) >> 8) * (1.0 / 16777216.0);
}
#endif

void main() {
  vec3 t = vec3(1.0);
#ifdef GLOWMASK
  float glowMask = 0.0;
#endif
#ifdef TEXTURED
  if ((vBits & 4u) != 0u) {
    vec4 tex = texture(uTex, vUv);
#ifdef CUTOUT
    if (tex.a < 0.5) discard;
#endif
    t = tex.rgb;
#ifdef GLOWMASK
    glowMask = tex.a;
#endif
  }
#endif
  vec3 color = vTint.rgb * t;
#ifdef SNOW
  color += vSnowTint;
#endif
#ifdef SHADOW
  vec3 sp = vShadowPos.xyz / vShadowPos.w * 0.5 + 0.5;
  float sh = 1.0;
  if (sp.x > 0.0 && sp.x < 1.0 && sp.y > 0.0 && sp.y < 1.0 && sp.z < 1.0)
    sh = texture(uShadow, vec3(sp.xy, sp.z - 0.0015));
  vec3 sun = vSunTint * t;
#ifdef SNOW
  sun += vSnowSunTint;
#endif
  color += sun * sh;
#endif
#ifdef GLOWMASK
  if (glowMask > 0.5) {
    float lit = step(0.62, Hash(floor(vUv)));
    float on = max(uNight, clamp(vMatEmit, 0.0, 1.0));
    color = mix(color, vec3(1.0, 0.82, 0.45) * 1.1, lit * on);
  }
#endif
  float fog = clamp((vDepth - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  fragColor = vec4(mix(color, uFogColor, fog), vTint.a);
}
)";

// Places a vertex exactly as the lit vertex shader does: each instance row is dotted with
// (position, 1), so its fourth number is the translation. With iRow0 = (2, 0, 0, 5), a vertex at x
// = 0.5 lands at 2 × 0.5 + 5 = 6. The attribute locations equal the lit shader's and must change
// together with them. For shadows to fall where the lit shaders look them up, uViewProj here has
// to be the matrix they receive as uShadowVP. Normals, flags and texture coordinates are not read,
// since depth needs the position alone.
inline constexpr const char* kDepthVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 5) in vec4 iRow0;
layout(location = 6) in vec4 iRow1;
layout(location = 7) in vec4 iRow2;
uniform mat4 uViewProj;
void main() {
  vec4 p = vec4(aPos, 1.0);
  gl_Position = uViewProj * vec4(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p), 1.0);
}
)";

// Writes no colour; the depth comes from the rasterised position, so an empty main is enough. With
// no texture read and no discard, a triangle fills the depth map with its whole outline, clear
// texels of a cut-out texture included. The lit shaders compare against this depth after mapping
// clip space from -1..1 to 0..1, and take 0.0015 off their own depth first: without that margin a
// sunlit face would shade itself in stripes, as its depth and the map's stored depth differ
// slightly from texel to texel. A larger margin would detach shadows from the objects that cast
// them.
inline constexpr const char* kDepthFragmentShader = R"(#version 330 core
void main() {}
)";

// The sky: a dome of directions around the camera, shaded per vertex (gradient, the sun's glow,
// the fog at the horizon), so most of its pixels only interpolate a colour; stars and clouds
// add one texture fetch, with their coordinates found per vertex too. Built with STARS or
// CLOUDS #defined, or neither.
inline constexpr const char* kSkyDomeVertexBody = R"(
layout(location = 0) in vec3 aDir;
uniform mat4 uViewProj;  // the projection times the camera's rotation alone
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uFogColor;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform float uGlow;     // the sun's glow: 1 by day, 0 at night
uniform vec2 uRotation;  // cosine and sine of the sky's turn
out vec3 vColor;
#if defined(STARS) || defined(CLOUDS)
out vec2 vUv;
out float vMask;
#endif
#ifdef CLOUDS
out vec3 vCloud;
#endif
void main() {
  vec3 dir = normalize(aDir);
  float e = dir.y;
  vec3 col = mix(uHorizon, uTop, sqrt(clamp(e, 0.0, 1.0)));
  float sd = max(dot(dir, -uSunDir), 0.0);
  float s4 = sd * sd * sd * sd;
  col += uSunColor * (s4 * s4 * s4 * 0.25 * uGlow);
  float fog = clamp(1.0 - e * 6.0, 0.0, 1.0);
  vColor = mix(col, uFogColor, fog);
#if defined(STARS) || defined(CLOUDS)
  vec2 rd = vec2(uRotation.x * dir.x - uRotation.y * dir.z, uRotation.y * dir.x + uRotation.x * dir.z);
  vec2 uv = rd / (max(e, 0.0) + 0.15);
#endif
#ifdef STARS
  vUv = uv * 0.9;
  vMask = smoothstep(0.05, 0.3, e) * (1.0 - fog);
#endif
#ifdef CLOUDS
  vUv = uv * 0.35;
  vMask = smoothstep(0.0, 0.25, e) * 0.8;
  vCloud = mix(vec3(0.96), uFogColor, fog);
#endif
  gl_Position = uViewProj * vec4(dir, 1.0);
}
)";

// Adds the one texture fetch to the dome's interpolated colour. Stars are added, so they can only
// brighten; clouds are mixed in, so they cover the gradient. The vertex stage caps the cloud mask
// at 0.8, which leaves at least a fifth of the sky's colour showing: noise midway between the two
// edges gives 0.5 × 0.8 = 0.4 cloud. uCloudEdge.x must stay below uCloudEdge.y, as smoothstep is
// undefined otherwise. STARS and CLOUDS exclude each other because both vertex branches write vUv
// and vMask, and the cloud values would replace those of the stars.
inline constexpr const char* kSkyDomeFragmentBody = R"(
in vec3 vColor;
#if defined(STARS) || defined(CLOUDS)
in vec2 vUv;
in float vMask;
uniform sampler2D uSkyTex;  // r: cloud noise, g: stars
#endif
#ifdef CLOUDS
in vec3 vCloud;
uniform vec2 uCloudEdge;
#endif
out vec4 fragColor;
void main() {
  vec3 col = vColor;
#ifdef STARS
  col += vec3(texture(uSkyTex, vUv).g * vMask);
#endif
#ifdef CLOUDS
  col = mix(col, vCloud, smoothstep(uCloudEdge.x, uCloudEdge.y, texture(uSkyTex, vUv).r) * vMask);
#endif
  fragColor = vec4(col, 1.0);
}
)";

// The sun's disc by day, the moon's at night: a small fan around the direction to it, added
// over the dome; aRing is (cosine, sine, ring: 0 centre, 1 the disc's edge, 2 its soft rim).
inline constexpr const char* kSkyDiscVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aRing;
uniform mat4 uViewProj;
uniform vec3 uCentre;  // unit direction to the disc
uniform vec2 uRadii;   // tangents of the edge's and the rim's angles
uniform vec3 uColor;
out vec3 vColor;
void main() {
  vec3 side = normalize(abs(uCentre.y) < 0.99 ? cross(uCentre, vec3(0.0, 1.0, 0.0))
                                               : cross(uCentre, vec3(1.0, 0.0, 0.0)));
  vec3 up = cross(side, uCentre);
  float r = aRing.z < 0.5 ? 0.0 : (aRing.z < 1.5 ? uRadii.x : uRadii.y);
  vec3 dir = normalize(uCentre + (side * aRing.x + up * aRing.y) * r);
  float fog = clamp(1.0 - dir.y * 6.0, 0.0, 1.0);
  vColor = aRing.z < 1.5 ? uColor * (1.0 - fog) : vec3(0.0);
  gl_Position = uViewProj * vec4(dir, 1.0);
}
)";

// Passes on the colour worked out per vertex. The disc's softness lies in the colour, not in
// alpha, which stays 1: rim vertices are black, so between the edge and the rim the light falls
// evenly to nothing, and halfway out it is half the edge's colour. This relies on additive
// blending; drawn with ordinary alpha blending, the rim would paint a dark ring over the dome. The
// vertex stage also dims the disc near the horizon: at dir.y = 0.1 the fog is 1 - 0.6 = 0.4 and 60
// % of the light is left, and below the horizon none.
inline constexpr const char* kSkyDiscFragmentShader = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// Computes particles from gl_VertexID, uSeed and uTime alone, so no state is kept between frames.
// Snow and leaves add whole box widths to a world position until it lies in the box around the
// camera: with a box 40 wide starting at 100, x = 7 becomes 127. Flakes thus stay put as the
// camera moves; uArea must not be zero on any axis there. Fireworks hash the shell and cycle for a
// centre shared by 64 sparks, renewed every 2.2 s. Kind 2 is sparks, and unlisted kinds draw as
// smoke. gl_PointSize takes effect only with GL_PROGRAM_POINT_SIZE enabled.
inline constexpr const char* kParticleVertexShader = R"(#version 330 core
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform float uTime;
uniform int uKind;
uniform vec3 uOrigin;
uniform vec3 uArea;
uniform int uCount;
uniform int uSeed;
uniform float uPointScale;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 vColor;

float H(float n) { return fract(sin(n * 127.1 + float(uSeed) * 311.7) * 43758.5453); }
vec3 Hue(float h) { return clamp(abs(mod(h * 6.0 + vec3(0, 4, 2), 6.0) - 3.0) - 1.0, 0.0, 1.0); }

void main() {
  float id = float(gl_VertexID);
  vec3 pos;
  float size;
  vec4 col;
  if (uKind == 0 || uKind == 4) {
    // Snow, or autumn leaves: world-fixed flakes wrapped into a box around the camera, falling
    // and swaying.
    bool leaf = uKind == 4;
    vec3 seed = vec3(H(id), H(id + 0.37), H(id + 0.71));
    vec3 p = seed * uArea;
    p.y -= uTime * (leaf ? 0.6 + 0.5 * seed.x : 1.2 + seed.x);
    p.x += sin(uTime * (leaf ? 1.7 : 0.8) + id) * (leaf ? 1.2 : 0.4);
    vec3 box = uArea;
    vec3 start = uCamPos - box * vec3(0.5, 0.3, 0.5);
    pos = start + mod(p - start, box);
    size = leaf ? 0.16 : 0.1;
    col = leaf ? vec4(mix(vec3(0.85, 0.35, 0.05), vec3(0.95, 0.7, 0.15), seed.y), 0.95) : vec4(1.0, 1.0, 1.0, 0.9);
  } else if (uKind == 1) {
    // Fireworks: shells of 64 sparks bursting in turn over the effect.
    float shell = floor(id / 64.0);
    float period = 2.2;
    float age = uTime + shell * 0.55;
    float cycle = floor(age / period);
    float t = fract(age / period);
    vec3 centre = uOrigin + vec3((H(shell * 7.0 + cycle) - 0.5) * uArea.x, 8.0 + H(shell + cycle * 3.0) * uArea.y,
                                 (H(shell * 3.0 + cycle * 5.0) - 0.5) * uArea.z);
    float a = H(id * 1.3 + cycle) * 6.2831, b = acos(2.0 * H(id * 2.1 + cycle) - 1.0);
    vec3 dir = vec3(sin(b) * cos(a), cos(b), sin(b) * sin(a));
    pos = centre + dir * 7.0 * (1.0 - exp(-4.0 * t)) - vec3(0, 3.0 * t * t, 0);
    size = 0.35 * (1.0 - t * 0.7);
    col = vec4(Hue(H(shell + cycle * 11.0)) * 1.5 + 0.2, 1.0 - t);
  } else if (uKind == 2) {
    float period = 0.7;
    float t = fract(uTime / period + H(id) * 0.3);
    vec3 dir = normalize(vec3(H(id) - 0.5, H(id + 0.5) * 0.8 + 0.2, H(id + 0.9) - 0.5));
    pos = uOrigin + dir * 4.0 * t - vec3(0, 4.9 * t * t, 0);
    size = 0.08;
    col = vec4(1.0, 0.7, 0.2, 1.0 - t);
  } else {
    float period = 3.0;
    float t = fract(uTime / period + H(id));
    pos = uOrigin + vec3((H(id) - 0.5) * uArea.x * 0.3 + t * 0.8, t * 4.0, (H(id + 0.3) - 0.5) * uArea.z * 0.3);
    size = 0.5 + t * 1.5;
    col = vec4(0.55, 0.55, 0.58, 0.5 * (1.0 - t));
  }
  vec4 clip = uViewProj * vec4(pos, 1.0);
  float dist = length(pos - uCamPos);
  gl_PointSize = clamp(size * uPointScale / max(dist, 0.1), 1.0, 64.0);
  float fog = clamp((dist - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  vColor = vec4(mix(col.rgb, uFogColor, fog), col.a);
  gl_Position = clip;
}
)";

inline constexpr const char* kParticleFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec2 d = gl_PointCoord - 0.5;
  float r = dot(d, d);
  if (r > 0.25) discard;
  fragColor = vec4(vColor.rgb, vColor.a * (1.0 - r * 3.0));
}
)";

// Pools of lamp light on the ground: quads laid on the road under street lights and ahead of
// headlights, brightening what is already drawn there (so dark asphalt stays darker than a
// pale pavement) and fading into the fog.
inline constexpr const char* kPoolVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;  // light, shape (0 round, 1 beam)
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec2 uFog;
out vec2 vUv;
out vec4 vColor;
void main() {
  float fog = clamp((length(aPos - uCamPos) - uFog.x) / (uFog.y - uFog.x), 0.0, 1.0);
  vUv = aUv;
  vColor = vec4(aColor.rgb * (1.0 - fog), aColor.a);
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Shapes a pool by its colour, with alpha fixed at 1, so the light has to reach zero at the quad's
// border or its outline would show. vColor.a is a shape tag, not opacity, and must be equal at all
// corners of a quad. The round pool is (1 - r²)², 0.56 halfway out; clamping before squaring
// matters, as a corner with r² = 2 would otherwise give (-1)² = 1, full light. A beam fades in
// over its first 12 % and is about 0.35 on its axis at v = 0.5; v must not exceed 1, since pow of
// a negative base is undefined.
inline constexpr const char* kPoolFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
  float f;
  if (vColor.a > 0.5) {
    // Beam: u across (-1..1), v along (0 at the lamp .. 1 at its reach).
    float across = max(1.0 - vUv.x * vUv.x, 0.0);
    f = across * pow(1.0 - vUv.y, 1.5) * smoothstep(0.0, 0.12, vUv.y);
  } else {
    float r2 = dot(vUv, vUv);
    f = max(1.0 - r2, 0.0);
    f *= f;
  }
  fragColor = vec4(vColor.rgb * f, 1.0);
}
)";

}  // namespace bl::desktop
